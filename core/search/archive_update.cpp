#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "core/log/cut_files.h"
#include "core/log/cut_log.h"
#include "core/log/log_model.h"
#include "core/log/log_scan.h"
#include "core/network/net_data.h"
#include "core/search/archive_db.h"
#include "core/search/archive_index.h"
#include "core/search/archive_update.h"
#include "core/search/article_access.h"
#include "core/search/cp932_fold.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace archive_db {
namespace {

constexpr const char* kIndexing = "検索用の索引を更新しています";
constexpr size_t kCheckBytes = 4096;
// The distinct trigrams of a chunk; a chunk with more is a candidate of every
// search, its texts read back from the cut file.
constexpr size_t kMaxTrigrams = 1 << 18;

uint64_t Fnv(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// A hash of `len` bytes of a file from `offset`.
int64_t HashRange(std::FILE* f, int64_t offset, size_t len) {
    std::string bytes(len, '\0');
    if (fseeko(f, offset, SEEK_SET) != 0) {
        return 0;
    }
    bytes.resize(std::fread(bytes.data(), 1, len, f));
    return static_cast<int64_t>(Fnv(bytes));
}

// What the index of a file depends on besides its bytes.
std::string LayoutKey(const NetData& net, bool bom) {
    std::string s = bom ? "bom" : "nobom";
    auto add = [&](std::string_view v) {
        s += '\x1F';
        s += v;
    };
    auto item = [&](const HeaderItem& i) {
        add(std::to_string(i.Line) + "," + i.Delimiter + "," + std::to_string(i.Offset) + "," +
            std::to_string(i.Length));
    };
    add(net.charset == Charset::Utf8 ? "utf8" : "cp932");
    add(net.mailheader);
    add(net.bbsheader);
    add(std::to_string(net.MailLines));
    add(std::to_string(net.BBSLines));
    for (const HeaderItem* i : {&net.MailNumberItem, &net.MailWriterIDItem, &net.MailWriterItem,
                                &net.MailTitleItem, &net.BBSBoardIDItem, &net.BBSNumberItem,
                                &net.BBSWriterIDItem, &net.BBSWriterItem, &net.BBSTitleItem}) {
        item(*i);
    }
    add("endmarks");
    for (const std::string& m : net.EndMarks) {
        add(m);
    }
    add("titlecuts");
    for (const std::string& c : net.TitleCuts) {
        add(c);
    }
    return s;
}

// A set of trigrams (three code points packed in 63 bits) that remembers
// the order they came in; cleared for each chunk without freeing.
class TrigramSet {
  public:
    void Clear() {
        m_order.clear();
        if (++m_stamp == 0) {
            std::fill(m_stamps.begin(), m_stamps.end(), 0);
            m_stamp = 1;
        }
    }
    void Add(uint64_t g) {
        if (m_order.size() * 2 >= m_keys.size()) {
            Grow();
        }
        const size_t mask = m_keys.size() - 1;
        for (size_t i = Hash(g) & mask;; i = (i + 1) & mask) {
            if (m_stamps[i] != m_stamp) {
                m_stamps[i] = m_stamp;
                m_keys[i] = g;
                m_order.push_back(g);
                return;
            }
            if (m_keys[i] == g) {
                return;
            }
        }
    }
    const std::vector<uint64_t>& Items() const { return m_order; }

  private:
    static size_t Hash(uint64_t g) {
        return static_cast<size_t>((g * 0x9E3779B97F4A7C15ull) >> 20);
    }
    void Grow() {
        const size_t n = std::max<size_t>(1024, m_keys.size() * 2);
        m_keys.assign(n, 0);
        m_stamps.assign(n, 0);
        m_stamp = 1;
        const size_t mask = n - 1;
        for (uint64_t g : m_order) {
            size_t i = Hash(g) & mask;
            while (m_stamps[i] == m_stamp) {
                i = (i + 1) & mask;
            }
            m_stamps[i] = m_stamp;
            m_keys[i] = g;
        }
    }
    std::vector<uint64_t> m_keys;
    std::vector<uint32_t> m_stamps;
    std::vector<uint64_t> m_order;
    uint32_t m_stamp = 1;
};

// What the full-text index gets of folded article texts: each distinct
// trigram of their lines once, one a line. The index only says which
// articles hold which trigrams (candidates are read back and checked), and
// no word holds a line break. A line's folded text comes in parts: the
// window goes on from one to the next.
struct TrigramWindow {
    uint64_t window = 0;
    int filled = 0;
    void Add(char32_t c, TrigramSet& grams) {
        if (c == U'\r' || c == U'\n') {
            filled = 0;
            return;
        }
        window = ((window << 21) | (c & 0x1FFFFF)) & ((uint64_t{1} << 63) - 1);
        if (++filled >= 3) {
            grams.Add(window);
        }
    }
    void Add(std::string_view folded, TrigramSet& grams) {
        for (size_t i = 0; i < folded.size();) {
            Add(NextChar(folded, i), grams);
        }
    }
    void Add(std::u32string_view folded, TrigramSet& grams) {
        for (char32_t c : folded) {
            Add(c, grams);
        }
    }
};
std::string TermList(const TrigramSet& grams) {
    std::string out;
    out.reserve(grams.Items().size() * 10);
    for (uint64_t g : grams.Items()) {
        AppendUtf8(out, static_cast<char32_t>((g >> 42) & 0x1FFFFF));
        AppendUtf8(out, static_cast<char32_t>((g >> 21) & 0x1FFFFF));
        AppendUtf8(out, static_cast<char32_t>(g & 0x1FFFFF));
        out.push_back('\n');
    }
    return out;
}

struct FileState {
    int64_t id = 0;
    std::string layout;
    int64_t indexedEnd = 0, lastStart = 1, mailBefore = 0, bbsBefore = 0, head = 0, tail = 0;
};

bool ReadFileState(Db& db, const std::string& name, FileState& st) {
    Stmt s(db,
           "SELECT id, layout, indexed_end, last_start, mail_before, bbs_before, head, tail"
           " FROM files WHERE name=?");
    s.Bind(1, name);
    if (!s.Step()) {
        return false;
    }
    st = {s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5), s.Int(6), s.Int(7)};
    return true;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// FTS5 cannot take rows out of a table that keeps no texts: the rows of
// articles read again or gone stay until the table is made anew. The meta
// table counts the rows in use and those left so.
constexpr const char* kLiveChunks = "live_chunks";
constexpr const char* kDeadChunks = "dead_chunks";
// The last article id ever given: a full-text row's id is never given again,
// as its row may outlive its articles.
constexpr const char* kLastId = "last_id";

int64_t MetaCount(Db& db, const char* key) {
    Stmt s(db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key=?");
    s.Bind(1, key);
    return s.Step() ? s.Int(0) : 0;
}

void AddMetaCount(Db& db, const char* key, int64_t n) {
    Stmt s(db,
           "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key)"
           " DO UPDATE SET value=CAST(value AS INTEGER)+?2");
    s.Bind(1, key).Bind(2, n).Run();
}

void AddLiveChunks(Db& db, int64_t n) {
    if (n != 0) {
        AddMetaCount(db, kLiveChunks, n);
    }
}

void AddDeadChunks(Db& db, int64_t n) {
    if (n != 0) {
        AddMetaCount(db, kDeadChunks, n);
        AddMetaCount(db, kLiveChunks, -n);
    }
}

// Once the garbage is an eighth of the full-text rows in use, the index
// starts again: every file is then read as new, into a database emptied to
// its first pages, so that it stays near the size of one made anew. True
// when it did.
bool ForgetAllWhenMuchGarbage(Db& db) {
    const int64_t dead = MetaCount(db, kDeadChunks);
    if (dead == 0 || dead * 8 <= MetaCount(db, kLiveChunks)) {
        return false;
    }
    db.Exec("BEGIN IMMEDIATE");
    db.Exec(
        "DELETE FROM articles; DELETE FROM files;"
        " INSERT INTO body(body) VALUES('delete-all');");
    Stmt s(db, "DELETE FROM meta WHERE key IN (?, ?)");
    s.Bind(1, kLiveChunks).Bind(2, kDeadChunks).Run();
    db.Exec("COMMIT");
    db.Exec("VACUUM");
    return true;
}

// An article found by the scan.
struct Start {
    int kind;
    int64_t idx;
    int64_t position;
};

// What the folding threads make of a chunk: its term list and its
// articles' folded header items.
struct FoldedChunk {
    std::string terms;
    struct Items {
        std::string title, writer, wid;
    };
    std::vector<Items> items;
};

std::string Item(std::string_view utf8) {
    return Utf8Start(utf8, kMaxItem);
}

// The trigrams of an article's folded lines, read line by line in bounded
// memory; false when the set grew past kMaxTrigrams. CP932 lines fold
// through the table, UTF-8 ones through ICU.
bool AddArticleTrigrams(ArticleTextReader& texts, int64_t position, const LogLayout& ll,
                        TrigramSet& grams) {
    TrigramWindow window;
    if (ll.cs == Charset::Cp932) {
        Cp932LineFolder folder;
        std::u32string folded;
        texts.Lines(position, ll, [&](std::string_view piece, bool lineStart, bool lineEnd) {
            if (lineStart) {
                window = TrigramWindow{};
            }
            folded.clear();
            folder.Add(piece, folded);
            if (lineEnd) {
                folder.End(folded);
            }
            window.Add(folded, grams);
            return grams.Items().size() <= kMaxTrigrams;
        });
        return grams.Items().size() <= kMaxTrigrams;
    }
    LineFolder folder(ll.cs, [&](std::string_view part) { window.Add(part, grams); });
    texts.Lines(position, ll, [&](std::string_view piece, bool lineStart, bool lineEnd) {
        if (lineStart) {
            window = TrigramWindow{};
        }
        folder.Add(piece);
        if (lineEnd) {
            folder.End();
        }
        return grams.Items().size() <= kMaxTrigrams;
    });
    return grams.Items().size() <= kMaxTrigrams;
}

// Threads that live through an update and fold the articles of one file
// after another, chunk by chunk, while the inserting thread stores the
// chunks before them: reading and folding the texts is most of the work.
// They keep at most kAhead chunks ahead of the inserting thread.
class FoldPool {
  public:
    FoldPool() {
        const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
        for (size_t w = 0; w < workers; ++w) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // the threads there are do the work
            }
        }
    }
    ~FoldPool() {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    FoldPool(const FoldPool&) = delete;
    FoldPool& operator=(const FoldPool&) = delete;

    // The articles of the file at `path` to fold, in chunks of kChunk.
    void Begin(const NetData& net, const std::string& path, const LogLayout& ll,
               const std::vector<Start>& articles) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_net = &net;
            m_path = path;
            m_layout = &ll;
            m_articles = &articles;
            m_chunks = (articles.size() + kChunk - 1) / kChunk;
            m_folded.assign(m_chunks, FoldedChunk{});
            m_done.assign(m_chunks, 0);
            m_next = m_taken = 0;
            ++m_file;
        }
        m_work.notify_all();
    }
    // Waits for chunk `c` (taken in order) and hands it over.
    FoldedChunk Take(size_t c) {
        std::unique_lock<std::mutex> g(m_lock);
        if (m_threads.empty() && m_next == c) {
            ++m_next;
            g.unlock();
            Fold(c, m_caller);
            g.lock();
            m_done[c] = 1;
        }
        m_waitingFor = c;
        m_ready.wait(g, [&] { return m_done[c] != 0; });
        m_taken = c + 1;
        const bool moved = m_next < m_chunks && m_next < m_taken + kAhead;
        g.unlock();
        if (moved) {
            m_work.notify_one();
        }
        return std::move(m_folded[c]);
    }
    // No more chunks of this file are wanted: waits for those being folded.
    void End() {
        std::unique_lock<std::mutex> g(m_lock);
        m_chunks = m_next;
        m_waitingFor = kNone;
        m_ready.wait(g, [&] { return m_busy == 0; });
        m_articles = nullptr;
    }

