/*
 * Keeps a record of what a cut is about to do to its files, so that an interrupted or failed cut
 * can be undone. Files are listed in memory by the Add methods, and MakeDurable puts that list on
 * disk before the cut relies on it; NoteCreated and NoteWrite then add lines as the work proceeds.
 * Success ends in Remove, failure in RollBackAll, which passes each entry to PutFileBack.
 * ParseJournal rebuilds the same entries from a journal's bytes. Entries, pending lines and the
 * path index share one mutex, and the first failure is kept in the CutError.
 */
#include "core/log/cut_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/log/cut_files.h"
#include "core/log/cut_log.h"
#include "core/log/cut_naming.h"
#include "core/settings/paths.h"
#include "core/text/errno_text.h"

namespace qwd {
namespace {

constexpr char kJournalHead[] = "QWD cut journal 2\n";
// Journals of the version before: lengths and names only.
constexpr char kOldJournalHead[] = "QWD cut journal 1\n";
constexpr size_t kMaxJournalFiles = size_t{1} << 16;

// A name the cut-file naming gives some board in the cut folder, never the
// view log's.
bool JournalNamesCutFile(const JournalPlace& place, std::string_view name) {
    return NamedAsCutFile(place.net, place.programDir, name) &&
           (place.viewPath.empty() ||
            !SamePath(AddPath(place.folder, std::string(name)), place.viewPath));
}

// Empty text fails too, so a name with nothing in its random or digit part is refused.
bool AllOf(std::string_view s, bool (*test)(char)) {
    for (char c : s) {
        if (!test(c)) {
            return false;
        }
    }
    return !s.empty();
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetterOrDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The temporary view log's name: the view log's name, a random part and
// kViewTempSuffix, in the view log's folder.
bool NamedAsViewTemp(const JournalPlace& place, std::string_view name) {
    if (place.viewPath.empty()) {
        return false;
    }
    const std::string head = std::filesystem::path(place.viewPath).filename().string() + ".";
    std::string_view suffix = kViewTempSuffix;
    // The exact length is tested first, so the substr between head and suffix covers precisely the
    // random part.
    return name.size() == head.size() + kTempNameChars + suffix.size() && name.starts_with(head) &&
           name.ends_with(suffix) &&
           AllOf(name.substr(head.size(), kTempNameChars), IsLetterOrDigit);
}

// A journal of the version before named its temporary view log by path and
// process number.
bool NamedAsOldViewTemp(const JournalPlace& place, std::string_view path) {
    const std::string head = place.viewPath + ".";
    std::string_view suffix = kViewTempSuffix;
    return !place.viewPath.empty() && path.size() > head.size() + suffix.size() &&
           path.starts_with(head) && path.ends_with(suffix) &&
           AllOf(path.substr(head.size(), path.size() - head.size() - suffix.size()), IsDigit);
}

// A file as the journal notes it: device, inode and link count (always 1:
// a cut writes no file with another name).
std::string IdText(const struct stat& st) {
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_nlink);
}

// A write that a kill stops part way ends on a page boundary.
constexpr int64_t kPageBytes = 4096;

// A size the cut's own writes can have left the file at: nothing appended
// after the cut.
bool CutLeftSize(const JournalEntry& e, int64_t size) {
    // With no write noted, only the starting size fits. With previous 1000 and last 10000, the
    // sizes 1000, 4096, 8192 and 10000 are accepted, while 5000 is not, as it is no page boundary.
    if (e.last < 0) {
        return size == e.Start();
    }
    return size == e.previous || size == e.last ||
           (size > e.previous && size < e.last && size % kPageBytes == 0);
}

// Reads a number of a journal line: digits only, small enough.
bool ParseCount(std::string_view text, uint64_t& value) {
    // Nineteen digits stay below 2^64, so the loop that follows cannot overflow.
    if (text.empty() || text.size() > 19 || !AllOf(text, IsDigit)) {
        return false;
    }
    value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// Splits off the first `count` fields of a line (separated by one space);
// the rest is the name, which may hold spaces.
bool SplitFields(std::string_view line, size_t count, std::vector<std::string_view>& fields,
                 std::string_view& name) {
    // With count 4, "8 120 1 500 A B.LOG" gives the fields 8, 120, 1 and 500 and the name "A
    // B.LOG". An empty name fails.
    fields.clear();
    for (size_t k = 0; k < count; ++k) {
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            return false;
        }
        fields.push_back(line.substr(0, space));
        line.remove_prefix(space + 1);
    }
    name = line;
    return !name.empty();
}

}  // namespace

FileId IdOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return IdOf(st);
}

