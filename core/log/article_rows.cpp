#include "core/log/article_rows.h"

#include <algorithm>

#include "core/app/state.h"
#include "core/settings/settings.h"

namespace qwd {

namespace {

constexpr std::string_view kFullWidthColon = "：";
constexpr std::string_view kIndentUnit = "　";

// A row with thousands of leading spaces cannot be read anyway, and a log whose
// articles answer each other in one long chain would otherwise make the row
// texts grow with the square of the chain's length.
constexpr size_t kMaxIndent = 200;

void AppendIndent(std::string& out, size_t depth) {
    depth = std::min(depth, kMaxIndent);
    for (size_t i = 0; i < depth; ++i) {
        out += kIndentUnit;
    }
}

}  // namespace

namespace {

// Appends the row prefix to `out`; true when at least one option is on.
bool AppendRowPrefix(std::string& out, const Settings& s, const ArticleRec& a, bool mail) {
    // Only the prefix's own characters may lose a ":", never what stands before it.
    const size_t start = out.size();
    auto dropColon = [&] {
        if (out.size() > start && out.back() == ':') {
            out.pop_back();
        }
    };
    if (s.ChkBoardNumber) {
        out += mail ? std::string_view("Mail") : std::string_view(a.BoardID);
        out += ':';
    }
    if (s.ChkArticleNumber) {
        out += std::to_string(a.Number);
        out += ':';
    }
    if (s.ChkWriterID) {
        out += a.WriterID;
        out += ':';
    }
    if (s.ChkWriterName) {
        dropColon();
        out += '[';
        out += a.Writer;
        out += ']';
    }
    dropColon();
    return s.ChkBoardNumber || s.ChkArticleNumber || s.ChkWriterID || s.ChkWriterName;
}

size_t PrefixCapacity(const ArticleRec& a) {
    return a.BoardID.size() + a.WriterID.size() + a.Writer.size() + a.Title.size() + 24;
}

}  // namespace

std::string MailRowText(const Settings& s, const ArticleRec& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    AppendRowPrefix(row, s, a, true);
    row += kFullWidthColon;
    row += a.Title;
    return row;
}

std::string LogOrderRowText(const Settings& s, const ArticleRec& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    if (AppendRowPrefix(row, s, a, false)) {
        row += '\t';
    }
    row += a.Title;
    return row;
}

std::string TreeRowText(const Settings& s, const ArticleRec& a, size_t depth) {
    std::string row;
    row.reserve(PrefixCapacity(a) + kIndentUnit.size() * std::min(depth, kMaxIndent));
    if (s.TreeViewLoc == 1) {
        AppendIndent(row, depth);
        AppendRowPrefix(row, s, a, false);
    } else {
        if (AppendRowPrefix(row, s, a, false)) {
            row += '\t';
        }
        AppendIndent(row, depth);
    }
    row += a.Title;
    return row;
}

std::vector<size_t> BoardArticleIndexes(const LogModel& log, const std::string& boardID) {
    std::vector<size_t> out;
    for (size_t i = 0; i < log.BBSArticles.size(); ++i) {
        if (log.BBSArticles[i].BoardID == boardID) {
            out.push_back(i);
        }
    }
    return out;
}

namespace {

// Group numbers by ResFrom value: open addressing on a power-of-two table,
// since one node allocation per article would cost more than the tree itself.
class GroupTable {
  public:
    explicit GroupTable(size_t n) {
        size_t capacity = 16;
        while (capacity < n + n / 2) {
            capacity *= 2;
        }
        m_mask = capacity - 1;
        m_slots.assign(capacity, Slot{0, kEmpty});
    }
    // The group of `key`, made as group `next` when it is new.
    uint32_t Insert(int32_t key, uint32_t next, bool* added) {
        size_t i = Home(key);
        while (m_slots[i].group != kEmpty && m_slots[i].key != key) {
            i = (i + 1) & m_mask;
        }
        *added = m_slots[i].group == kEmpty;
        if (*added) {
            m_slots[i] = {key, next};
        }
        return m_slots[i].group;
    }
    // The group of `key`, or kEmpty.
    uint32_t Find(int32_t key) const {
        for (size_t i = Home(key); m_slots[i].group != kEmpty; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key) {
                return m_slots[i].group;
            }
        }
        return kEmpty;
    }
    static constexpr uint32_t kEmpty = static_cast<uint32_t>(-1);

