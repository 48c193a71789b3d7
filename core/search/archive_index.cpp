#include "core/search/archive_index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "core/log/cut_files.h"
#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "core/search/raw_filter.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/errno_text.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

constexpr const char* kSchemaVersion = "2";
// Articles indexed together as one full-text row: the trigrams they share are
// stored once, and a candidate row's articles are each checked.
constexpr size_t kChunk = 16;
constexpr const char* kIndexing = "検索用の索引を更新しています";
constexpr size_t kCheckBytes = 4096;
// What the index holds of a header item: no more than this many bytes (an
// item cut so is a candidate of every search of its field, read back from
// the cut file).
constexpr size_t kMaxItem = 64 << 10;
// The distinct trigrams of a chunk; a chunk with more is a candidate of every
// search, its texts read back from the cut file.
constexpr size_t kMaxTrigrams = 1 << 18;
// The term of such a chunk: no trigram is one character.
constexpr const char* kEveryTerm = "*";
// Limits on what a statement may make or take: far above what this index
// holds, so that a database that is not ours cannot fill the memory or hold
// the program.
constexpr int kMaxValue = 32 << 20;
constexpr int kMaxSql = 1 << 20;
constexpr auto kMaxStep = std::chrono::seconds(30);
// Another program's transaction: waited for this long, then reported.
constexpr int kBusyWaitMs = 3000;

struct DbError : std::runtime_error {
    int code;
    DbError(int c, const char* what) : std::runtime_error(what), code(c) {}
};

// When the running statement step must end: one deadline per connection,
// set before each step.
struct StepClock {
    std::chrono::steady_clock::time_point deadline;
    void Start() { deadline = std::chrono::steady_clock::now() + kMaxStep; }
};

int OverTime(void* clock) {
    return std::chrono::steady_clock::now() > static_cast<StepClock*>(clock)->deadline ? 1 : 0;
}

class Db {
  public:
    // The schema is not trusted (nothing in it may call a function or a
    // virtual table of ours) and cannot be written by statements; values,
    // statements and steps are limited. A link is never followed.
    explicit Db(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_extended_result_codes(m_db, 1);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        }
        if (rc != SQLITE_OK) {
            int code = m_db != nullptr ? sqlite3_extended_errcode(m_db) : rc;
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError(code, "open");
        }
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValue);
        sqlite3_limit(m_db, SQLITE_LIMIT_SQL_LENGTH, kMaxSql);
        sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_limit(m_db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
        sqlite3_progress_handler(m_db, 10000, OverTime, &m_clock);
        sqlite3_busy_timeout(m_db, kBusyWaitMs);
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void Exec(const char* sql) {
        m_clock.Start();
        char* err = nullptr;
        int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) {
            throw DbError(rc, sqlite3_errmsg(m_db));
        }
    }
    sqlite3* get() { return m_db; }
    StepClock& Clock() { return m_clock; }

  private:
    sqlite3* m_db = nullptr;
    StepClock m_clock;
};

class Stmt {
  public:
    Stmt(Db& db, const char* sql) : m_db(db.get()), m_clock(db.Clock()) {
        Check(sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr));
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(m_stmt, i, v));
        return *this;
    }
    Stmt& Bind(int i, std::string_view v) {
        Check(sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool Step() {
        m_clock.Start();
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            Check(rc);
        }
        return false;
    }
    void Run() {
        Step();
        Reset();
    }
    void Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    sqlite3_stmt* Handle() { return m_stmt; }
    int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string Text(int col) const {
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        return t == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(t),
                                          static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)));
    }

  private:
    void Check(int rc) const {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
            throw DbError(rc, sqlite3_errmsg(m_db));
        }
    }
    sqlite3* m_db;
    StepClock& m_clock;
    sqlite3_stmt* m_stmt = nullptr;
};

// Another program holds the database: waiting longer would not help, and
// the index is not at fault.
bool Busy(int code) {
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

void RemoveDatabase(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::remove((path + suffix).c_str());
    }
}