FileId IdOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, true};
}

void CutError::Set(FileResult r) {
    std::lock_guard lock(m_mutex);
    // Only the first failure is kept; later ones, from any thread, do not replace it.
    if (!failed) {
        first = std::move(r);
        failed = true;
    }
}

JournalPlace PlaceOf(const NetData& net, const std::string& programDir) {
    return {net, programDir, CutFolder(net, programDir), ViewLogPath(net, programDir)};
}

// Undoes one entry: a file the cut made is removed, an existing one is shortened to its old
// length. `ours` is true when the running cut rolls itself back, which skips the size test. Left
// means the file was not touched and `what` says why; Failed means a system call failed.
PutBack PutFileBack(const JournalEntry& e, bool ours, std::string& what) {
    struct stat st;
    if (::lstat(e.path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            what = ErrnoText(errno);
            return PutBack::Failed;
        }
        // A missing file is what undoing a New or ViewTemp entry aims for, so only a vanished
        // Existing file is reported, and only when the cut is not rolling itself back.
        if (e.kind == JournalEntry::Kind::Existing && !ours) {
            what = "ありません";
            return PutBack::Left;
        }
        return PutBack::Done;
    }
    // NoteCreated sets the id, so within the running cut an entry without one was never created by
    // it.
    if (e.kind != JournalEntry::Kind::Existing && ours && !e.id.valid) {
        return PutBack::Done;  // someone else's: this cut never made it
    }
    // The temporary view log is the cut's whatever it holds.
    const bool sizeOk =
        ours || e.old || e.kind == JournalEntry::Kind::ViewTemp || CutLeftSize(e, st.st_size);
    // The first matching reason wins. The type is tested before the rest because size and link
    // count mean little for anything but a regular file.
    if (S_ISLNK(st.st_mode)) {
        what = "シンボリックリンクに置き換えられています";
    } else if (!S_ISREG(st.st_mode)) {
        what = kNotRegular;
    } else if (st.st_nlink != 1) {
        what = kHardLink;
    } else if (st.st_uid != ::geteuid()) {
        what = "持ち主がほかのユーザーです";
    } else if (e.id.valid && !(IdOf(st) == e.id)) {
        what = "別のファイルに置き換えられています";
    } else if (st.st_size < e.Start()) {
        // Truncating to a length beyond the end would pad the file with zero bytes, so a shortened
        // file is left alone.
        what = "カットの前より短くなっています";
    } else if (!e.id.valid && !e.old && st.st_size > 0) {
        // Without a recorded identity only an empty file is taken back; one that holds bytes may
        // belong to someone else.
        what = "カットの後に書き込まれています";
    } else if (!sizeOk) {
        what = "カットの後に書き足されています";
    } else {
        what.clear();
    }
    if (!what.empty()) {
        return PutBack::Left;
    }
    if (e.kind != JournalEntry::Kind::Existing) {
        if (::unlink(e.path.c_str()) != 0 && errno != ENOENT) {
            what = ErrnoText(errno);
            return PutBack::Failed;
        }
        return PutBack::Done;
    }
    if (st.st_size == e.before) {
        return PutBack::Done;
    }
    // The path may have changed since lstat: O_NOFOLLOW refuses a symbolic link put there, and
    // O_NONBLOCK keeps the open from hanging on a pipe.
    int fd = ::open(e.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        what = ErrnoText(errno);
        return PutBack::Failed;
    }
    struct stat now;
    // Checks the opened descriptor against the earlier lstat, because the truncation acts on the
    // descriptor. A file swapped or resized in between is left as it is.
    const bool same = ::fstat(fd, &now) == 0 && IdOf(now) == IdOf(st) && now.st_size == st.st_size;
    FileResult cut = FileDone();
    if (same) {
        // A file that was 1000 bytes before and is 5000 now goes back to 1000. The sync belongs to
        // success, since the journal may be deleted once every entry is done.
        cut = ::ftruncate(fd, e.before) == 0 ? SyncFile(fd, e.path) : FileFailed(e.path, errno);
    }
    ::close(fd);
    if (!same) {
        what = "別のファイルに置き換えられています";
        return PutBack::Left;
    }
    if (!cut) {
        what = cut.reason;
        return PutBack::Failed;
    }
    return PutBack::Done;
}

