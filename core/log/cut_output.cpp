/*
 * Gathers the bytes of a cut's articles and appends them to the cut files and the view log on
 * writing threads. CutFiles::Get finds or opens the OutFile of a board; what is queued there
 * becomes a batch at Flush, and the WriteLane's thread runs it through WriteBatch and Write. With
 * a journal, Write makes it durable before it creates or extends a file. All cut files report to
 * one CutError, and once that has failed, later batches are dropped. Avoid must be called before
 * the first Get, with the raw log first.
 */
#include "core/log/cut_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cerrno>

#include "core/log/cut_log.h"
#include "core/log/cut_naming.h"
#include "core/log/view_log.h"
#include "core/text/charset.h"
#include "core/text/errno_text.h"
#include "core/text/text_file.h"

namespace qwd {
namespace {

constexpr size_t kOpenCutFiles = 64;
// 8 MiB (8388608 bytes) written to one file between two starts of writeback.
constexpr size_t kWritebackStep = 8 << 20;

const char kIsViewLog[] = "ビューログと同じファイルです";
const char kIsRawLog[] = "カットする生ログと同じファイルです";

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
        // An empty file counts as a view log; a read error (-1) does not.
        return n == 0;
    }
    std::string_view text(head, static_cast<size_t>(n));
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(std::string_view(kUtf8Bom).size());
    }
    const size_t end = text.find_first_of("\r\n");
    // The banner line must end within the bytes read: a first line longer than the buffer is not
    // taken for a banner.
    return end != std::string_view::npos && ParseBanner(text.substr(0, end), nullptr);
}

}  // namespace

void WriteLane::Post(std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // While held, the job is only queued and Release does the waking. A thread that is already
        // running does not look at m_held and may take the job at once. Don't call Drain between
        // Hold and Release: the sleeping thread may not have been told of the jobs it waits for.
        wake = !m_held;
    }
    if (wake) {
        m_wake.notify_one();
    }
}

void WriteLane::Hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void WriteLane::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_wake.notify_one();
}

void WriteLane::Drain() {
    std::unique_lock lock(m_mutex);
    // The running job has already left m_jobs, so an empty queue alone does not mean that its
    // write is over; m_busy covers it.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void WriteLane::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // Stopping ends the loop only when the queue is empty, so jobs posted before the
        // destructor still run.
        if (m_jobs.empty()) {
            return;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        // The job runs without the lock, so that the cut can post more while a write waits for the
        // disk.
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        if (m_jobs.empty()) {
            m_idle.notify_all();
        }
    }
}

