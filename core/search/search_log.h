#pragma once
// Searching the articles of one log.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/log/log_scan.h"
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
    ScanOptions scan;         // pieces and threads of a whole log (read from its start)
    bool headerItems = true;  // whether archive hits need their header items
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

// A hit of one of the whole logs searched (its index in them), with its
// header items when they were asked for (else null).
using LogHitFn = std::function<void(size_t path, const SearchHit& hit, HeaderFields* fields)>;

struct WholeLogSearch {
    ScanOptions scan;
    bool plainOnly = false;    // a file that is not a plain one is not read
    bool withHeaders = false;  // each hit gets its header items
    std::function<void(int64_t done, int64_t total)> progress;  // bytes, on the calling thread
};

// The full-text search of the whole logs at `paths`, each read in pieces
// on a few threads (the pieces of every log share them). `onHit` gets each
// log's hits in turn on the calling thread, once the log is done: mail
// first, then board articles, each in table order. A log that cannot be
// read has none.
SearchResult SearchWholeLogs(const std::vector<std::string>& paths, const NetData& net,
                             const SearchOptions& options, const WholeLogSearch& how,
                             const LogHitFn& onHit);

// A stretch of one of the logs searched: the articles whose header lines
// start in [start, end) (`start` an article's start), numbered from
// `before` mail and board articles of the log.
struct LogRange {
    size_t path = 0;
    int64_t start = 1;
    int64_t end = 0;
    size_t before[2] = {0, 0};
};

// The same search over given stretches of the logs (ordered by log, then
// position), read as SearchWholeLogs reads a piece; each log's hits come
// once its stretches are done, mail first, then board articles, each in
// table order.
SearchResult SearchLogRanges(const std::vector<std::string>& paths,
                             const std::vector<LogRange>& ranges, const NetData& net,
                             const SearchOptions& options, const WholeLogSearch& how,
                             const LogHitFn& onHit);

// Searches the indexed articles of the log at `path` (`model` as indexing
// left it, `net` the log's net data), mail first, then board articles, each
// in table order; hits are reported as they are found.
SearchResult SearchIndexedLog(const std::string& path, const NetData& net, const LogModel& model,
                              const SearchOptions& options, Feedback& feedback, const HitFn& onHit);

// The same full-text search without an index: the articles are found by
// indexing's rules while the log is searched, in pieces on a few threads
// (SearchWholeLogs); the hits come in the same order.
SearchResult SearchLogFile(const std::string& path, const NetData& net,
                           const SearchOptions& options, Feedback& feedback, const HitFn& onHit);

}  // namespace qwd
