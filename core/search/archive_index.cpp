/*
 * Keeps a SQLite full-text index of the articles in a folder of log files and answers word
 * searches with it. An update compares each listed file with its stored row in `files`, skips it
 * when nothing changed, reads on from its last article when it has grown, and otherwise indexes it
 * afresh, with one transaction per file. A search first runs that update, then takes one of three
 * ways: a substring test on folded header columns, a trigram query whose candidates are read back
 * from the files, or a raw scan when the words are too short for trigrams. Database errors travel
 * as DbError up to WithDatabase, which may delete the index and run the work again.
 */
#include "core/search/archive_index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "core/search/fold.h"
#include "core/search/raw_filter.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"

namespace qwd {
namespace {

// Compared as text with the version row in `meta`. A different value makes OpenDatabase throw the
// file away, so change it whenever kSchema or the form of the stored terms changes.
constexpr const char* kSchemaVersion = "2";
// Articles indexed together as one full-text row: the trigrams they share are
// stored once, and a candidate row's articles are each checked.
constexpr size_t kChunk = 16;
constexpr const char* kIndexing = "検索用の索引を更新しています";
// Bytes hashed at the start of a file and just before its indexed end, to tell a file that has
// merely grown from one that was rewritten.
constexpr size_t kCheckBytes = 4096;

// Carries the SQLite result code, from which WithDatabase decides between rebuilding and giving
// up.
struct DbError : std::runtime_error {
    int code;
    DbError(int c, const char* what) : std::runtime_error(what), code(c) {}
};

// Owns one prepared statement and turns SQLite failures into DbError. It must be destroyed before
// its Db, because sqlite3_close refuses while a statement is still open.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) : m_db(db) {
        // When preparing fails SQLite leaves m_stmt null, so throwing here, which skips the
        // destructor, leaks nothing.
        Check(sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr));
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters count from 1, while the columns read by Int and Text count from 0. Returning the
    // statement lets calls be chained up to Run.
    Stmt& Bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(m_stmt, i, v));
        return *this;
    }
    Stmt& Bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of
        // FoldText may be gone by the time the statement runs.
        Check(sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool Step() {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            Check(rc);
        }
        return false;
    }
    // For statements whose rows don't matter. Clearing the bindings matters to Flush: a parameter
    // that isn't bound in the next round is NULL rather than the value of the round before.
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
        // The text is fetched before its byte count, so that the count is for the UTF-8 form. SQL
        // NULL becomes an empty string.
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
    sqlite3_stmt* m_stmt = nullptr;
};

// Owns the connection. Transactions are driven by plain Exec calls; one left open when an
// exception unwinds is rolled back by SQLite when the connection closes.
class Db {
  public:
    explicit Db(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc != SQLITE_OK) {
            int code = rc;
            // SQLite usually hands out a handle even when opening fails, and the destructor
            // doesn't run after a throwing constructor, so it is closed here.
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError(code, "open");
        }
        // Waits up to 60 seconds for another connection's lock before reporting the database as
        // busy.
        sqlite3_busy_timeout(m_db, 60000);
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void Exec(const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) {
            throw DbError(rc, sqlite3_errmsg(m_db));
        }
    }
    sqlite3* get() { return m_db; }

  private:
    sqlite3* m_db = nullptr;
};

// True for codes that a rebuild can cure. The low byte of an extended code is its primary code:
// 267 & 0xFF is 11, SQLITE_CORRUPT. SQLITE_ERROR is included because a missing table or column is
// reported that way; a busy database or a full disk is not, so the index survives those.
bool Damaged(int code) {
    code &= 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_SCHEMA ||
           code == SQLITE_ERROR || code == SQLITE_FORMAT || code == SQLITE_MISMATCH;
}

// The companion files must go too: a leftover journal or write-ahead log could otherwise be taken
// as belonging to the new database. Files that don't exist are passed over.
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
    // The tokenizer has no state, so the address of a static serves as its handle and TermsDelete
    // has nothing to free.
    static int dummy;
    *out = reinterpret_cast<Fts5Tokenizer*>(&dummy);
    return SQLITE_OK;
}
void TermsDelete(Fts5Tokenizer*) {}
// Hands FTS5 one token per non-empty line with its byte range: "abc\nbcd\n" gives "abc" at 0 to 3
// and "bcd" at 4 to 7. A query string passes through here as well; a quoted trigram holds no line
// break and so stays a single term. A failing callback ends the walk with its code.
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

