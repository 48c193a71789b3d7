#include "core/log/cut_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/log/article_reader.h"
#include "core/log/cut_files.h"
#include "core/log/view_log.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/errno_text.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"
#include "core/text/text_file.h"

namespace qwd {
namespace {

constexpr size_t kOpenCutFiles = 64;
constexpr size_t kWritebackStep = 8 << 20;
constexpr char kJournalHead[] = "QWD cut journal 2\n";
// Journals of the version before: lengths and names only.
constexpr char kOldJournalHead[] = "QWD cut journal 1\n";
constexpr size_t kMaxJournalFiles = size_t{1} << 16;

const char kNotRegular[] = "ファイルではありません";
const char kIsViewLog[] = "ビューログと同じファイルです";
const char kIsRawLog[] = "カットする生ログと同じファイルです";
const char kHardLink[] = "ほかの名前からもリンクされているファイルです";

// The first failure of a cut: the file and the reason.
// Set by the threads that write; read by the cut once they are done.
struct CutError {
    std::atomic<bool> failed{false};
    std::string path;
    std::string reason;
    void Set(const std::string& p, int err) {
        std::lock_guard lock(m_mutex);
        if (!failed) {
            path = p;
            reason = ErrnoText(err);
            failed = true;
        }
    }

  private:
    std::mutex m_mutex;
};

// A thread that runs the writes of some of a cut's files in the order they
// were posted, so that the cut reads on (and other files are written)
// meanwhile.
class WriteLane {
  public:
    WriteLane() : m_thread([this] { Work(); }) {}
    ~WriteLane() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    WriteLane(const WriteLane&) = delete;
    WriteLane& operator=(const WriteLane&) = delete;

    void Post(std::function<void()> job) {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            wake = !m_held;
        }
        if (wake) {
            m_wake.notify_one();
        }
    }

    // Jobs posted between Hold and Release wake the thread once, at Release.
    void Hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_wake.notify_one();
    }

    // Waits until every posted job has run.
    void Drain() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

  private:
    void Work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return;
            }
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            job();
            lock.lock();
            m_busy = false;
            if (m_jobs.empty()) {
                m_idle.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    bool m_held = false;
    std::thread m_thread;  // last: it starts on the members above
};

ssize_t PlainWrite(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

// Writes all bytes of `iov`; false with errno set. Through the seam (tests)
// each piece is written on its own.
bool WriteVecAll(WriteFn write, int fd, const iovec* iov, size_t count) {
    if (write != PlainWrite) {
        for (size_t k = 0; k < count; ++k) {
            if (!WriteAll(fd, {static_cast<const char*>(iov[k].iov_base), iov[k].iov_len}, write)) {
                return false;
            }
        }
        return true;
    }
    std::vector<iovec> rest;
    while (count > 0) {
        ssize_t w = ::writev(fd, iov, static_cast<int>(std::min<size_t>(count, IOV_MAX)));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        // Past the pieces written whole; a piece written in part is
        // written on from where it stopped.
        size_t done = static_cast<size_t>(w);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (done > 0) {
            rest.assign(iov, iov + count);
            rest[0].iov_base = static_cast<char*>(rest[0].iov_base) + done;
            rest[0].iov_len -= done;
            iov = rest.data();
        }
    }
    return true;
}

bool SyncFile(int fd) {
    return ::fdatasync(fd) == 0;
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId& o) const {
        return valid && o.valid && dev == o.dev && ino == o.ino;
    }
};

FileId IdOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_dev, st.st_ino, true};
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    auto ca = std::filesystem::weakly_canonical(a, ec1);
    auto cb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && ca == cb;
}

// The lock that keeps cuts of one folder apart: flock on a lock file that
// the holder removes when it is done. A waiter that gets the lock of a
// removed file tries again with the new one. A lock file left by a killed
// cut is taken over like any other.
class CutLock {
  public:
    enum class Status { Locked, Busy, Failed };

    ~CutLock() { Release(); }

    Status Acquire(const std::string& folder, std::chrono::milliseconds wait) {
        m_path = AddPath(folder, kCutLockName);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // Not blocking and not following: a FIFO, a device or a link
            // planted under the lock's name is refused, not waited on.
            int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            0644);
            if (fd < 0) {
                m_reason = ErrnoText(errno);
                return Status::Failed;
            }
            struct stat held;
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                ::close(fd);
                m_reason = kNotRegular;
                return Status::Failed;
            }
            for (;;) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    struct stat named;
                    if (::stat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                        held.st_ino == named.st_ino) {
                        m_fd = fd;
                        return Status::Locked;
                    }
                    break;  // the holder removed that file: open the new one
                }
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    m_reason = ErrnoText(errno);
                    ::close(fd);
                    return Status::Failed;
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    ::close(fd);
                    return Status::Busy;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(fd);
        }
    }

    void Release() {
        if (m_fd >= 0) {
            ::unlink(m_path.c_str());
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // Why the lock could not be taken: the lock file's name and the reason.
    std::string Problem() const { return m_path + "を使えません（" + m_reason + "）"; }

  private:
    std::string m_path;
    int m_fd = -1;
    std::string m_reason;
};

// Where a journal's names may lead: the cut files of this setup in its cut
// folder, and temporary view logs beside its view log.
struct JournalPlace {
    const NetData& net;
    const std::string& programDir;
    std::string folder;
    std::string viewPath;  // empty without a view log
};

// A name the cut-file naming gives some board in the cut folder, never the
// view log's.
bool JournalNamesCutFile(const JournalPlace& place, std::string_view name) {
    return NamedAsCutFile(place.net, place.programDir, name) &&
           (place.viewPath.empty() ||
            !SamePath(AddPath(place.folder, std::string(name)), place.viewPath));
}

constexpr size_t kTempNameChars = 12;

// Letters and digits no other program can guess.
std::string RandomName() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name;
    for (size_t k = 0; k < kTempNameChars; ++k) {
        name.push_back(kChars[random() % (sizeof kChars - 1)]);
    }
    return name;
}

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

FileId IdOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, true};
}

// A file as the journal notes it: device, inode and link count (always 1:
// a cut writes no file with another name).
std::string IdText(const struct stat& st) {
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_nlink);
}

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

// A write that a kill stops part way ends on a page boundary.
constexpr int64_t kPageBytes = 4096;

// A size the cut's own writes can have left the file at: nothing appended
// after the cut.
bool CutLeftSize(const JournalEntry& e, int64_t size) {
    if (e.last < 0) {
        return size == e.Start();
    }
    return size == e.previous || size == e.last ||
           (size > e.previous && size < e.last && size % kPageBytes == 0);
}

enum class PutBack { Done, Left, Failed };