// The full-text table's tokenizer: the text is a list of terms, one a line,
// each taken as it stands. The terms are the distinct trigrams of an article,
// made and deduplicated on the folding threads (FTS5's own trigram tokenizer
// would hash every occurrence on the one inserting thread).
int TermsCreate(void*, const char**, int, Fts5Tokenizer** out) {
    static int dummy;
    *out = reinterpret_cast<Fts5Tokenizer*>(&dummy);
    return SQLITE_OK;
}
void TermsDelete(Fts5Tokenizer*) {}
int TermsTokenize(Fts5Tokenizer*, void* ctx, int, const char* text, int size,
                  int (*token)(void*, int, const char*, int, int, int)) {
    int i = 0;
    while (i < size) {
        int e = i;
        while (e < size && text[e] != '\n') {
            ++e;
        }
        if (e > i) {
            int rc = token(ctx, 0, text + i, e - i, i, e);
            if (rc != SQLITE_OK) {
                return rc;
            }
        }
        i = e + 1;
    }
    return SQLITE_OK;
}

void RegisterTerms(Db& db) {
    fts5_api* api = nullptr;
    {
        Stmt s(db, "SELECT fts5(?1)");
        sqlite3_bind_pointer(s.Handle(), 1, &api, "fts5_api_ptr", nullptr);
        s.Step();
    }
    if (api == nullptr) {
        throw DbError(SQLITE_ERROR, "fts5");
    }
    static fts5_tokenizer terms = {TermsCreate, TermsDelete, TermsTokenize};
    if (api->xCreateTokenizer(api, "qwdterms", nullptr, &terms, nullptr) != SQLITE_OK) {
        throw DbError(SQLITE_ERROR, "fts5 tokenizer");
    }
}

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL,"
    " layout TEXT, indexed_end INTEGER, last_start INTEGER, mail_before INTEGER,"
    " bbs_before INTEGER, head INTEGER, tail INTEGER);"
    "CREATE TABLE IF NOT EXISTS articles(id INTEGER PRIMARY KEY AUTOINCREMENT, file INTEGER,"
    " kind INTEGER, idx INTEGER, position INTEGER, board TEXT, number INTEGER, writer TEXT,"
    " wid TEXT, title TEXT, ftitle TEXT, fwriter TEXT, fwid TEXT, chunk INTEGER);"
    "CREATE INDEX IF NOT EXISTS articles_at ON articles(file, position);"
    "CREATE INDEX IF NOT EXISTS articles_chunk ON articles(chunk);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS body USING fts5(text, content='',"
    " tokenize='qwdterms', detail=none);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS body_terms USING fts5vocab(body, 'row');";

