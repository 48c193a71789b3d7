#include "core/log/article_rows.h"

#include <algorithm>
#include <unordered_map>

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

void DropTrailingColon(std::string& s) {
    if (!s.empty() && s.back() == ':') {
        s.pop_back();
    }
}

void AppendIndent(std::string& out, size_t depth) {
    depth = std::min(depth, kMaxIndent);
    for (size_t i = 0; i < depth; ++i) {
        out += kIndentUnit;
    }
}

}  // namespace

std::string RowPrefix(const Settings& s, const ArticleRec& a, bool mail, bool* present) {
    std::string prefix;
    if (s.ChkBoardNumber) {
        prefix += mail ? std::string("Mail") : a.BoardID;
        prefix += ':';
    }
    if (s.ChkArticleNumber) {
        prefix += std::to_string(a.Number);
        prefix += ':';
    }
    if (s.ChkWriterID) {
        prefix += a.WriterID;
        prefix += ':';
    }
    if (s.ChkWriterName) {
        DropTrailingColon(prefix);
        prefix += '[';
        prefix += a.Writer;
        prefix += ']';
    }
    DropTrailingColon(prefix);
    if (present != nullptr) {
        *present = s.ChkBoardNumber || s.ChkArticleNumber || s.ChkWriterID || s.ChkWriterName;
    }
    return prefix;
}

std::string MailRowText(const Settings& s, const ArticleRec& a) {
    std::string row = RowPrefix(s, a, true, nullptr);
    row += kFullWidthColon;
    row += a.Title;
    return row;
}

std::string LogOrderRowText(const Settings& s, const ArticleRec& a) {
    bool present = false;
    std::string row = RowPrefix(s, a, false, &present);
    if (present) {
        row += '\t';
    }
    row += a.Title;
    return row;
}

std::string TreeRowText(const Settings& s, const ArticleRec& a, size_t depth) {
    bool present = false;
    std::string prefix = RowPrefix(s, a, false, &present);
    std::string row;
    row.reserve(prefix.size() + a.Title.size() + 3 * std::min(depth, kMaxIndent) + 1);
    if (s.TreeViewLoc == 1) {
        AppendIndent(row, depth);
        row += prefix;
    } else if (present) {
        row += prefix;
        row += '\t';
        AppendIndent(row, depth);
    } else {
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

// The list is rearranged one head at a time: the article at the head of what is
// left is final; then every remaining article that answers it moves to the
// front. Those that move are exactly the remaining members of one "group"
// (articles sharing a ResFrom value), and a group's members always keep their
// log order among themselves. So what is left is a stack of moved groups
// followed by the never-moved articles in log order, and each step is O(1).
std::vector<TreeEntry> TreeOrder(const LogModel& log, const std::vector<size_t>& boardArticles) {
    const size_t n = boardArticles.size();
    std::vector<TreeEntry> out;
    out.reserve(n);
    if (n == 0) {
        return out;
    }

    // Groups by ResFrom value, members in log order.
    std::unordered_map<int32_t, size_t> groupOf;
    groupOf.reserve(n * 2);
    std::vector<size_t> groupOfArticle(n);
    std::vector<size_t> groupSize;
    for (size_t p = 0; p < n; ++p) {
        int32_t res = log.BBSArticles[boardArticles[p]].ResFrom;
        auto [it, added] = groupOf.try_emplace(res, groupSize.size());
        if (added) {
            groupSize.push_back(0);
        }
        groupOfArticle[p] = it->second;
        ++groupSize[it->second];
    }
    const size_t groups = groupSize.size();
    std::vector<size_t> groupStart(groups + 1, 0);
    for (size_t g = 0; g < groups; ++g) {
        groupStart[g + 1] = groupStart[g] + groupSize[g];
    }
    std::vector<size_t> members(n);  // log positions, grouped
    {
        std::vector<size_t> fill(groupStart.begin(), groupStart.end() - 1);
        for (size_t p = 0; p < n; ++p) {
            members[fill[groupOfArticle[p]]++] = p;
        }
    }
    std::vector<size_t> next(groupStart.begin(), groupStart.end() - 1);  // first unplaced member
    std::vector<bool> moved(groups, false);
    std::vector<size_t> groupDepth(groups, 0);

    // The stack of moved groups as a doubly linked list, so that a group moved
    // again (a repeated number) can be taken out of the middle.
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> above(groups, kNone), below(groups, kNone);
    std::vector<bool> onStack(groups, false);
    size_t top = kNone;
    auto unlink = [&](size_t g) {
        if (above[g] != kNone) {
            below[above[g]] = below[g];
        } else {
            top = below[g];
        }
        if (below[g] != kNone) {
            above[below[g]] = above[g];
        }
        above[g] = below[g] = kNone;
        onStack[g] = false;
    };
    auto push = [&](size_t g) {
        below[g] = top;
        above[g] = kNone;
        if (top != kNone) {
            above[top] = g;
        }
        top = g;
        onStack[g] = true;
    };
    auto groupEnd = [&](size_t g) { return groupStart[g + 1]; };

    size_t rest = 0;  // next log position among the never-moved articles
    for (size_t placed = 0; placed < n; ++placed) {
        while (top != kNone && next[top] == groupEnd(top)) {
            unlink(top);
        }
        size_t p;
        size_t depth;
        if (top != kNone) {
            size_t g = top;
            p = members[next[g]++];
            depth = groupDepth[g];
        } else {
            while (moved[groupOfArticle[rest]]) {
                ++rest;
            }
            p = rest++;
            ++next[groupOfArticle[p]];
            depth = 0;
        }
        out.push_back({boardArticles[p], depth});

        auto it = groupOf.find(log.BBSArticles[boardArticles[p]].Number);
        if (it == groupOf.end()) {
            continue;
        }
        size_t g = it->second;
        if (next[g] == groupEnd(g)) {
            continue;  // nothing of that group is left to move
        }
        moved[g] = true;
        groupDepth[g] = depth + 1;
        if (onStack[g]) {
            unlink(g);
        }
        push(g);
    }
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
        for (const TreeEntry& e : TreeOrder(log, indexes)) {
            const ArticleRec& a = log.BBSArticles[e.index];
            rows.push_back({TreeRowText(s, a, e.depth), a.Position});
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