// Puts one file of an interrupted cut back as it was. Only the file the cut
// wrote, as the cut left it, is cut back or removed; anything else is left
// alone and `what` says what was found. `ours`: the cut that is being rolled
// back is this one, whose own bytes follow its start whatever their length.
PutBack PutFileBack(const JournalEntry& e, bool ours, std::string& what) {
    struct stat st;
    if (::lstat(e.path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            what = ErrnoText(errno);
            return PutBack::Failed;
        }
        if (e.kind == JournalEntry::Kind::Existing && !ours) {
            what = "ありません";
            return PutBack::Left;
        }
        return PutBack::Done;
    }
    if (e.kind != JournalEntry::Kind::Existing && ours && !e.id.valid) {
        return PutBack::Done;  // someone else's: this cut never made it
    }
    // The temporary view log is the cut's whatever it holds.
    const bool sizeOk =
        ours || e.old || e.kind == JournalEntry::Kind::ViewTemp || CutLeftSize(e, st.st_size);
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
        what = "カットの前より短くなっています";
    } else if (!e.id.valid && !e.old && st.st_size > 0) {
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
    int fd = ::open(e.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        what = ErrnoText(errno);
        return PutBack::Failed;
    }
    struct stat now;
    bool same = ::fstat(fd, &now) == 0 && IdOf(now) == IdOf(st) && now.st_size == st.st_size;
    bool ok = same && ::ftruncate(fd, e.before) == 0 && SyncFile(fd);
    const int err = errno;
    ::close(fd);
    if (!same) {
        what = "別のファイルに置き換えられています";
        return PutBack::Left;
    }
    if (!ok) {
        what = ErrnoText(err);
        return PutBack::Failed;
    }
    return PutBack::Done;
}