  private:
    static constexpr size_t kAhead = 1024;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    void Work() {
        Reading reading;
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            m_work.wait(g,
                        [&] { return m_stop || (m_next < m_chunks && m_next < m_taken + kAhead); });
            if (m_stop) {
                return;
            }
            const size_t c = m_next++;
            ++m_busy;
            g.unlock();
            Fold(c, reading);
            g.lock();
            --m_busy;
            m_done[c] = 1;
            if (c == m_waitingFor || (m_waitingFor == kNone && m_busy == 0)) {
                m_ready.notify_one();
            }
        }
    }
    // What a thread keeps from chunk to chunk.
    struct Reading {
        ArticleTextReader texts;
        TrigramSet grams;
        std::vector<std::string> block;
        uint64_t opened = 0;  // the Begin whose file `texts` has open
    };

    // Folds chunk `c`: its term list and its articles' header items, read
    // from the file as searches read them.
    void Fold(size_t c, Reading& r) {
        const std::vector<Start>& batch = *m_articles;
        if (r.opened != m_file) {
            r.opened = r.texts.Open(m_path) ? m_file : 0;
        }
        r.grams.Clear();
        bool every = false;
        FoldedChunk& out = m_folded[c];
        const size_t end = std::min(batch.size(), (c + 1) * kChunk);
        for (size_t i = c * kChunk; i < end; ++i) {
            const Start& a = batch[i];
            FoldedChunk::Items& items = out.items.emplace_back();
            if (r.opened != m_file) {
                continue;
            }
            const ArticleKind kind = a.kind == 0 ? ArticleKind::Mail : ArticleKind::Board;
            if (r.texts.Header(a.position, *m_layout, kind, r.block)) {
                const HeaderFields h = ExtractHeader(*m_net, *m_layout, kind, r.block);
                items = {Item(FoldForSearch(h.Title)), Item(FoldForSearch(h.Writer)),
                         Item(FoldForSearch(h.WriterID))};
            }
            if (!every) {
                every = !AddArticleTrigrams(r.texts, a.position, *m_layout, r.grams);
            }
        }
        out.terms = every ? std::string(kEveryTerm) + "\n" : TermList(r.grams);
    }

    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_work;   // for the folding threads
    std::condition_variable m_ready;  // for the inserting thread
    bool m_stop = false;
    const NetData* m_net = nullptr;
    std::string m_path;
    const LogLayout* m_layout = nullptr;
    const std::vector<Start>* m_articles = nullptr;
    uint64_t m_file = 0;  // which Begin the chunks belong to
    size_t m_chunks = 0, m_next = 0, m_taken = 0, m_busy = 0;
    size_t m_waitingFor = kNone;  // the chunk the inserting thread waits for
    std::vector<FoldedChunk> m_folded;
    std::vector<char> m_done;
    Reading m_caller;  // without threads the inserting thread folds each chunk itself
};