// Registration belongs to a connection, not to the file, so it is repeated after each open and has
// to come before the first use of the `body` table.
void RegisterTerms(Db& db) {
    fts5_api* api = nullptr;
    {
        Stmt s(db.get(), "SELECT fts5(?1)");
        // FTS5 gives out its API by writing through a pointer bound with this type name. `api`
        // stays null when SQLite was built without FTS5.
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

// Positions in `files` and `articles` are 1-based bytes; indexed_end is a byte count.
// articles.chunk is the id of the first article of its group and equals the rowid of the group's
// row in `body`. That table keeps no text (content='') and no token positions (detail=none),
// enough for AND queries of single terms. Its rows stay when articles are deleted, so
// AUTOINCREMENT is needed: a reused id would tie new articles to old terms. body_terms exposes how
// many rows hold a term.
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

// Opens the database, making it anew when it is missing or not ours.
std::unique_ptr<Db> OpenDatabase(const std::string& path) {
    auto db = std::make_unique<Db>(path);
    RegisterTerms(*db);
    // A negative cache size is in KiB, so this is 64 MiB. With a write-ahead log,
    // synchronous=NORMAL may lose the last commits in a power cut but doesn't corrupt the
    // database; the next update indexes the lost part again.
    db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
    bool ours = false;
    try {
        Stmt s(db->get(), "SELECT value FROM meta WHERE key='version'");
        ours = s.Step() && s.Text(0) == kSchemaVersion;
    } catch (const DbError& e) {
        if ((e.code & 0xFF) != SQLITE_ERROR) {  // no such table: a new file
            throw;
        }
    }
    if (!ours) {
        db.reset();
        RemoveDatabase(path);
        db = std::make_unique<Db>(path);
        RegisterTerms(*db);
        db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
        // Tables and version row appear together. If the process dies before COMMIT there is no
        // version row, and the next open starts over.
        db->Exec("BEGIN IMMEDIATE");
        db->Exec(kSchema);
        db->Exec(
            (std::string("INSERT OR REPLACE INTO meta VALUES('version', '") + kSchemaVersion + "')")
                .c_str());
        // No merging of segments while inserting (a quarter of the insert
        // time); FTS5's crisis merge still keeps each level to a few segments.
        db->Exec("INSERT INTO body(body, rank) VALUES('automerge', 0)");
        db->Exec("COMMIT");
    }
    return db;
}

// The hash is kept in the database between runs, so it must give the same value in each build;
// std::hash promises no such thing. Changing it makes the stored hashes mismatch and the files be
// indexed anew.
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
    // Near the end of the file fewer than `len` bytes may come; the hash then covers just those
    // read.
    bytes.resize(std::fread(bytes.data(), 1, len, f));
    return static_cast<int64_t>(Fnv(bytes));
}

// What the index of a file depends on besides its bytes.
std::string Layout(const NetData& net, bool bom) {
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
    // The two lists vary in length; the labels keep an entry that moves from one to the other from
    // giving the same string.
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
    // Raising the stamp empties the table in one step, since a slot counts as used only when its
    // stamp equals m_stamp. After the 32-bit counter wraps to 0 the old stamps could match again,
    // so they are wiped and counting restarts at 1.
    void Clear() {
        m_order.clear();
        if (++m_stamp == 0) {
            std::fill(m_stamps.begin(), m_stamps.end(), 0);
            m_stamp = 1;
        }
    }
    // Open addressing with linear probing. The table grows once it is half full, so a free slot
    // exists and the probe ends. The first call finds 0 >= 0 and creates the 1024 slots; the next
    // growth comes at 512 items.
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
    // The multiplication spreads the key into the high bits, and the shift brings them down to
    // where the mask picks.
    static size_t Hash(uint64_t g) {
        return static_cast<size_t>((g * 0x9E3779B97F4A7C15ull) >> 20);
    }
    // The size stays a power of two, as the masks require. Entries are put back from m_order,
    // which holds no duplicates, so finding a free slot is enough.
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
    // Parallel to m_keys: the value of m_stamp at which the slot was last filled.
    std::vector<uint32_t> m_stamps;
    std::vector<uint64_t> m_order;
    uint32_t m_stamp = 1;
};

// What the full-text index gets of folded article texts: each distinct
// trigram of their lines once, one a line. The index only says which
// articles hold which trigrams (candidates are read back and checked), and
// no word holds a line break.
void AddTrigrams(const std::string& folded, TrigramSet& grams) {
    // "abcd\nef" gives "abc" and "bcd": the line break resets the count, and "ef" is too short.
    // The old code points stay in `window`, but three new ones push them out before the next Add.
    const std::u32string chars = ToU32(folded);
    uint64_t window = 0;
    int filled = 0;
    for (char32_t c : chars) {
        if (c == U'\r' || c == U'\n') {
            filled = 0;
            continue;
        }
        // A code point takes 21 bits. The shift makes room for the new one and the mask drops the
        // fourth oldest.
        window = ((window << 21) | (c & 0x1FFFFF)) & ((uint64_t{1} << 63) - 1);
        if (++filled >= 3) {
            grams.Add(window);
        }
    }
}
std::string TermList(const TrigramSet& grams) {
    std::string out;
    // Ten bytes suit three code points of three UTF-8 bytes plus the line break; longer ones
    // merely make the string grow.
    out.reserve(grams.Items().size() * 10);
    for (uint64_t g : grams.Items()) {
        AppendUtf8(out, static_cast<char32_t>((g >> 42) & 0x1FFFFF));
        AppendUtf8(out, static_cast<char32_t>((g >> 21) & 0x1FFFFF));
        AppendUtf8(out, static_cast<char32_t>(g & 0x1FFFFF));
        out.push_back('\n');
    }
    return out;
}

// One row of `files`. mailBefore and bbsBefore count the articles that come before the one at
// lastStart, so that numbering can resume when that article is read again.
struct FileState {
    int64_t id = 0;
    std::string layout;
    int64_t indexedEnd = 0, lastStart = 1, mailBefore = 0, bbsBefore = 0, head = 0, tail = 0;
};

bool ReadFileState(Db& db, const std::string& name, FileState& st) {
    Stmt s(db.get(),
           "SELECT id, layout, indexed_end, last_start, mail_before, bbs_before, head, tail"
           " FROM files WHERE name=?");
    s.Bind(1, name);
    if (!s.Step()) {
        return false;
    }
    // Relies on the SELECT naming its columns in the order of FileState's members.
    st = {s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5), s.Int(6), s.Int(7)};
    return true;
}