// Reads a number of a journal line: digits only, small enough.
bool ParseCount(std::string_view text, uint64_t& value) {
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

// Reads a journal: what this program writes and nothing else, every name
// one of this setup's. A torn last line (a cut killed while writing it) is
// left out: its file had not been written yet. False when it is not such
// a journal: nothing of it may then be acted on.
bool ParseJournal(std::string_view bytes, const JournalPlace& place,
                  std::vector<JournalEntry>& entries) {
    using Kind = JournalEntry::Kind;
    entries.clear();
    if (std::string_view(kJournalHead).starts_with(bytes) ||
        std::string_view(kOldJournalHead).starts_with(bytes)) {
        return true;  // killed before its first line was written
    }
    const bool old = bytes.starts_with(kOldJournalHead);
    if (!old && !bytes.starts_with(kJournalHead)) {
        return false;
    }
    bytes.remove_prefix(old ? sizeof kOldJournalHead - 1 : sizeof kJournalHead - 1);
    std::unordered_map<std::string, size_t> byName;
    auto find = [&](std::string_view name) -> JournalEntry* {
        auto it = byName.find(std::string(name));
        return it == byName.end() ? nullptr : &entries[it->second];
    };
    std::vector<std::string_view> f;
    std::string_view name;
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
            e.kind = f[0] == "-1" ? Kind::New : Kind::Existing;
            e.before = static_cast<int64_t>(a);
            e.name = name;
        } else if (old && tag == 'V' && NamedAsOldViewTemp(place, rest)) {
            e.kind = Kind::ViewTemp;
            e.name = rest;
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
            if (made == nullptr || made->kind == Kind::Existing || made->id.valid) {
                return false;
            }
            made->id = {static_cast<dev_t>(a), static_cast<ino_t>(b), true};
            continue;
        } else if (!old && tag == 'W' && SplitFields(rest, 1, f, name) && ParseCount(f[0], a)) {
            JournalEntry* written = find(name);
            const int64_t size = static_cast<int64_t>(a);
            if (written == nullptr || written->kind == Kind::ViewTemp || !written->id.valid ||
                size < (written->last < 0 ? written->Start() : written->last)) {
                return false;
            }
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

// The journal of a running cut. Entries are added as cut files are first
// opened and made durable (one write and one sync) just before the first
// bytes go to a file whose entry is not yet on disk. Before each write the
// size it will leave the file at is noted (written, not synced: a killed
// program's writes all reach the file), so that recovery can tell the cut's
// bytes from anything appended after it.
class Journal {
  public:
    Journal(std::string folder, WriteFn write, CutError& error)
        : m_folder(std::move(folder)),
          m_path(AddPath(m_folder, kCutJournalName)),
          m_write(write),
          m_error(error) {}
    ~Journal() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    void AddTemp(const std::string& path) {
        JournalEntry e;
        e.kind = JournalEntry::Kind::ViewTemp;
        e.name = std::filesystem::path(path).filename().string();
        e.path = path;
        const std::string line = "V " + e.name + "\n";
        Add(std::move(e), line);
    }
    // A cut file that exists: `st` is its state before the cut.
    void AddFile(const std::string& path, const struct stat& st) {
        JournalEntry e;
        e.name = std::filesystem::path(path).filename().string();
        e.path = path;
        e.before = st.st_size;
        e.id = IdOf(st);
        const std::string line =
            "F " + IdText(st) + " " + std::to_string(st.st_size) + " " + e.name + "\n";
        Add(std::move(e), line);
    }
    // A cut file that this cut creates.
    void AddNew(const std::string& path) {
        JournalEntry e;
        e.kind = JournalEntry::Kind::New;
        e.name = std::filesystem::path(path).filename().string();
        e.path = path;
        const std::string line = "N " + e.name + "\n";
        Add(std::move(e), line);
    }

    // The file of entry `path` was just created: `st` is its state.
    bool NoteCreated(const std::string& path, const struct stat& st) {
        std::lock_guard lock(m_mutex);
        JournalEntry* e = Find(path);
        if (e == nullptr) {
            return true;
        }
        e->id = IdOf(st);
        return Note("I " + IdText(st) + " " + e->name + "\n");
    }
    // The next write to the file of entry `path` leaves it `size` bytes long.
    bool NoteWrite(const std::string& path, int64_t size) {
        std::lock_guard lock(m_mutex);
        JournalEntry* e = Find(path);
        if (e == nullptr || e->kind == JournalEntry::Kind::ViewTemp) {
            return true;  // the temporary view log goes whole
        }
        e->previous = e->last < 0 ? e->Start() : e->last;
        e->last = size;
        return Note("W " + std::to_string(size) + " " + e->name + "\n");
    }

    // False (error set) when the journal cannot be written: nothing may be
    // appended then.
    bool MakeDurable() {
        std::lock_guard lock(m_mutex);
        if (m_pending.empty()) {
            return !m_error.failed;
        }
        const bool first = m_fd < 0;
        if (first) {
            // Recovery has removed any journal before: whatever has its
            // name now is not this cut's to write into.
            m_fd =
                ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (m_fd < 0) {
                m_error.Set(m_path, errno);
                return false;
            }
            m_pending.insert(0, kJournalHead);
        }
        if (!WriteAll(m_fd, m_pending, m_write) || !SyncFile(m_fd) ||
            (first && !SyncFolder(m_folder))) {
            m_error.Set(m_path, errno);
            return false;
        }
        m_pending.clear();
        return true;
    }

    // The commit: once the journal is gone the cut stands.
    bool Remove() {
        if (m_fd < 0) {
            return true;
        }
        ::close(m_fd);
        m_fd = -1;
        if (::unlink(m_path.c_str()) != 0 || !SyncFolder(m_folder)) {
            m_error.Set(m_path, errno);
            return false;
        }
        return true;
    }

    // After a failure: every file back as it was, then no journal.
    bool RollBackAll() {
        bool ok = true;
        std::string what;
        for (const JournalEntry& e : m_entries) {
            ok = PutFileBack(e, true, what) != PutBack::Failed && ok;
        }
        if (!SyncFolder(m_folder) || !ok) {
            return false;  // the journal stays for the next try
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
            ::unlink(m_path.c_str());
            SyncFolder(m_folder);
        }
        return true;
    }

  private:
    void Add(JournalEntry e, const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_pending += line;
        m_byPath.emplace(e.path, m_entries.size());
        m_entries.push_back(std::move(e));
    }
    JournalEntry* Find(const std::string& path) {
        auto it = m_byPath.find(path);
        return it == m_byPath.end() ? nullptr : &m_entries[it->second];
    }
    // A line written at once (mutex held). Its file's entry is on disk
    // already; entries still pending follow with their sync.
    bool Note(const std::string& line) {
        if (m_fd < 0) {
            return !m_error.failed;
        }
        if (!WriteAll(m_fd, line, m_write)) {
            m_error.Set(m_path, errno);
            return false;
        }
        return true;
    }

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

// An output file that gathers an article's bytes and writes them in large
// writev calls. Spans of the raw log are queued as views into the reader's
// buffer (Span); other bytes are copied into a buffer of its own (Bytes).
// Flush hands the queue to the file's write lane (or writes it at once
// without one); the spans must stay valid until the lane has written them.
class OutFile {
  public:
    // With `fd` -1 the file is created by the first write, once the journal
    // that lists it is on disk. `size`: the file's size before the cut.
    OutFile(int fd, std::string path, WriteFn write, CutError& error, Journal* journal,
            WriteLane* lane, int64_t size = 0)
        : m_fd(fd),
          m_size(size),
          m_path(std::move(path)),
          m_write(write),
          m_error(error),
          m_journal(journal),
          m_lane(lane) {}
    ~OutFile() {
        Wait();
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    const std::string& Path() const { return m_path; }

    // Bytes that stay where they are until they are written.
    void Span(std::string_view bytes) {
        if (bytes.empty()) {
            return;
        }
        if (!m_queue.empty() && m_queue.back().own < 0 &&
            m_queue.back().data + m_queue.back().size == bytes.data()) {
            m_queue.back().size += bytes.size();
        } else {
            if (m_queue.size() == kMaxQueue) {
                Flush();
            }
            m_queue.push_back({bytes.data(), bytes.size(), -1});
        }
        m_queued += bytes.size();
    }

    // Bytes that are copied now.
    void Bytes(std::string_view bytes) {
        if (bytes.empty()) {
            return;
        }
        if (m_own.size() + bytes.size() > kOwnBuffer || m_queue.size() == kMaxQueue) {
            Flush();
        }
        const size_t at = m_own.size();
        m_own.append(bytes);
        if (!m_queue.empty() && m_queue.back().own >= 0 &&
            static_cast<size_t>(m_queue.back().own) + m_queue.back().size == at) {
            m_queue.back().size += bytes.size();
        } else {
            m_queue.push_back({nullptr, bytes.size(), static_cast<ptrdiff_t>(at)});
        }
        m_queued += bytes.size();
    }

    void Flush() {
        if (m_queue.empty()) {
            return;
        }
        auto batch = std::make_shared<Batch>();
        batch->pieces.swap(m_queue);
        batch->own.swap(m_own);
        batch->total = m_queued;
        m_queued = 0;
        if (m_lane != nullptr) {
            m_lane->Post([this, batch] { WriteBatch(*batch); });
        } else {
            WriteBatch(*batch);
        }
    }

    // Until everything flushed so far is written.
    void Wait() {
        if (m_lane != nullptr) {
            m_lane->Drain();
        }
    }

    // Flushes, syncs and closes; false (error set) when that fails.
    bool Finish() {
        Flush();
        Wait();
        if (m_fd < 0) {
            return !m_error.failed;
        }
        bool ok = !m_error.failed;
        if (ok && !SyncFile(m_fd)) {
            m_error.Set(m_path, errno);
            ok = false;
        }
        if (::close(m_fd) != 0 && ok) {
            m_error.Set(m_path, errno);
            ok = false;
        }
        m_fd = -1;
        return ok;
    }

  private:
    static constexpr size_t kOwnBuffer = 1 << 16;
    static constexpr size_t kMaxQueue = 512;

    // Queued bytes: a view, or (own >= 0) an offset into the own bytes.
    struct Piece {
        const char* data;
        size_t size;
        ptrdiff_t own;
    };
    struct Batch {
        std::vector<Piece> pieces;
        std::string own;
        size_t total = 0;
    };

    // On the lane's thread (one batch of a file at a time, in order).
    void WriteBatch(const Batch& batch) {
        m_iov.clear();
        for (const Piece& p : batch.pieces) {
            const char* data = p.own >= 0 ? batch.own.data() + p.own : p.data;
            m_iov.push_back({const_cast<char*>(data), p.size});
        }
        Write(m_iov.data(), m_iov.size(), batch.total);
    }

    void Write(const iovec* iov, size_t count, size_t total) {
        if (m_error.failed) {
            return;  // the cut is being given up
        }
        if (m_journal != nullptr && !m_journal->MakeDurable()) {
            return;
        }
        if (m_fd < 0) {
            m_fd = ::open(m_path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (m_fd < 0) {
                m_error.Set(m_path, errno);
                return;
            }
            struct stat st;
            if (::fstat(m_fd, &st) != 0) {
                m_error.Set(m_path, errno);
                return;
            }
            if (m_journal != nullptr && !m_journal->NoteCreated(m_path, st)) {
                return;
            }
        }
        const int64_t after = m_size + static_cast<int64_t>(total);
        if (m_journal != nullptr && !m_journal->NoteWrite(m_path, after)) {
            return;
        }
        if (!WriteVecAll(m_write, m_fd, iov, count)) {
            m_error.Set(m_path, errno);
            return;
        }
        m_size = after;
        m_unsynced += total;
        if (m_unsynced >= kWritebackStep) {
            StartWriteback();
        }
    }

    // The disk starts writing what has been written so far while the cut
    // goes on, so that the final sync has little left to wait for.
    void StartWriteback() {
#ifdef __linux__
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // all dirty pages
#endif
        m_unsynced = 0;
    }

    int m_fd;
    int64_t m_size;  // as the cut's own writes leave it
    std::string m_path;
    WriteFn m_write;
    CutError& m_error;
    Journal* m_journal;
    WriteLane* m_lane;
    std::vector<Piece> m_queue;
    std::string m_own;
    size_t m_queued = 0;
    std::vector<iovec> m_iov;  // of the writing thread
    size_t m_unsynced = 0;
};

// Line ends as cutting writes them: CR LF. Most logs have nothing else, and
// their spans are copied as they stand.
bool AllCrLf(std::string_view s) {
    if (s.empty()) {
        return true;
    }
    if (s.front() == '\n' || s.back() != '\n') {
        return false;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size() - 1;
    // Every CR is followed by an LF and every LF follows a CR.
    size_t i = 0;
#ifdef __SSE2__
    __m128i bad16 = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        bad16 =
            _mm_or_si128(bad16, _mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf)));
    }
    if (_mm_movemask_epi8(bad16) != 0) {
        return false;
    }
#endif
    unsigned char bad = 0;
    for (; i < n; ++i) {
        bad |= static_cast<unsigned char>((p[i] == '\r') ^ (p[i + 1] == '\n'));
    }
    return bad == 0;
}

void ToCrLfLines(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size() + s.size() / 32);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(c);
        }
    }
}

