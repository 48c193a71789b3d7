#pragma once
// Where a cut writes: the view log and the cut files as output files that
// gather an article's bytes and write them in large writev calls on threads
// of their own, with CR LF line ends.

#include <sys/uio.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/log/cut_journal.h"
#include "core/text/durable_file.h"
#include "core/text/text_file.h"

namespace qwd {

struct NetData;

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

    void Post(std::function<void()> job);

    // Jobs posted between Hold and Release wake the thread once, at Release.
    void Hold();
    void Release();

    // Waits until every posted job has run.
    void Drain();

  private:
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    bool m_held = false;
    std::thread m_thread;  // last: it starts on the members above
};

// The view log and the cut files are written each on a thread of its own.
struct WriteLanes {
    WriteLane view, cut;
    void Drain() {
        view.Drain();
        cut.Drain();
    }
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
    ~OutFile();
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

    void Flush();

    // Until everything flushed so far is written.
    void Wait();

    // Flushes, syncs and closes; false (error set) when that fails.
    bool Finish();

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
    void WriteBatch(const Batch& batch);

    void Write(const iovec* iov, size_t count, size_t total);

    // The disk starts writing what has been written so far while the cut
    // goes on, so that the final sync has little left to wait for.
    void StartWriteback();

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

    void Avoid(const std::string& path);

    // The open cut file of a board, or nullptr (the article then goes to no
    // cut file; the board is reported at the end).
    OutFile* Get(const std::string& boardID);

    bool FinishAll();
    // Hands what is queued to the lane.
    void FlushAll();
    void CloseAll();

    const std::vector<std::string>& Unwritten() const { return m_unwritten; }
    std::string ReasonFor(const std::string& boardID) const;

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
    void CloseOldest();

    void NoteUnwritten(const std::string& boardID);

    std::unique_ptr<OutFile> Open(const std::string& path, std::string& why);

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

// Line ends as cutting writes them: CR LF. Most logs have nothing else, and
// their spans are copied as they stand.
bool AllCrLf(std::string_view s);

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
            ToCrLf(span, m_scratch);
            Bytes(m_scratch);
        }
    }
    void End() { m_cut = m_view = nullptr; }

  private:
    OutFile* m_cut = nullptr;
    OutFile* m_view = nullptr;
    std::string m_scratch;
};

// Why the view log named `name` cannot be replaced, or "". A symbolic link
// is followed only to a view log (one another cut wrote): replacing its
// target would otherwise destroy a file the user never gave as the view log.
std::string ViewLogProblem(const std::string& name);

// Creates the temporary view log beside the view log, under a name no one
// else can have made ready (a link or a FIFO would be written through).
// Listed in the journal before it exists, so that no interruption leaves
// it behind. `fd` is the new file's, or -1 on failure.
FileResult CreateViewTemp(const std::string& viewPath, Journal* journal, std::string& temp,
                          int& fd);

}  // namespace qwd