// Gives -1 for a missing path or something other than a regular file. Callers clamp that to 0 for
// progress, or test for it to find files that are gone.
int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// Works through the files of one update. Batches move through two stages: Store starts folding the
// new batch in the background and meanwhile inserts the one before, and Flush waits for the batch
// in the background and inserts it. The database is used by the calling thread alone; the folding
// threads touch just the file and their batch.
class Indexer {
  public:
    Indexer(Db& db, const NetData& net, Feedback& fb, const std::atomic<bool>* cancel,
            int64_t total)
        : m_db(db),
          m_net(net),
          m_fb(fb),
          m_cancel(cancel),
          m_total(total),
          m_insertArticle(db.get(),
                          "INSERT INTO articles(file, kind, idx, position, board, number, writer,"
                          " wid, title, ftitle, fwriter, fwid, chunk)"
                          " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
          m_setChunk(db.get(), "UPDATE articles SET chunk=id WHERE id=?"),
          m_insertBody(db.get(), "INSERT INTO body(rowid, text) VALUES(?, ?)") {}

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
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            return true;
        }
        const int64_t size = scan.Size();
        const std::string layout = Layout(m_net, scan.StartsWithBom());

        // Takes the write lock before the state is read again, since another process may have
        // indexed the file after the quick look.
        m_db.Exec("BEGIN IMMEDIATE");
        FileState st;
        bool known = ReadFileState(m_db, name, st);
        // What was indexed can be kept when the layout is the same, the file is no shorter, and
        // both hashes over the indexed part still agree. The file can then only be extended from
        // its last article.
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
            Stmt ins(m_db.get(), "INSERT INTO files(name) VALUES(?)");
            ins.Bind(1, name).Run();
            st = FileState{};
            st.id = sqlite3_last_insert_rowid(m_db.get());
        }
        // With lastStart at 1 the DELETE below removes all the file's articles and the counts
        // begin at zero, while the row and its id are kept.
        if (!valid) {
            st.lastStart = 1;
            st.mailBefore = st.bbsBefore = 0;
        }
        {
            // The last article may have grown: it is read again.
            Stmt del(m_db.get(), "DELETE FROM articles WHERE file=? AND position>=?");
            // The `body` row of a deleted article stays. Its neighbours in the same chunk still
            // need it, and the surplus trigrams merely yield candidates that the Verifier turns
            // down.
            del.Bind(1, st.id).Bind(2, st.lastStart).Run();
        }
        const LogLayout ll = LogLayout(m_net, scan.StartsWithBom());
        // The counts start from before the last article because that one is read again. With five
        // mails in the file, mail_before is 4 and the fifth gets index 5 once more.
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
                // Remembered before the count goes up, so after the scan these three describe the
                // last article and what precedes it.
                lastStart = pos;
                mailBefore = counts[0];
                bbsBefore = counts[1];
                batch.push_back({k, ++counts[k], pos, ExtractHeader(m_net, ll, kind, block), {}});
                if (batch.size() >= kBatch) {
                    Store(path, ll, st.id, batch);
                }
                // `base` holds the bytes of the files already done, so progress runs over the
                // whole update and is reported at steps of kProgressStep.
                if (base + pos >= m_nextReport) {
                    m_fb.Progress(kIndexing, base + pos, m_total);
                    m_nextReport = base + pos + kProgressStep;
                }
                return true;
            });
        Store(path, ll, st.id, batch);
        // Store leaves its own batch in the background, so one more Flush is needed. It must also
        // run after a cancel: the folding task refers to `path` and `ll`, which end with this
        // method.
        Flush(st.id);
        if (cancelled) {
            std::fclose(f);
            // Undoes this file alone; files finished before it were committed separately and stay
            // indexed.
            m_db.Exec("ROLLBACK");
            return false;
        }
        // Everything up to where the scan stopped is indexed.
        const int64_t end = scan.Position() - 1;
        // Written in the same transaction as the articles, so the row never claims more than is
        // stored. Both hashes stop at `end`, so text appended later leaves them valid: with end at
        // 10000 they cover bytes 0 to 4095 and 5904 to 9999.
        Stmt up(m_db.get(),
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
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            return false;
        }
        // The byte-order mark is part of the layout string, so it has to be known before the
        // layouts can be compared.
        char bom[3] = {};
        const bool hasBom = std::fread(bom, 1, 3, f) == 3 && std::string_view(bom, 3) == kUtf8Bom;
        // The size must equal the indexed end exactly; a longer file goes on to the full test in
        // File. The tests run from cheap to dear and stop at the first difference.
        const bool same =
            fseeko(f, 0, SEEK_END) == 0 && ftello(f) == st.indexedEnd &&
            st.layout == Layout(m_net, hasBom) &&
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
    // A multiple of kChunk, since chunks start anew in each batch: 2048 articles make 128 full
    // chunks, and a short one can arise just in a file's last batch.
    static constexpr size_t kBatch = 2048;

    // Reading and folding the texts is about a third of the work: batches
    // are folded on a few threads while the one before is inserted.
    void Store(const std::string& path, const LogLayout& ll, int64_t file,
               std::vector<Pending>& batch) {
        // The task and m_folded share ownership, so the batch lives until both are finished with
        // it. Clearing the moved-from vector makes it definitely empty for the caller to fill
        // again.
        auto folding = std::make_shared<std::vector<Pending>>(std::move(batch));
        batch.clear();
        std::future<void> next =
            std::async(std::launch::async, [folding, &path, &ll] { Fold(path, ll, *folding); });
        // Runs after the new task has started, which gives the overlap, and before m_folding is
        // replaced, which keeps the inserts in file order and at most two batches in hand here.
        Flush(file);
        m_folding = std::move(next);
        m_folded = std::move(folding);
    }
    // Inserts the batch being folded, if any.
    void Flush(int64_t file) {
        // Nothing is in the background before the first Store or after a Flush, as get() leaves
        // the future invalid.
        if (!m_folding.valid()) {
            return;
        }
        // Waits for the folding to finish and rethrows an exception it ended with.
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
                .Bind(5, a.h.BoardID)
                .Bind(6, a.h.Number)
                .Bind(7, a.h.Writer)
                .Bind(8, a.h.WriterID)
                .Bind(9, a.h.Title)
                .Bind(10, FoldText(a.h.Title))
                .Bind(11, FoldText(a.h.Writer))
                .Bind(12, FoldText(a.h.WriterID));
            // The first article of a chunk needs its own id here, which exists only after the
            // insert, so its column stays NULL until m_setChunk fills it. If 20 articles get the
            // ids 101 to 120, the first 16 have chunk 101 and the rest 117, and `body` gains the
            // rows 101 and 117.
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
        // hardware_concurrency may return 0 when the number is unknown; the clamp then gives one
        // worker.
        const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                // Opened per thread, since a reader keeps its own place in the file.
                ArticleTextReader texts;
                if (!texts.Open(path)) {
                    return;
                }
                std::string raw;
                TrigramSet grams;
                // Chunks are dealt out in turn: with three workers, worker 1 takes those starting
                // at 16, 64, 112 and so on. A worker writes just the first entry of its own
                // chunks, so no lock is needed.
                for (size_t c = w * kChunk; c < batch.size(); c += workers * kChunk) {
                    grams.Clear();
                    for (size_t i = c; i < std::min(batch.size(), c + kChunk); ++i) {
                        texts.Raw(batch[i].position, ll, raw);
                        AddTrigrams(FoldText(ShownText(raw, ll.cs)), grams);
                    }
                    batch[c].text = TermList(grams);
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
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
    // Position, counted over the whole update, from which the next progress report is due.
    int64_t m_nextReport = kProgressStep;
    Stmt m_insertArticle;
    Stmt m_setChunk;
    Stmt m_insertBody;
    // The batch in the background: the future tells when it is folded, and m_folded holds its
    // articles until Flush has inserted them.
    std::future<void> m_folding;
    std::shared_ptr<std::vector<Pending>> m_folded;
};

// False when cancelled.
bool Update(Db& db, const ArchiveFiles& files, const NetData& net, Feedback& fb,
            const std::atomic<bool>* cancel) {
    // Sizes are taken before the work starts, for the progress display; a missing file counts as
    // 0.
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
    // Files that are gone.
    std::set<std::string> present(files.names.begin(), files.names.end());
    // Ids are gathered first, so that no rows are deleted while the SELECT is still walking the
    // same table.
    std::vector<int64_t> gone;
    {
        Stmt s(db.get(), "SELECT id, name FROM files");
        while (s.Step()) {
            // A file that is absent from the list but still on disk keeps its rows. The index can
            // thus hold more than the caller asked for, which is why SearchArchive filters by
            // name.
            if (present.count(s.Text(1)) == 0 && FileSize(AddPath(files.folder, s.Text(1))) < 0) {
                gone.push_back(s.Int(0));
            }
        }
    }
    for (int64_t id : gone) {
        db.Exec("BEGIN IMMEDIATE");
        Stmt a(db.get(), "DELETE FROM articles WHERE file=?");
        a.Bind(1, id).Run();
        Stmt f(db.get(), "DELETE FROM files WHERE id=?");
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
    // An empty folder means the current directory. Without a cache folder the place beside the
    // files is used even if it cannot be written, and opening the database may then fail.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 || cache.empty()) {
        return beside;
    }
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    // Made absolute and normalized, so that "logs" and "./logs" lead to the same index. Symbolic
    // links are not resolved.
    const std::string key = std::filesystem::absolute(folder, ec).lexically_normal().string();
    uint64_t hash = 1469598103934665603ull;  // FNV-1a: the same name in every run
    for (unsigned char c : key) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char name[48];
    // Takes 26 characters, 7 for the prefix, 16 for the digits and 3 for the ending, which fits
    // the buffer.
    std::snprintf(name, sizeof name, "search-%016llx.db", static_cast<unsigned long long>(hash));
    return AddPath(cache, name);
}

// Runs `work` on the database, rebuilding it once when it proves damaged.
template <class Work>
bool WithDatabase(const std::string& folder, Work work) {
    // False means the database could not be used. `work` may be called twice, so it has to set its
    // results at its start and not rely on what an earlier run left.
    const std::string path = IndexPath(folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            std::unique_ptr<Db> db = OpenDatabase(path);
            work(*db);
            return true;
        } catch (const DbError& e) {
            if (!Damaged(e.code) || attempt == 1) {
                return false;
            }
            // Unwinding has already destroyed `db`, so the files are closed when they are removed.
            RemoveDatabase(path);
        }
    }
    return false;
}

