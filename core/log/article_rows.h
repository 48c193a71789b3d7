#pragma once
// What the viewer's article list shows: the board's articles in log order or
// as a response tree, each row's text and position, the title column, the
// counter text and the article a row stands for. Pure functions of the
// settings and the log model, so that the viewer, the tool and the tests
// build exactly the same rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/log_model.h"
#include "core/log/row_text.h"
#include "core/log/tree_order.h"

namespace qwd {

// The rows of one BoardList entry.
struct RowList {
    bool mail = false;  // rows of MailArticles, else of BBSArticles
    RowFormat format;
    std::vector<RowRef> rows;

    size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
};

// The rows of BoardList entry `entry` (0 = mailbox, k = log.Boards[k - 1]):
// mailbox rows in table order, a board in tree order when ChkTreeView is set,
// else in log order. An entry without articles (or out of range) has no rows.
RowList BoardRowList(const Settings& s, const LogModel& log, size_t entry);
// The text and the Position of row `r`.
void AppendRowText(std::string& out, const LogModel& log, const RowList& list, size_t r);
std::string RowText(const LogModel& log, const RowList& list, size_t r);
int64_t RowPosition(const LogModel& log, const RowList& list, size_t r);
// Every row's text in row order: each(r, text) for r = 0, 1, ...
void ForEachRowText(const LogModel& log, const RowList& list,
                    const std::function<void(size_t, std::string_view)>& each);
// Display columns of the widest row prefix before a Tab (where titles start),
// counted no further than `limit`; 0 when no row has a Tab.
size_t RowTabColumns(const LogModel& log, const RowList& list, size_t limit);
// BoardRowList with the list's RowTabColumns in `*tabColumns`, the two counted
// side by side on a large board.
RowList BoardRowList(const Settings& s, const LogModel& log, size_t entry, size_t limit,
                     size_t* tabColumns);

// Indexes (0-based, into log.BBSArticles) of the articles whose BoardID equals
// `boardID` exactly, in log order.
std::vector<size_t> BoardArticleIndexes(const LogModel& log, std::string_view boardID);

// The counter: "ありません" for a log without articles, else
// "(selectedRow + 1)/rows (articles)"; selectedRow -1 = nothing selected.
std::string CounterText(const LogModel& log, long selectedRow, size_t rows);

// The article of the selected row: the mail at that row in the mailbox, on a
// board the first BBSArticles entry whose Position equals the row's position.
// An empty article (empty texts, numbers 0) when no row is selected or nothing matches.
ArticleRec SelectedArticle(const LogModel& log, size_t entry, long row,
                           const std::vector<int64_t>& rowPositions);

// The Positions of a list's rows, as a WritingContext takes them.
std::vector<int64_t> RowPositions(const LogModel& log, const RowList& list);

}  // namespace qwd
