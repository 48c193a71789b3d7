#pragma once
// The journal of a cut (kCutJournalName in the cut folder): which files the
// cut appends to or creates, as they were before it and the size each of its
// writes leaves, so that an interrupted cut can be put back, and only the
// files as the cut left them.

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/durable_file.h"

namespace qwd {

struct NetData;

// A file by device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId& o) const {
        return valid && o.valid && dev == o.dev && ino == o.ino;
    }
};

FileId IdOf(const std::string& path);
FileId IdOf(const struct stat& st);

// The first failure of a cut: the file and the reason.
// Set by the threads that write; read by the cut once they are done.
struct CutError {
    std::atomic<bool> failed{false};
    FileResult first;
    void Set(FileResult r);
    void Set(const std::string& path, int err) { Set(FileFailed(path, err)); }

  private:
    std::mutex m_mutex;
};

// Where a journal's names may lead: the cut files of this setup in its cut
// folder, and temporary view logs beside its view log.
struct JournalPlace {
    const NetData& net;
    const std::string& programDir;
    std::string folder;
    std::string viewPath;  // empty without a view log
};

JournalPlace PlaceOf(const NetData& net, const std::string& programDir);

// One file of a cut as its journal lists it.
struct JournalEntry {
    enum class Kind { Existing, New, ViewTemp };
    Kind kind = Kind::Existing;
    std::string name;  // as the journal has it
    std::string path;
    int64_t before = 0;  // Existing: its size before the cut
    FileId id;           // Existing: from the start; the others once created
    // The size the cut's last write to it leaves, and the size before that
    // write; -1 before the first.
    int64_t last = -1;
    int64_t previous = -1;
    bool old = false;  // from a journal of the version before: no id, no sizes

    int64_t Start() const { return kind == Kind::Existing ? before : 0; }
};

enum class PutBack { Done, Left, Failed };

// Puts one file of an interrupted cut back as it was. Only the file the cut
// wrote, as the cut left it, is cut back or removed; anything else is left
// alone and `what` says what was found. `ours`: the cut that is being rolled
// back is this one, whose own bytes follow its start whatever their length.
PutBack PutFileBack(const JournalEntry& e, bool ours, std::string& what);

// Reads a journal: what this program writes and nothing else, every name
// one of this setup's. A torn last line (a cut killed while writing it) is
// left out: its file had not been written yet. False when it is not such
// a journal: nothing of it may then be acted on.
bool ParseJournal(std::string_view bytes, const JournalPlace& place,
                  std::vector<JournalEntry>& entries);

// The journal of a running cut. Entries are added as cut files are first
// opened and made durable (one write and one sync) just before the first
// bytes go to a file whose entry is not yet on disk. Before each write the
// size it will leave the file at is noted (written, not synced: a killed
// program's writes all reach the file), so that recovery can tell the cut's
// bytes from anything appended after it.
class Journal {
  public:
    Journal(std::string folder, WriteFn write, CutError& error);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    void AddTemp(const std::string& path);
    // A cut file that exists: `st` is its state before the cut.
    void AddFile(const std::string& path, const struct stat& st);
    // A cut file that this cut creates.
    void AddNew(const std::string& path);

    // The file of entry `path` was just created: `st` is its state.
    bool NoteCreated(const std::string& path, const struct stat& st);
    // The next write to the file of entry `path` leaves it `size` bytes long.
    bool NoteWrite(const std::string& path, int64_t size);

    // False (error set) when the journal cannot be written: nothing may be
    // appended then.
    bool MakeDurable();

    // The commit: once the journal is gone the cut stands.
    bool Remove();

    // After a failure: every file back as it was, then no journal.
    bool RollBackAll();

  private:
    void Add(JournalEntry e, const std::string& line);
    JournalEntry* Find(const std::string& path);
    bool Note(const std::string& line);

    std::string m_folder;
    std::string m_path;
    WriteFn m_write;
    CutError& m_error;
    int m_fd = -1;
    std::string m_pending;
    std::deque<JournalEntry> m_entries;  // stable: entries are found while others are added
    std::unordered_map<std::string, size_t> m_byPath;
    std::mutex m_mutex;  // entries are added while files are being written
};

}  // namespace qwd