std::u32string Chars(std::string_view w) {
    return ToU32(w);
}

// FTS terms for the words of three or more characters: the rarest few
// trigrams of each. Empty when no word is that long.
std::string TrigramQuery(Db& db, const std::vector<std::string>& words) {
    // `doc` counts the rows of `body`, so it tells how many chunks hold the term, not how many
    // articles.
    Stmt docs(db.get(), "SELECT doc FROM body_terms WHERE term=?");
    std::string query;
    for (const std::string& w : words) {
        std::u32string c = Chars(w);
        // Shorter words are left out of the query; the Verifier still requires them when the
        // candidates are read back.
        if (c.size() < 3) {
            continue;
        }
        std::vector<std::pair<int64_t, std::string>> grams;
        for (size_t i = 0; i + 3 <= c.size(); ++i) {
            std::string g = FromU32(c.substr(i, 3));
            docs.Bind(1, g);
            // A trigram the index doesn't know counts as 0 and sorts first, and the AND with it
            // then finds no rows.
            int64_t n = docs.Step() ? docs.Int(0) : 0;
            docs.Reset();
            grams.emplace_back(n, g);
        }
        std::sort(grams.begin(), grams.end());
        // Three are enough to narrow the candidates, which are checked exactly afterwards. If the
        // trigrams of "search" have the counts sea 40, ear 90, arc 70 and rch 5, the query becomes
        // "rch" AND "sea" AND "arc".
        for (size_t k = 0; k < grams.size() && k < 3; ++k) {
            // Quoted so that FTS5 reads operators and punctuation as plain text; a quote inside is
            // doubled.
            std::string quoted = "\"";
            for (char ch : grams[k].second) {
                quoted += ch;
                if (ch == '"') {
                    quoted += '"';
                }
            }
            quoted += "\"";
            query += query.empty() ? quoted : " AND " + quoted;
        }
    }
    return query;
}

