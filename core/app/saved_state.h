#pragma once
// What the program remembers between runs, in QWDSTATE.DB of the program
// folder: the logs shown last (each with its board and article), the read
// marks of each log and the raw logs already cut. It is never in the way of
// a log or cut file: a damaged file is made anew, and a folder that cannot be
// written keeps the state in memory for the run (each said once on stderr).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log/log_model.h"

struct sqlite3;

namespace qwd {

inline constexpr const char* kStateFileName = "QWDSTATE.DB";

// Where a log was left: the board list entry (0 = mailbox) with its board
// ID, and the Position and HeaderHash of the article shown there (0 = none).
struct LogPlace {
    int entry = 0;
    std::string boardID;
    int64_t position = 0;
    uint64_t hash = 0;
};

struct RecentLog {
    std::string path;
    std::string network;  // the net data file the log was shown with
    int64_t shown = 0;    // seconds since 1970
};

// A raw log as cutting saw it.
struct RawLogIdentity {
    std::string hash;  // of the whole content, hexadecimal
    int64_t size = 0;
};
struct CutRecord {
    std::string name;  // the raw log's absolute path
    int64_t size = 0;
    int64_t time = 0;  // seconds since 1970
};

// An article as read marks name it: its Position and a hash of its header
// fields, so that an article of a grown cut file keeps its mark and one that
// changed in a rewritten view log loses it.
uint64_t HeaderHash(const ArticleTable& table, size_t i);

struct MarkRow {
    int64_t position = 0;
    uint64_t hash = 0;
};

// Which articles of an indexed log are read: one flag per table entry, and
// the unread count of every board list entry (0 = mailbox).
struct ReadFlags {
    std::vector<uint8_t> mail, bbs;
    std::vector<size_t> unread;  // by board list entry

    bool IsRead(bool isMail, size_t article) const {
        const std::vector<uint8_t>& v = isMail ? mail : bbs;
        return article < v.size() && v[article] != 0;
    }
    size_t Unread(size_t entry) const { return entry < unread.size() ? unread[entry] : 0; }
    size_t TotalUnread() const;
};

// The marks of the articles of `log` that `flags` has read.
std::vector<MarkRow> MarksOfRead(const LogModel& log, const ReadFlags& flags);
// True when most marks of a log name articles it no longer holds (a view
// log rewritten by many cuts): they are worth dropping.
bool ManyStaleMarks(size_t marks, const ReadFlags& flags);

// The flags of `log` from its marks (by position, as MarksOf gives them): one
// pass over each table beside the marks, a header hashed only where a mark
// stands at its position.
ReadFlags ComputeReadFlags(const LogModel& log, const std::vector<MarkRow>& marks);

// The identity of the raw log at `path`; nullopt when it cannot be read.
std::optional<RawLogIdentity> IdentifyRawLog(const std::string& path);
// When the raw log at `path` was cut before (local time), and under which
// name when that was another one.
std::string EarlierCutText(const std::string& path, const CutRecord& earlier);

class SavedState {
  public:
    // QWDSTATE.DB in `programDir`, made when missing, made anew when damaged;
    // in memory when the folder cannot be written. Messages go to `err`.
    static std::unique_ptr<SavedState> Open(const std::string& programDir, std::FILE* err = stderr);
    ~SavedState();
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    bool InMemory() const { return m_inMemory; }

    // The log was shown with `network`, at `place`: it becomes the newest.
    void NoteShown(const std::string& log, const std::string& network, const LogPlace& place);
    std::optional<LogPlace> PlaceOf(const std::string& log);
    // The logs shown last, newest first.
    std::vector<RecentLog> RecentLogs(size_t count = 8);

    // Every read mark of a log, in one query, by position.
    std::vector<MarkRow> MarksOf(const std::string& log);
    void MarkRead(const std::string& log, const std::vector<MarkRow>& marks);
    // Keeps only `marks` for the log (those of articles still in it).
    void ReplaceMarks(const std::string& log, std::vector<MarkRow> marks);

    std::optional<CutRecord> FindCut(const RawLogIdentity& raw);
    void RecordCut(const RawLogIdentity& raw, const CutRecord& cut);

    // The name a log is remembered by: its absolute path, links resolved.
    static std::string LogKey(const std::string& path);

  private:
    SavedState() = default;
    bool OpenFile(const std::string& path, bool readOnly);
    void OpenMemory();
    int MakeSchema();  // an SQLite result code
    // A failed statement: a damaged file is made anew (said once); any
    // other failure is said once and the run goes on.
    void Failed(int rc, const char* what);
    int64_t LogID(const std::string& log, bool create);
    // Replaces the packed marks of a log (the rows join them).
    void StoreMarkBlock(int64_t id, const std::vector<MarkRow>& marks);

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::FILE* m_err = stderr;
    bool m_inMemory = false;
    bool m_told = false;
};

}  // namespace qwd