OutFile::~OutFile() {
    // Posted batches hold a pointer to this object and use m_fd, so they must be through before
    // either goes. What is queued but not flushed is dropped here; Finish is the way to keep it.
    Wait();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void OutFile::Flush() {
    if (m_queue.empty()) {
        return;
    }
    // Shared, because std::function needs a job that can be copied.
    auto batch = std::make_shared<Batch>();
    batch->pieces.swap(m_queue);
    // Own bytes are queued as offsets, not pointers, so they stay right when the string changes
    // hands. m_own starts again at offset 0 for the next batch.
    batch->own.swap(m_own);
    batch->total = m_queued;
    m_queued = 0;
    if (m_lane != nullptr) {
        m_lane->Post([this, batch] { WriteBatch(*batch); });
    } else {
        WriteBatch(*batch);
    }
}

void OutFile::Wait() {
    if (m_lane != nullptr) {
        m_lane->Drain();
    }
}

bool OutFile::Finish() {
    // Flush, then Wait: only when the lane is idle may this thread use m_fd and close it.
    Flush();
    Wait();
    if (m_fd < 0) {
        // No descriptor: either nothing was ever written, which is fine, or creating the file
        // failed.
        return !m_error.failed;
    }
    bool ok = !m_error.failed;
    if (ok) {
        if (FileResult synced = SyncFile(m_fd, m_path); !synced) {
            m_error.Set(std::move(synced));
            ok = false;
        }
    }
    // The file is closed in any case, but a close error counts only if nothing failed before, so
    // that the first error is the one reported.
    if (::close(m_fd) != 0 && ok) {
        m_error.Set(m_path, errno);
        ok = false;
    }
    m_fd = -1;
    return ok;
}

void OutFile::WriteBatch(const Batch& batch) {
    m_iov.clear();
    for (const Piece& p : batch.pieces) {
        // Pointers into the own bytes are taken only now, when the batch no longer changes; while
        // m_own was growing, an append could have moved them.
        const char* data = p.own >= 0 ? batch.own.data() + p.own : p.data;
        m_iov.push_back({const_cast<char*>(data), p.size});
    }
    Write(m_iov.data(), m_iov.size(), batch.total);
}

void OutFile::Write(const iovec* iov, size_t count, size_t total) {
    if (m_error.failed) {
        return;  // the cut is being given up
    }
    if (m_journal != nullptr && !m_journal->MakeDurable()) {
        return;
    }
    if (m_fd < 0) {
        // O_EXCL makes this fail if something has taken the name since Open found it free, rather
        // than append to a file the journal lists as new.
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
    // The new size is noted before the bytes go out: with 1000 bytes in the file and 200 to write,
    // the journal hears of 1200 first. An interrupted write then leaves a size the journal can
    // account for. m_size moves on only after success.
    if (m_journal != nullptr && !m_journal->NoteWrite(m_path, after)) {
        return;
    }
    if (FileResult written = WriteVecAll(m_fd, m_path, iov, count, m_write); !written) {
        m_error.Set(std::move(written));
        return;
    }
    m_size = after;
    m_unsynced += total;
    if (m_unsynced >= kWritebackStep) {
        StartWriteback();
    }
}

// Offset 0 and length 0 cover the whole file. The call starts the writing without making anything
// durable, so Finish must still sync. Elsewhere than on Linux only the counter is reset.
void OutFile::StartWriteback() {
#ifdef __linux__
    ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // all dirty pages
#endif
    m_unsynced = 0;
}

void CutFiles::Avoid(const std::string& path) {
    m_avoidPaths.push_back(path);
    // Both path and identity are kept: the path also matches a file that does not exist yet, the
    // identity finds the same file under another name.
    m_avoidIds.push_back(IdOf(path));
}

OutFile* CutFiles::Get(const std::string& boardID) {
    // The file is tested as well, because CloseOldest may have closed it since.
    if (m_last != nullptr && m_last->file != nullptr && boardID == m_lastBoard) {
        m_last->lastUse = ++m_clock;  // the same board as the article before
        return m_last->file.get();
    }
    auto it = m_byBoard.find(boardID);
    if (it == m_byBoard.end()) {
        const std::string path = CutFileName(m_net, m_programDir, boardID);
        // Two boards whose IDs give the same path get the same slot, and so one OutFile. Slots are
        // never erased, which keeps the pointers in m_byBoard and m_last valid.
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
        // A refusal is remembered, so later articles of the board do not try the file again. A
        // file closed by CloseOldest is not failed and is opened anew.
        slot.failed = slot.file == nullptr;
    }
    if (slot.failed) {
        NoteUnwritten(boardID);
        return nullptr;
    }
    // The 65th open file makes the one unused longest close. The new slot has the highest lastUse,
    // so it is not the one chosen. A pointer from an earlier Get may end here.
    if (++m_openCount > kOpenCutFiles) {
        CloseOldest();
    }
    return slot.file.get();
}

bool CutFiles::FinishAll() {
    bool ok = true;
    for (auto& [path, slot] : m_byPath) {
        if (slot->file != nullptr) {
            // Finish stands before the &&, so every file is finished even after one has failed.
            ok = slot->file->Finish() && ok;
            slot->file.reset();
        }
    }
    m_openCount = 0;
    return ok;
}

void CutFiles::FlushAll() {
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

void CutFiles::CloseAll() {
    for (auto& [path, slot] : m_byPath) {
        slot->file.reset();
    }
    m_openCount = 0;
}

std::string CutFiles::ReasonFor(const std::string& boardID) const {
    // at() throws for a board that Get has not seen; ask only about boards from Unwritten().
    const Slot& slot = *m_byBoard.at(boardID);
    return slot.path + "（" + slot.why + "）";
}

void CutFiles::CloseOldest() {
    Slot* oldest = nullptr;
    for (auto& [path, slot] : m_byPath) {
        if (slot->file != nullptr && (oldest == nullptr || slot->lastUse < oldest->lastUse)) {
            oldest = slot.get();
        }
    }
    if (oldest == nullptr) {
        return;
    }
    // The result is not passed on; a failure stays in m_error, which Write and Finish look at.
    oldest->file->Finish();
    oldest->file.reset();
    --m_openCount;
}

void CutFiles::NoteUnwritten(const std::string& boardID) {
    for (const std::string& b : m_unwritten) {
        if (b == boardID) {
            return;
        }
    }
    m_unwritten.push_back(boardID);
}

std::unique_ptr<OutFile> CutFiles::Open(const std::string& path, std::string& why) {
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
    // O_NONBLOCK keeps a FIFO without a reader from hanging the cut: the open fails and the lstat
    // below finds the reason.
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
        // Saved first, because lstat may change errno. ELOOP is Linux's answer to a symbolic link
        // under O_NOFOLLOW, EMLINK that of FreeBSD.
        const int err = errno;
        struct stat named;
        const bool other = ::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
        why = err == ELOOP || err == EMLINK ? std::string(kNotRegular) + "（シンボリックリンク）"
              : err == EISDIR || other ? std::string(kNotRegular)
                                       : ErrnoText(err);
        return nullptr;
    }
    struct stat st;
    // Asked of the open descriptor, not the name, so the answer is about the very file that will
    // be written. Devices and FIFOs that did open are caught here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = kNotRegular;
        return nullptr;
    }
    const FileId id{st.st_dev, st.st_ino, true};
    // Tested before the link count, so that a hard link to the raw log or the view log is reported
    // as that log.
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
    // Only the first opening is listed. When CloseOldest has closed a file and it is opened again,
    // st describes it with this cut's bytes already in it, which is not the state to go back to.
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

bool AllCrLf(std::string_view s) {
    if (s.empty()) {
        return true;
    }
    // These two tests cover the ends, which the pairs below cannot: a leading LF has no CR before
    // it, and a last CR has no LF after it. Text without a final LF is also refused.
    if (s.front() == '\n' || s.back() != '\n') {
        return false;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    // The number of neighbouring pairs, one less than the bytes, so p[i + 1] stays inside the
    // text.
    const size_t n = s.size() - 1;
    // Every CR is followed by an LF and every LF follows a CR.
    size_t i = 0;
#ifdef __SSE2__
    __m128i bad16 = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // The second load ends at p[i + 16], at most the last byte. A byte of bad16 turns 0xFF where
    // "CR here" and "LF next" disagree, as at the "b" of "a\r\nb\n".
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
    // The pairs left over: with n = 20 the SSE2 loop takes 0 to 15 and this one 16 to 19. Without
    // SSE2 it takes them all.
    for (; i < n; ++i) {
        bad |= static_cast<unsigned char>((p[i] == '\r') ^ (p[i + 1] == '\n'));
    }
    return bad == 0;
}

std::string ViewLogProblem(const std::string& name) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) {
        // A view log that does not exist yet is no problem; it will be new.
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

FileResult CreateViewTemp(const std::string& viewPath, Journal* journal, std::string& temp,
                          int& fd) {
    // Set first, so that every failing return leaves -1. The caller gets a descriptor to close
    // only on success.
    fd = -1;
    temp = ViewTempName(viewPath);
    if (journal != nullptr) {
        journal->AddTemp(temp);
        if (!journal->MakeDurable()) {
            return FileFailed(temp, errno);  // the cut's error says why
        }
    }
    const int made =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (made < 0) {
        return FileFailed(temp, errno);
    }
    struct stat st;
    if (journal != nullptr && (::fstat(made, &st) != 0 || !journal->NoteCreated(temp, st))) {
        // Kept before close and unlink can change it. A file the journal could not note is removed
        // at once.
        const int err = errno;
        ::close(made);
        ::unlink(temp.c_str());
        return FileFailed(temp, err);
    }
    fd = made;
    return FileDone();
}

}  // namespace qwd