// The cut files of one cut, kept open across articles: a raw log switches
// between a few boards all the time. Each file is checked before its first
// append: a regular file (no symbolic link) in the cut folder, neither the
// view log nor the raw log.
class CutFiles {
  public:
    CutFiles(const NetData& net, const std::string& programDir, Journal* journal, WriteFn write,
             CutError& error, bool writeBom, WriteLane* lane)
        : m_net(net),
          m_programDir(programDir),
          m_journal(journal),
          m_write(write),
          m_error(error),
          m_writeBom(writeBom),
          m_lane(lane) {}

    // Every cut file is refused for this reason (the folder is unusable).
    void Refuse(std::string why) { m_refused = std::move(why); }

    void Avoid(const std::string& path) {
        m_avoidPaths.push_back(path);
        m_avoidIds.push_back(IdOf(path));
    }

    // The open cut file of a board, or nullptr (the article then goes to no
    // cut file; the board is reported at the end).
    OutFile* Get(const std::string& boardID) {
        if (m_last != nullptr && m_last->file != nullptr && boardID == m_lastBoard) {
            m_last->lastUse = ++m_clock;  // the same board as the article before
            return m_last->file.get();
        }
        auto it = m_byBoard.find(boardID);
        if (it == m_byBoard.end()) {
            const std::string path = CutFileName(m_net, m_programDir, boardID);
            std::unique_ptr<Slot>& slot = m_byPath[path];
            if (slot == nullptr) {
                slot = std::make_unique<Slot>();
                slot->path = path;
            }
            it = m_byBoard.emplace(boardID, slot.get()).first;
        }
        Slot& slot = *it->second;
        slot.lastUse = ++m_clock;
        m_last = &slot;
        m_lastBoard = boardID;
        if (slot.file != nullptr) {
            return slot.file.get();
        }
        if (!slot.failed) {
            slot.file = Open(slot.path, slot.why);
            slot.failed = slot.file == nullptr;
        }
        if (slot.failed) {
            NoteUnwritten(boardID);
            return nullptr;
        }
        if (++m_openCount > kOpenCutFiles) {
            CloseOldest();
        }
        return slot.file.get();
    }

    bool FinishAll() {
        bool ok = true;
        for (auto& [path, slot] : m_byPath) {
            if (slot->file != nullptr) {
                ok = slot->file->Finish() && ok;
                slot->file.reset();
            }
        }
        m_openCount = 0;
        return ok;
    }
    // Hands what is queued to the lane.
    void FlushAll() {
        if (m_lane != nullptr) {
            m_lane->Hold();
        }
        for (auto& [path, slot] : m_byPath) {
            if (slot->file != nullptr) {
                slot->file->Flush();
            }
        }
        if (m_lane != nullptr) {
            m_lane->Release();
        }
    }
    void CloseAll() {
        for (auto& [path, slot] : m_byPath) {
            slot->file.reset();
        }
        m_openCount = 0;
    }

    const std::vector<std::string>& Unwritten() const { return m_unwritten; }
    std::string ReasonFor(const std::string& boardID) const {
        const Slot& slot = *m_byBoard.at(boardID);
        return slot.path + "（" + slot.why + "）";
    }

  private:
    // One cut file (boards whose IDs map to one name share it).
    struct Slot {
        std::string path;
        std::unique_ptr<OutFile> file;
        bool failed = false;
        std::string why;
        uint64_t lastUse = 0;
    };

    // A raw log may name more boards than files can stay open.
    void CloseOldest() {
        Slot* oldest = nullptr;
        for (auto& [path, slot] : m_byPath) {
            if (slot->file != nullptr && (oldest == nullptr || slot->lastUse < oldest->lastUse)) {
                oldest = slot.get();
            }
        }
        if (oldest == nullptr) {
            return;
        }
        oldest->file->Finish();
        oldest->file.reset();
        --m_openCount;
    }

    void NoteUnwritten(const std::string& boardID) {
        for (const std::string& b : m_unwritten) {
            if (b == boardID) {
                return;
            }
        }
        m_unwritten.push_back(boardID);
    }

    std::unique_ptr<OutFile> Open(const std::string& path, std::string& why) {
        if (!m_refused.empty()) {
            why = m_refused;
            return nullptr;
        }
        for (const std::string& avoid : m_avoidPaths) {
            if (SamePath(path, avoid)) {
                why = avoid == m_avoidPaths.front() ? kIsRawLog : kIsViewLog;
                return nullptr;
            }
        }
        const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        bool existed = true;
        int fd = ::open(path.c_str(), flags);
        if (fd < 0 && errno == ENOENT && m_journal != nullptr) {
            // A new file must be in the journal before it exists, so that a
            // rolled-back cut leaves no empty cut file behind: it is made
            // by its first write, after the journal sync that the write
            // needs anyway. New files of one cut so share one sync.
            if (m_journaled.emplace(path).second) {
                m_journal->AddNew(path);
            }
            auto file = std::make_unique<OutFile>(-1, path, m_write, m_error, m_journal, m_lane);
            if (m_writeBom) {
                file->Bytes(kUtf8Bom);
            }
            return file;
        }
        if (fd < 0 && errno == ENOENT) {
            existed = false;
            fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
        }
        if (fd < 0) {
            const int err = errno;
            struct stat named;
            const bool other = ::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
            why = err == ELOOP || err == EMLINK
                      ? std::string(kNotRegular) + "（シンボリックリンク）"
                  : err == EISDIR || other ? std::string(kNotRegular)
                                           : ErrnoText(err);
            return nullptr;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            why = kNotRegular;
            return nullptr;
        }
        const FileId id{st.st_dev, st.st_ino, true};
        for (size_t k = 0; k < m_avoidIds.size(); ++k) {
            if (id == m_avoidIds[k]) {
                ::close(fd);
                why = k == 0 ? kIsRawLog : kIsViewLog;
                return nullptr;
            }
        }
        // Another name of the file may be anything, anywhere.
        if (st.st_nlink != 1) {
            ::close(fd);
            why = kHardLink;
            return nullptr;
        }
        if (m_journaled.emplace(path).second && m_journal != nullptr) {
            if (existed) {
                m_journal->AddFile(path, st);
            } else {
                m_journal->AddNew(path);
            }
        }
        auto file = std::make_unique<OutFile>(fd, path, m_write, m_error, m_journal, m_lane,
                                              static_cast<int64_t>(st.st_size));
        if (m_writeBom && st.st_size == 0) {
            file->Bytes(kUtf8Bom);
        }
        return file;
    }

