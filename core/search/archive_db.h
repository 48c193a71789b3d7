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

namespace qwd::archive_db {

// Articles indexed together as one full-text row: the trigrams they share are
// stored once, and a candidate row's articles are each checked.
constexpr size_t kChunk = 16;
// What the index holds of a header item: no more than this many bytes (an
// item cut so is a candidate of every search of its field, read back from
// the cut file).
constexpr size_t kMaxItem = 64 << 10;
// The term of a chunk holding too many trigrams to list: no trigram is one
// character.
constexpr const char* kEveryTerm = "*";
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

// Runs `work` on the database of the cut files in `folder`, rebuilding it
// once when it fails for any reason but another program holding it. Empty
// when done, else the message.
std::string WithDatabase(const std::string& folder, const std::function<void(Db&)>& work);

// The first `max` bytes of UTF-8 text or fewer, ending at a character.
std::string Utf8Start(std::string_view utf8, size_t max);

}  // namespace qwd::archive_db