// The articles of `path` from `from` on, in file order, as the log's
// parallel scan finds them; `counts` are the mail and board articles
// before `from` and get those after it added.
std::vector<Start> ScanFile(const NetData& net, const std::string& path, LineReader& reader,
                            int64_t from, int64_t counts[2]) {
    LogModel model;
    SilentFeedback quiet;
    ScanOptions options;
    options.from = from;
    ScanLog(net, model, quiet, path, reader, options);
    const ArticleTable& mail = model.MailArticles;
    const ArticleTable& bbs = model.BBSArticles;
    std::vector<Start> out;
    out.reserve(mail.size() + bbs.size());
    for (size_t m = 0, b = 0; m < mail.size() || b < bbs.size();) {
        const bool isMail =
            b == bbs.size() || (m < mail.size() && mail.Position(m) < bbs.Position(b));
        const int k = isMail ? 0 : 1;
        out.push_back({k, ++counts[k], isMail ? mail.Position(m++) : bbs.Position(b++)});
    }
    return out;
}

class Indexer {
  public:
    Indexer(Db& db, const NetData& net, Feedback& fb, const std::atomic<bool>* cancel,
            int64_t total)
        : m_db(db),
          m_net(net),
          m_fb(fb),
          m_cancel(cancel),
          m_total(total),
          m_insertArticle(db,
                          "INSERT INTO articles(id, file, kind, idx, position, ftitle, fwriter,"
                          " fwid, chunk) VALUES(?,?,?,?,?,?,?,?,?)"),
          m_insertBody(db, "INSERT INTO body(rowid, text) VALUES(?, ?)") {}