    const NetData& m_net;
    const std::string& m_programDir;
    Journal* m_journal;
    WriteFn m_write;
    CutError& m_error;
    bool m_writeBom;
    WriteLane* m_lane;
    std::vector<std::string> m_avoidPaths;  // the raw log first, then the view log
    std::vector<FileId> m_avoidIds;
    std::unordered_map<std::string, Slot*> m_byBoard;
    std::unordered_map<std::string, std::unique_ptr<Slot>> m_byPath;
    size_t m_openCount = 0;
    std::unordered_set<std::string> m_journaled;
    std::vector<std::string> m_unwritten;
    std::string m_refused;
    uint64_t m_clock = 0;
    Slot* m_last = nullptr;  // the slot of the board looked up last
    std::string m_lastBoard;
};

// Where an article's bytes go: its cut file and the view log, either absent.
class ArticleOut {
  public:
    void Begin(OutFile* cut, OutFile* view) {
        m_cut = cut;
        m_view = view;
    }
    void Bytes(std::string_view bytes) {
        if (m_cut != nullptr) {
            m_cut->Bytes(bytes);
        }
        if (m_view != nullptr) {
            m_view->Bytes(bytes);
        }
    }
    // Bytes in the reader's buffer.
    void Span(std::string_view bytes) {
        if (m_cut != nullptr) {
            m_cut->Span(bytes);
        }
        if (m_view != nullptr) {
            m_view->Span(bytes);
        }
    }
    // Whole lines with their line ends (in the reader's buffer), written
    // with CR LF.
    void Lines(std::string_view span) {
        if (span.empty()) {
            return;
        }
        if (AllCrLf(span)) {
            Span(span);
        } else {
            ToCrLfLines(span, m_scratch);
            Bytes(m_scratch);
        }
    }
    void End() { m_cut = m_view = nullptr; }

  private:
    OutFile* m_cut = nullptr;
    OutFile* m_view = nullptr;
    std::string m_scratch;
};

// The prefixes of the lines that ArticleReader::Stops says end a body, for
// a search that passes over body lines without looking at each.
std::vector<std::string_view> StopPrefixes(const LogPrefixes& p, BodyStops stops) {
    std::vector<std::string_view> out{p.bbsheader};
    if (stops == BodyStops::AnyHeader) {
        out.push_back(p.mailheader);
    }
    out.insert(out.end(), p.endMarks.begin(), p.endMarks.end());
    return out;
}

// The view log and the cut files are written each on a thread of its own.
struct WriteLanes {
    WriteLane view, cut;
    void Drain() {
        view.Drain();
        cut.Drain();
    }
};

// One pass over the raw log. Lines between articles are passed over by
// searching for the prefixes that can start something, body lines by
// searching for those that can end a body; what is copied goes out in spans.
class Cutter {
  public:
    Cutter(const NetData& net, Feedback& fb, LineReader& reader, CutFiles* cutFiles, OutFile* view,
           bool articlesToView, size_t readBuffer, WriteLanes& lanes)
        : m_fb(fb),
          m_reader(reader),
          m_cutFiles(cutFiles),
          m_view(articlesToView ? view : nullptr),
          m_articles(net, LogCharset(net, reader.StartsWithBom())),
          m_prefixes(m_articles.prefixes()),
          m_bbsLines(m_articles.HeaderLines(ArticleKind::Board)) {
        m_between = {m_prefixes.mailheader, m_prefixes.bbsheader, m_prefixes.cutoutstart};
        m_mailBody = StopPrefixes(m_prefixes, BodyStops::AnyHeader);
        m_boardBody = StopPrefixes(m_prefixes, BodyStops::BoardHeader);
        m_cutOutEnd = {m_prefixes.cutoutend};
        size_t longest = 0;
        for (std::string_view p : m_between) {
            longest = std::max(longest, p.size());
        }
        for (std::string_view p : m_mailBody) {
            longest = std::max(longest, p.size());
        }
        m_peek = std::max(longest, m_prefixes.cutoutend.size()) + 3;
        // Queued spans point into the reader's buffers. The one about to
        // be refilled was read before the last move, and its spans went to
        // the lanes then: they must be written first. The spans since lie
        // in the other buffer, which stays until the next move.
        m_reader.UseTwoBuffers(readBuffer);
        m_reader.SetBeforeMove([this, &lanes] {
            ++m_moves;
            lanes.Drain();
            if (m_view != nullptr) {
                m_view->Flush();
            }
            if (m_cutFiles != nullptr) {
                m_cutFiles->FlushAll();
            }
        });
    }
    ~Cutter() { m_reader.SetBeforeMove({}); }
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    // False when a write failed (the error says which).
    void Run(const CutError& error) {
        const int64_t total = m_reader.Size();
        int64_t nextReport = kProgressStep;
        while (!error.failed) {
            m_reader.SkipToCandidateLine(m_between);
            const int64_t p = m_reader.Position();
            if (p >= nextReport) {
                m_fb.Progress("ログをカットしています", p - 1, total);
                nextReport = p + kProgressStep;
            }
            std::string_view head;
            if (!LineStart(head)) {
                break;
            }
            if (LogPrefixes::Has(head, m_prefixes.mailheader)) {
                m_out.Begin(CutFile("Mail"), m_view);
                CopyLine();
                CopyBody(true);
                m_out.End();
            } else if (LogPrefixes::Has(head, m_prefixes.bbsheader)) {
                CopyBoardArticle();
            } else if (LogPrefixes::Has(head, m_prefixes.cutoutstart)) {
                DropLine();
                DropCutOut();
            } else {
                DropLine();
            }
        }
    }

    size_t LongLines() const { return m_longLines; }

  private:
    OutFile* CutFile(const std::string& boardID) {
        return m_cutFiles != nullptr ? m_cutFiles->Get(boardID) : nullptr;
    }

    // The start of the next line (more bytes may follow); false at the end.
    bool LineStart(std::string_view& head) {
        if (m_reader.AtEnd()) {
            return false;
        }
        head = m_reader.Peek(m_peek);
        if (m_reader.Position() == 1 && m_reader.StartsWithBom()) {
            head.remove_prefix(std::min<size_t>(3, head.size()));
        }
        return true;
    }

