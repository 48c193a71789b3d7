/*
 * Remembers, in one SQLite file, where each log was last shown, which articles were read and which
 * raw logs were cut. An article is known by its position plus a hash of its header, so a mark
 * stops counting once a different article stands there. MarksOf yields sorted marks,
 * ComputeReadFlags turns them into flags and unread counts, and MarksOfRead goes the other way.
 * Writes run in an inner block and report to Failed after it ends, because Failed may close the
 * database and open another. If the file cannot be used, an in-memory database stands in for it.
 */
#include "core/app/saved_state.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "core/text/errno_text.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;

// Only the starting value is taken from FNV; the mixing below is a different one.
constexpr uint64_t kFnvOffset = 14695981039346656037ULL;

// Header fields, eight bytes a step: the viewer hashes every marked article
// of a log when it opens it. The value is stored, so it never changes.
uint64_t Mix(uint64_t h, uint64_t word) {
    // The multiplier is odd, so the step loses nothing: from the same h, two different words give
    // two different results. Multiplying carries bits only upwards, and the shift then brings high
    // bits back down.
    h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

// Takes the field in little-endian words whatever the machine's byte order. A field of 9 bytes
// gives one full word, a tail holding the ninth byte, and the length 9. An empty field still mixes
// in a zero tail and a zero length, so it leaves its trace too.
uint64_t MixField(uint64_t h, std::string_view field) {
    size_t i = 0;
    for (; i + 8 <= field.size(); i += 8) {
        uint64_t w = 0;
        for (size_t b = 0; b < 8; ++b) {
            w |= uint64_t{static_cast<unsigned char>(field[i + b])} << (8 * b);
        }
        h = Mix(h, w);
    }
    uint64_t tail = 0;
    for (size_t b = 0; i + b < field.size(); ++b) {
        tail |= uint64_t{static_cast<unsigned char>(field[i + b])} << (8 * b);
    }
    // The length ends the field, so that fields cannot shift into each other.
    return Mix(Mix(h, tail), field.size());
}

uint64_t MixNumber(uint64_t h, int64_t n) {
    return Mix(h, static_cast<uint64_t>(n));
}

// Stored in the meta table and compared by MakeSchema. A file with another value is treated as
// damaged, deleted and made anew, so changing this text throws away the users' saved state.
constexpr const char* kFormat = "qwdstate 1";

// Marks are kept as a packed block per log (16 bytes each, by position)
// and, for the few marked since, one row each; the rows join the block
// when there are this many.
constexpr size_t kMarkRowsBeforeBlock = 2048;

// Runs at every open, so each statement has to tolerate what already exists. Header hashes are
// stored as INTEGER, but the content hash in cuts is hexadecimal TEXT. The table cuts has no
// unique key: the same raw log may be recorded many times.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS logs(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL,"
    " network TEXT, seq INTEGER, shown INTEGER, entry INTEGER, board TEXT, position INTEGER,"
    " hash INTEGER);"
    "CREATE TABLE IF NOT EXISTS marks(log INTEGER NOT NULL, position INTEGER NOT NULL,"
    " hash INTEGER NOT NULL, PRIMARY KEY(log, position, hash)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS markblocks(log INTEGER PRIMARY KEY, data BLOB);"
    "CREATE TABLE IF NOT EXISTS cuts(hash TEXT NOT NULL, size INTEGER NOT NULL,"
    " name TEXT, time INTEGER);"
    "CREATE INDEX IF NOT EXISTS cuts_of ON cuts(hash, size);";

// One prepared statement, finalized when it goes.
class Stmt {
  public:
    // A failed prepare leaves m_stmt null and its code in m_rc. Binds and Step then do nothing, so
    // a caller can chain them and ask Ok() once at the end.
    Stmt(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // SQLITE_DONE counts as good, so a statement that has finished can be reset, bound again and
    // stepped again.
    bool Ok() const { return m_rc == SQLITE_OK || m_rc == SQLITE_ROW || m_rc == SQLITE_DONE; }
    int Rc() const { return m_rc; }
    Stmt& Bind(int i, int64_t v) {
        if (m_stmt) {
            sqlite3_bind_int64(m_stmt, i, v);
        }
        return *this;
    }
    Stmt& BindBlob(int i, const std::string& v) {
        if (m_stmt) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's string may be
            // a temporary.
            sqlite3_bind_blob(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // The view points into SQLite's own memory and ends with the next Step, Reset or the statement
    // itself. Null and a zero-length blob both come back as an empty view.
    std::string_view Blob(int col) const {
        const void* b = sqlite3_column_blob(m_stmt, col);
        return b ? std::string_view(static_cast<const char*>(b),
                                    static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string_view();
    }
    Stmt& Bind(int i, const std::string& v) {
        if (m_stmt) {
            sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // True while rows come; a failure is kept in Rc().
    bool Step() {
        if (!m_stmt || !Ok()) {
            return false;
        }
        m_rc = sqlite3_step(m_stmt);
        return m_rc == SQLITE_ROW;
    }
    void Reset() {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
        }
    }
    int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string Text(int col) const {
        // The text is fetched before its byte count, since the fetch may convert the value and
        // change its length.
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Extended result codes carry the basic one in their low byte, so the mask lets variants match:
// 267 & 0xFF is 11, SQLITE_CORRUPT.
bool IsDamage(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_FORMAT;
}

// Conditions that are not expected to pass during the run; Failed answers them by moving to
// memory. A busy database or a full disk is not among them, so the file stays in use and later
// writes try again.
bool IsUnwritable(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN || rc == SQLITE_PERM ||
           rc == SQLITE_IOERR || rc == SQLITE_AUTH;
}

void RemoveFiles(const std::string& path) {
    std::error_code ec;
    // The side files must go along with the database: a journal or WAL left behind could be
    // applied to the new file of the same name. Errors are ignored, since usually some of these do
    // not exist.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path + suffix, ec);
    }
}

// Settings that keep a file from running anything it holds.
void Harden(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // Waits up to two seconds for another process's lock before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A transaction that is rolled back unless committed.
class Transaction {
  public:
    // IMMEDIATE takes the write lock at the start. What is read inside, such as a log's id or the
    // highest seq, cannot be changed by another process before the write that depends on it.
    explicit Transaction(sqlite3* db) : m_db(db) { m_rc = Exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (m_open) {
            Exec(m_db, "ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Must be called before any work is done: it is what arms the rollback in the destructor.
    bool Begun() {
        m_open = m_rc == SQLITE_OK;
        return m_open;
    }
    int Rc() const { return m_rc; }
    int Commit() {
        m_rc = Exec(m_db, "COMMIT");
        // A commit that fails leaves the transaction marked open, so that the destructor still
        // rolls it back.
        m_open = m_rc != SQLITE_OK;
        return m_rc;
    }

  private:
    sqlite3* m_db;
    int m_rc;
    bool m_open = false;
};

// Why a statement failed, in the words of the program's other messages.
std::string Why(sqlite3* db, int rc) {
    // The system's own error is asked for first because it says more than SQLite's code, which
    // serves when there is no errno or no database.
    if (const int err = db ? sqlite3_system_errno(db) : 0; err != 0) {
        return ErrnoText(err);
    }
    switch (rc & 0xFF) {
        case SQLITE_FULL:
            return ErrnoText(ENOSPC);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrnoText(EBUSY);
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return ErrnoText(EACCES);
        case SQLITE_NOMEM:
            return ErrnoText(ENOMEM);
        default:
            return "データベースのエラー " + std::to_string(rc) + " です";
    }
}

std::string LocalTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &tm);
    return text;
}

}  // namespace

// Stored with marks and places, so the fields, their order and the way they are mixed must stay as
// they are; any change would make the saved marks match nothing.
uint64_t HeaderHash(const ArticleTable& t, size_t i) {
    uint64_t h = kFnvOffset;
    h = MixField(h, t.BoardID(i));
    h = MixNumber(h, t.Number(i));
    h = MixField(h, t.WriterID(i));
    h = MixField(h, t.Writer(i));
    h = MixField(h, t.Title(i));
    return MixNumber(h, t.ResFrom(i));
}

size_t ReadFlags::TotalUnread() const {
    size_t n = 0;
    for (size_t u : unread) {
        n += u;
    }
    return n;
}

namespace {

// The board list entry (1-based) of each board index of the board table.
std::vector<int> EntriesByBoardIndex(const LogModel& log) {
    std::vector<int> entries(log.BBSArticles.BoardIDCount(), -1);
    // Goes backwards so that the first entry wins when a board ID is listed twice: with entries 1
    // and 3 alike, 3 is written first and then overwritten by 1. Boards without an entry keep -1.
    for (size_t k = log.Boards.size(); k-- > 0;) {
        const uint32_t b = log.BBSArticles.FindBoardID(log.Boards[k].BoardID);
        if (b != ArticleTable::kNoBoard) {
            entries[b] = static_cast<int>(k + 1);
        }
    }
    return entries;
}

// The flags of one table: its articles and the marks both go up by
// position (a table out of order is looked up instead).
void MatchMarks(const ArticleTable& t, const std::vector<MarkRow>& marks,
                std::vector<uint8_t>& read) {
    read.assign(t.size(), 0);
    if (marks.empty()) {
        return;
    }
    auto at = marks.begin();
    int64_t last = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const int64_t p = t.Position(i);
        if (p < last) {
            // The article lies before the previous one, so the marks already passed may matter
            // again. The search restarts at the first mark not below p, which needs marks sorted
            // by position.
            at = std::lower_bound(marks.begin(), marks.end(), p,
                                  [](const MarkRow& m, int64_t q) { return m.position < q; });
        }
        last = p;
        while (at != marks.end() && at->position < p) {
            ++at;
        }
        if (at == marks.end() || at->position != p) {
            continue;
        }
        const uint64_t h = HeaderHash(t, i);
        // Several marks may share a position with different hashes, and any one of them may match.
        // The scan uses its own iterator and leaves `at` on the first, so another article at the
        // same position sees them all.
        for (auto m = at; m != marks.end() && m->position == p; ++m) {
            if (m->hash == h) {
                read[i] = 1;
                break;
            }
        }
    }
}

}  // namespace

ReadFlags ComputeReadFlags(const LogModel& log, const std::vector<MarkRow>& marks) {
    ReadFlags f;
    MatchMarks(log.MailArticles, marks, f.mail);
    MatchMarks(log.BBSArticles, marks, f.bbs);
    // Slot 0 counts mail and slot k counts the board list's entry k, so three boards need four
    // slots. Unread articles of a board without an entry are counted in none.
    f.unread.assign(log.Boards.size() + 1, 0);
    for (const uint8_t r : f.mail) {
        f.unread[0] += r ? 0 : 1;
    }
    const std::vector<int> entries = EntriesByBoardIndex(log);
    for (size_t i = 0; i < f.bbs.size(); ++i) {
        const int entry = entries[log.BBSArticles.BoardIndex(i)];
        if (entry > 0 && !f.bbs[i]) {
            ++f.unread[static_cast<size_t>(entry)];
        }
    }
    return f;
}

// The result runs through mail and then boards, so it need not be sorted by position; ReplaceMarks
// puts it in order before storing it.
std::vector<MarkRow> MarksOfRead(const LogModel& log, const ReadFlags& flags) {
    std::vector<MarkRow> marks;
    for (const bool mail : {true, false}) {
        const ArticleTable& t = mail ? log.MailArticles : log.BBSArticles;
        for (size_t i = 0; i < t.size(); ++i) {
            if (flags.IsRead(mail, i)) {
                marks.push_back({t.Position(i), HeaderHash(t, i)});
            }
        }
    }
    return marks;
}

bool ManyStaleMarks(size_t marks, const ReadFlags& flags) {
    size_t read = 0;
    for (const std::vector<uint8_t>* v : {&flags.mail, &flags.bbs}) {
        for (const uint8_t r : *v) {
            read += r;
        }
    }
    // Compares the stored marks with the articles they still match. With 100 articles read the
    // limit is 2 * 100 + 2048 = 2248, so 2249 marks are too many; the constant keeps small logs
    // from ever reaching it early.
    return marks > 2 * read + kMarkRowsBeforeBlock;
}

namespace {

// The content hash of a raw log: four lanes of eight bytes, so that hashing
// takes a small part of the time the cut's own reading does.
class ContentHash {
  public:
    void Add(const unsigned char* p, size_t n) {
        m_size += n;
        size_t i = 0;
        // A block begun by the last piece is finished first.
        while (!m_pending.empty() && i < n) {
            // Between calls m_pending holds fewer than 32 bytes, which makes the hash independent
            // of how the input is cut up. Pieces of 40 and 24 bytes leave 8 pending and then
            // complete them to 32, giving the same two blocks as one piece of 64.
            m_pending.push_back(static_cast<char>(p[i++]));
            if (m_pending.size() == 32) {
                Block(reinterpret_cast<const unsigned char*>(m_pending.data()));
                m_pending.clear();
            }
        }
        for (; i + 32 <= n; i += 32) {
            Block(p + i);
        }
        m_pending.append(reinterpret_cast<const char*>(p + i), n - i);
    }
    uint64_t Value() const {
        uint64_t h = kFnvOffset;
        for (const uint64_t lane : m_lanes) {
            h = Mix(h, lane);
        }
        // The bytes that filled no block go in here, then the total size. Nothing is changed, so
        // more data could still be added afterwards.
        return Mix(MixField(h, m_pending), m_size);
    }

  private:
    void Block(const unsigned char* p) {
        for (int lane = 0; lane < 4; ++lane) {
            m_lanes[lane] = Mix(m_lanes[lane], Word(p + 8 * lane));
        }
    }
    static uint64_t Word(const unsigned char* p) {
        uint64_t v = 0;
        for (int b = 0; b < 8; ++b) {
            v |= uint64_t{p[b]} << (8 * b);
        }
        return v;
    }
    // Different starts keep equal words in different lanes from giving equal results. None is 0,
    // because mixing a zero word into 0 gives 0 again.
    uint64_t m_lanes[4] = {1, 2, 3, 4};
    std::string m_pending;
    uint64_t m_size = 0;
};

}  // namespace

std::optional<RawLogIdentity> IdentifyRawLog(const std::string& path) {
    // Only a regular file: a FIFO or a device would be consumed or never end
    // (cutting refuses them with its own message).
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return std::nullopt;
    }
    ContentHash hash;
    std::vector<unsigned char> buffer(1 << 20);
    RawLogIdentity id;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        hash.Add(buffer.data(), got);
        id.size += static_cast<int64_t>(got);
    }
    // fread returns 0 both at the end and on an error. Without this check the hash of a partly
    // read file would pass for that of the whole.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        return std::nullopt;
    }
    char hex[17];
    // Padded to 16 digits, so the text has one fixed form and can be compared as it is in
    // FindCut's query.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash.Value()));
    id.hash = hex;
    return id;
}

std::string EarlierCutText(const std::string& path, const CutRecord& earlier) {
    // Matches only when the record's name has the form LogKey gives. Otherwise the message names
    // the earlier cut, as the same content under another name.
    if (earlier.name == SavedState::LogKey(path)) {
        return path + "は" + LocalTime(earlier.time) + "にカットしました";
    }
    return path + "と同じ生ログを" + LocalTime(earlier.time) + "に" + earlier.name +
           "としてカットしました";
}

// The key of a log in the logs table. The file need not exist: the part of the path that does is
// resolved and the rest is only tidied, so "/a/b/../c" becomes "/a/c" when no links are involved.
// If resolving fails, the absolute path serves.
std::string SavedState::LogKey(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) {
        p = path;
    }
    // The same file by another name (a link, "..") is the same log.
    const fs::path real = fs::weakly_canonical(p, ec);
    return (ec ? p : real).lexically_normal().string();
}

std::unique_ptr<SavedState> SavedState::Open(const std::string& programDir, std::FILE* err) {
    std::unique_ptr<SavedState> s(new SavedState);
    s->m_err = err;
    // The folder by its real name: the file itself is opened without
    // following a link, and a link anywhere in the path would count.
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(programDir, ec), ec);
    // When absolute fails it returns an empty path, and the outer call may then clear ec, so
    // emptiness is tested as well.
    if (ec || folder.empty()) {
        folder = programDir;
    }
    s->m_path = (folder / kStateFileName).string();
    // Asked before OpenFile, which may create the file. The status is that of the name itself, so
    // a link pointing nowhere counts as existing.
    const bool exists = fs::exists(fs::symlink_status(s->m_path, ec));
    if (fs::is_symlink(fs::symlink_status(s->m_path, ec))) {
        std::fprintf(err, "%s: シンボリックリンクは使いません。状態はこの実行の間だけ保ちます\n",
                     s->m_path.c_str());
        s->OpenMemory();
        return s;
    }
    if (s->OpenFile(s->m_path, false)) {
        return s;
    }
    std::fprintf(err, "%s: 書き込めないため、状態はこの実行の間だけ保ちます\n", s->m_path.c_str());
    // What the file holds is still read, where it can be.
    if (exists && s->OpenFile(s->m_path, true)) {
        // The file's connection is taken out of m_db first, because OpenMemory closes whatever
        // m_db holds and the copy below still needs it.
        sqlite3* file = s->m_db;
        s->m_db = nullptr;
        s->OpenMemory();
        if (sqlite3_backup* b = sqlite3_backup_init(s->m_db, "main", file, "main")) {
            // -1 copies all pages in one step. They replace the memory database's own content,
            // schema included, so MakeSchema runs again afterwards to add any table the file
            // lacked.
            sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
        }
        sqlite3_close(file);
        s->MakeSchema();
        return s;
    }
    s->OpenMemory();
    return s;
}

SavedState::~SavedState() {
    sqlite3_close(m_db);
}

void SavedState::OpenMemory() {
    sqlite3_close(m_db);
    m_db = nullptr;
    // Tells Failed that there is no file behind the connection any more, so it neither deletes and
    // rebuilds one nor switches to memory again.
    m_inMemory = true;
    sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Harden(m_db);
    MakeSchema();
}

bool SavedState::OpenFile(const std::string& path, bool readOnly) {
    sqlite3_close(m_db);
    m_db = nullptr;
    // The second round comes only after a damaged file has been removed, and finds none there. A
    // read-only open never removes anything.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // "immutable" lets SQLite read without locks or side files, which could not be made in a
        // folder that refuses writing.
        const std::string name = readOnly ? "file:" + path + "?immutable=1" : path;
        const int flags =
            SQLITE_OPEN_NOFOLLOW | (readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
        if (rc == SQLITE_OK) {
            Harden(m_db);
            // Opening alone does not read the file. These statements do, so a file that is no
            // database is noticed here and not at the first query.
            rc = readOnly ? Exec(m_db, "SELECT count(*) FROM sqlite_schema")
                          : Exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
            if (rc == SQLITE_OK && !readOnly) {
                rc = MakeSchema();
            }
            if (rc == SQLITE_OK) {
                return true;
            }
        }
        // SQLite usually hands out a connection even when opening fails, so it has to be closed on
        // this path too.
        sqlite3_close(m_db);
        m_db = nullptr;
        if (readOnly || !IsDamage(rc) || attempt > 0) {
            return false;
        }
        std::fprintf(m_err, "%s: 壊れているため作り直します\n", path.c_str());
        RemoveFiles(path);
    }
    return false;
}

int SavedState::MakeSchema() {
    {
        Stmt format(m_db, "SELECT value FROM meta WHERE key = 'format'");
        // Only a different value is refused. A meta table without a format row passes, and gets
        // the row from the INSERT below.
        if (format.Step() && format.Text(0) != kFormat) {
            return SQLITE_NOTADB;  // not ours: made anew as a damaged one is
        }
        // A new file has no table yet (SQLITE_ERROR): it is made below.
        if (!format.Ok() && (format.Rc() & 0xFF) != SQLITE_ERROR) {
            return format.Rc();
        }
    }
    // Tables and format row are committed together, so a failure halfway leaves neither. The row
    // uses OR IGNORE and leaves an existing one as it is.
    Transaction t(m_db);
    if (!t.Begun()) {
        return t.Rc();
    }
    if (const int rc = Exec(m_db, kSchema); rc != SQLITE_OK) {
        return rc;
    }
    Stmt put(m_db, "INSERT OR IGNORE INTO meta(key, value) VALUES('format', ?1)");
    put.Bind(1, std::string(kFormat)).Step();
    return put.Ok() ? t.Commit() : put.Rc();
}

// Call it with no Stmt or Transaction alive, since it may close the connection they use. The write
// that failed is not repeated here.
void SavedState::Failed(int rc, const char* what) {
    if (IsDamage(rc) && !m_inMemory) {
        std::fprintf(m_err, "%s: 壊れているため作り直します\n", m_path.c_str());
        sqlite3_close(m_db);
        m_db = nullptr;
        RemoveFiles(m_path);
        if (!OpenFile(m_path, false)) {
            OpenMemory();
        }
        return;
    }
    // One message per run is enough; a disk that stays full would otherwise bring one with every
    // article read.
    if (!m_told) {
        m_told = true;
        // The reason is looked up before OpenMemory below replaces the connection that knows it.
        std::fprintf(m_err, "%s: %sを保存できません（%s）\n", m_path.c_str(), what,
                     Why(m_db, rc).c_str());
    }
    if (IsUnwritable(rc) && !m_inMemory) {
        OpenMemory();
    }
}

// Returns 0 when the log is unknown or could not be added. A new row gets seq 0, which means "has
// marks but was never shown"; PlaceOf and RecentLogs pass over such rows.
int64_t SavedState::LogID(const std::string& log, bool create) {
    {
        Stmt find(m_db, "SELECT id FROM logs WHERE path = ?1");
        if (find.Bind(1, LogKey(log)).Step()) {
            return find.Int(0);
        }
    }
    if (!create) {
        return 0;
    }
    Stmt add(m_db, "INSERT INTO logs(path, seq) VALUES(?1, 0)");
    add.Bind(1, LogKey(log)).Step();
    return add.Ok() ? sqlite3_last_insert_rowid(m_db) : 0;
}

void SavedState::NoteShown(const std::string& log, const std::string& network,
                           const LogPlace& place) {
    int rc = SQLITE_OK;
    {
        Transaction t(m_db);
        if (t.Begun()) {
            const int64_t id = LogID(log, true);
            // seq orders the recent logs instead of the time, so neither a changed clock nor two
            // logs in one second can mix them up. With 0, 3 and 5 in the table, the log shown now
            // gets 6.
            Stmt put(m_db,
                     "UPDATE logs SET network = ?2, shown = ?3, entry = ?4, board = ?5,"
                     " position = ?6, hash = ?7,"
                     " seq = (SELECT coalesce(max(seq), 0) + 1 FROM logs)"
                     " WHERE id = ?1");
            put.Bind(1, id)
                .Bind(2, network)
                .Bind(3, static_cast<int64_t>(std::time(nullptr)))
                .Bind(4, place.entry)
                .Bind(5, place.boardID)
                .Bind(6, place.position)
                .Bind(7, static_cast<int64_t>(place.hash))
                .Step();
            rc = id != 0 && put.Ok() ? t.Commit() : sqlite3_extended_errcode(m_db);
        } else {
            rc = t.Rc();
        }
    }
    if (rc != SQLITE_OK) {
        Failed(rc, "表示位置");
    }
}

std::optional<LogPlace> SavedState::PlaceOf(const std::string& log) {
    Stmt get(m_db, "SELECT entry, board, position, hash FROM logs WHERE path = ?1 AND seq > 0");
    if (!get.Bind(1, LogKey(log)).Step()) {
        return std::nullopt;
    }
    return LogPlace{static_cast<int>(get.Int(0)), get.Text(1), get.Int(2),
                    static_cast<uint64_t>(get.Int(3))};
}

std::vector<RecentLog> SavedState::RecentLogs(size_t count) {
    std::vector<RecentLog> out;
    Stmt get(m_db,
             "SELECT path, network, shown FROM logs WHERE seq > 0 ORDER BY seq DESC LIMIT ?1");
    get.Bind(1, static_cast<int64_t>(count));
    while (get.Step()) {
        out.push_back({get.Text(0), get.Text(1), get.Int(2)});
    }
    return out;
}

namespace {

// Opening a log reads one packed value, not a row per article read.

void AppendMark(std::string& out, const MarkRow& m) {
    // Position and then hash, low byte first: position 258 becomes 02 01 and six zero bytes.
    // MarksOf reads the same layout back with ReadWord, and blocks already stored depend on it.
    for (const uint64_t v : {static_cast<uint64_t>(m.position), m.hash}) {
        for (int b = 0; b < 8; ++b) {
            out.push_back(static_cast<char>(v >> (8 * b)));
        }
    }
}

uint64_t ReadWord(const unsigned char* p) {
    uint64_t v = 0;
    for (int b = 0; b < 8; ++b) {
        v |= uint64_t{p[b]} << (8 * b);
    }
    return v;
}

// Sorted by position, each mark once.
void Normalize(std::vector<MarkRow>& marks) {
    auto less = [](const MarkRow& a, const MarkRow& b) {
        return a.position != b.position ? a.position < b.position : a.hash < b.hash;
    };
    // Marks out of a block are already in order, so the usual case costs one pass and no sort. Two
    // hashes at one position are different marks, and both stay.
    if (!std::is_sorted(marks.begin(), marks.end(), less)) {
        std::sort(marks.begin(), marks.end(), less);
    }
    marks.erase(std::unique(marks.begin(), marks.end(),
                            [](const MarkRow& a, const MarkRow& b) {
                                return a.position == b.position && a.hash == b.hash;
                            }),
                marks.end());
}

}  // namespace

// Joins the packed block with the rows added since. Despite being a read it may write: from 2048
// rows on, the joined list is stored as the new block and the rows go.
std::vector<MarkRow> SavedState::MarksOf(const std::string& log) {
    std::vector<MarkRow> marks;
    const int64_t id = LogID(log, false);
    if (id == 0) {
        return marks;
    }
    size_t rows = 0;
    {
        Stmt block(m_db, "SELECT data FROM markblocks WHERE log = ?1");
        if (block.Bind(1, id).Step()) {
            const std::string_view data = block.Blob(0);
            const auto* p = reinterpret_cast<const unsigned char*>(data.data());
            marks.reserve(data.size() / 16);
            // Only whole records of 16 bytes are taken: a block of 40 bytes gives two marks, and
            // its last 8 bytes are ignored.
            for (size_t i = 0; i + 16 <= data.size(); i += 16) {
                marks.push_back({static_cast<int64_t>(ReadWord(p + i)), ReadWord(p + i + 8)});
            }
        }
        Stmt get(m_db, "SELECT position, hash FROM marks WHERE log = ?1");
        get.Bind(1, id);
        while (get.Step()) {
            marks.push_back({get.Int(0), static_cast<uint64_t>(get.Int(1))});
            ++rows;
        }
    }
    Normalize(marks);
    if (rows >= kMarkRowsBeforeBlock) {
        StoreMarkBlock(id, marks);
    }
    return marks;
}

// `marks` must be everything the log is to keep, because the old block is replaced and all its
// rows are deleted. Both happen in one transaction, so no mark is lost between the two places.
void SavedState::StoreMarkBlock(int64_t id, const std::vector<MarkRow>& marks) {
    std::string data;
    data.reserve(marks.size() * 16);
    for (const MarkRow& m : marks) {
        AppendMark(data, m);
    }
    int rc = SQLITE_OK;
    {
        Transaction t(m_db);
        if (t.Begun()) {
            Stmt put(m_db, "INSERT OR REPLACE INTO markblocks(log, data) VALUES(?1, ?2)");
            put.Bind(1, id).BindBlob(2, data).Step();
            Stmt drop(m_db, "DELETE FROM marks WHERE log = ?1");
            if (put.Ok()) {
                drop.Bind(1, id).Step();
            }
            rc = put.Ok() && drop.Ok() ? t.Commit() : sqlite3_extended_errcode(m_db);
        } else {
            rc = t.Rc();
        }
    }
    if (rc != SQLITE_OK) {
        Failed(rc, "既読");
    }
}

// An empty list is stored as an empty block, which clears every mark of the log.
void SavedState::ReplaceMarks(const std::string& log, std::vector<MarkRow> marks) {
    Normalize(marks);
    if (const int64_t id = LogID(log, true); id != 0) {
        StoreMarkBlock(id, marks);
    }
}

void SavedState::MarkRead(const std::string& log, const std::vector<MarkRow>& marks) {
    if (marks.empty()) {
        return;
    }
    if (marks.size() >= kMarkRowsBeforeBlock) {
        // Many at once (a board or the whole log): straight into the block.
        std::vector<MarkRow> all = MarksOf(log);
        all.insert(all.end(), marks.begin(), marks.end());
        Normalize(all);
        if (const int64_t id = LogID(log, true); id != 0) {
            StoreMarkBlock(id, all);
        }
        return;
    }
    int rc = SQLITE_OK;
    {
        Transaction t(m_db);
        if (t.Begun()) {
            const int64_t id = LogID(log, true);
            // A mark that already has a row is ignored. One that is already in the block gets a
            // row as well, and Normalize drops the double when they are joined.
            Stmt put(m_db, "INSERT OR IGNORE INTO marks(log, position, hash) VALUES(?1, ?2, ?3)");
            for (const MarkRow& m : marks) {
                put.Bind(1, id).Bind(2, m.position).Bind(3, static_cast<int64_t>(m.hash)).Step();
                if (!put.Ok()) {
                    break;
                }
                // SQLite refuses to bind to a statement that has been stepped and not reset;
                // without this the first mark's values would be inserted again and again.
                put.Reset();
            }
            rc = id != 0 && put.Ok() ? t.Commit() : sqlite3_extended_errcode(m_db);
        } else {
            rc = t.Rc();
        }
    }
    if (rc != SQLITE_OK) {
        Failed(rc, "既読");
    }
}

std::optional<CutRecord> SavedState::FindCut(const RawLogIdentity& raw) {
    // The same content may have been cut more than once, so the latest record is taken; rowid
    // decides between two of the same second.
    Stmt get(m_db,
             "SELECT name, size, time FROM cuts WHERE hash = ?1 AND size = ?2"
             " ORDER BY time DESC, rowid DESC LIMIT 1");
    if (!get.Bind(1, raw.hash).Bind(2, raw.size).Step()) {
        return std::nullopt;
    }
    return CutRecord{get.Text(0), get.Int(1), get.Int(2)};
}

void SavedState::RecordCut(const RawLogIdentity& raw, const CutRecord& cut) {
    int rc = SQLITE_OK;
    {
        Transaction t(m_db);
        if (t.Begun()) {
            Stmt put(m_db, "INSERT INTO cuts(hash, size, name, time) VALUES(?1, ?2, ?3, ?4)");
            put.Bind(1, raw.hash).Bind(2, raw.size).Bind(3, cut.name).Bind(4, cut.time).Step();
            // The error code is read here, before the ROLLBACK in the destructor can replace it.
            rc = put.Ok() ? t.Commit() : sqlite3_extended_errcode(m_db);
        } else {
            rc = t.Rc();
        }
    }
    if (rc != SQLITE_OK) {
        Failed(rc, "カットの記録");
    }
}

}  // namespace qwd
