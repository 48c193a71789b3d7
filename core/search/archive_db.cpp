#include "core/search/archive_db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/search/archive_index.h"
#include "core/settings/paths.h"
#include "core/text/errno_text.h"

namespace qwd::archive_db {
namespace {

constexpr const char* kSchemaVersion = "3";
// Limits on what a statement may make or take: far above what this index
// holds, so that a database that is not ours cannot fill the memory or hold
// the program.
constexpr int kMaxValue = 32 << 20;
constexpr int kMaxSql = 1 << 20;
// Another program's transaction: waited for this long, then reported.
constexpr int kBusyWaitMs = 3000;

int OverTime(void* clock) {
    return std::chrono::steady_clock::now() > static_cast<StepClock*>(clock)->deadline ? 1 : 0;
}

}  // namespace

Db::Db(const std::string& path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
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

namespace {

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
    "CREATE TABLE IF NOT EXISTS articles(id INTEGER PRIMARY KEY, file INTEGER,"
    " kind INTEGER, idx INTEGER, position INTEGER, ftitle TEXT, fwriter TEXT, fwid TEXT,"
    " chunk INTEGER);"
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
        // time); FTS5's crisis merge still keeps each level to some dozens
        // of segments. Each update adds a segment per file: merging at the
        // default 16 rewrote much of the index on every other update.
        db->Exec("INSERT INTO body(body, rank) VALUES('automerge', 0)");
        db->Exec("INSERT INTO body(body, rank) VALUES('crisismerge', 64)");
        db->Exec("COMMIT");
        return db;
    }
    db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
    return db;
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

}  // namespace

std::string WithDatabase(const std::string& folder, const std::function<void(Db&)>& work) {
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

// The first `max` bytes of UTF-8 text or fewer, ending at a character.
std::string Utf8Start(std::string_view utf8, size_t max) {
    size_t n = std::min(utf8.size(), max);
    while (n < utf8.size() && n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::string(utf8.substr(0, n));
}

}  // namespace qwd::archive_db