    void CopyLine() {
        std::string_view piece;
        bool ended = false;
        while (!ended && m_reader.ReadLinePiece(piece, ended)) {
            if (ended && m_reader.LastLineEnd() == 2) {
                // CR LF as it stands, right after the piece.
                m_out.Span({piece.data(), piece.size() + 2});
                return;
            }
            m_out.Span(piece);
        }
        m_out.Bytes("\r\n");
    }

    void DropLine() {
        std::string_view piece;
        bool ended = false;
        while (!ended && m_reader.ReadLinePiece(piece, ended)) {
        }
    }

    // A line kept in memory (a header block line whose board is not known
    // yet), at most kMaxLineLength bytes of it. `inBuffer` is the line with
    // its CR LF in the reader's buffer when it came in one piece.
    void KeepLine(std::string& kept, std::string_view& inBuffer) {
        std::string_view piece;
        bool ended = false;
        const size_t start = kept.size();
        bool cut = false;
        inBuffer = {};
        bool first = true;
        while (!ended && m_reader.ReadLinePiece(piece, ended)) {
            if (first && ended && m_reader.LastLineEnd() == 2) {
                inBuffer = {piece.data(), piece.size() + 2};
            }
            first = false;
            const size_t room = kMaxLineLength - std::min(kMaxLineLength, kept.size() - start);
            cut = cut || piece.size() > room;
            kept.append(piece.substr(0, room));
        }
        m_longLines += cut ? 1 : 0;
    }

    void CopyBody(bool mail) {
        const std::vector<std::string_view>& enders = mail ? m_mailBody : m_boardBody;
        for (;;) {
            m_out.Lines(m_reader.SkipToCandidateLine(enders));
            std::string_view head;
            if (!LineStart(head)) {
                return;
            }
            switch (m_articles.Stops(head, mail ? BodyStops::AnyHeader : BodyStops::BoardHeader)) {
                case StopLine::Header:
                    return;  // read again between articles
                case StopLine::EndMark:
                    DropLine();
                    return;
                case StopLine::None:
                    CopyLine();
                    break;
            }
        }
    }

    // The header block: `BBSLines` lines taken unconditionally; missing
    // lines at the end of the file are empty. The lines up to the board ID's
    // are held until the cut file is known.
    void CopyBoardArticle() {
        const RawItem& item = m_articles.items().boardID;
        const bool idInBlock = item.line >= 0 && static_cast<size_t>(item.line) < m_bbsLines;
        const size_t held = m_cutFiles != nullptr && idInBlock ? static_cast<size_t>(item.line) : 0;
        m_block.clear();
        size_t idStart = 0;
        // The held lines as they stand in the reader's buffer, while they
        // are one run of CR LF lines there.
        const uint64_t moves = m_moves;
        const char* runStart = nullptr;
        const char* runEnd = nullptr;
        bool run = true;
        for (size_t k = 0; k <= held; ++k) {
            if (k == held) {
                idStart = m_block.size();
            }
            std::string_view line;
            if (!m_reader.AtEnd()) {
                KeepLine(m_block, line);
            }
            if (line.data() == nullptr || (runEnd != nullptr && line.data() != runEnd)) {
                run = false;
            } else {
                runStart = runStart == nullptr ? line.data() : runStart;
                runEnd = line.data() + line.size();
            }
            if (k == held) {
                m_idLine.assign(m_block, idStart, std::string::npos);
            }
            m_block += "\r\n";
        }
        OutFile* cut = nullptr;
        if (m_cutFiles != nullptr) {
            // Only the board ID's line is looked at.
            m_id.clear();
            if (idInBlock) {
                m_idBlock.assign(held + 1, std::string_view());
                m_idBlock[held] = m_idLine;
                m_articles.AppendItem(m_idBlock, item, m_id);
                m_id.resize(UnpaddedBoardID(m_id).size());
            }
            cut = CutFile(m_id);
        }
        m_out.Begin(cut, m_view);
        if (run && m_moves == moves && static_cast<size_t>(runEnd - runStart) == m_block.size()) {
            m_out.Span({runStart, m_block.size()});
        } else {
            m_out.Bytes(m_block);
        }
        for (size_t k = held + 1; k < m_bbsLines; ++k) {
            if (m_reader.AtEnd()) {
                m_out.Bytes("\r\n");
            } else {
                CopyLine();
            }
        }
        CopyBody(false);
        m_out.End();
    }

    // A cut-out stretch after its start line: up to and including the
    // first line that begins with `cutoutend`, or to the end.
    void DropCutOut() {
        for (;;) {
            m_reader.SkipToCandidateLine(m_cutOutEnd);
            std::string_view head;
            if (!LineStart(head)) {
                return;
            }
            const bool end = LogPrefixes::Has(head, m_prefixes.cutoutend);
            DropLine();
            if (end) {
                return;
            }
        }
    }

    Feedback& m_fb;
    LineReader& m_reader;
    CutFiles* m_cutFiles;
    OutFile* m_view;
    ArticleReader m_articles;
    const LogPrefixes& m_prefixes;
    const size_t m_bbsLines;
    std::vector<std::string_view> m_between, m_mailBody, m_boardBody, m_cutOutEnd;
    size_t m_peek = 0;
    ArticleOut m_out;
    std::string m_block;
    std::string m_idLine;
    std::vector<std::string_view> m_idBlock;
    std::string m_id;
    size_t m_longLines = 0;
    uint64_t m_moves = 0;  // of the reader's buffer
};

std::string SafeBaseName(std::string base) {
    for (char& c : base) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
            c == '"' || c == '|' || c == '?' || c == '*') {
            c = '_';
        }
    }
    if (base == "." || base == "..") {
        base.assign(base.size(), '_');
    }
    return base;
}

bool FolderExists(const std::string& folder) {
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file a view log name stands for: a symbolic link is followed, so
// that the file it points to is the one replaced, as writing into it would.
std::string ViewLogPath(const NetData& net, const std::string& programDir) {
    const std::string path = ResolvePath(programDir, net.viewlogfile);
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_symlink(path, ec)) {
        auto target = std::filesystem::weakly_canonical(path, ec);
        if (!ec) {
            return target.string();
        }
    }
    return path;
}

// Empty, or a view log: begins with the banner line.
bool LooksLikeViewLog(const std::string& path) {
    OpenProblem problem;
    int fd = OpenRegularFile(path, problem);
    if (fd < 0) {
        return false;
    }
    char head[8192];
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n <= 0) {
        return n == 0;
    }
    std::string_view text(head, static_cast<size_t>(n));
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(std::string_view(kUtf8Bom).size());
    }
    const size_t end = text.find_first_of("\r\n");
    return end != std::string_view::npos && ParseBanner(text.substr(0, end), nullptr);
}

// Why the view log named `name` cannot be replaced, or "". A symbolic link
// is followed only to a view log (one another cut wrote): replacing its
// target would otherwise destroy a file the user never gave as the view log.
std::string ViewLogProblem(const std::string& name) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) {
        return errno == ENOENT ? "" : ErrnoText(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        if (::stat(name.c_str(), &st) != 0) {
            return "リンク先がありません";
        }
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !LooksLikeViewLog(name)) {
            return "ビューログではないファイルへのシンボリックリンクです";
        }
        return "";
    }
    return S_ISREG(st.st_mode) ? "" : kNotRegular;
}

