#pragma once
// What the viewer's article list shows: the row texts, the board's articles in
// log order or as a response tree, the counter text and the article a row
// stands for. Pure functions of the settings and the log model, so that the
// viewer, the tool and the tests build exactly the same rows.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/log_model.h"

namespace qwd {

struct Settings;

// One row of the article list: its text and the Position of its article
// (the text seen in the BoardRowTexts it comes from).
struct ArticleRow {
    std::string_view text;
    int64_t position = 0;
};

// The rows of a board with their texts: every text in one string and per row
// its stretch of it and its article's Position, so that a large board costs
// a few allocations instead of one per row.
class BoardRowTexts {
  public:
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::string_view Text(size_t r) const {
        const size_t e = Entry(r);
        const uint64_t begin = e == 0 ? 0 : m_entries[e - 1].end;
        return std::string_view(m_texts).substr(begin, m_entries[e].end - begin);
    }
    int64_t Position(size_t r) const { return m_entries[Entry(r)].position; }
    ArticleRow operator[](size_t r) const { return {Text(r), Position(r)}; }

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ArticleRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ArticleRow;
        const_iterator(const BoardRowTexts* rows, size_t r) : m_rows(rows), m_r(r) {}
        ArticleRow operator*() const { return (*m_rows)[m_r]; }
        const_iterator& operator++() {
            ++m_r;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_r == o.m_r; }

      private:
        const BoardRowTexts* m_rows;
        size_t m_r;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

  private:
    friend BoardRowTexts BoardRows(const Settings& s, const LogModel& log, size_t entry);
    // The texts one after another in the order they were made (a tree's in
    // log order, which reads the tables in file order), an entry per text
    // where it ends, and for a tree which entry each row shows.
    struct Made {
        int64_t position;
        uint64_t end;
    };
    size_t Entry(size_t r) const { return m_order.empty() ? r : m_order[r]; }
    std::string m_texts;
    std::vector<Made> m_entries;
    std::vector<uint32_t> m_order;
};

// How rows look: the display options in force when a list was built (a list
// keeps them, so that changed settings apply from the next board selection).
struct RowFormat {
    bool board = false, number = false, writerID = false, writerName = false;
    bool tree = false;
    int treeViewLoc = 0;

    static RowFormat From(const Settings& s);
    bool HasPrefix() const { return board || number || writerID || writerName; }
};

// Row texts of the mailbox, of a board in log order and of a board as a tree
// (the indent is `depth` full-width spaces, placed as TreeViewLoc says).
std::string MailRowText(const Settings& s, const ArticleView& a);
std::string LogOrderRowText(const Settings& s, const ArticleView& a);
std::string TreeRowText(const Settings& s, const ArticleView& a, size_t depth);
std::string MailRowText(const Settings& s, const ArticleRec& a);
std::string LogOrderRowText(const Settings& s, const ArticleRec& a);
std::string TreeRowText(const Settings& s, const ArticleRec& a, size_t depth);

// One row of a list as it is kept: the article (index into its table) and
// its depth in the tree. The text is made when the row is shown.
struct RowRef {
    uint32_t article = 0;
    uint32_t depth = 0;
};

// The rows of one BoardList entry.
struct RowList {
    bool mail = false;  // rows of MailArticles, else of BBSArticles
    RowFormat format;
    std::vector<RowRef> rows;

    size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
};

// The rows of BoardList entry `entry` (0 = mailbox, k = log.Boards[k - 1]),
// as BoardRows orders them, without their texts.
RowList BoardRowList(const Settings& s, const LogModel& log, size_t entry);
// The text and the Position of row `r`.
void AppendRowText(std::string& out, const LogModel& log, const RowList& list, size_t r);
std::string RowText(const LogModel& log, const RowList& list, size_t r);
int64_t RowPosition(const LogModel& log, const RowList& list, size_t r);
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

struct TreeEntry {
    size_t index = 0;  // 0-based into log.BBSArticles
    size_t depth = 0;
};

// The response tree order of a board's articles (given in log order): after
// each article come the later articles whose ResFrom equals its Number, one
// level deeper and in their current order, and so on for them in turn.
// Runs in linear time even with repeated numbers.
std::vector<TreeEntry> TreeOrder(const LogModel& log, const std::vector<size_t>& boardArticles);

// The rows of BoardList entry `entry` (0 = mailbox, k = log.Boards[k - 1]):
// mailbox rows in table order, a board in tree order when ChkTreeView is set,
// else in log order. An entry without articles (or out of range) has no rows.
BoardRowTexts BoardRows(const Settings& s, const LogModel& log, size_t entry);

// The counter: "ありません" for a log without articles, else
// "(selectedRow + 1)/rows (articles)"; selectedRow -1 = nothing selected.
std::string CounterText(const LogModel& log, long selectedRow, size_t rows);

// The article of the selected row: the mail at that row in the mailbox, on a
// board the first BBSArticles entry whose Position equals the row's position.
// An empty article (empty texts, numbers 0) when no row is selected or nothing matches.
ArticleRec SelectedArticle(const LogModel& log, size_t entry, long row,
                           const std::vector<int64_t>& rowPositions);

// The positions of rows, as the viewer keeps them beside the list.
std::vector<int64_t> RowPositions(const BoardRowTexts& rows);

}  // namespace qwd
