#include "core/search/search_log.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/log/cut_files.h"
#include "core/log/log_model.h"
#include "core/network/net_data.h"
#include "core/search/raw_filter.h"
#include "core/search/search_fold.h"
#include "core/text/feedback.h"

namespace qwd {
namespace {

constexpr const char* kSearching = "検索しています";

// Without a flag a search cannot be cancelled. Relaxed order is enough because the flag guards no
// other data.
bool Cancelled(const SearchOptions& o) {
    return o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed);
}

// Whether a search was cancelled, looked at every so many hits as they are
// handed on: a log that is done may have hundreds of thousands, and a
// cancel stops those too.
bool CancelledAt(size_t hit, const SearchOptions& o) {
    return (hit & 1023) == 1023 && Cancelled(o);
}

// Thins out progress reports: with a step of 100, At(50) is silent, At(130) reports, and the next
// report waits for 230 or more.
class ProgressTicker {
  public:
    ProgressTicker(Feedback& f, int64_t total, int64_t step)
        : m_f(f), m_total(total), m_step(step), m_next(step) {}
    void At(int64_t done) {
        if (done >= m_next) {
            m_f.Progress(kSearching, done, m_total);
            m_next = done + m_step;
        }
    }

  private:
    Feedback& m_f;
    int64_t m_total;
    int64_t m_step;
    int64_t m_next;
};

}  // namespace

// Text has no column of its own and would fall to the default branch, so SearchIndexedLog handles
// it before calling here. `i` counts from 0, unlike the index in a hit.
std::string_view FieldOf(const ArticleTable& table, size_t i, SearchField field) {
    switch (field) {
        case SearchField::Title:
            return table.Title(i);
        case SearchField::Writer:
            return table.Writer(i);
        default:
            return table.WriterID(i);
    }
}

namespace {

using Start = ArticleStart;

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// When the line of `piece` around `at` is whole there and its folded text
// does not hold `word` (one word, without a line break), the offset after
// it: no match crosses a line end, so only the article's other lines can
// hold the word. Else npos (the article is checked as a whole). The line
// is folded as the article check folds it; a line that may go on before
// the piece or past the reader's cut is left to that check.
size_t LineWithout(std::string_view piece, size_t at, int64_t offset, Charset cs,
                   const std::vector<std::string>& word) {
    constexpr size_t npos = std::string_view::npos;
    if (word[0].find_first_of("\r\n") != std::string::npos) {
        return npos;
    }
    size_t begin = at;
    while (begin > 0 && !IsLineEnd(piece[begin - 1])) {
        --begin;
    }
    // At the piece's start the line may have begun before it (or hold the
    // file's byte order mark).
    if (begin == 0 || offset + static_cast<int64_t>(begin) == 0) {
        return npos;
    }
    size_t end = at;
    while (end < piece.size() && !IsLineEnd(piece[end])) {
        ++end;
    }
    if (end == piece.size() || end - begin >= kMaxLineLength) {
        return npos;
    }
    WordSearch search(word);
    LineFolder folder(cs, [&](std::string_view part) { search.Add(part); });
    folder.Add(piece.substr(begin, end - begin));
    folder.End();
    return search.AllFound() ? npos : end;
}

// The full-text search over articles given by their starts (in position
// order): the file is scanned in large pieces for the rarest word's byte
// patterns, and only the articles holding one are read and checked. Hits come
// in position order.
SearchResult SearchStarts(const std::string& path, const NetData& net,
                          const std::vector<Start>& starts, const SearchOptions& options,
                          ProgressTicker* progress, int64_t progressBase, const HitFn& onHit) {
    ArticleTextReader texts;
    PieceReader pieces;
    if (!texts.Open(path)) {
        return SearchResult::Unreadable;
    }
    const LogLayout layout(net, texts.StartsWithBom());
    const int64_t first = starts.empty() ? 0 : starts.front().position - 1;
    if (!pieces.Open(path, layout.cs, false, first)) {
        return SearchResult::Unreadable;
    }
    const RawFilter filter(options.words, layout.cs, FileSample(path));
    if (filter.Never() || starts.empty()) {
        return SearchResult::Done;
    }
    const size_t word = filter.RarestWord();
    const std::vector<std::string> rarest{options.words[word]};
    std::string_view part;
    int64_t offset = 0;  // file offset of part[0]
    size_t next = 0;     // the first start not yet checked
    while (next < starts.size() && pieces.Next(part, offset)) {
        if (Cancelled(options)) {
            return SearchResult::Cancelled;
        }
        size_t from = 0;
        if (const int64_t s0 = starts[next].position - 1 - offset; s0 > 0) {
            if (s0 >= static_cast<int64_t>(part.size())) {
                continue;  // no article starts before the end of this piece
            }
            from = static_cast<size_t>(s0);
        }
        RawFilter::Scanner scan(filter, word, part);
        while (next < starts.size()) {
            const size_t at = scan.Next(from);
            if (at == std::string_view::npos) {
                break;
            }
            const int64_t hitPos = offset + static_cast<int64_t>(at) + 1;
            // The article the hit may lie in: the last start at or before it.
            auto it =
                std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(next), starts.end(),
                                 hitPos, [](int64_t p, const Start& s) { return p < s.position; });
            if (it == starts.begin() + static_cast<std::ptrdiff_t>(next)) {
                from = at + 1;  // before the next article: in no text
                continue;
            }
            const Start& a = *(it - 1);
            if (const size_t end = LineWithout(part, at, offset, layout.cs, rarest);
                end != std::string_view::npos) {
                from = end;  // the article's other lines may hold the word
                continue;
            }
            if (filter.ArticleMatches(texts, a.position, layout, options.words)) {
                onHit({a.kind, a.index, a.position});
            }
            next = static_cast<size_t>(it - starts.begin());
            if (progress != nullptr) {
                progress->At(progressBase + a.position);
            }
            if (next >= starts.size()) {
                break;
            }
            const int64_t resume = starts[next].position - 1 - offset;
            if (resume >= static_cast<int64_t>(part.size())) {
                break;
            }
            from = static_cast<size_t>(std::max<int64_t>(resume, static_cast<int64_t>(at) + 1));
        }
    }
    return SearchResult::Done;
}