// Every object of a schema as one text: type, names and SQL of each.
std::string SchemaOf(Db& db) {
    Stmt s(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    std::string out;
    while (s.Step()) {
        for (int c = 0; c < 4; ++c) {
            out += s.Text(c);
            out += '\x1F';
        }
        out += '\n';
    }
    return out;
}

void MakeSchema(Db& db) {
    db.Exec(kSchema);
    db.Exec((std::string("INSERT OR REPLACE INTO meta VALUES('version', '") + kSchemaVersion + "')")
                .c_str());
}

// The schema as this program makes it, SQLite's shadow tables included.
const std::string& OurSchema() {
    static const std::string schema = [] {
        Db db(":memory:");
        RegisterTerms(db);
        MakeSchema(db);
        return SchemaOf(db);
    }();
    return schema;
}

// Whether the database holds our schema and nothing else: a trigger, view,
// table or index that we did not make could run or grow when we write.
// Nothing is written before this is known.
bool Ours(Db& db) {
    if (SchemaOf(db) != OurSchema()) {
        return false;
    }
    Stmt s(db, "SELECT value FROM meta WHERE key='version'");
    return s.Step() && s.Text(0) == kSchemaVersion;
}

// Opens the database, making it anew when it is missing or not ours.
std::unique_ptr<Db> OpenDatabase(const std::string& path) {
    auto db = std::make_unique<Db>(path);
    RegisterTerms(*db);
    if (!Ours(*db)) {
        db.reset();
        RemoveDatabase(path);
        db = std::make_unique<Db>(path);
        RegisterTerms(*db);
        db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
        db->Exec("BEGIN IMMEDIATE");
        MakeSchema(*db);
        // No merging of segments while inserting (a quarter of the insert
        // time); FTS5's crisis merge still keeps each level to a few segments.
        db->Exec("INSERT INTO body(body, rank) VALUES('automerge', 0)");
        db->Exec("COMMIT");
        return db;
    }
    db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
    return db;
}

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
    void Add(std::string_view folded, TrigramSet& grams) {
        for (size_t i = 0; i < folded.size();) {
            const char32_t c = NextChar(folded, i);
            if (c == U'\r' || c == U'\n') {
                filled = 0;
                continue;
            }
            window = ((window << 21) | (c & 0x1FFFFF)) & ((uint64_t{1} << 63) - 1);
            if (++filled >= 3) {
                grams.Add(window);
            }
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

// The first `max` bytes of UTF-8 text or fewer, ending at a character.
std::string Utf8Start(std::string_view utf8, size_t max) {
    size_t n = std::min(utf8.size(), max);
    while (n < utf8.size() && n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::string(utf8.substr(0, n));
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
                          "INSERT INTO articles(file, kind, idx, position, board, number, writer,"
                          " wid, title, ftitle, fwriter, fwid, chunk)"
                          " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
          m_setChunk(db, "UPDATE articles SET chunk=id WHERE id=?"),
          m_insertBody(db, "INSERT INTO body(rowid, text) VALUES(?, ?)") {}

    // False when cancelled.
    bool File(const std::string& folder, const std::string& name) {
        const std::string path = AddPath(folder, name);
        if (Unchanged(path, name)) {
            m_done += std::max<int64_t>(0, FileSize(path));
            return true;
        }
        LineReader scan;
        ArticleTextReader texts;
        if (!scan.Open(path) || !texts.Open(path)) {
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
        {
            // The last article may have grown: it is read again.
            Stmt del(m_db, "DELETE FROM articles WHERE file=? AND position>=?");
            del.Bind(1, st.id).Bind(2, st.lastStart).Run();
        }
        const LogLayout ll = LogLayout(m_net, scan.StartsWithBom());
        int64_t counts[2] = {st.mailBefore, st.bbsBefore};
        int64_t lastStart = st.lastStart, mailBefore = st.mailBefore, bbsBefore = st.bbsBefore;
        const int64_t base = m_done;
        bool cancelled = false;
        std::vector<Pending> batch;
        ScanArticleStarts(
            scan, ll, st.lastStart,
            [&](ArticleKind kind, int64_t pos, const std::vector<std::string>& block) {
                if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
                    cancelled = true;
                    return false;
                }
                const int k = kind == ArticleKind::Mail ? 0 : 1;
                lastStart = pos;
                mailBefore = counts[0];
                bbsBefore = counts[1];
                batch.push_back({k, ++counts[k], pos, ExtractHeader(m_net, ll, kind, block), {}});
                if (batch.size() >= kBatch) {
                    Store(path, ll, st.id, batch);
                }
                if (base + pos >= m_nextReport) {
                    m_fb.Progress(kIndexing, base + pos, m_total);
                    m_nextReport = base + pos + kProgressStep;
                }
                return true;
            });
        Store(path, ll, st.id, batch);
        Flush(st.id);
        if (cancelled) {
            std::fclose(f);
            m_db.Exec("ROLLBACK");
            return false;
        }
        // Everything up to where the scan stopped is indexed.
        const int64_t end = scan.Position() - 1;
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

    struct Pending {
        int kind;
        int64_t idx;
        int64_t position;
        HeaderFields h;
        std::string text;  // the trigrams of its chunk when first in one
    };
    static constexpr size_t kBatch = 2048;

    // Reading and folding the texts is about a third of the work: batches
    // are folded on a few threads while the one before is inserted.
    void Store(const std::string& path, const LogLayout& ll, int64_t file,
               std::vector<Pending>& batch) {
        auto folding = std::make_shared<std::vector<Pending>>(std::move(batch));
        batch.clear();
        std::future<void> next =
            std::async(std::launch::async, [folding, &path, &ll] { Fold(path, ll, *folding); });
        Flush(file);
        m_folding = std::move(next);
        m_folded = std::move(folding);
    }
    // Inserts the batch being folded, if any.
    void Flush(int64_t file) {
        if (!m_folding.valid()) {
            return;
        }
        m_folding.get();
        const std::vector<Pending>& batch = *m_folded;
        int64_t chunk = 0;
        for (size_t i = 0; i < batch.size(); ++i) {
            const Pending& a = batch[i];
            const bool first = i % kChunk == 0;
            m_insertArticle.Bind(1, file)
                .Bind(2, a.kind)
                .Bind(3, a.idx)
                .Bind(4, a.position)
                .Bind(5, Item(a.h.BoardID))
                .Bind(6, a.h.Number)
                .Bind(7, Item(a.h.Writer))
                .Bind(8, Item(a.h.WriterID))
                .Bind(9, Item(a.h.Title))
                .Bind(10, Item(FoldForSearch(a.h.Title)))
                .Bind(11, Item(FoldForSearch(a.h.Writer)))
                .Bind(12, Item(FoldForSearch(a.h.WriterID)));
            if (!first) {
                m_insertArticle.Bind(13, chunk);
            }
            m_insertArticle.Run();
            if (first) {
                chunk = sqlite3_last_insert_rowid(m_db.get());
                m_setChunk.Bind(1, chunk).Run();
                m_insertBody.Bind(1, chunk).Bind(2, a.text).Run();
            }
        }
        m_folded.reset();
    }
    static void Fold(const std::string& path, const LogLayout& ll, std::vector<Pending>& batch) {
        const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                ArticleTextReader texts;
                if (!texts.Open(path)) {
                    return;
                }
                TrigramSet grams;
                for (size_t c = w * kChunk; c < batch.size(); c += workers * kChunk) {
                    grams.Clear();
                    bool every = false;
                    for (size_t i = c; i < std::min(batch.size(), c + kChunk) && !every; ++i) {
                        every = !AddArticleTrigrams(texts, batch[i].position, ll, grams);
                    }
                    batch[c].text = every ? std::string(kEveryTerm) + "\n" : TermList(grams);
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }

    // The trigrams of an article's folded lines, read line by line in
    // bounded memory; false when the set grew past kMaxTrigrams.
    static bool AddArticleTrigrams(ArticleTextReader& texts, int64_t position, const LogLayout& ll,
                                   TrigramSet& grams) {
        TrigramWindow window;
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

    static std::string Item(std::string_view utf8) { return Utf8Start(utf8, kMaxItem); }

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
    Stmt m_setChunk;
    Stmt m_insertBody;
    std::future<void> m_folding;
    std::shared_ptr<std::vector<Pending>> m_folded;
};

// False when cancelled.
bool Update(Db& db, const ArchiveFiles& files, const NetData& net, Feedback& fb,
            const std::atomic<bool>* cancel) {
    int64_t total = 0;
    for (const std::string& n : files.names) {
        total += std::max<int64_t>(0, FileSize(AddPath(files.folder, n)));
    }
    Indexer indexer(db, net, fb, cancel, total);
    for (const std::string& n : files.names) {
        if (!indexer.File(files.folder, n)) {
            return false;
        }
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
        Stmt a(db, "DELETE FROM articles WHERE file=?");
        a.Bind(1, id).Run();
        Stmt f(db, "DELETE FROM files WHERE id=?");
        f.Bind(1, id).Run();
        db.Exec("COMMIT");
    }
    return true;
}

// Where the index of the cut files in `folder` is kept: beside them, or,
// when that folder cannot be written (an archive on read-only media or in
// someone else's folder), in the user's cache under a name made from the
// folder's path.
std::string IndexPath(const std::string& folder) {
    const std::string beside = AddPath(folder, kArchiveIndexName);
    const std::string cache = UserCacheFolder();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 || cache.empty()) {
        return beside;
    }
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    const std::string key = std::filesystem::absolute(folder, ec).lexically_normal().string();
    uint64_t hash = 1469598103934665603ull;  // FNV-1a: the same name in every run
    for (unsigned char c : key) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char name[48];
    std::snprintf(name, sizeof name, "search-%016llx.db", static_cast<unsigned long long>(hash));
    return AddPath(cache, name);
}

// Why one of the database's files is not one we may open, or empty: each
// must be a plain file or missing. A link or a FIFO is neither followed nor
// replaced; it is reported.
// `shown` is the path named in messages.
std::string RefusedFile(const std::string& path, const std::string& shown) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string name = shown + suffix;
        struct stat st;
        if (::lstat((path + suffix).c_str(), &st) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return name + "を読み込めません（" + ErrnoText(errno) + "）";
        }
        if (S_ISLNK(st.st_mode)) {
            return name + "はシンボリックリンクなので検索用の索引に使えません";
        }
        if (!S_ISREG(st.st_mode)) {
            return name + "はファイルではないので検索用の索引に使えません";
        }
        if (st.st_nlink != 1) {
            return name + "はほかのファイルへのハードリンクなので検索用の索引に使えません";
        }
    }
    return {};
}

// Runs `work` on the database, rebuilding it once when it fails for any
// reason but another program holding it. Empty when done, else the message.
template <class Work>
std::string WithDatabase(const std::string& folder, Work work) {
    const std::string shown = IndexPath(folder);
    // Opened by its folder's real path: only the database's own name must
    // not be a link, wherever the folder is reached through one.
    std::string path = shown;
    if (char* real =
            ::realpath(FolderPart(shown).empty() ? "." : FolderPart(shown).c_str(), nullptr)) {
        path = AddPath(real, FileNamePart(shown));
        std::free(real);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (std::string refused = RefusedFile(path, shown); !refused.empty()) {
            return refused;
        }
        try {
            std::unique_ptr<Db> db = OpenDatabase(path);
            work(*db);
            return {};
        } catch (const DbError& e) {
            if (Busy(e.code)) {
                return shown + "は" + ErrnoText(EBUSY);
            }
            if (e.code == SQLITE_CANTOPEN_SYMLINK) {
                return shown + "はシンボリックリンクなので検索用の索引に使えません";
            }
            if (attempt == 1) {
                break;
            }
            RemoveDatabase(path);
        }
    }
    return shown + "に書き込めません";
}

// FTS terms for the words of three or more characters: the rarest few
// trigrams of each, at most kMaxTerms in all, or a chunk that holds too many
// to list. Empty when no word is that long.
std::string TrigramQuery(Db& db, const std::vector<std::string>& words) {
    constexpr size_t kPerWord = 3, kMaxTerms = 12;
    Stmt docs(db, "SELECT doc FROM body_terms WHERE term=?");
    std::vector<std::pair<int64_t, std::string>> chosen;
    for (const std::string& w : words) {
        const std::u32string c = ToU32(w);
        if (c.size() < 3) {
            continue;
        }
        std::vector<std::pair<int64_t, std::string>> grams;
        for (size_t i = 0; i + 3 <= c.size(); ++i) {
            std::string g = FromU32(c.substr(i, 3));
            docs.Bind(1, g);
            int64_t n = docs.Step() ? docs.Int(0) : 0;
            docs.Reset();
            grams.emplace_back(n, g);
        }
        std::sort(grams.begin(), grams.end());
        grams.resize(std::min(grams.size(), kPerWord));
        chosen.insert(chosen.end(), grams.begin(), grams.end());
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    chosen.resize(std::min(chosen.size(), kMaxTerms));
    auto quoted = [](std::string_view term) {
        std::string q = "\"";
        for (char ch : term) {
            q += ch;
            if (ch == '"') {
                q += '"';
            }
        }
        return q + "\"";
    };
    std::string query;
    for (const auto& g : chosen) {
        query += query.empty() ? quoted(g.second) : " AND " + quoted(g.second);
    }
    return query.empty() ? query : "(" + query + ") OR " + quoted(kEveryTerm);
}

ArchiveHit HitFromRow(const Stmt& s, int first) {
    ArchiveHit h;
    h.file = s.Text(first);
    h.hit.kind = s.Int(first + 1) == 0 ? ArticleKind::Mail : ArticleKind::Board;
    h.hit.index = static_cast<size_t>(s.Int(first + 2));
    h.hit.position = s.Int(first + 3);
    return h;
}

#define HIT_COLUMNS "f.name, a.kind, a.idx, a.position"

// Reads candidates back from the cut files: nothing the index says is shown
// before the file has said it too.
class Verifier {
  public:
    Verifier(const ArchiveFiles& files, const NetData& net, const SearchOptions& options)
        : m_files(files), m_net(net), m_options(options) {}
    // True when an article of the hit's kind starts at its position in its
    // file and the words are in its text or its header item; the hit then
    // gets its header items from the file.
    bool Check(ArchiveHit& h) {
        if (h.file != m_name) {
            m_name = h.file;
            m_ok = m_reader.Open(AddPath(m_files.folder, h.file));
            if (m_ok) {
                m_layout.emplace(m_net, m_reader.StartsWithBom());
                m_filter.emplace(m_options.words, m_layout->cs);
            }
        }
        if (!m_ok || !m_reader.Header(h.hit.position, *m_layout, h.hit.kind, m_block)) {
            return false;
        }
        HeaderFields f = ExtractHeader(m_net, *m_layout, h.hit.kind, m_block);
        const std::string& item = m_options.field == SearchField::Title    ? f.Title
                                  : m_options.field == SearchField::Writer ? f.Writer
                                                                           : f.WriterID;
        const bool match =
            m_options.field == SearchField::Text
                ? m_filter->ArticleMatches(m_reader, h.hit.position, *m_layout, m_options.words)
                : TextMatches(item, m_options.words);
        h.BoardID = std::move(f.BoardID);
        h.Number = f.Number;
        h.Writer = std::move(f.Writer);
        h.WriterID = std::move(f.WriterID);
        h.Title = std::move(f.Title);
        return match;
    }

  private:
    const ArchiveFiles& m_files;
    const NetData& m_net;
    const SearchOptions& m_options;
    std::string m_name;
    bool m_ok = false;
    ArticleTextReader m_reader;
    std::optional<LogLayout> m_layout;
    std::optional<RawFilter> m_filter;
    std::vector<std::string> m_block;
};

bool Cancelled(const SearchOptions& o) {
    return o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed);
}

// A stretch of one file's articles, scanned on its own.
struct ScanTask {
    size_t file = 0;  // in ArchiveFiles::names
    std::vector<ArticleStart> starts;
    std::vector<ArchiveHit> hits;
    SearchResult result = SearchResult::Done;
    std::exception_ptr error;  // thrown on its thread, rethrown on the searching one
    bool done = false;
};

// A scan task reads about this many bytes: the threads share even the
// work of one large file.
constexpr int64_t kScanStretch = 4 << 20;

// The scan tasks of the files, from the article starts the index holds,
// handed to `add` one by one. The articles are read in one pass in the
// order they were stored, which keeps each file's in position order (a
// file's articles are only ever added after its last one).
template <class AddFn>
void ScanTasks(Db& db, const ArchiveFiles& files, AddFn add) {
    std::unordered_map<int64_t, size_t> fileOf;  // files.id to the index in names
    {
        Stmt s(db, "SELECT id, name FROM files");
        while (s.Step()) {
            auto at = std::lower_bound(files.names.begin(), files.names.end(), s.Text(1));
            if (at != files.names.end() && *at == s.Text(1)) {
                fileOf[s.Int(0)] = static_cast<size_t>(at - files.names.begin());
            }
        }
    }
    auto finish = [&](ScanTask& task) {
        if (task.starts.empty()) {
            return;
        }
        if (!std::is_sorted(task.starts.begin(), task.starts.end(),
                            [](const ArticleStart& a, const ArticleStart& b) {
                                return a.position < b.position;
                            })) {
            std::sort(task.starts.begin(), task.starts.end(),
                      [](const ArticleStart& a, const ArticleStart& b) {
                          return a.position < b.position;
                      });
        }
        add(std::move(task));
        task = ScanTask{};
    };
    Stmt s(db, "SELECT file, kind, idx, position FROM articles");
    ScanTask task;
    int64_t file = -1;
    bool wanted = false;
    while (s.Step()) {
        if (s.Int(0) != file) {
            finish(task);
            file = s.Int(0);
            auto at = fileOf.find(file);
            wanted = at != fileOf.end();
            task.file = wanted ? at->second : 0;
        }
        if (!wanted) {
            continue;
        }
        const ArticleStart a{s.Int(3), s.Int(1) == 0 ? ArticleKind::Mail : ArticleKind::Board,
                             static_cast<size_t>(s.Int(2))};
        if (!task.starts.empty() && (a.position - task.starts.front().position > kScanStretch ||
                                     a.position <= task.starts.back().position)) {
            const size_t f = task.file;
            finish(task);
            task.file = f;
        }
        task.starts.push_back(a);
    }
    finish(task);
}

// Scans a stretch of a file for the words; each hit gets its header items
// from the file.
void RunScanTask(ScanTask& t, const ArchiveFiles& files, const NetData& net,
                 const SearchOptions& o) {
    const std::string& name = files.names[t.file];
    const std::string path = AddPath(files.folder, name);
    ArticleTextReader heads;
    if (!heads.Open(path)) {
        return;
    }
    const LogLayout layout(net, heads.StartsWithBom());
    std::vector<std::string> block;
    const SearchResult r = SearchArticleStarts(path, net, t.starts, o, [&](const SearchHit& h) {
        if (!heads.Header(h.position, layout, h.kind, block)) {
            return;
        }
        HeaderFields f = ExtractHeader(net, layout, h.kind, block);
        t.hits.push_back({name, h, std::move(f.BoardID), f.Number, std::move(f.Writer),
                          std::move(f.WriterID), std::move(f.Title)});
    });
    t.result = r == SearchResult::Cancelled ? r : SearchResult::Done;
}

// The full-text search without the index's candidates: the cut files are
// scanned for the words' raw bytes, as one log is, on a few threads, while
// the index's article starts are still being read. False when cancelled.
bool ScanArchive(Db& db, const ArchiveFiles& files, const NetData& net, const SearchOptions& o,
                 const ArchiveHitFn& onHit) {
    std::deque<ScanTask> tasks;  // grows while the threads take from it
    size_t next = 0;             // the first task no thread took
    bool allAdded = false;
    std::mutex lock;
    std::condition_variable changed;
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (;;) {
                ScanTask* t = nullptr;
                {
                    std::unique_lock<std::mutex> g(lock);
                    changed.wait(g, [&] { return next < tasks.size() || allAdded; });
                    if (next == tasks.size()) {
                        return;
                    }
                    t = &tasks[next++];
                }
                try {
                    RunScanTask(*t, files, net, o);
                } catch (...) {
                    t->error = std::current_exception();
                }
                std::lock_guard<std::mutex> g(lock);
                t->done = true;
                changed.notify_all();
            }
        });
    }
    auto stop = [&] {
        {
            std::lock_guard<std::mutex> g(lock);
            allAdded = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
    };
    try {
        ScanTasks(db, files, [&](ScanTask&& t) {
            {
                std::lock_guard<std::mutex> g(lock);
                tasks.push_back(std::move(t));
            }
            changed.notify_one();
        });
    } catch (...) {
        stop();
        throw;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        allAdded = true;
    }
    changed.notify_all();
    // Each file's hits once its tasks are done, in the order of the index.
    std::vector<std::vector<ScanTask*>> byFile(files.names.size());
    for (ScanTask& t : tasks) {
        byFile[t.file].push_back(&t);
    }
    bool cancelled = false;
    std::vector<ArchiveHit> hits;
    for (const std::vector<ScanTask*>& fileTasks : byFile) {
        for (ScanTask* t : fileTasks) {
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return t->done; });
            }
            if (t->error) {
                stop();
                std::rethrow_exception(t->error);
            }
            cancelled = cancelled || t->result == SearchResult::Cancelled || Cancelled(o);
            std::move(t->hits.begin(), t->hits.end(), std::back_inserter(hits));
            t->hits.clear();
        }
        std::sort(hits.begin(), hits.end(), [](const ArchiveHit& a, const ArchiveHit& b) {
            return std::make_tuple(a.hit.kind, a.hit.index, a.hit.position) <
                   std::make_tuple(b.hit.kind, b.hit.index, b.hit.position);
        });
        for (const ArchiveHit& h : hits) {
            if (!cancelled) {
                onHit(h);
            }
        }
        hits.clear();
    }
    stop();
    return !cancelled;
}