// Reads a journal strictly: one line that is malformed, names a file outside the cut's naming or
// contradicts an earlier line makes the whole result false. `entries` may then be partly filled
// and must not be used.
bool ParseJournal(std::string_view bytes, const JournalPlace& place,
                  std::vector<JournalEntry>& entries) {
    using Kind = JournalEntry::Kind;
    entries.clear();
    // Holds for empty bytes as well, since every string starts with the empty one.
    if (std::string_view(kJournalHead).starts_with(bytes) ||
        std::string_view(kOldJournalHead).starts_with(bytes)) {
        return true;  // killed before its first line was written
    }
    const bool old = bytes.starts_with(kOldJournalHead);
    if (!old && !bytes.starts_with(kJournalHead)) {
        return false;
    }
    // sizeof counts the terminating zero of the array, hence the - 1.
    bytes.remove_prefix(old ? sizeof kOldJournalHead - 1 : sizeof kJournalHead - 1);
    std::unordered_map<std::string, size_t> byName;
    // The pointer goes into `entries`, so it is good only until the next push_back.
    auto find = [&](std::string_view name) -> JournalEntry* {
        auto it = byName.find(std::string(name));
        return it == byName.end() ? nullptr : &entries[it->second];
    };
    std::vector<std::string_view> f;
    std::string_view name;
    // Only lines that end in a newline are read; a last line cut short by a kill is ignored rather
    // than refused.
    for (size_t end; (end = bytes.find('\n')) != std::string_view::npos;
         bytes.remove_prefix(end + 1)) {
        const std::string_view line = bytes.substr(0, end);
        if (line.size() < 3 || line[1] != ' ') {
            return false;
        }
        const char tag = line[0];
        const std::string_view rest = line.substr(2);
        JournalEntry e;
        e.old = old;
        uint64_t a = 0, b = 0, c = 0;
        if (old && tag == 'F' && SplitFields(rest, 1, f, name) &&
            JournalNamesCutFile(place, name) && (f[0] == "-1" || ParseCount(f[0], a))) {
            // For "-1" ParseCount is not called, so `a` is still 0 and so is the new file's
            // earlier size.
            e.kind = f[0] == "-1" ? Kind::New : Kind::Existing;
            e.before = static_cast<int64_t>(a);
            e.name = name;
        } else if (old && tag == 'V' && NamedAsOldViewTemp(place, rest)) {
            e.kind = Kind::ViewTemp;
            e.name = rest;
            // The older form holds the full path, so setting it here keeps the folder from being
            // added below.
            e.path = rest;
        } else if (!old && tag == 'F' && SplitFields(rest, 4, f, name) &&
                   JournalNamesCutFile(place, name) && ParseCount(f[0], a) && ParseCount(f[1], b) &&
                   f[2] == "1" && ParseCount(f[3], c)) {
            e.id = {static_cast<dev_t>(a), static_cast<ino_t>(b), true};
            e.before = static_cast<int64_t>(c);
            e.name = name;
        } else if (!old && tag == 'N' && JournalNamesCutFile(place, rest)) {
            e.kind = Kind::New;
            e.name = rest;
        } else if (!old && tag == 'V' && NamedAsViewTemp(place, rest)) {
            e.kind = Kind::ViewTemp;
            e.name = rest;
        } else if (!old && tag == 'I' && SplitFields(rest, 3, f, name) && ParseCount(f[0], a) &&
                   ParseCount(f[1], b) && f[2] == "1") {
            JournalEntry* made = find(name);
            // An identity may be added once, and only to a file listed as new or temporary; an F
            // line already carries its own.
            if (made == nullptr || made->kind == Kind::Existing || made->id.valid) {
                return false;
            }
            made->id = {static_cast<dev_t>(a), static_cast<ino_t>(b), true};
            continue;
        } else if (!old && tag == 'W' && SplitFields(rest, 1, f, name) && ParseCount(f[0], a)) {
            JournalEntry* written = find(name);
            const int64_t size = static_cast<int64_t>(a);
            // A write needs a listed file with a known identity, and its size may not go below the
            // last one noted.
            if (written == nullptr || written->kind == Kind::ViewTemp || !written->id.valid ||
                size < (written->last < 0 ? written->Start() : written->last)) {
                return false;
            }
            // From a start of 1000, "W 3000" gives previous 1000 and last 3000; "W 5000" then
            // gives 3000 and 5000. CutLeftSize accepts sizes between the two.
            written->previous = written->last < 0 ? written->Start() : written->last;
            written->last = size;
            continue;
        } else {
            return false;
        }
        if (e.path.empty()) {
            e.path = e.kind == Kind::ViewTemp ? AddPath(FolderOf(place.viewPath), e.name)
                                              : AddPath(place.folder, e.name);
        }
        // A cut lists each file once, and never more files than a cut can
        // keep apart.
        if (entries.size() >= kMaxJournalFiles || !byName.emplace(e.name, entries.size()).second) {
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

// Touches no file; the journal is created by the first MakeDurable that has something to write.
Journal::Journal(std::string folder, WriteFn write, CutError& error)
    : m_folder(std::move(folder)),
      m_path(AddPath(m_folder, kCutJournalName)),
      m_write(write),
      m_error(error) {}

// Closes the descriptor but leaves the file on disk, so a journal that was neither removed nor
// rolled back can still be read later.
Journal::~Journal() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void Journal::AddTemp(const std::string& path) {
    JournalEntry e;
    e.kind = JournalEntry::Kind::ViewTemp;
    e.name = std::filesystem::path(path).filename().string();
    e.path = path;
    const std::string line = "V " + e.name + "\n";
    Add(std::move(e), line);
}

// Size and identity come from the same `st`, which must be taken before the cut appends anything,
// as `before` is the length a rollback restores.
void Journal::AddFile(const std::string& path, const struct stat& st) {
    JournalEntry e;
    e.name = std::filesystem::path(path).filename().string();
    e.path = path;
    e.before = st.st_size;
    e.id = IdOf(st);
    const std::string line =
        "F " + IdText(st) + " " + std::to_string(st.st_size) + " " + e.name + "\n";
    Add(std::move(e), line);
}

void Journal::AddNew(const std::string& path) {
    JournalEntry e;
    e.kind = JournalEntry::Kind::New;
    e.name = std::filesystem::path(path).filename().string();
    e.path = path;
    const std::string line = "N " + e.name + "\n";
    Add(std::move(e), line);
}

bool Journal::NoteCreated(const std::string& path, const struct stat& st) {
    std::lock_guard lock(m_mutex);
    JournalEntry* e = Find(path);
    // A path that was never added is no error: there is nothing to note for it.
    if (e == nullptr) {
        return true;
    }
    e->id = IdOf(st);
    return Note("I " + IdText(st) + " " + e->name + "\n");
}

// `size` is the file's whole length after the write, not the number of bytes added. Call it before
// writing: CutLeftSize accepts only sizes from `previous` to `last`, so a kill after an unnoted
// write would leave a size that recovery refuses.
bool Journal::NoteWrite(const std::string& path, int64_t size) {
    std::lock_guard lock(m_mutex);
    JournalEntry* e = Find(path);
    if (e == nullptr || e->kind == JournalEntry::Kind::ViewTemp) {
        return true;  // the temporary view log goes whole
    }
    e->previous = e->last < 0 ? e->Start() : e->last;
    e->last = size;
    return Note("W " + std::to_string(size) + " " + e->name + "\n");
}

// Writes and syncs the pending lines. It must succeed before the listed files are changed, or a
// kill could leave changes that no journal mentions.
bool Journal::MakeDurable() {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
        // With nothing pending, the answer still reports a failure from an earlier step.
        return !m_error.failed;
    }
    const bool first = m_fd < 0;
    if (first) {
        // Recovery has removed any journal before: whatever has its
        // name now is not this cut's to write into.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error.Set(m_path, errno);
            return false;
        }
        // The head goes in front of the first lines, so both reach the file in one WriteAll call.
        m_pending.insert(0, kJournalHead);
    }
    FileResult done = WriteAll(m_fd, m_path, m_pending, m_write);
    if (done) {
        done = SyncFile(m_fd, m_path);
    }
    // A new file's name is durable only once its folder is synced; later calls add to a file whose
    // name is already there.
    if (done && first) {
        done = SyncFolder(m_folder);
    }
    if (!done) {
        m_error.Set(m_path, done.err);
        return false;
    }
    m_pending.clear();
    return true;
}

bool Journal::Remove() {
    // Without an open journal there is nothing to delete.
    if (m_fd < 0) {
        return true;
    }
    ::close(m_fd);
    m_fd = -1;
    if (::unlink(m_path.c_str()) != 0) {
        m_error.Set(m_path, errno);
        return false;
    }
    // Until the folder is synced, a power loss could bring the journal back and have a finished
    // cut undone.
    if (FileResult synced = SyncFolder(m_folder); !synced) {
        m_error.Set(m_path, synced.err);
        return false;
    }
    return true;
}

// Walks the entries without taking the mutex, so threads that add or note files must have stopped.
// A file that is Left does not count as a failure.
bool Journal::RollBackAll() {
    bool ok = true;
    std::string what;
    for (const JournalEntry& e : m_entries) {
        // PutFileBack stands before `&& ok`, so that one failure does not keep the remaining files
        // from being put back.
        ok = PutFileBack(e, true, what) != PutBack::Failed && ok;
    }
    // The folder sync makes the removals durable before the journal that describes them is
    // deleted.
    if (!SyncFolder(m_folder) || !ok) {
        return false;  // the journal stays for the next try
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_path.c_str());
        static_cast<void>(SyncFolder(m_folder));  // the rollback stands without the journal
    }
    return true;
}

// Changes memory only; the line reaches the disk with the next MakeDurable.
void Journal::Add(JournalEntry e, const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_pending += line;
    // The index is taken before the push_back, so it is the new entry's own.
    m_byPath.emplace(e.path, m_entries.size());
    m_entries.push_back(std::move(e));
}

// The caller holds the mutex and must be done with the pointer before releasing it, as Add can
// move the entries.
JournalEntry* Journal::Find(const std::string& path) {
    auto it = m_byPath.find(path);
    return it == m_byPath.end() ? nullptr : &m_entries[it->second];
}

// A line written at once (mutex held). Its file's entry is on disk
// already; entries still pending follow with their sync.
bool Journal::Note(const std::string& line) {
    // Before the journal file exists nothing is written, and the result only tells whether an
    // earlier step failed.
    if (m_fd < 0) {
        return !m_error.failed;
    }
    // There is no sync here: the line outlasts a killed process, though a power loss may drop it.
    if (FileResult written = WriteAll(m_fd, m_path, line, m_write); !written) {
        m_error.Set(std::move(written));
        return false;
    }
    return true;
}

}  // namespace qwd