// Creates the temporary view log beside the view log, under a name no one
// else can have made ready (a link or a FIFO would be written through).
// Listed in the journal before it exists, so that no interruption leaves
// it behind.
int CreateViewTemp(const std::string& viewPath, Journal* journal, std::string& temp) {
    temp = viewPath + "." + RandomName() + kViewTempSuffix;
    if (journal != nullptr) {
        journal->AddTemp(temp);
        if (!journal->MakeDurable()) {
            return -1;
        }
    }
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (journal != nullptr && (::fstat(fd, &st) != 0 || !journal->NoteCreated(temp, st))) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = err;
        return -1;
    }
    return fd;
}

// A journal's name when it is set aside: the first free one of
// QWDCUT.JNL.1, .2, ...; false when it cannot be moved.
bool SetAside(const std::string& journal, std::string& aside) {
    for (int n = 1; n < 1000; ++n) {
        aside = journal + "." + std::to_string(n);
        if (::renameat2(AT_FDCWD, journal.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) ==
            0) {
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot refuse to replace: look first.
            struct stat st;
            if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) {
                return std::rename(journal.c_str(), aside.c_str()) == 0;
            }
            errno = EEXIST;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// What stands in the way of reading `journal` as one of ours, or "".
std::string JournalProblem(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        return ErrnoText(ELOOP);
    }
    if (!S_ISREG(st.st_mode)) {
        return kNotRegular;
    }
    if (st.st_uid != ::geteuid()) {
        return "持ち主がほかのユーザーです";
    }
    if (st.st_nlink != 1) {
        return kHardLink;
    }
    if (st.st_size > WholeFileLimit()) {  // far more than any cut notes
        return "大きすぎます";
    }
    return "";
}

// The outcome of recovery: nothing to do or all put back; the user told
// what was left alone (the folder may be cut into again); or the folder
// could not be put back (the journal stays for another try).
enum class Recovery { Clean, Reported, Failed };

// Reads the journal at `path` (already looked at: `st`) into `bytes`, or
// says what is wrong with it.
std::string ReadJournal(const std::string& path, const struct stat& st, std::string& bytes) {
    std::string problem = JournalProblem(st);
    if (!problem.empty()) {
        return problem;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return ErrnoText(errno);
    }
    struct stat now;
    if (::fstat(fd, &now) != 0 || !(IdOf(now) == IdOf(st)) || !JournalProblem(now).empty()) {
        ::close(fd);
        return "読んでいる間に置き換えられました";
    }
    bytes.resize(static_cast<size_t>(now.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return "";
}

// Recovery with the lock held.
Recovery RecoverLocked(const JournalPlace& place, Feedback& fb) {
    const std::string& folder = place.folder;
    const std::string journal = AddPath(folder, kCutJournalName);
    struct stat st;
    if (::lstat(journal.c_str(), &st) != 0) {
        return Recovery::Clean;
    }
    std::string bytes;
    std::string problem = ReadJournal(journal, st, bytes);
    std::vector<JournalEntry> entries;
    if (problem.empty() && !ParseJournal(bytes, place, entries)) {
        problem = "ログカットの記録ではありません";
    }
    std::string aside;
    if (!problem.empty()) {
        if (!SetAside(journal, aside)) {
            fb.Message(folder + "の中断されたログカットを取り消せません（" + journal + "：" +
                           problem + "。移すこともできません：" + ErrnoText(errno) + "）",
                       Icon::Stop, kAppTitle);
            return Recovery::Failed;
        }
        SyncFolder(folder);
        fb.Message(journal + "は中断されたログカットの記録として使えないため、" + aside +
                       "に移しました（" + problem + "）。\nカットファイルには触れていません",
                   Icon::Exclamation, kAppTitle);
        return Recovery::Reported;
    }
    std::string left, failed;
    for (const JournalEntry& e : entries) {
        std::string what;
        switch (PutFileBack(e, false, what)) {
            case PutBack::Done:
                break;
            case PutBack::Left:
                left += "\n" + e.path + "（" + what + "）";
                break;
            case PutBack::Failed:
                failed += (failed.empty() ? "" : "、") + e.path + "：" + what;
                break;
        }
    }
    if (!SyncFolder(folder) && failed.empty()) {
        failed = folder + "：" + ErrnoText(errno);
    }
    if (failed.empty() && left.empty() && ::unlink(journal.c_str()) != 0) {
        failed = journal + "：" + ErrnoText(errno);
    }
    if (failed.empty() && !left.empty() && !SetAside(journal, aside)) {
        failed = journal + "：" + ErrnoText(errno);
    }
    if (!failed.empty()) {
        fb.Message(folder + "の中断されたログカットを取り消せません（" + failed + "）", Icon::Stop,
                   kAppTitle);
        return Recovery::Failed;
    }
    SyncFolder(folder);
    if (!left.empty()) {
        fb.Message("中断されたログカットを取り消しました（" + folder +
                       "）。\n次のファイルはカットの後に変わっていたため、そのままにしました：" +
                       left + "\nカットの記録は" + aside + "に移しました",
                   Icon::Exclamation, kAppTitle);
        return Recovery::Reported;
    }
    fb.Message("中断されたログカットを取り消しました（" + folder + "）", Icon::Information,
               kAppTitle);
    return Recovery::Clean;
}

JournalPlace PlaceOf(const NetData& net, const std::string& programDir) {
    return {net, programDir, CutFolder(net, programDir), ViewLogPath(net, programDir)};
}

void ReportUnwritten(Feedback& fb, CutFiles& files) {
    if (files.Unwritten().empty()) {
        return;
    }
    std::string text = "次のボードはカットファイルに書き込めませんでした";
    for (const std::string& board : files.Unwritten()) {
        text += "\n" + board + "：" + files.ReasonFor(board);
    }
    fb.Message(text, Icon::Exclamation, kAppTitle);
}

}  // namespace

std::string CutFolder(const NetData& net, const std::string& programDir) {
    return net.cutlogdir.empty() ? programDir : ResolvePath(programDir, net.cutlogdir);
}

std::string CutFileName(const NetData& net, const std::string& programDir,
                        std::string_view boardID) {
    const std::string& header = net.cutfileheader;
    const size_t headerLength = CharCount(header);
    const std::string_view id = UnpaddedBoardID(boardID);
    std::string base = header;
    if (headerLength < 8) {
        base += CharLeft(id, 8 - headerLength);
    }
    const std::string folder = CutFolder(net, programDir);
    std::string path = AddPath(folder, SafeBaseName(base) + ".LOG");
    // Cut files made while padded IDs went into names keep their blanks
    // (ASCII or ideographic): a board that has one goes on with it.
    const size_t length = CharCount(base);
    if (headerLength >= 8 || id.empty() || FileExists(path)) {
        return path;
    }
    for (std::string_view blank : {std::string_view(" "), std::string_view("\u3000")}) {
        std::string padded = base;
        for (size_t k = length; k < 8; ++k) {
            padded += blank;
            std::string older = AddPath(folder, SafeBaseName(padded) + ".LOG");
            if (FileExists(older)) {
                return older;
            }
        }
    }
    return path;
}

bool RecoverCutFolder(const NetData& net, const std::string& programDir, Feedback& fb) {
    const JournalPlace place = PlaceOf(net, programDir);
    const std::string& folder = place.folder;
    struct stat st;
    CutLock lock;
    if (::lstat(AddPath(folder, kCutJournalName).c_str(), &st) != 0) {
        // Nothing was interrupted. A lock file that a killed cut left goes.
        if (::lstat(AddPath(folder, kCutLockName).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            lock.Acquire(folder, std::chrono::milliseconds(0));
        }
        return true;
    }
    switch (lock.Acquire(folder, std::chrono::milliseconds(0))) {
        case CutLock::Status::Locked:
            break;
        case CutLock::Status::Busy:
            return true;  // a running cut owns its journal: leave it alone
        case CutLock::Status::Failed:
            fb.Message(folder + "の中断されたログカットを取り消せません（" + lock.Problem() + "）",
                       Icon::Stop, kAppTitle);
            return false;
    }
    return RecoverLocked(place, fb) == Recovery::Clean;
}

CutResult CutRawLog(const NetData& net, const std::string& programDir, Feedback& fb,
                    const std::string& rawLog, const CutOptions& options) {
    CutResult result;
    LineReader reader;
    if (!reader.Open(rawLog)) {
        fb.Message(OpenProblemText(rawLog, reader.Problem(), rawLog + "がありません"), Icon::Stop,
                   kAppTitle);
        return result;
    }
    const WriteFn write = options.write != nullptr ? options.write : PlainWrite;
    const JournalPlace place = PlaceOf(net, programDir);
    const std::string& folder = place.folder;
    const std::string viewName = ResolvePath(programDir, net.viewlogfile);
    std::string viewProblem = viewName.empty() ? "" : ViewLogProblem(viewName);
    const std::string viewPath = viewProblem.empty() ? place.viewPath : "";

    // One cut at a time in a folder. Without the folder there is nothing to
    // keep apart: no cut file can be written.
    CutLock lock;
    bool locked = false;
    std::string lockProblem = ErrnoText(ENOENT);
    if (FolderExists(folder)) {
        switch (lock.Acquire(folder, options.lockWait)) {
            case CutLock::Status::Locked:
                locked = true;
                break;
            case CutLock::Status::Busy:
                fb.Beep();
                fb.Message(folder +
                               "では別のログカットが実行中のため中止します。\n"
                               "終わってからやり直してください",
                           Icon::Stop, kAppTitle);
                return result;
            case CutLock::Status::Failed:
                lockProblem = lock.Problem();
                break;
        }
    }
    if (locked && RecoverLocked(place, fb) != Recovery::Clean) {
        fb.Message("このログカットは行っていません。確かめてからもう一度カットしてください",
                   Icon::Stop, kAppTitle);
        return result;
    }

    BusyScope busy(fb);
    CutError error;
    std::optional<Journal> journal;
    if (locked) {
        journal.emplace(folder, write, error);
    }
    // Before the files: they wait for their lanes when they go.
    WriteLanes lanes;

    // The view log is replaced even when no articles go into it; never when
    // it is the raw log itself, which would be lost.
    std::unique_ptr<OutFile> view;
    std::string viewTemp;
    if (!viewPath.empty() && !SamePath(viewPath, rawLog) && !(IdOf(viewPath) == IdOf(rawLog))) {
        int fd =
            error.failed ? -1 : CreateViewTemp(viewPath, journal ? &*journal : nullptr, viewTemp);
        if (fd >= 0) {
            view = std::make_unique<OutFile>(fd, viewTemp, write, error,
                                             journal ? &*journal : nullptr, &lanes.view);
        } else if (!error.failed) {
            viewProblem = ErrnoText(errno);
            viewTemp.clear();
        }
    }
    if (!viewProblem.empty()) {
        result.viewLogRefused = true;
        fb.Message(viewName + "にビューログを書き込めません（" + viewProblem + "）",
                   Icon::Exclamation, kAppTitle);
    }
    const bool bom = reader.StartsWithBom();
    if (view != nullptr) {
        if (bom) {
            view->Bytes(kUtf8Bom);
        }
        view->Bytes(EncodeLossy(MakeBanner(rawLog), LogCharset(net, bom)) + "\r\n");
    }

    std::optional<CutFiles> cutFiles;
    if (options.boardCut) {
        cutFiles.emplace(net, programDir, journal ? &*journal : nullptr, write, error, bom,
                         &lanes.cut);
        cutFiles->Avoid(rawLog);
        if (!place.viewPath.empty()) {
            cutFiles->Avoid(place.viewPath);
        }
    }
    if (!locked && cutFiles) {
        // Nothing can be appended safely without the folder: every board
        // goes to no cut file, and is reported.
        cutFiles->Refuse(lockProblem);
    }
    Cutter cutter(net, fb, reader, cutFiles ? &*cutFiles : nullptr, view.get(), options.makeViewLog,
                  options.readBuffer, lanes);
    cutter.Run(error);

    bool ok = !error.failed;
    if (cutFiles) {
        ok = cutFiles->FinishAll() && ok;
    }
    if (view != nullptr) {
        ok = view->Finish() && ok;
        if (ok && std::rename(viewTemp.c_str(), viewPath.c_str()) != 0) {
            error.Set(viewPath, errno);
            ok = false;
        }
        if (ok && !SyncFolder(FolderOf(viewPath))) {
            error.Set(viewPath, errno);
            ok = false;
        }
    }
    if (ok && journal) {
        ok = journal->Remove();
    }
    if (!ok) {
        if (cutFiles) {
            cutFiles->CloseAll();
        }
        view.reset();
        bool back = journal ? journal->RollBackAll() : true;
        if (!viewTemp.empty()) {
            ::unlink(viewTemp.c_str());
        }
        fb.Beep();
        fb.Message(error.path + "に書き込めません（" + error.reason + "）。\n" +
                       (back ? "このログカットは取り消しました"
                             : "ログカットを取り消せませんでした。次のカットで取り消します"),
                   Icon::Stop, kAppTitle);
        return result;
    }
    result.ok = true;
    if (cutFiles) {
        result.unwritten = cutFiles->Unwritten();
        ReportUnwritten(fb, *cutFiles);
    }
    if (cutter.LongLines() + reader.LongLines() > 0) {
        fb.Message(LongLinesText(rawLog), Icon::Exclamation, kAppTitle);
    }
    return result;
}

}  // namespace qwd
