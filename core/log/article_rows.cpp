/*
 * Turns the log model and the settings into the rows of an article list, and turns a row back into
 * text, a position or an article. BoardRowList fixes the format and collects article indexes; the
 * text and position functions then look those indexes up in MailArticles or BBSArticles, whichever
 * the list's mail flag selects. A list holds indexes only, so it must be used with the log it was
 * built from, with the tables in the same order. Entry 0 is the mailbox, which is why board k sits
 * at Boards[k - 1].
 */
#include "core/log/article_rows.h"

#include <algorithm>

#include "core/settings/settings.h"

namespace qwd {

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

// The articles of board entry `entry` (k >= 1) in log order, as rows.
void AppendLogOrderRows(const LogModel& log, size_t entry, std::vector<RowRef>& rows) {
    const ArticleTable& t = log.BBSArticles;
    // Needs entry >= 1 and within Boards; BoardRowList has ruled out the rest before it calls
    // this.
    const uint32_t board = t.FindBoardID(log.Boards[entry - 1].BoardID);
    // Count only sizes the reservation. The rows come from the scan, so a differing Count changes
    // no result.
    rows.reserve(log.Boards[entry - 1].Count);
    for (size_t i = 0; board != ArticleTable::kNoBoard && i < t.size(); ++i) {
        if (t.BoardIndex(i) == board) {
            rows.push_back({static_cast<uint32_t>(i), 0});
        }
    }
}

}  // namespace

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
    // The range test comes first, so that Boards[entry - 1] is not read for an entry past the end.
    if (entry > log.Boards.size() || log.Boards[entry - 1].Count == 0) {
        return list;
    }
    if (list.format.tree) {
        const ArticleTable& t = log.BBSArticles;
        TreeWalk& walk = TreeWalk::OfThisThread();
        // The walk is borrowed by reference, not created here, so whatever an earlier board left
        // in it is cleared before this one is added.
        walk.Clear();
        walk.AddBoard(t, t.FindBoardID(log.Boards[entry - 1].BoardID), log.Boards[entry - 1].Count);
        walk.AppendRows(list.rows);
    } else {
        AppendLogOrderRows(log, entry, list.rows);
    }
    return list;
}

// Appends without clearing `out`, and does not check `r`, which must be below list.size().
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

void ForEachRowText(const LogModel& log, const RowList& list,
                    const std::function<void(size_t, std::string_view)>& each) {
    // A tree's rows visit their articles out of log order, where the
    // processor's own prefetching does not follow: the board's articles are
    // read ahead in log order instead, so that the next rows find theirs in
    // cache.
    constexpr size_t kReadAhead = 256;
    const ArticleTable& t = log.BBSArticles;
    const bool readAhead = list.format.tree && !list.empty();
    // One board index stands for the whole list, since BoardRowList fills a tree list from a
    // single board.
    const uint32_t board = readAhead ? t.BoardIndex(list.rows[0].article) : 0;
    size_t ahead = 0;  // the articles before it are read ahead
    std::string text;
    for (size_t r = 0; r < list.size(); ++r) {
        const size_t article = list.rows[r].article;
        // Article 0 reads ahead to 512; article 256 adds nothing (256 + 256 is not above 512), and
        // article 257 extends to 769. `ahead` only grows, so a row that jumps back reads nothing
        // twice.
        if (readAhead && article + kReadAhead > ahead) {
            for (const size_t to = std::min(t.size(), article + 2 * kReadAhead); ahead < to;
                 ++ahead) {
                if (t.BoardIndex(ahead) == board) {
                    __builtin_prefetch(t.Writer(ahead).data());
                }
            }
        }
        text.clear();
        AppendRowText(text, log, list, r);
        // `text` is reused for the next row, so a callback that keeps the view must copy it.
        each(r, text);
    }
}

std::string CounterText(const LogModel& log, long selectedRow, size_t rows) {
    size_t total = log.MailCount() + log.BBSCount();
    if (total == 0) {
        return "ありません";
    }
    // Row 2 of 10 in a log of 25 articles gives "3/10 (25)"; no selection gives "0/10 (25)".
    long shown = selectedRow < 0 ? 0 : selectedRow + 1;
    return std::to_string(shown) + "/" + std::to_string(rows) + " (" + std::to_string(total) + ")";
}

ArticleRec SelectedArticle(const LogModel& log, size_t entry, long row,
                           const std::vector<int64_t>& rowPositions) {
    if (row < 0) {
        return {};
    }
    size_t r = static_cast<size_t>(row);
    // Mailbox rows equal table indexes, so rowPositions is not consulted. A board row goes through
    // its position, which works for tree order as well as log order.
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

std::vector<int64_t> RowPositions(const LogModel& log, const RowList& list) {
    std::vector<int64_t> out(list.size());
    for (size_t r = 0; r < list.size(); ++r) {
        out[r] = RowPosition(log, list, r);
    }
    return out;
}

}  // namespace qwd
