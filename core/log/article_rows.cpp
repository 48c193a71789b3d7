#include "core/log/article_rows.h"

#include <algorithm>
#include <charconv>

#include "core/app/state.h"
#include "core/settings/settings.h"
#include "core/text/chars.h"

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

RowFormat RowFormat::From(const Settings& s) {
    RowFormat f;
    f.board = s.ChkBoardNumber;
    f.number = s.ChkArticleNumber;
    f.writerID = s.ChkWriterID;
    f.writerName = s.ChkWriterName;
    f.tree = s.ChkTreeView;
    f.treeViewLoc = s.TreeViewLoc;
    return f;
}

namespace {

void AppendNumber(std::string& out, int32_t n) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end);
}

// Appends the row prefix to `out`; true when at least one option is on.
template <typename A>
bool AppendRowPrefix(std::string& out, const RowFormat& f, const A& a, bool mail) {
    // Only the prefix's own characters may lose a ":", never what stands before it.
    const size_t start = out.size();
    auto dropColon = [&] {
        if (out.size() > start && out.back() == ':') {
            out.pop_back();
        }
    };
    if (f.board) {
        out += mail ? std::string_view("Mail") : std::string_view(a.BoardID);
        out += ':';
    }
    if (f.number) {
        AppendNumber(out, a.Number);
        out += ':';
    }
    if (f.writerID) {
        out += a.WriterID;
        out += ':';
    }
    if (f.writerName) {
        dropColon();
        out += '[';
        out += a.Writer;
        out += ']';
    }
    dropColon();
    return f.HasPrefix();
}

template <typename A>
void AppendMailRow(std::string& out, const RowFormat& f, const A& a) {
    AppendRowPrefix(out, f, a, true);
    out += kFullWidthColon;
    out += a.Title;
}

template <typename A>
void AppendLogOrderRow(std::string& out, const RowFormat& f, const A& a) {
    if (AppendRowPrefix(out, f, a, false)) {
        out += '\t';
    }
    out += a.Title;
}

template <typename A>
void AppendTreeRow(std::string& out, const RowFormat& f, const A& a, size_t depth) {
    if (f.treeViewLoc == 1) {
        AppendIndent(out, depth);
        AppendRowPrefix(out, f, a, false);
    } else {
        if (AppendRowPrefix(out, f, a, false)) {
            out += '\t';
        }
        AppendIndent(out, depth);
    }
    out += a.Title;
}

template <typename A>
size_t PrefixCapacity(const A& a) {
    return a.BoardID.size() + a.WriterID.size() + a.Writer.size() + a.Title.size() + 24;
}

template <typename A>
std::string MailRow(const Settings& s, const A& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    AppendMailRow(row, RowFormat::From(s), a);
    return row;
}

template <typename A>
std::string LogOrderRow(const Settings& s, const A& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    AppendLogOrderRow(row, RowFormat::From(s), a);
    return row;
}

template <typename A>
std::string TreeRow(const Settings& s, const A& a, size_t depth) {
    std::string row;
    row.reserve(PrefixCapacity(a) + kIndentUnit.size() * std::min(depth, kMaxIndent));
    AppendTreeRow(row, RowFormat::From(s), a, depth);
    return row;
}

}  // namespace

std::string RowPrefix(const Settings& s, const ArticleView& a, bool mail, bool* present) {
    std::string prefix;
    bool on = AppendRowPrefix(prefix, RowFormat::From(s), a, mail);
    if (present != nullptr) {
        *present = on;
    }
    return prefix;
}

std::string MailRowText(const Settings& s, const ArticleView& a) {
    return MailRow(s, a);
}
std::string LogOrderRowText(const Settings& s, const ArticleView& a) {
    return LogOrderRow(s, a);
}
std::string TreeRowText(const Settings& s, const ArticleView& a, size_t depth) {
    return TreeRow(s, a, depth);
}
std::string MailRowText(const Settings& s, const ArticleRec& a) {
    return MailRow(s, a);
}
std::string LogOrderRowText(const Settings& s, const ArticleRec& a) {
    return LogOrderRow(s, a);
}
std::string TreeRowText(const Settings& s, const ArticleRec& a, size_t depth) {
    return TreeRow(s, a, depth);
}