// Reads the columns in the order of HIT_COLUMNS, starting at column `first`. Kind 0 is mail, as
// File stored it.
ArchiveHit HitFromRow(const Stmt& s, int first) {
    ArchiveHit h;
    h.file = s.Text(first);
    h.hit.kind = s.Int(first + 1) == 0 ? ArticleKind::Mail : ArticleKind::Board;
    h.hit.index = static_cast<size_t>(s.Int(first + 2));
    h.hit.position = s.Int(first + 3);
    h.BoardID = s.Text(first + 4);
    h.Number = static_cast<int32_t>(s.Int(first + 5));
    h.Writer = s.Text(first + 6);
    h.WriterID = s.Text(first + 7);
    h.Title = s.Text(first + 8);
    return h;
}

// A macro so that it joins with the neighbouring string literals. The query must name `files` as f
// and `articles` as a.
#define HIT_COLUMNS "f.name, a.kind, a.idx, a.position, a.board, a.number, a.writer, a.wid, a.title"

// Reads articles back from the cut files to check candidates exactly.
class Verifier {
  public:
    // Keeps references to its arguments, which have to outlive it.
    Verifier(const ArchiveFiles& files, const NetData& net, const std::vector<std::string>& words)
        : m_files(files), m_net(net), m_words(words) {}
    bool Matches(const std::string& name, int64_t position, int64_t* end = nullptr) {
        // The reader, layout and filter are kept until another file is asked for, so candidates
        // should come grouped by file. The layout and filter are rebuilt with it, because a
        // byte-order mark can change the charset.
        if (name != m_name) {
            m_name = name;
            m_ok = m_reader.Open(AddPath(m_files.folder, name));
            if (m_ok) {
                m_layout.emplace(m_net, m_reader.StartsWithBom());
                m_filter.emplace(m_words, m_layout->cs);
            }
        }
        // m_ok is tested first, as the layout and filter may not exist when the file could not be
        // opened.
        return m_ok && m_reader.Raw(position, *m_layout, m_raw, end) &&
               m_filter->ArticleMatches(m_raw, m_words);
    }