// What every piece of one log shares.
struct LogScan {
    LogScan(const std::string& p, const NetData& net, bool bom, const SearchOptions& o)
        : path(p), layout(net, bom), filter(o.words, layout.cs, FileSample(p)) {}
    std::string path;
    LogLayout layout;
    RawFilter filter;
};

// Tells which articles of a stretch hold the words from their texts as
// the stretch is read: a line is looked at only when it holds a pattern of
// the rarest word, and a line that holds every word decides its article
// (no match crosses a line end unless a word holds a line break). An
// article whose lines do not decide it is read back and checked whole.
class PieceMatcher {
  public:
    PieceMatcher(const LogScan& log, const SearchOptions& o)
        : m_log(log), m_words(o.words), m_word(log.filter.RarestWord()) {
        for (const std::string& w : m_words) {
            m_lineBreakInWord = m_lineBreakInWord || w.find_first_of("\r\n") != std::string::npos;
        }
    }

    void Text(size_t article, std::string_view lines) {
        if (article >= m_says.size()) {
            m_says.resize(article + 1, Says::Open);
        }
        if (m_says[article] != Says::Open) {
            return;
        }
        if (m_lineBreakInWord) {
            m_says[article] = Says::Check;  // a match may cross lines
            return;
        }
        const RawFilter& filter = m_log.filter;
        // The pieces are whole lines: the bytes around a place may decide it.
        RawCheck check;
        for (size_t at = filter.FindWord(m_word, lines, 0, true, true, &check);
             at != std::string_view::npos;) {
            size_t begin = at, end = at;
            while (begin > 0 && !IsLineEnd(lines[begin - 1])) {
                --begin;
            }
            while (end < lines.size() && !IsLineEnd(lines[end])) {
                ++end;
            }
            if (end - begin >= kMaxLineLength) {
                m_says[article] = Says::Check;  // as the reader cuts it
                return;
            }
            if (check.verdict == RawVerdict::Hit && m_words.size() == 1) {
                m_says[article] = Says::Hit;
                return;
            }
            WordSearch search(m_words);
            LineFolder folder(m_log.layout.cs, [&](std::string_view part) { search.Add(part); });
            folder.Add(lines.substr(begin, end - begin));
            folder.End();
            if (search.AllFound()) {
                m_says[article] = Says::Hit;
                return;
            }
            if (search.Found(m_word)) {
                m_says[article] = Says::Check;
                return;
            }
            at = filter.FindWord(m_word, lines, end, true, true, &check);
        }
    }