  private:
    struct Slot {
        int32_t key;
        uint32_t group;
    };
    size_t Home(int32_t key) const {
        return static_cast<size_t>((static_cast<uint32_t>(key) * 0x9E3779B1u) >> 7) & m_mask;
    }
    size_t m_mask = 0;
    std::vector<Slot> m_slots;
};

}  // namespace

// The list is rearranged one head at a time: the article at the head of what is
// left is final; then every remaining article that answers it moves to the
// front. Those that move are exactly the remaining members of one "group"
// (articles sharing a ResFrom value), and a group's members always keep their
// log order among themselves. So what is left is a stack of moved groups
// followed by the never-moved articles in log order, and each step is O(1).
// Calls place(p, depth) for each board position p (0-based, log order) in tree order.
template <typename Place>
void WalkTree(const LogModel& log, const std::vector<size_t>& boardArticles, Place&& place) {
    const size_t n = boardArticles.size();
    if (n == 0) {
        return;
    }
    constexpr uint32_t kNone = GroupTable::kEmpty;

    // Groups by ResFrom value, members in log order.
    GroupTable table(n);
    std::vector<uint32_t> groupOfArticle(n);
    std::vector<uint32_t> groupStart;  // later: first member of each group
    for (size_t p = 0; p < n; ++p) {
        bool added = false;
        uint32_t g = table.Insert(log.BBSArticles[boardArticles[p]].ResFrom,
                                  static_cast<uint32_t>(groupStart.size()), &added);
        if (added) {
            groupStart.push_back(0);
        }
        groupOfArticle[p] = g;
        ++groupStart[g];
    }
    const size_t groups = groupStart.size();
    // Sizes to start offsets; groupEnd[g] = start of g + 1.
    std::vector<uint32_t> groupEnd(groups);
    uint32_t sum = 0;
    for (size_t g = 0; g < groups; ++g) {
        uint32_t size = groupStart[g];
        groupStart[g] = sum;
        sum += size;
        groupEnd[g] = sum;
    }
    std::vector<uint32_t> members(n);        // log positions, grouped
    std::vector<uint32_t> next(groupStart);  // first unplaced member of each group
    for (size_t p = 0; p < n; ++p) {
        members[next[groupOfArticle[p]]++] = static_cast<uint32_t>(p);
    }
    next = groupStart;
    std::vector<uint8_t> moved(groups, 0);
    std::vector<uint32_t> groupDepth(groups, 0);
    // The group answering each article's Number, looked up once.
    std::vector<uint32_t> answers(n);
    for (size_t p = 0; p < n; ++p) {
        answers[p] = table.Find(log.BBSArticles[boardArticles[p]].Number);
    }

    // The stack of moved groups as a doubly linked list, so that a group moved
    // again (a repeated number) can be taken out of the middle.
    std::vector<uint32_t> above(groups, kNone), below(groups, kNone);
    uint32_t top = kNone;
    auto unlink = [&](uint32_t g) {
        if (above[g] != kNone) {
            below[above[g]] = below[g];
        } else {
            top = below[g];
        }
        if (below[g] != kNone) {
            above[below[g]] = above[g];
        }
        above[g] = below[g] = kNone;
    };
    auto push = [&](uint32_t g) {
        below[g] = top;
        above[g] = kNone;
        if (top != kNone) {
            above[top] = g;
        }
        top = g;
    };

    size_t rest = 0;  // next log position among the never-moved articles
    for (size_t placed = 0; placed < n; ++placed) {
        while (top != kNone && next[top] == groupEnd[top]) {
            unlink(top);
        }
        size_t p;
        uint32_t depth;
        if (top != kNone) {
            p = members[next[top]++];
            depth = groupDepth[top];
        } else {
            while (moved[groupOfArticle[rest]]) {
                ++rest;
            }
            p = rest++;
            ++next[groupOfArticle[p]];
            depth = 0;
        }
        place(p, depth);

        uint32_t g = answers[p];
        if (g == kNone || next[g] == groupEnd[g]) {
            continue;  // nothing is left to move
        }
        groupDepth[g] = depth + 1;
        if (moved[g] && (above[g] != kNone || top == g)) {
            unlink(g);  // on the stack already: moved to the front again
        }
        moved[g] = 1;
        push(g);
    }
}