  private:
    const ArchiveFiles& m_files;
    const NetData& m_net;
    const std::vector<std::string>& m_words;
    std::string m_name;
    bool m_ok = false;
    ArticleTextReader m_reader;
    std::optional<LogLayout> m_layout;
    std::optional<RawFilter> m_filter;
    std::string m_raw;
};

bool Cancelled(const SearchOptions& o) {
    return o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed);
}

// Words too short for trigrams: the files are scanned for the raw patterns
// of the first word, and each article holding one is checked.
bool ScanFiles(Db& db, const ArchiveFiles& files, const NetData& net, const SearchOptions& o,
               Feedback& fb, const ArchiveHitFn& onHit) {
    Verifier verify(files, net, o.words);
    // The article holding a byte is the last one that starts at or before it.
    Stmt find(db.get(),
              "SELECT " HIT_COLUMNS
              " FROM articles a JOIN files f ON f.id=a.file WHERE f.name=? AND a.position<=?"
              " ORDER BY a.position DESC LIMIT 1");
    PieceReader pieces;
    for (const std::string& name : files.names) {
        const std::string path = AddPath(files.folder, name);
        if (!pieces.Open(path)) {
            continue;
        }
        const std::string sample = FileSample(path);
        const RawFilter filter(o.words, LogCharset(net, HasUtf8Bom(sample)), sample);
        std::vector<ArchiveHit> hits;
        int64_t skipTo = 0;  // offsets before this lie in an article checked already
        std::string_view part;
        int64_t offset = 0;  // file offset of part[0]
        while (pieces.Next(part, offset)) {
            if (Cancelled(o)) {
                return false;
            }
            // An article checked in an earlier piece may reach into this one or beyond it; in the
            // latter case `from` passes the end and the loop is skipped.
            size_t from = skipTo > offset ? static_cast<size_t>(skipTo - offset) : 0;
            RawFilter::Scanner scan(filter, filter.RarestWord(), part);
            while (from < part.size()) {
                size_t at = scan.Next(from);
                if (at == std::string_view::npos) {
                    break;
                }
                // `at` counts from 0 within the piece, while article positions count from 1 in the
                // file.
                find.Bind(1, name).Bind(2, offset + static_cast<int64_t>(at) + 1);
                // The match lies before the first article, so the search moves on by one byte.
                if (!find.Step()) {
                    find.Reset();
                    from = at + 1;
                    continue;
                }
                ArchiveHit h = HitFromRow(find, 0);
                find.Reset();
                int64_t end = 0;
                if (verify.Matches(name, h.hit.position, &end)) {
                    hits.push_back(std::move(h));
                }
                // The rest of this article was checked with it.
                int64_t next = std::max<int64_t>(end, offset + static_cast<int64_t>(at) + 2);
                // With offset 1000, a match at 20 and an article end of 1501, skipTo is 1500 and
                // `from` 500. If the article could not be read `end` stays 0; the lower bound then
                // gives 1021 and 21, so the loop still moves forward.
                skipTo = next - 1;
                from = static_cast<size_t>(std::max<int64_t>(skipTo - offset, at + 1));
            }
        }
        // Matches were found in file order; the other searches get their order by kind and index
        // from SQL. Hits are passed on when the file is finished, so a cancel in the middle of it
        // reports none of its hits.
        std::stable_sort(hits.begin(), hits.end(), [](const ArchiveHit& a, const ArchiveHit& b) {
            return std::make_pair(a.hit.kind, a.hit.index) <
                   std::make_pair(b.hit.kind, b.hit.index);
        });
        for (const ArchiveHit& h : hits) {
            onHit(h);
        }
    }
    (void)fb;
    return true;
}

}  // namespace