    // False when cancelled.
    bool File(const std::string& folder, const std::string& name) {
        const std::string path = AddPath(folder, name);
        if (Unchanged(path, name)) {
            m_done += std::max<int64_t>(0, FileSize(path));
            return true;
        }
        LineReader scan;
        if (!scan.Open(path)) {
            return true;  // gone meanwhile: left for the next update
        }
        std::FILE* f = OpenPlainFile(path);
        if (f == nullptr) {
            return true;
        }
        const int64_t size = scan.Size();
        const std::string layout = LayoutKey(m_net, scan.StartsWithBom());

        m_db.Exec("BEGIN IMMEDIATE");
        FileState st;
        bool known = ReadFileState(m_db, name, st);
        bool valid =
            known && st.layout == layout && size >= st.indexedEnd &&
            st.head ==
                HashRange(f, 0,
                          static_cast<size_t>(std::min<int64_t>(st.indexedEnd, kCheckBytes))) &&
            st.tail == TailHash(f, st.indexedEnd);
        if (valid && size == st.indexedEnd) {
            std::fclose(f);
            m_db.Exec("COMMIT");
            m_done += size;
            return true;
        }
        if (!known) {
            Stmt ins(m_db, "INSERT INTO files(name) VALUES(?)");
            ins.Bind(1, name).Run();
            st = FileState{};
            st.id = sqlite3_last_insert_rowid(m_db.get());
        }
        if (!valid) {
            st.lastStart = 1;
            st.mailBefore = st.bbsBefore = 0;
        }
        // The last article may have grown: it is read again.
        Forget(st.id, st.lastStart);
        const LogLayout ll = LogLayout(m_net, scan.StartsWithBom());
        int64_t counts[2] = {st.mailBefore, st.bbsBefore};
        const std::vector<Start> articles = ScanFile(m_net, path, scan, st.lastStart, counts);
        int64_t lastStart = st.lastStart, mailBefore = st.mailBefore, bbsBefore = st.bbsBefore;
        if (!articles.empty()) {
            const Start& last = articles.back();
            lastStart = last.position;
            mailBefore = counts[0] - (last.kind == 0 ? 1 : 0);
            bbsBefore = counts[1] - (last.kind == 1 ? 1 : 0);
        }
        if (!Store(path, ll, st.id, articles)) {
            std::fclose(f);
            m_db.Exec("ROLLBACK");
            return false;
        }
        // Everything up to the end of the file as it was scanned is indexed.
        const int64_t end = size;
        Stmt up(m_db,
                "UPDATE files SET layout=?, indexed_end=?, last_start=?, mail_before=?,"
                " bbs_before=?, head=?, tail=? WHERE id=?");
        up.Bind(1, layout)
            .Bind(2, end)
            .Bind(3, lastStart)
            .Bind(4, mailBefore)
            .Bind(5, bbsBefore)
            .Bind(6, HashRange(f, 0, static_cast<size_t>(std::min<int64_t>(end, kCheckBytes))))
            .Bind(7, TailHash(f, end))
            .Bind(8, st.id)
            .Run();
        std::fclose(f);
        m_db.Exec("COMMIT");
        m_done += size;
        return true;
    }