    // Whether article `k` holds the words.
    bool Matches(size_t k, const PieceArticle& a) {
        if (k >= m_says.size() || m_says[k] == Says::Open) {
            return false;
        }
        if (m_says[k] == Says::Hit) {
            return true;
        }
        if (!m_opened) {
            m_opened = true;
            m_readable = m_texts.Open(m_log.path);
        }
        if (!m_readable) {
            return false;
        }
        return m_log.filter.ArticleMatches(m_texts, a.position, m_log.layout, m_words);
    }

  private:
    enum class Says : uint8_t { Open, Hit, Check };
    const LogScan& m_log;
    const std::vector<std::string>& m_words;
    size_t m_word;
    bool m_lineBreakInWord = false;
    std::vector<Says> m_says;   // per article
    ArticleTextReader m_texts;  // opened for the first article read back
    bool m_opened = false;
    bool m_readable = false;
};

// One stretch of a log, searched on a thread of its own.
struct PieceTask {
    const LogScan* log = nullptr;
    size_t path = 0;  // in the paths searched
    int64_t start = 1;
    int64_t end = 0;
    // With a size, `start` is where the piece would begin in a log divided
    // every `pieceBytes` bytes of `size`: its thread finds where it begins
    // and ends (FindPiece).
    int64_t pieceBytes = 0;
    int64_t size = 0;
    size_t counts[2] = {0, 0};         // its mail and board articles
    size_t before[2] = {0, 0};         // the log's mail and board articles before its stretch
    std::vector<SearchHit> hits;       // numbered within the stretch
    std::vector<HeaderFields> fields;  // theirs, when asked for
    SearchResult result = SearchResult::Done;
    std::exception_ptr error;  // thrown on its thread, rethrown on the calling one
    bool done = false;
};

// Where a piece of a divided log begins and ends, as PieceStarts divides
// it: each piece after the first at the first safe line start after its
// place, up to where the next piece that has one begins. Found on the
// piece's own thread, each in the bytes it reads next. An empty piece when
// its start is in the one before.
void FindPiece(PieceTask& t, const ArticleReader& ar, LineReader& lines) {
    const int64_t place = t.start;
    t.end = t.size + 1;
    for (int64_t from = place + t.pieceBytes; from <= t.size; from += t.pieceBytes) {
        if (const int64_t s = SafeLineStart(ar, lines, from, from + t.pieceBytes); s > 0) {
            t.end = s;
            break;
        }
    }
    if (place > 1) {
        t.start = SafeLineStart(ar, lines, place, place + t.pieceBytes);
        if (t.start == 0) {
            t.start = t.end;
        }
    }
}

// The header item a field search compares.
const std::string& FieldItem(const HeaderFields& f, SearchField field) {
    return field == SearchField::Title    ? f.Title
           : field == SearchField::Writer ? f.Writer
                                          : f.WriterID;
}