std::vector<size_t> BoardArticleIndexes(const LogModel& log, std::string_view boardID) {
    std::vector<size_t> out;
    const ArticleTable& t = log.BBSArticles;
    const uint32_t board = t.FindBoardID(boardID);
    if (board == ArticleTable::kNoBoard) {
        return out;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (t.BoardIndex(i) == board) {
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
        uint32_t g = table.Insert(log.BBSArticles.ResFrom(boardArticles[p]),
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
        answers[p] = table.Find(log.BBSArticles.Number(boardArticles[p]));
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

RowList BoardRowList(const Settings& s, const LogModel& log, size_t entry) {
    RowList list;
    list.format = RowFormat::From(s);
    if (entry == 0) {
        list.mail = true;
        list.format.tree = false;  // the mailbox is never a tree
        list.rows.resize(log.MailArticles.size());
        for (size_t i = 0; i < list.rows.size(); ++i) {
            list.rows[i].article = static_cast<uint32_t>(i);
        }
        return list;
    }
    if (entry > log.Boards.size() || log.Boards[entry - 1].Count == 0) {
        return list;
    }
    std::vector<size_t> indexes = BoardArticleIndexes(log, log.Boards[entry - 1].BoardID);
    list.rows.reserve(indexes.size());
    if (list.format.tree) {
        WalkTree(log, indexes, [&](size_t p, size_t depth) {
            list.rows.push_back({static_cast<uint32_t>(indexes[p]),
                                 static_cast<uint32_t>(std::min<size_t>(depth, UINT32_MAX))});
        });
    } else {
        for (size_t i : indexes) {
            list.rows.push_back({static_cast<uint32_t>(i), 0});
        }
    }
    return list;
}

void AppendRowText(std::string& out, const LogModel& log, const RowList& list, size_t r) {
    const RowRef row = list.rows[r];
    if (list.mail) {
        AppendMailRow(out, list.format, log.MailArticles[row.article]);
    } else if (list.format.tree) {
        AppendTreeRow(out, list.format, log.BBSArticles[row.article], row.depth);
    } else {
        AppendLogOrderRow(out, list.format, log.BBSArticles[row.article]);
    }
}

std::string RowText(const LogModel& log, const RowList& list, size_t r) {
    std::string text;
    AppendRowText(text, log, list, r);
    return text;
}

int64_t RowPosition(const LogModel& log, const RowList& list, size_t r) {
    const uint32_t i = list.rows[r].article;
    return list.mail ? log.MailArticles.Position(i) : log.BBSArticles.Position(i);
}

namespace {

// Display columns of a field without Tab, quickly for ASCII text.
bool FieldWidth(std::string_view field, size_t* width) {
    size_t i = 0;
    while (i < field.size() && static_cast<unsigned char>(field[i]) < 0x80 && field[i] != '\t') {
        ++i;
    }
    if (i == field.size()) {
        *width = field.size();
        return true;
    }
    if (field.find('\t', i) != std::string_view::npos) {
        return false;
    }
    *width = i + TextWidth(field.substr(i));
    return true;
}

size_t Digits(int32_t n) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    return static_cast<size_t>(end - digits);
}

}  // namespace

size_t RowTabColumns(const LogModel& log, const RowList& list, size_t limit) {
    const RowFormat& f = list.format;
    size_t widest = 0;
    std::string text;
    for (size_t r = 0; r < list.size() && widest < limit; ++r) {
        const ArticleView a = list.mail ? log.MailArticles[list.rows[r].article]
                                        : log.BBSArticles[list.rows[r].article];
        // The prefix's width from its fields, when none of them holds a Tab
        // and a Tab follows the prefix.
        const bool tabAfterPrefix = !list.mail && f.HasPrefix() && (!f.tree || f.treeViewLoc != 1);
        if (tabAfterPrefix) {
            size_t w = 0, part = 0, parts = 0;
            bool plain = true;
            if (f.board) {
                plain = plain && FieldWidth(a.BoardID, &part);
                w += part + 1;
                ++parts;
            }
            if (f.number) {
                w += Digits(a.Number) + 1;
                ++parts;
            }
            if (f.writerID) {
                plain = plain && FieldWidth(a.WriterID, &part);
                w += part + 1;
                ++parts;
            }
            if (parts > 0) {
                --w;  // the last ":"
            }
            if (f.writerName) {
                plain = plain && FieldWidth(a.Writer, &part);
                w += part + 2;
            }
            if (plain) {
                widest = std::max(widest, w);
                continue;
            }
        } else {
            auto hasTab = [](std::string_view t) { return t.find('\t') != std::string_view::npos; };
            if (!hasTab(a.Title) && !hasTab(a.Writer) && !hasTab(a.WriterID) &&
                (list.mail || !hasTab(a.BoardID))) {
                continue;  // a row without a Tab
            }
        }
        // Otherwise as the row shows it: the text before its first Tab.
        text.clear();
        AppendRowText(text, log, list, r);
        const size_t tab = text.find('\t');
        if (tab != std::string::npos) {
            widest = std::max(widest, TextWidth(std::string_view(text).substr(0, tab)));
        }
    }
    return std::min(widest, limit);
}

std::vector<ArticleRow> BoardRows(const Settings& s, const LogModel& log, size_t entry) {
    const RowList list = BoardRowList(s, log, entry);
    std::vector<ArticleRow> rows(list.size());
    for (size_t r = 0; r < list.size(); ++r) {
        AppendRowText(rows[r].text, log, list, r);
        rows[r].position = RowPosition(log, list, r);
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
        return r < log.MailArticles.size() ? log.MailArticles[r].ToRec() : ArticleRec{};
    }
    if (r >= rowPositions.size()) {
        return {};
    }
    const ArticleTable& t = log.BBSArticles;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t.Position(i) == rowPositions[r]) {
            return t[i].ToRec();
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