  private:
    // The quick look of every search: the size and the two hashes, without
    // a transaction (the full test is made again inside one).
    bool Unchanged(const std::string& path, const std::string& name) {
        FileState st;
        if (!ReadFileState(m_db, name, st)) {
            return false;
        }
        std::FILE* f = OpenPlainFile(path);
        if (f == nullptr) {
            return false;
        }
        char bom[3] = {};
        const bool hasBom = std::fread(bom, 1, 3, f) == 3 && std::string_view(bom, 3) == kUtf8Bom;
        const bool same =
            fseeko(f, 0, SEEK_END) == 0 && ftello(f) == st.indexedEnd &&
            st.layout == LayoutKey(m_net, hasBom) &&
            st.head ==
                HashRange(f, 0,
                          static_cast<size_t>(std::min<int64_t>(st.indexedEnd, kCheckBytes))) &&
            st.tail == TailHash(f, st.indexedEnd);
        std::fclose(f);
        return same;
    }

    // Drops the file's articles from `from` on; the full-text rows they
    // headed are counted as garbage.
    void Forget(int64_t file, int64_t from) {
        Stmt dead(m_db, "SELECT count(*) FROM articles WHERE file=? AND position>=? AND chunk=id");
        dead.Bind(1, file).Bind(2, from);
        AddDeadChunks(m_db, dead.Step() ? dead.Int(0) : 0);
        Stmt del(m_db, "DELETE FROM articles WHERE file=? AND position>=?");
        del.Bind(1, file).Bind(2, from).Run();
    }