// A full-text search matches each article's text as the scan reads it; a
// field search folds and compares its header item, as a search of the
// log's tables compares it.
void RunPiece(PieceTask& t, const NetData& net, const SearchOptions& o, const WholeLogSearch& how) {
    const LogScan& log = *t.log;
    LineReader lines;
    if ((how.plainOnly && !IsPlainFile(log.path)) || !lines.OpenAt(log.path, t.start)) {
        t.result = SearchResult::Unreadable;
        return;
    }
    if (t.size > 0) {
        FindPiece(t, log.layout.reader, lines);
        if (t.start == t.end) {
            return;
        }
    }
    const bool field = o.field != SearchField::Text;
    PieceArticles piece;
    PieceMatcher matcher(log, o);
    const bool read =
        field ? ScanPieceArticles(lines, log.layout, t.start, t.end, true, piece, nullptr, o.cancel)
              : ScanPieceArticles(
                    lines, log.layout, t.start, t.end, how.withHeaders, piece,
                    [&](size_t k, std::string_view text) { matcher.Text(k, text); }, o.cancel);
    if (!read) {
        t.result = SearchResult::Cancelled;
        return;
    }
    lines.Close();
    t.counts[0] = piece.counts[0];
    t.counts[1] = piece.counts[1];
    for (size_t k = 0; k < piece.articles.size(); ++k) {
        if ((k & 1023) == 0 && Cancelled(o)) {
            t.result = SearchResult::Cancelled;
            return;
        }
        const PieceArticle& a = piece.articles[k];
        auto header = [&] {
            return ExtractHeader(net, log.layout, a.kind, PieceHeader(piece, k, log.layout));
        };
        std::optional<HeaderFields> f;
        if (field) {
            f = header();
        }
        if (field ? !TextMatches(FieldItem(*f, o.field), o.words) : !matcher.Matches(k, a)) {
            continue;
        }
        t.hits.push_back({a.kind, a.index, a.position});
        if (how.withHeaders) {
            t.fields.push_back(f ? std::move(*f) : header());
        }
    }
}

// The threads that search pieces: as many as asked, else one per core (a
// hot page cache makes the scan a matter of CPU) but the calling thread's,
// which takes the hits as they come, within reason.
size_t PieceThreads(const ScanOptions& scan) {
    constexpr size_t kMostThreads = 32;
    const size_t cores = std::max(std::thread::hardware_concurrency(), 2u);
    return std::clamp<size_t>(scan.threads > 0 ? scan.threads : cores - 1, 1, kMostThreads);
}

// The bytes of a piece: at most as many as asked, and few enough that each
// thread gets several pieces, so that none is left with a long last one
// while the others wait.
int64_t PieceBytes(const ScanOptions& scan, int64_t total, size_t threads) {
    constexpr int64_t kLeast = int64_t{1} << 20;
    constexpr int64_t kPiecesPerThread = 4;
    const int64_t share = total / (static_cast<int64_t>(threads) * kPiecesPerThread);
    return std::min(scan.pieceBytes, std::max(kLeast, share));
}

// The pieces of the logs, run on a few threads while more are added.
class PieceQueue {
  public:
    PieceQueue(const NetData& net, const SearchOptions& o, const WholeLogSearch& how,
               size_t workers)
        : m_net(net), m_options(o), m_how(how) {
        for (size_t w = 0; w < workers; ++w) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // the threads there are do the work
            }
        }
    }
    ~PieceQueue() { Stop(); }
    PieceQueue(const PieceQueue&) = delete;
    PieceQueue& operator=(const PieceQueue&) = delete;

    void Add(PieceTask&& task) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_changed.notify_all();
    }
    void AllAdded() {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_allAdded = true;
        }
        m_changed.notify_all();
        if (m_threads.empty()) {
            Work();
        }
    }
    // Task `k` once it is done.
    PieceTask& Done(size_t k) {
        std::unique_lock<std::mutex> g(m_lock);
        m_changed.wait(g, [&] { return k < m_tasks.size() && m_tasks[k].done; });
        return m_tasks[k];
    }
    size_t Size() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_tasks.size();
    }
    // The tasks not yet taken are left undone.
    void Stop() {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_allAdded = m_quit = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
        m_threads.clear();
    }

  private:
    void Work() {
        for (;;) {
            PieceTask* t = nullptr;
            {
                std::unique_lock<std::mutex> g(m_lock);
                m_changed.wait(g, [&] { return m_next < m_tasks.size() || m_allAdded; });
                if (m_quit || m_next == m_tasks.size()) {
                    return;
                }
                t = &m_tasks[m_next++];
            }
            try {
                if (!Cancelled(m_options)) {
                    RunPiece(*t, m_net, m_options, m_how);
                }
            } catch (...) {
                t->error = std::current_exception();
            }
            std::lock_guard<std::mutex> g(m_lock);
            t->done = true;
            m_changed.notify_all();
        }
    }

    const NetData& m_net;
    const SearchOptions& m_options;
    const WholeLogSearch& m_how;
    std::deque<PieceTask> m_tasks;  // grows while the threads take from it
    size_t m_next = 0;              // the first task no thread took
    bool m_allAdded = false;
    bool m_quit = false;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

