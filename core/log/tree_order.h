#pragma once
// The response tree of a board's articles: which article comes after which,
// and how deep, when a board is shown as a tree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/log/log_model.h"

namespace qwd {

// One row of a list as it is kept: the article (index into its table) and
// its depth in the tree. The text is made when the row is shown.
struct RowRef {
    uint32_t article = 0;
    uint32_t depth = 0;
};

// The response tree order of a board's articles, given one by one in log
// order: after each article come the later articles whose ResFrom equals its
// Number, one level deeper and in their current order, and so on for them in
// turn. Runs in linear time even with repeated numbers. Its tables are kept
// from one board to the next: a large board would otherwise have all of
// their pages faulted in afresh each time it is shown.
class TreeWalk {
  public:
    TreeWalk();
    ~TreeWalk();
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // This thread's walk.
    static TreeWalk& OfThisThread();

    // Starts a board afresh.
    void Clear();
    // The next article in log order: its index into its table, its ResFrom and Number.
    void Add(uint32_t article, int32_t resFrom, int32_t number);
    // Every article of table board `board` (as ArticleTable::BoardIndex
    // names it), in log order; `count` is about how many there are.
    void AddBoard(const ArticleTable& t, uint32_t board, size_t count);
    // The articles added, in tree order with their depths, appended to `rows`.
    void AppendRows(std::vector<RowRef>& rows);

  private:
    struct Tables;
    std::unique_ptr<Tables> m_tables;
};

struct TreeEntry {
    size_t index = 0;  // 0-based into log.BBSArticles
    size_t depth = 0;
};

// The tree order of a board's articles (given in log order, as indexes into
// log.BBSArticles).
std::vector<TreeEntry> TreeOrder(const LogModel& log, const std::vector<size_t>& boardArticles);

}  // namespace qwd