std::vector<TreeEntry> TreeOrder(const LogModel& log, const std::vector<size_t>& boardArticles) {
    std::vector<TreeEntry> out;
    out.reserve(boardArticles.size());
    WalkTree(log, boardArticles, [&](size_t p, size_t depth) {
        out.push_back({boardArticles[p], depth});
    });
    return out;
}

std::vector<ArticleRow> BoardRows(const Settings& s, const LogModel& log, size_t entry) {
    std::vector<ArticleRow> rows;
    if (entry == 0) {
        rows.reserve(log.MailArticles.size());
        for (const ArticleRec& a : log.MailArticles) {
            rows.push_back({MailRowText(s, a), a.Position});
        }
        return rows;
    }
    if (entry > log.Boards.size() || log.Boards[entry - 1].Count == 0) {
        return rows;
    }
    std::vector<size_t> indexes = BoardArticleIndexes(log, log.Boards[entry - 1].BoardID);
    rows.reserve(indexes.size());
    if (s.ChkTreeView) {
        // The texts are built walking the articles in log order and put into
        // their tree rows: reading the model in file order keeps it in cache.
        std::vector<uint32_t> rowOf(indexes.size());
        std::vector<uint32_t> depthOf(indexes.size());
        uint32_t next = 0;
        WalkTree(log, indexes, [&](size_t p, size_t depth) {
            rowOf[p] = next++;
            depthOf[p] = static_cast<uint32_t>(std::min<size_t>(depth, UINT32_MAX));
        });
        rows.resize(indexes.size());
        for (size_t p = 0; p < indexes.size(); ++p) {
            const ArticleRec& a = log.BBSArticles[indexes[p]];
            ArticleRow& row = rows[rowOf[p]];
            row.text = TreeRowText(s, a, depthOf[p]);
            row.position = a.Position;
        }
    } else {
        for (size_t i : indexes) {
            const ArticleRec& a = log.BBSArticles[i];
            rows.push_back({LogOrderRowText(s, a), a.Position});
        }
    }
    return rows;
}

std::vector<ArticleRow> BoardRows(const State& state, size_t entry) {
    return BoardRows(state.settings, state.log, entry);
}

std::string CounterText(const LogModel& log, long selectedRow, size_t rows) {
    size_t total = log.MailCount() + log.BBSCount();
    if (total == 0) {
        return "ありません";
    }
    long shown = selectedRow < 0 ? 0 : selectedRow + 1;
    return std::to_string(shown) + "/" + std::to_string(rows) + " (" + std::to_string(total) + ")";
}

ArticleRec SelectedArticle(const LogModel& log, size_t entry, long row,
                           const std::vector<int64_t>& rowPositions) {
    if (row < 0) {
        return {};
    }
    size_t r = static_cast<size_t>(row);
    if (entry == 0) {
        return r < log.MailArticles.size() ? log.MailArticles[r] : ArticleRec{};
    }
    if (r >= rowPositions.size()) {
        return {};
    }
    for (const ArticleRec& a : log.BBSArticles) {
        if (a.Position == rowPositions[r]) {
            return a;
        }
    }
    return {};
}

ArticleRec SelectedArticle(const State& state, size_t entry, long row,
                           const std::vector<int64_t>& rowPositions) {
    return SelectedArticle(state.log, entry, row, rowPositions);
}

std::vector<int64_t> RowPositions(const std::vector<ArticleRow>& rows) {
    std::vector<int64_t> out;
    out.reserve(rows.size());
    for (const ArticleRow& r : rows) {
        out.push_back(r.position);
    }
    return out;
}

}  // namespace qwd