ArchiveFiles ListCutFiles(const NetData& net, const std::string& programDir) {
    ArchiveFiles out;
    const std::string sample = CutFileName(net, programDir, "");
    out.folder = FolderPart(sample);
    // Drops the last four bytes, the length of ".LOG", to get the beginning that the names must
    // share.
    const std::string header = FileNamePart(sample).substr(0, FileNamePart(sample).size() - 4);
    // The part before the extension may have 8 characters, or as many as the header if that is
    // longer. With the header "AB", "AB940101.LOG" is taken and "AB1994010.LOG" is not. Characters
    // are counted, not bytes.
    const size_t maxBase = std::max<size_t>(8, CharCount(header));
    const std::string viewLog = ResolvePath(programDir, net.viewlogfile);
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(
             out.folder.empty() ? std::string(".") : out.folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || !EndsWith(name, ".LOG") || !StartsWith(name, header) ||
            CharCount(std::string_view(name).substr(0, name.size() - 4)) > maxBase) {
            continue;
        }
        std::error_code e2;
        // The view log may match the name pattern too. equivalent() compares the files themselves,
        // so a different spelling of the path doesn't hide it.
        if (!entry.is_regular_file(e2) ||
            (!viewLog.empty() && std::filesystem::equivalent(entry.path(), viewLog, e2))) {
            continue;
        }
        out.names.push_back(name);
    }
    // Directory order is unspecified; sorting gives updates and scans a steady order.
    std::sort(out.names.begin(), out.names.end());
    return out;
}

