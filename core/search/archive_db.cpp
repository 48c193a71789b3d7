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

constexpr const char* kSchemaVersion = "4";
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

// A file's chunks (the articles whose header lines start in [start, end),
// after mail_before mail and bbs_before board articles of the file) and
// the segment whose postings list them. A segment: the chunk numbers its
// lists were made with, its keys' grouping, its lowest chunk number and its
// postings' bytes; per group of keys one row (RowId), the lists of its
// keys (EncodeGroup).
// Each object as SQLite keeps it in its schema (type, name, table, SQL), in
// the order SchemaOf lists them; those without SQL SQLite makes itself.
struct SchemaObject {
    const char* type;
    const char* name;
    const char* table;
    const char* sql;
};
constexpr SchemaObject kSchema[] = {
    {"index", "chunks_file", "chunks", "CREATE INDEX chunks_file ON chunks(file, start)"},
    {"index", "chunks_seg", "chunks", "CREATE INDEX chunks_seg ON chunks(seg)"},
    {"index", "sqlite_autoindex_files_1", "files", ""},
    {"index", "sqlite_autoindex_meta_1", "meta", ""},
    {"table", "chunks", "chunks",
     "CREATE TABLE chunks(id INTEGER PRIMARY KEY, file INTEGER, seg INTEGER, start INTEGER,"
     " end INTEGER, mail_before INTEGER, bbs_before INTEGER)"},
    {"table", "files", "files",
     "CREATE TABLE files(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, layout TEXT,"
     " indexed_end INTEGER, last_start INTEGER, mail_before INTEGER, bbs_before INTEGER,"
     " head INTEGER, tail INTEGER)"},
    {"table", "meta", "meta", "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)"},
    {"table", "postings", "postings", "CREATE TABLE postings(id INTEGER PRIMARY KEY, data BLOB)"},
    {"table", "segs", "segs",
     "CREATE TABLE segs(id INTEGER PRIMARY KEY, chunks INTEGER, shift INTEGER, base INTEGER,"
     " bytes INTEGER)"},
};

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

// In an empty database: the tables, then their indexes.
void MakeSchema(Db& db) {
    for (const char* type : {"table", "index"}) {
        for (const SchemaObject& o : kSchema) {
            if (std::string_view(o.type) == type && *o.sql != '\0') {
                db.Exec(o.sql);
            }
        }
    }
    db.Exec((std::string("INSERT OR REPLACE INTO meta VALUES('version', '") + kSchemaVersion + "')")
                .c_str());
}

// The schema as this program makes it, as SchemaOf gives it.
const std::string& OurSchema() {
    static const std::string schema = [] {
        std::string out;
        for (const SchemaObject& o : kSchema) {
            for (const char* part : {o.type, o.name, o.table, o.sql}) {
                out += part;
                out += '\x1F';
            }
            out += '\n';
        }
        return out;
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
    if (!Ours(*db)) {
        db.reset();
        RemoveDatabase(path);
        db = std::make_unique<Db>(path);
        // Pages that rows written again leave free are given back after
        // each update (Update): the file keeps the size of what it holds.
        db->Exec("PRAGMA auto_vacuum=INCREMENTAL");
        db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
        db->Exec("BEGIN IMMEDIATE");
        MakeSchema(*db);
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

void Corrupt() {
    throw DbError(SQLITE_CORRUPT, "index");
}

uint32_t TrigramKey(uint64_t gram) {
    return static_cast<uint32_t>((gram * 0x9E3779B97F4A7C15ull) >> (64 - kKeyBits));
}

namespace {

void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Reads a varint of at most 6 bytes (42 bits) from `in` at `at`.
uint64_t GetVarint(std::string_view in, size_t& at) {
    uint64_t v = 0;
    for (int shift = 0; shift < 42; shift += 7) {
        if (at >= in.size()) {
            Corrupt();
        }
        const auto b = static_cast<unsigned char>(in[at++]);
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return v;
        }
    }
    Corrupt();
}

// A blob's directory: each key's place and where its list lies.
struct Entry {
    uint32_t slot;
    size_t begin, end;
};
std::vector<Entry> Directory(std::string_view blob, uint32_t slots) {
    size_t at = 0;
    const uint64_t n = GetVarint(blob, at);
    if (n > slots || n > blob.size()) {
        Corrupt();
    }
    std::vector<Entry> dir(static_cast<size_t>(n));
    uint64_t slot = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < dir.size(); ++i) {
        slot += GetVarint(blob, at) + (i == 0 ? 0 : 1);
        const uint64_t len = GetVarint(blob, at);
        if (slot >= slots || len == 0 || len > blob.size()) {
            Corrupt();
        }
        dir[i] = {static_cast<uint32_t>(slot), static_cast<size_t>(bytes), 0};
        bytes += len;
        dir[i].end = static_cast<size_t>(bytes);
    }
    if (bytes != blob.size() - at) {
        Corrupt();
    }
    for (Entry& e : dir) {
        e.begin += at;
        e.end += at;
    }
    return dir;
}

void DecodeChunks(std::string_view blob, const Entry& e, int64_t base, std::vector<int64_t>& out) {
    std::string_view list = blob.substr(0, e.end);
    size_t at = e.begin;
    int64_t chunk = base - 1;
    while (at < list.size()) {
        const uint64_t gap = GetVarint(list, at);
        if (gap == 0 || gap >= static_cast<uint64_t>(kMaxChunk - chunk)) {
            Corrupt();
        }
        chunk += static_cast<int64_t>(gap);
        out.push_back(chunk);
    }
}

}  // namespace

std::string EncodeGroup(const std::vector<GroupList>& lists, int64_t base) {
    std::string dir, body;
    PutVarint(dir, lists.size());
    uint32_t last = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        const size_t before = body.size();
        int64_t prev = base - 1;
        for (int64_t c : lists[i].chunks) {
            PutVarint(body, static_cast<uint64_t>(c - prev));
            prev = c;
        }
        PutVarint(dir, i == 0 ? lists[i].slot : lists[i].slot - last - 1);
        PutVarint(dir, body.size() - before);
        last = lists[i].slot;
    }
    return dir + body;
}

void DecodeGroup(std::string_view blob, uint32_t slots, int64_t base,
                 const std::function<void(uint32_t slot, std::vector<int64_t>& chunks)>& fn) {
    std::vector<int64_t> chunks;
    for (const Entry& e : Directory(blob, slots)) {
        chunks.clear();
        DecodeChunks(blob, e, base, chunks);
        fn(e.slot, chunks);
    }
}

void DecodeList(std::string_view blob, uint32_t slots, int64_t base, uint32_t slot,
                std::vector<int64_t>& out) {
    for (const Entry& e : Directory(blob, slots)) {
        if (e.slot == slot) {
            DecodeChunks(blob, e, base, out);
            return;
        }
    }
}

size_t ListBytes(std::string_view blob, uint32_t slots, uint32_t slot) {
    for (const Entry& e : Directory(blob, slots)) {
        if (e.slot == slot) {
            return e.end - e.begin;
        }
    }
    return 0;
}

}  // namespace qwd::archive_db