// Hands on the hits of the queue's first `count` tasks log by log, once
// all of a log's tasks are done: mail, then board articles, each in table
// order. A task's hits are numbered on from the log's articles before its
// stretch: its `before`, or, when the tasks are `chained` pieces of whole
// logs, those the log's earlier tasks counted. `done` (may be empty) is
// told of each task that is done.
SearchResult HandOnHits(PieceQueue& queue, size_t count, bool chained, const SearchOptions& options,
                        const std::function<void(const PieceTask&)>& done, const LogHitFn& onHit) {
    for (size_t k = 0; k < count;) {
        const size_t path = queue.Done(k).path;
        const size_t first = k;
        for (; k < count && queue.Done(k).path == path; ++k) {
            PieceTask& t = queue.Done(k);
            if (t.error) {
                queue.Stop();
                std::rethrow_exception(t.error);
            }
            if (t.result == SearchResult::Cancelled || Cancelled(options)) {
                return SearchResult::Cancelled;
            }
            if (done) {
                done(t);
            }
        }
        for (ArticleKind kind : {ArticleKind::Mail, ArticleKind::Board}) {
            const size_t which = kind == ArticleKind::Mail ? 0 : 1;
            size_t counted = 0;  // by the log's earlier tasks
            for (size_t j = first; j < k; ++j) {
                PieceTask& t = queue.Done(j);
                const size_t before = chained ? counted : t.before[which];
                for (size_t h = 0; h < t.hits.size(); ++h) {
                    if (CancelledAt(h, options)) {
                        return SearchResult::Cancelled;
                    }
                    SearchHit& hit = t.hits[h];
                    if (hit.kind == kind) {
                        hit.index += before;
                        onHit(path, hit, t.fields.empty() ? nullptr : &t.fields[h]);
                    }
                }
                counted += t.counts[which];
            }
        }
        for (size_t j = first; j < k; ++j) {
            PieceTask& t = queue.Done(j);
            std::vector<SearchHit>().swap(t.hits);
            std::vector<HeaderFields>().swap(t.fields);
        }
    }
    return SearchResult::Done;
}

}  // namespace

SearchResult SearchWholeLogs(const std::vector<std::string>& paths, const NetData& net,
                             const SearchOptions& options, const WholeLogSearch& how,
                             const LogHitFn& onHit) {
    std::vector<std::unique_ptr<LogScan>> logs;  // kept while the threads use them
    const size_t most = PieceThreads(how.scan);
    std::vector<int64_t> sizes;
    int64_t bytes = 0;  // of all the logs, for the pieces' size
    for (const std::string& path : paths) {
        std::error_code ec;
        const uintmax_t n = std::filesystem::file_size(path, ec);
        sizes.push_back(ec ? 0 : static_cast<int64_t>(n));
        bytes += sizes.back();
    }
    const int64_t pieceBytes = PieceBytes(how.scan, bytes, most);
    // No more threads than pieces (as the sizes tell): one piece is read on
    // the calling thread.
    size_t pieces = 0;
    for (int64_t size : sizes) {
        pieces += pieceBytes > 0 && size / pieceBytes >= 2
                      ? static_cast<size_t>((size - 1) / pieceBytes + 1)
                      : 1;
    }
    PieceQueue queue(net, options, how, pieces > 1 ? std::min(most, pieces) : 0);
    int64_t total = 0;
    // The pieces of each log: their threads find where each begins.
    for (size_t i = 0; i < paths.size(); ++i) {
        LineReader reader;
        if ((how.plainOnly && !IsPlainFile(paths[i])) || !reader.OpenAt(paths[i], 1)) {
            continue;
        }
        logs.push_back(std::make_unique<LogScan>(paths[i], net, reader.StartsWithBom(), options));
        if (logs.back()->filter.Never()) {
            continue;  // no text can match
        }
        const int64_t size = reader.Size();
        PieceTask t;
        t.log = logs.back().get();
        t.path = i;
        t.end = size + 1;
        if (pieceBytes > 0 && size / pieceBytes >= 2) {
            t.pieceBytes = pieceBytes;
            t.size = size;
        }
        queue.Add(PieceTask(t));
        for (int64_t from = 1 + t.pieceBytes; t.size > 0 && from <= size; from += t.pieceBytes) {
            t.start = from;
            queue.Add(PieceTask(t));
        }
        total += size;
    }
    queue.AllAdded();
    int64_t done = 0;
    return HandOnHits(
        queue, queue.Size(), true, options,
        [&](const PieceTask& t) {
            done += t.end - t.start;
            if (how.progress) {
                how.progress(done, total);
            }
        },
        onHit);
}