// The search's one read transaction; ended however the search ends.
class ReadTransaction {
  public:
    explicit ReadTransaction(Db& db) : m_db(db) { m_db.Exec("BEGIN"); }
    ~ReadTransaction() { sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    Db& m_db;
};

// The index's candidates are read back one by one; a scan of the files
// reads them whole but on several threads. The index wins while its
// candidate chunks are under an eighth of all (measured: about a fifth is
// where the two take as long): whether they are is counted on the index's
// lists alone, up to that share.
constexpr int64_t kIndexShare = 8;

bool ManyCandidates(Db& db, const std::string& query) {
    // Each file's count of articles before its last one, as kept for the update.
    Stmt count(db,
               "SELECT CAST(min(total(mail_before + bbs_before + 1), 1e15) AS INTEGER) FROM files");
    const int64_t articles = count.Step() ? count.Int(0) : 0;
    const int64_t most = articles / (static_cast<int64_t>(kChunk) * kIndexShare);
    Stmt chunks(db, "SELECT count(*) FROM (SELECT rowid FROM body WHERE body MATCH ? LIMIT ?)");
    chunks.Bind(1, query).Bind(2, most + 1);
    return chunks.Step() && chunks.Int(0) > most;
}

}  // namespace

ArchiveFiles ListCutFiles(const NetData& net, const std::string& programDir) {
    ArchiveFiles out;
    out.folder = FolderPart(CutFileName(net, programDir, ""));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(
             out.folder.empty() ? std::string(".") : out.folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsArchiveCutFile(net, programDir, name)) {
            out.names.push_back(name);
        } else if (NamedAsCutFile(net, programDir, name) &&
                   !IsPlainFile(AddPath(out.folder, name))) {
            out.refused.push_back(name);
        }
    }
    std::sort(out.names.begin(), out.names.end());
    std::sort(out.refused.begin(), out.refused.end());
    return out;
}

