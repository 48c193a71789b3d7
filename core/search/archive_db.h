#pragma once
// The archive index's database, shared by the update and the searches:
// the connection and its statements, guarded against a database that is not
// ours, the schema, and where the file is kept.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qwd::archive_db {

// Articles indexed together as one chunk: a stretch of a cut file from an
// article's start, of this many bytes or articles at most (whichever comes
// first; an article longer than that is a chunk of its own). A candidate
// chunk is searched by scanning its stretch.
constexpr int64_t kChunkBytes = 16 << 10;
constexpr size_t kChunkArticles = 64;
// The distinct trigram keys of a chunk; a chunk with more is listed under
// kEveryKey instead, a candidate of every search.
constexpr size_t kMaxTrigrams = 1 << 18;
// A trigram's key: its hash cut to kKeyBits bits. A segment's keys share
// a row in groups of 2^shift (a small segment has few rows, a large one
// rows of some kilobytes); kEveryKey is the one key of the group after
// the last.
constexpr uint32_t kKeyBits = 22;
constexpr int kMinShift = 8;
constexpr uint32_t kEveryKey = uint32_t{1} << kKeyBits;
// A row's id: its segment, then its group.
constexpr int64_t RowId(int64_t seg, uint32_t group) {
    return seg << 24 | group;
}
// The most chunk number a list may hold.
constexpr int64_t kMaxChunk = int64_t{1} << 40;
// A statement step may take no longer than this.
constexpr auto kMaxStep = std::chrono::seconds(30);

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

class Db {
  public:
    // The schema is not trusted (nothing in it may call a function or a
    // virtual table of ours) and cannot be written by statements; values,
    // statements and steps are limited. A link is never followed.
    explicit Db(const std::string& path);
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
    // Bytes kept by the caller until the statement is reset.
    Stmt& BindBlob(int i, std::string_view v) {
        Check(sqlite3_bind_blob(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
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

    // A column's bytes, valid until the next step.
    std::string_view Blob(int col) const {
        const void* b = sqlite3_column_blob(m_stmt, col);
        return b == nullptr
                   ? std::string_view()
                   : std::string_view(static_cast<const char*>(b),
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

// Runs `work` on the database of the cut files in `folder`, rebuilding it
// once when it fails for any reason but another program holding it. Empty
// when done, else the message.
std::string WithDatabase(const std::string& folder, const std::function<void(Db&)>& work);

// What the database holds does not add up: it is made anew.
[[noreturn]] void Corrupt();

// A trigram (three code points of 21 bits, the first highest) and its key.
uint32_t TrigramKey(uint64_t gram);

// The lists of one group of keys in one segment: per key (its place in the
// group, below `slots`, ascending) the chunk numbers holding one of its
// trigrams, ascending, none below the segment's `base`. Stored as a
// directory (the count of keys, then each key's place as a gap and its
// list's bytes) followed by the lists, each number as its gap from the one
// before (the first from base - 1), all as varints.
struct GroupList {
    uint32_t slot;
    std::vector<int64_t> chunks;
};
std::string EncodeGroup(const std::vector<GroupList>& lists, int64_t base);
// Each list of a blob in order; Corrupt() when it does not add up.
void DecodeGroup(std::string_view blob, uint32_t slots, int64_t base,
                 const std::function<void(uint32_t slot, std::vector<int64_t>& chunks)>& fn);
// The list of key place `slot` appended to `out` (nothing when the key has
// none); Corrupt() when the blob does not add up.
void DecodeList(std::string_view blob, uint32_t slots, int64_t base, uint32_t slot,
                std::vector<int64_t>& out);
// The bytes of the list of key place `slot` (0 when the key has none);
// Corrupt() when the blob's directory does not add up.
size_t ListBytes(std::string_view blob, uint32_t slots, uint32_t slot);

}  // namespace qwd::archive_db
