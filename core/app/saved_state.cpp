#include "core/app/saved_state.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace qwd {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;

uint64_t Fnv(uint64_t h, std::string_view bytes) {
    for (const char c : bytes) {
        h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return h;
}

uint64_t FnvNumber(uint64_t h, int64_t n) {
    const std::string digits = std::to_string(n);
    return Fnv(Fnv(h, digits), std::string_view("\0", 1));
}

uint64_t FnvField(uint64_t h, std::string_view field) {
    return Fnv(Fnv(h, field), std::string_view("\0", 1));
}

constexpr const char* kFormat = "qwdstate 1";

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS logs(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL,"
    " network TEXT, seq INTEGER, shown INTEGER, entry INTEGER, board TEXT, position INTEGER);"
    "CREATE TABLE IF NOT EXISTS marks(log INTEGER NOT NULL, position INTEGER NOT NULL,"
    " hash INTEGER NOT NULL, PRIMARY KEY(log, position, hash)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS cuts(hash TEXT NOT NULL, size INTEGER NOT NULL,"
    " name TEXT, time INTEGER);"
    "CREATE INDEX IF NOT EXISTS cuts_of ON cuts(hash, size);";

// One prepared statement, finalized when it goes.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool Ok() const { return m_rc == SQLITE_OK || m_rc == SQLITE_ROW || m_rc == SQLITE_DONE; }
    int Rc() const { return m_rc; }
    Stmt& Bind(int i, int64_t v) {
        if (m_stmt) {
            sqlite3_bind_int64(m_stmt, i, v);
        }
        return *this;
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
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

bool IsDamage(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_FORMAT;
}

bool IsUnwritable(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN || rc == SQLITE_PERM ||
           rc == SQLITE_IOERR || rc == SQLITE_AUTH;
}

void RemoveFiles(const std::string& path) {
    std::error_code ec;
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
    sqlite3_busy_timeout(db, 2000);
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A transaction that is rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : m_db(db) { m_rc = Exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (m_open) {
            Exec(m_db, "ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Begun() {
        m_open = m_rc == SQLITE_OK;
        return m_open;
    }
    int Rc() const { return m_rc; }
    int Commit() {
        m_rc = Exec(m_db, "COMMIT");
        m_open = m_rc != SQLITE_OK;
        return m_rc;
    }

  private:
    sqlite3* m_db;
    int m_rc;
    bool m_open = false;
};

std::string LocalTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &tm);
    return text;
}

}  // namespace

uint64_t HeaderHash(const ArticleTable& t, size_t i) {
    uint64_t h = kFnvOffset;
    h = FnvField(h, t.BoardID(i));
    h = FnvNumber(h, t.Number(i));
    h = FnvField(h, t.WriterID(i));
    h = FnvField(h, t.Writer(i));
    h = FnvField(h, t.Title(i));
    return FnvNumber(h, t.ResFrom(i));
}

uint64_t MarkKey(int64_t position, uint64_t headerHash) {
    uint64_t h = headerHash ^ (static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 31;
    return h * 0xBF58476D1CE4E5B9ULL;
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
    for (size_t k = log.Boards.size(); k-- > 0;) {
        const uint32_t b = log.BBSArticles.FindBoardID(log.Boards[k].BoardID);
        if (b != ArticleTable::kNoBoard) {
            entries[b] = static_cast<int>(k + 1);
        }
    }
    return entries;
}

}  // namespace

int EntryOfArticle(const LogModel& log, size_t bbsArticle) {
    const std::string_view id = log.BBSArticles.BoardID(bbsArticle);
    for (size_t k = 0; k < log.Boards.size(); ++k) {
        if (log.Boards[k].BoardID == id) {
            return static_cast<int>(k + 1);
        }
    }
    return -1;
}

ReadFlags ComputeReadFlags(const LogModel& log, const std::unordered_set<uint64_t>& marks) {
    ReadFlags f;
    f.mail.assign(log.MailArticles.size(), 0);
    f.bbs.assign(log.BBSArticles.size(), 0);
    f.unread.assign(log.Boards.size() + 1, 0);
    const bool any = !marks.empty();
    for (size_t i = 0; i < log.MailArticles.size(); ++i) {
        f.mail[i] = any && marks.count(MarkKeyOf(log.MailArticles, i)) != 0;
        f.unread[0] += f.mail[i] ? 0 : 1;
    }
    const std::vector<int> entries = EntriesByBoardIndex(log);
    for (size_t i = 0; i < log.BBSArticles.size(); ++i) {
        f.bbs[i] = any && marks.count(MarkKeyOf(log.BBSArticles, i)) != 0;
        const int entry = entries[log.BBSArticles.BoardIndex(i)];
        if (entry > 0 && !f.bbs[i]) {
            ++f.unread[static_cast<size_t>(entry)];
        }
    }
    return f;
}

std::optional<RawLogIdentity> IdentifyRawLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    RawLogIdentity id;
    uint64_t h = kFnvOffset;
    std::string buffer(1 << 16, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        h = Fnv(h, std::string_view(buffer.data(), got));
        id.size += static_cast<int64_t>(got);
    }
    if (in.bad()) {
        return std::nullopt;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    id.hash = hex;
    return id;
}

std::string EarlierCutText(const std::string& path, const CutRecord& earlier) {
    if (earlier.name == path) {
        return path + "は" + LocalTime(earlier.time) + "にカットしました";
    }
    return path + "と同じ生ログを" + LocalTime(earlier.time) + "に" + earlier.name +
           "としてカットしました";
}

std::string SavedState::LogKey(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) {
        p = path;
    }
    return p.lexically_normal().string();
}

std::unique_ptr<SavedState> SavedState::Open(const std::string& programDir, std::FILE* err) {
    std::unique_ptr<SavedState> s(new SavedState);
    s->m_err = err;
    s->m_path = (fs::path(programDir) / kStateFileName).string();
    std::error_code ec;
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
        sqlite3* file = s->m_db;
        s->m_db = nullptr;
        s->OpenMemory();
        if (sqlite3_backup* b = sqlite3_backup_init(s->m_db, "main", file, "main")) {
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
    m_inMemory = true;
    sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Harden(m_db);
    MakeSchema();
}

bool SavedState::OpenFile(const std::string& path, bool readOnly) {
    sqlite3_close(m_db);
    m_db = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string name = readOnly ? "file:" + path + "?immutable=1" : path;
        const int flags =
            SQLITE_OPEN_NOFOLLOW | (readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
        if (rc == SQLITE_OK) {
            Harden(m_db);
            rc = readOnly ? Exec(m_db, "SELECT count(*) FROM sqlite_schema")
                          : Exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
            if (rc == SQLITE_OK && !readOnly) {
                rc = MakeSchema();
            }
            if (rc == SQLITE_OK) {
                return true;
            }
        }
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
        if (format.Step() && format.Text(0) != kFormat) {
            return SQLITE_NOTADB;  // not ours: made anew as a damaged one is
        }
        // A new file has no table yet (SQLITE_ERROR): it is made below.
        if (!format.Ok() && (format.Rc() & 0xFF) != SQLITE_ERROR) {
            return format.Rc();
        }
    }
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
    if (!m_told) {
        m_told = true;
        std::fprintf(m_err, "%s: %sを保存できません (%s)\n", m_path.c_str(), what,
                     sqlite3_errstr(rc));
    }
    if (IsUnwritable(rc) && !m_inMemory) {
        OpenMemory();
    }
}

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
            Stmt put(m_db,
                     "UPDATE logs SET network = ?2, shown = ?3, entry = ?4, board = ?5,"
                     " position = ?6, seq = (SELECT coalesce(max(seq), 0) + 1 FROM logs)"
                     " WHERE id = ?1");
            put.Bind(1, id)
                .Bind(2, network)
                .Bind(3, static_cast<int64_t>(std::time(nullptr)))
                .Bind(4, place.entry)
                .Bind(5, place.boardID)
                .Bind(6, place.position)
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
    Stmt get(m_db, "SELECT entry, board, position FROM logs WHERE path = ?1 AND seq > 0");
    if (!get.Bind(1, LogKey(log)).Step()) {
        return std::nullopt;
    }
    return LogPlace{static_cast<int>(get.Int(0)), get.Text(1), get.Int(2)};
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

std::unordered_set<uint64_t> SavedState::MarksOf(const std::string& log) {
    std::unordered_set<uint64_t> marks;
    Stmt get(m_db,
             "SELECT m.position, m.hash FROM marks m JOIN logs l ON m.log = l.id"
             " WHERE l.path = ?1");
    get.Bind(1, LogKey(log));
    while (get.Step()) {
        marks.insert(MarkKey(get.Int(0), static_cast<uint64_t>(get.Int(1))));
    }
    return marks;
}

void SavedState::MarkRead(const std::string& log, const std::vector<MarkRow>& marks) {
    if (marks.empty()) {
        return;
    }
    int rc = SQLITE_OK;
    {
        Transaction t(m_db);
        if (t.Begun()) {
            const int64_t id = LogID(log, true);
            Stmt put(m_db, "INSERT OR IGNORE INTO marks(log, position, hash) VALUES(?1, ?2, ?3)");
            for (const MarkRow& m : marks) {
                put.Bind(1, id).Bind(2, m.position).Bind(3, static_cast<int64_t>(m.hash)).Step();
                if (!put.Ok()) {
                    break;
                }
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