bool UpdateArchiveIndex(const ArchiveFiles& files, const NetData& net, Feedback& feedback,
                        const std::atomic<bool>* cancel) {
    return WithDatabase(files.folder, [&](Db& db) { Update(db, files, net, feedback, cancel); })
        .empty();
}

SearchResult SearchArchive(const ArchiveFiles& files, const NetData& net,
                           const SearchOptions& options, Feedback& feedback,
                           const ArchiveHitFn& onHit, ArchivePlan plan) {
    SearchResult result = SearchResult::Done;
    if (!files.refused.empty()) {
        std::string text = "次のファイルはリンクか、ファイルではないので検索しません";
        for (const std::string& name : files.refused) {
            text += "\n" + AddPath(files.folder, name);
        }
        feedback.Message(text, Icon::Exclamation, kAppTitle);
    }
    std::set<std::string> wanted(files.names.begin(), files.names.end());
    const std::string problem = WithDatabase(files.folder, [&](Db& db) {
        result = SearchResult::Done;
        if (!Update(db, files, net, feedback, options.cancel)) {
            result = SearchResult::Cancelled;
            return;
        }
        for (const std::string& w : options.words) {
            if (!WordCanMatch(w)) {
                return;
            }
        }
        ReadTransaction reading(db);
        Verifier verify(files, net, options);
        if (options.field != SearchField::Text) {
            // Candidates hold the longest word (or its start) in their
            // stored item, or had it cut; the file decides.
            const char* col = options.field == SearchField::Title    ? "a.ftitle"
                              : options.field == SearchField::Writer ? "a.fwriter"
                                                                     : "a.fwid";
            std::string key;
            for (const std::string& w : options.words) {
                key = w.size() > key.size() ? w : key;
            }
            key = Utf8Start(key, kMaxItem / 64);
            const std::string sql = std::string("SELECT " HIT_COLUMNS
                                                " FROM articles a JOIN files f ON f.id=a.file"
                                                " WHERE instr(") +
                                    col + ", ?1)>0 OR length(CAST(" + col +
                                    " AS BLOB))>?2 ORDER BY f.name, a.kind, a.idx";
            Stmt s(db, sql.c_str());
            s.Bind(1, key).Bind(2, static_cast<int64_t>(kMaxItem) - 4);
            for (size_t n = 0; s.Step(); ++n) {
                if ((n & 1023) == 0 && Cancelled(options)) {
                    result = SearchResult::Cancelled;
                    return;
                }
                ArchiveHit h = HitFromRow(s, 0);
                if (wanted.count(h.file) != 0 && verify.Check(h)) {
                    onHit(h);
                }
            }
            return;
        }
        const std::string query = TrigramQuery(db, options.words);
        bool scan = query.empty() || plan == ArchivePlan::Scan;
        if (!scan && plan == ArchivePlan::Auto) {
            scan = ManyCandidates(db, query);
        }
        if (scan) {
            if (!ScanArchive(db, files, net, options, onHit)) {
                result = SearchResult::Cancelled;
            }
            return;
        }
        Stmt s(db, "SELECT " HIT_COLUMNS
                   " FROM body JOIN articles a ON a.chunk=body.rowid JOIN files f ON"
                   " f.id=a.file WHERE body MATCH ? ORDER BY f.name, a.kind, a.idx");
        s.Bind(1, query);
        for (size_t n = 0; s.Step(); ++n) {
            if ((n & 255) == 0 && Cancelled(options)) {
                result = SearchResult::Cancelled;
                return;
            }
            ArchiveHit h = HitFromRow(s, 0);
            if (wanted.count(h.file) != 0 && verify.Check(h)) {
                onHit(h);
            }
        }
    });
    if (!problem.empty()) {
        feedback.Message(problem, Icon::Stop, kErrorTitle);
        return SearchResult::Unreadable;
    }
    return result;
}

}  // namespace qwd