bool UpdateArchiveIndex(const ArchiveFiles& files, const NetData& net, Feedback& feedback,
                        const std::atomic<bool>* cancel) {
    // What Update returns is dropped, so the result is true after a cancel as well and false when
    // the database could not be used.
    return WithDatabase(files.folder, [&](Db& db) { Update(db, files, net, feedback, cancel); });
}

SearchResult SearchArchive(const ArchiveFiles& files, const NetData& net,
                           const SearchOptions& options, Feedback& feedback,
                           const ArchiveHitFn& onHit) {
    SearchResult result = SearchResult::Done;
    std::set<std::string> wanted(files.names.begin(), files.names.end());
    bool ok = WithDatabase(files.folder, [&](Db& db) {
        // Set again here because the work may run a second time after a rebuild.
        result = SearchResult::Done;
        if (!Update(db, files, net, feedback, options.cancel)) {
            result = SearchResult::Cancelled;
            return;
        }
        // An article must hold all the words, so one that cannot match ends the search with no
        // hits and the result Done.
        for (const std::string& w : options.words) {
            if (!WordCanMatch(w)) {
                return;
            }
        }
        if (options.field != SearchField::Text) {
            // The folded header items are held as they are: a substring test is exact.
            const char* col = options.field == SearchField::Title    ? "a.ftitle"
                              : options.field == SearchField::Writer ? "a.fwriter"
                                                                     : "a.fwid";
            std::string sql = "SELECT " HIT_COLUMNS " FROM articles a JOIN files f ON f.id=a.file";
            // Two title words give WHERE instr(a.ftitle, ?1)>0 AND instr(a.ftitle, ?2)>0. The
            // words are bound as they come and compared with folded columns, so they must already
            // be folded.
            for (size_t k = 0; k < options.words.size(); ++k) {
                sql += k == 0 ? " WHERE " : " AND ";
                sql += std::string("instr(") + col + ", ?" + std::to_string(k + 1) + ")>0";
            }
            sql += " ORDER BY f.name, a.kind, a.idx";
            Stmt s(db.get(), sql.c_str());
            for (size_t k = 0; k < options.words.size(); ++k) {
                s.Bind(static_cast<int>(k + 1), options.words[k]);
            }
            for (size_t n = 0; s.Step(); ++n) {
                if ((n & 1023) == 0 && Cancelled(options)) {
                    result = SearchResult::Cancelled;
                    return;
                }
                ArchiveHit h = HitFromRow(s, 0);
                if (wanted.count(h.file) != 0) {
                    onHit(h);
                }
            }
            return;
        }
        const std::string query = TrigramQuery(db, options.words);
        // No word has three characters, so the trigram index cannot help.
        if (query.empty()) {
            if (!ScanFiles(db, files, net, options, feedback, onHit)) {
                result = SearchResult::Cancelled;
            }
            return;
        }
        // A match names a chunk, so the join brings up to 16 articles, of which perhaps one holds
        // the words, and the trigrams may even come from different articles.
        Stmt s(db.get(), "SELECT " HIT_COLUMNS
                         " FROM body JOIN articles a ON a.chunk=body.rowid JOIN files f ON"
                         " f.id=a.file WHERE body MATCH ? ORDER BY f.name, a.kind, a.idx");
        s.Bind(1, query);
        Verifier verify(files, net, options.words);
        for (size_t n = 0; s.Step(); ++n) {
            // Tested more often than in the header search, since a row here can cost a read from
            // the file.
            if ((n & 255) == 0 && Cancelled(options)) {
                result = SearchResult::Cancelled;
                return;
            }
            ArchiveHit h = HitFromRow(s, 0);
            // The name is tested first, which spares reading files the caller didn't ask for.
            if (wanted.count(h.file) != 0 && verify.Matches(h.file, h.hit.position)) {
                onHit(h);
            }
        }
    });
    return ok ? result : SearchResult::Unreadable;
}

}  // namespace qwd