    // Inserts the articles, each chunk once the folding threads have it;
    // false when cancelled.
    bool Store(const std::string& path, const LogLayout& ll, int64_t file,
               const std::vector<Start>& articles) {
        m_pool.Begin(m_net, path, ll, articles);
        // However this ends (a statement may throw), no thread folds
        // `articles` after it.
        struct Ending {
            FoldPool& pool;
            ~Ending() { pool.End(); }
        } ending{m_pool};
        const int64_t firstId = MetaCount(m_db, kLastId) + 1;
        int64_t nextId = firstId;
        const size_t chunks = (articles.size() + kChunk - 1) / kChunk;
        bool cancelled = false;
        for (size_t c = 0; c < chunks && !cancelled; ++c) {
            const FoldedChunk folded = m_pool.Take(c);
            // The chunk's row is its first article's id, known beforehand.
            const int64_t chunk = nextId;
            for (size_t i = c * kChunk; i < std::min(articles.size(), (c + 1) * kChunk); ++i) {
                const Start& a = articles[i];
                const FoldedChunk::Items& items = folded.items[i - c * kChunk];
                m_insertArticle.Bind(1, nextId++)
                    .Bind(2, file)
                    .Bind(3, a.kind)
                    .Bind(4, a.idx)
                    .Bind(5, a.position)
                    .Bind(6, items.title)
                    .Bind(7, items.writer)
                    .Bind(8, items.wid)
                    .Bind(9, chunk)
                    .Run();
            }
            m_insertBody.Bind(1, chunk).Bind(2, folded.terms).Run();
            const int64_t at = m_done + articles[c * kChunk].position;
            if (at >= m_nextReport) {
                m_fb.Progress(kIndexing, at, m_total);
                m_nextReport = at + kProgressStep;
            }
            cancelled = m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed);
        }
        AddLiveChunks(m_db, static_cast<int64_t>(chunks));
        AddMetaCount(m_db, kLastId, nextId - firstId);
        return !cancelled;
    }

    static int64_t TailHash(std::FILE* f, int64_t end) {
        const int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(kCheckBytes));
        return HashRange(f, from, static_cast<size_t>(end - from));
    }

    Db& m_db;
    const NetData& m_net;
    Feedback& m_fb;
    const std::atomic<bool>* m_cancel;
    int64_t m_total;
    int64_t m_done = 0;
    int64_t m_nextReport = kProgressStep;
    Stmt m_insertArticle;
    Stmt m_insertBody;
    FoldPool m_pool;
};

// False when cancelled.
bool IndexFiles(Db& db, const ArchiveFiles& files, const NetData& net, Feedback& fb,
                const std::atomic<bool>* cancel, int64_t total) {
    Indexer indexer(db, net, fb, cancel, total);
    for (const std::string& n : files.names) {
        if (!indexer.File(files.folder, n)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Update(Db& db, const ArchiveFiles& files, const NetData& net, Feedback& fb,
            const std::atomic<bool>* cancel) {
    int64_t total = 0;
    for (const std::string& n : files.names) {
        total += std::max<int64_t>(0, FileSize(AddPath(files.folder, n)));
    }
    ForgetAllWhenMuchGarbage(db);
    if (!IndexFiles(db, files, net, fb, cancel, total)) {
        return false;
    }
    // Files that are gone, or are no longer plain files (a cut file of
    // another network sharing the folder stays).
    std::set<std::string> present(files.names.begin(), files.names.end());
    std::vector<int64_t> gone;
    {
        Stmt s(db, "SELECT id, name FROM files");
        while (s.Step()) {
            if (present.count(s.Text(1)) == 0 && !IsPlainFile(AddPath(files.folder, s.Text(1)))) {
                gone.push_back(s.Int(0));
            }
        }
    }
    for (int64_t id : gone) {
        db.Exec("BEGIN IMMEDIATE");
        Stmt dead(db, "SELECT count(*) FROM articles WHERE file=? AND chunk=id");
        dead.Bind(1, id);
        AddDeadChunks(db, dead.Step() ? dead.Int(0) : 0);
        Stmt a(db, "DELETE FROM articles WHERE file=?");
        a.Bind(1, id).Run();
        Stmt f(db, "DELETE FROM files WHERE id=?");
        f.Bind(1, id).Run();
        db.Exec("COMMIT");
    }
    // The garbage this update made, if it was much, goes at once.
    return !ForgetAllWhenMuchGarbage(db) || IndexFiles(db, files, net, fb, cancel, total);
}

}  // namespace archive_db

bool UpdateArchiveIndex(const ArchiveFiles& files, const NetData& net, Feedback& feedback,
                        const std::atomic<bool>* cancel) {
    return archive_db::WithDatabase(
               files.folder,
               [&](archive_db::Db& db) { archive_db::Update(db, files, net, feedback, cancel); })
        .empty();
}
}  // namespace qwd
