/*
 * Undoes a cut that was interrupted, from the journal it left in the cut folder. RecoverCutFolder
 * takes the lock and RecoverLocked reads the journal, puts each listed file back and then removes
 * the journal. A journal that cannot be used, or one whose files have changed since, is renamed
 * instead of deleted. When putting back fails, the journal keeps its name, so a later call can try
 * again.
 */
#include "core/log/cut_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/log/cut_journal.h"
#include "core/log/cut_lock.h"
#include "core/log/cut_log.h"
#include "core/log/cut_naming.h"
#include "core/settings/paths.h"
#include "core/text/errno_text.h"
#include "core/text/feedback.h"
#include "core/text/text_file.h"

namespace qwd {
namespace {

// A journal's name when it is set aside: the first free one of
// QWDCUT.JNL.1, .2, ...; failed (naming the journal) when it cannot be moved.
FileResult SetAside(const std::string& journal, std::string& aside) {
    // Tries the numbers 1 to 999; when all are taken the result is EEXIST.
    for (int n = 1; n < 1000; ++n) {
        aside = journal + "." + std::to_string(n);
        // RENAME_NOREPLACE makes the test and the move one step, so that a journal set aside
        // earlier is not overwritten.
        if (::renameat2(AT_FDCWD, journal.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) ==
            0) {
            return FileDone();
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot refuse to replace: look first.
            struct stat st;
            if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) {
                return std::rename(journal.c_str(), aside.c_str()) == 0
                           ? FileDone()
                           : FileFailed(journal, errno);
            }
            // Makes the test below go on to the next number, as if the rename itself had found the
            // name taken.
            errno = EEXIST;
        }
        // Other errors, such as a folder that may not be written, would be the same for every
        // number.
        if (errno != EEXIST) {
            return FileFailed(journal, errno);
        }
    }
    return FileFailed(journal, EEXIST);
}

// What stands in the way of reading `journal` as one of ours, or "".
std::string JournalProblem(const struct stat& st) {
    // Works only on a result of lstat or fstat; stat would follow the link and hide it.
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

// Reads the journal at `path` (already looked at: `st`) into `bytes`, or
// says what is wrong with it.
std::string ReadJournal(const std::string& path, const struct stat& st, std::string& bytes) {
    std::string problem = JournalProblem(st);
    if (!problem.empty()) {
        return problem;
    }
    // O_NOFOLLOW and O_NONBLOCK matter if the name was given to a link or a FIFO after the lstat:
    // the open then neither follows nor hangs.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return ErrnoText(errno);
    }
    struct stat now;
    // The open file must be the one looked at before, and is examined again because its owner,
    // links or size may have changed in between.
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
    // If the file has shrunk since the fstat, only the bytes really read are kept, not the zeros
    // that resize put in.
    bytes.resize(got);
    return "";
}

}  // namespace

// Recovery with the lock held.
Recovery RecoverLocked(const JournalPlace& place, Feedback& fb) {
    const std::string& folder = place.folder;
    const std::string journal = AddPath(folder, kCutJournalName);
    struct stat st;
    // Looked up again under the lock: a cut may have ended and removed its journal since the
    // caller saw it.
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
        // Without a readable journal no file is put back. Moving it away lets the next call find
        // the folder without one; if even that fails, the journal stays and the result is Failed.
        if (FileResult moved = SetAside(journal, aside); !moved) {
            fb.Message(folder + "の中断されたログカットを取り消せません（" + journal + "：" +
                           problem + "。移すこともできません：" + moved.reason + "）",
                       Icon::Stop, kAppTitle);
            return Recovery::Failed;
        }
        static_cast<void>(SyncFolder(folder));  // the journal is aside either way
        fb.Message(journal + "は中断されたログカットの記録として使えないため、" + aside +
                       "に移しました（" + problem + "）。\nカットファイルには触れていません",
                   Icon::Exclamation, kAppTitle);
        return Recovery::Reported;
    }
    std::string left, failed;
    for (const JournalEntry& e : entries) {
        std::string what;
        // One file that fails or is left does not stop the others; both lists are gathered for the
        // message.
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
    // Must come before the unlink. If the journal went first and the machine stopped, files might
    // not be back on disk and nothing would say so.
    if (FileResult synced = SyncFolder(folder); !synced && failed.empty()) {
        failed = synced.path + "：" + synced.reason;
    }
    if (failed.empty() && left.empty() && ::unlink(journal.c_str()) != 0) {
        failed = journal + "：" + ErrnoText(errno);
    }
    // Everything that could be undone is, but some files had changed since. The journal is kept
    // under another name as the record of them, and the next call does not try again.
    if (failed.empty() && !left.empty()) {
        if (FileResult moved = SetAside(journal, aside); !moved) {
            failed = moved.path + "：" + moved.reason;
        }
    }
    // The journal still has its own name here, so the next recovery starts from it again.
    if (!failed.empty()) {
        fb.Message(folder + "の中断されたログカットを取り消せません（" + failed + "）", Icon::Stop,
                   kAppTitle);
        return Recovery::Failed;
    }
    static_cast<void>(SyncFolder(folder));  // what was put back stands either way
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

bool RecoverCutFolder(const NetData& net, const std::string& programDir, Feedback& fb) {
    const JournalPlace place = PlaceOf(net, programDir);
    const std::string& folder = place.folder;
    struct stat st;
    CutLock lock;
    // lstat also finds a link that points nowhere, which JournalProblem then refuses.
    if (::lstat(AddPath(folder, kCutJournalName).c_str(), &st) != 0) {
        // Nothing was interrupted. A lock file that a killed cut left goes.
        if (::lstat(AddPath(folder, kCutLockName).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            lock.Acquire(folder, std::chrono::milliseconds(0));
        }
        return true;
    }
    // No waiting: whoever holds the lock now is at work, and the start of the program is not held
    // up for it.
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
    // False for Reported too, so true means that nothing had to be left as it was or set aside.
    return RecoverLocked(place, fb) == Recovery::Clean;
}
}  // namespace qwd
