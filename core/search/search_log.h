#pragma once
// Searching the articles of one log.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/search/article_access.h"

namespace qwd {

class Feedback;
struct LogModel;
struct NetData;
class ArticleTable;

// What a word list is compared with: the whole article text, or one header item.
enum class SearchField { Text, Title, Writer, WriterID };

struct SearchOptions {
    std::vector<std::string> words;  // folded (QueryWords)
    SearchField field = SearchField::Text;
    const std::atomic<bool>* cancel = nullptr;  // set from another thread to stop
};

// An article found: its table, its 1-based index there (as `qwdtool index`
// numbers it) and the position of its header line.
struct SearchHit {
    ArticleKind kind = ArticleKind::Mail;
    size_t index = 0;
    int64_t position = 0;
};

enum class SearchResult { Done, Cancelled, Unreadable };

using HitFn = std::function<void(const SearchHit&)>;

// The header item a field search compares, of article `i` of a table.
std::string_view FieldOf(const ArticleTable& table, size_t i, SearchField field);

// An article start, as indexing numbers it.
struct ArticleStart {
    int64_t position = 0;
    ArticleKind kind = ArticleKind::Mail;
    size_t index = 0;
};

// The full-text search over some articles of the log at `path`, given by
// their starts in position order (from any article on): only the file from
// the first of them is read. Hits come in position order. A file that is
// not a plain one is not read.
SearchResult SearchArticleStarts(const std::string& path, const NetData& net,
                                 const std::vector<ArticleStart>& starts,
                                 const SearchOptions& options, const HitFn& onHit);

// Searches the indexed articles of the log at `path` (`model` as indexing
// left it, `net` the log's net data), mail first, then board articles, each
// in table order; hits are reported as they are found.
SearchResult SearchIndexedLog(const std::string& path, const NetData& net, const LogModel& model,
                              const SearchOptions& options, Feedback& feedback, const HitFn& onHit);

// The same full-text search without an index: the articles are found by
// indexing's rules in the same pass. Mail hits come as found, board hits at
// the end (the order stays mail first).
SearchResult SearchLogFile(const std::string& path, const NetData& net,
                           const SearchOptions& options, Feedback& feedback, const HitFn& onHit);

}  // namespace qwd