SearchResult SearchLogRanges(const std::vector<std::string>& paths,
                             const std::vector<LogRange>& ranges, const NetData& net,
                             const SearchOptions& options, const WholeLogSearch& how,
                             const LogHitFn& onHit) {
    if (ranges.empty()) {
        return SearchResult::Done;
    }
    // No more threads than stretches: a rare word's few take no longer to
    // search than threads to start.
    std::vector<std::unique_ptr<LogScan>> logs(paths.size());  // kept while the threads use them
    PieceQueue queue(net, options, how, std::min(ranges.size(), PieceThreads(how.scan)));
    size_t tasks = 0;
    for (size_t r = 0; r < ranges.size(); ++r) {
        const size_t i = ranges[r].path;
        if (!logs[i]) {
            LineReader reader;
            if ((how.plainOnly && !IsPlainFile(paths[i])) || !reader.OpenAt(paths[i], 1)) {
                continue;
            }
            logs[i] = std::make_unique<LogScan>(paths[i], net, reader.StartsWithBom(), options);
        }
        if (options.field == SearchField::Text && logs[i]->filter.Never()) {
            continue;
        }
        PieceTask t;
        t.log = logs[i].get();
        t.path = i;
        t.start = ranges[r].start;
        t.end = ranges[r].end;
        t.before[0] = ranges[r].before[0];
        t.before[1] = ranges[r].before[1];
        queue.Add(std::move(t));
        ++tasks;
    }
    queue.AllAdded();
    return HandOnHits(queue, tasks, false, options, nullptr, onHit);
}

SearchResult SearchIndexedLog(const std::string& path, const NetData& net, const LogModel& model,
                              const SearchOptions& options, Feedback& feedback,
                              const HitFn& onHit) {
    const ArticleTable* tables[] = {&model.MailArticles, &model.BBSArticles};
    const ArticleKind kinds[] = {ArticleKind::Mail, ArticleKind::Board};
    if (options.field != SearchField::Text) {
        for (int t = 0; t < 2; ++t) {
            const auto& table = *tables[t];
            for (size_t i = 0; i < table.size(); ++i) {
                if ((i & 1023) == 0 && Cancelled(options)) {
                    return SearchResult::Cancelled;
                }
                if (TextMatches(FieldOf(table, i, options.field), options.words)) {
                    onHit({kinds[t], i + 1, table.Position(i)});
                }
            }
        }
        return SearchResult::Done;
    }
    // Mail, then board articles: each table lies in the file in position order.
    int64_t size = 0;
    {
        LineReader probe;
        if (!probe.Open(path)) {
            return SearchResult::Unreadable;
        }
        size = probe.Size();
    }
    ProgressTicker progress(feedback, 2 * size, kProgressStep);
    for (int t = 0; t < 2; ++t) {
        const auto& table = *tables[t];
        std::vector<Start> starts;
        starts.reserve(table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            starts.push_back({table.Position(i), kinds[t], i + 1});
        }
        SearchResult r = SearchStarts(path, net, starts, options, &progress, t * size, onHit);
        if (r != SearchResult::Done) {
            return r;
        }
    }
    return SearchResult::Done;
}

SearchResult SearchLogFile(const std::string& path, const NetData& net,
                           const SearchOptions& options, Feedback& feedback, const HitFn& onHit) {
    {
        LineReader probe;
        if (!probe.Open(path)) {
            return SearchResult::Unreadable;
        }
    }
    WholeLogSearch how;
    how.scan = options.scan;
    how.progress = [&](int64_t done, int64_t total) {
        if (done < total) {
            feedback.Progress(kSearching, done, total);
        }
    };
    return SearchWholeLogs({path}, net, options, how,
                           [&](size_t, const SearchHit& h, HeaderFields*) { onHit(h); });
}

}  // namespace qwd
