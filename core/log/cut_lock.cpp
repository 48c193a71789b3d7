/*
 * Serialises cuts of a folder through a non-blocking flock that is polled until a deadline.
 * Acquire keeps the descriptor only when it returns Locked, and Release then gives up both name
 * and lock.
 */
#include "core/log/cut_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/log/cut_log.h"
#include "core/log/cut_naming.h"
#include "core/settings/paths.h"

namespace qwd {

CutLock::Status CutLock::Acquire(const std::string& folder, std::chrono::milliseconds wait) {
    m_path = AddPath(folder, kCutLockName);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Not blocking and not following: a FIFO, a device or a link
        // planted under the lock's name is refused, not waited on.
        int fd =
            ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            m_problem = FileFailed(m_path, errno);
            return Status::Failed;
        }
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            m_problem = FileFailed(m_path, 0, kNotRegular);
            return Status::Failed;
        }
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat named;
                // A lock counts only while the path still names the locked inode: if a waiter
                // opened inode 10 and the path now leads to inode 11, holding 10 would exclude
                // nobody.
                if (::stat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                    held.st_ino == named.st_ino) {
                    m_fd = fd;
                    return Status::Locked;
                }
                break;  // the holder removed that file: open the new one
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_problem = FileFailed(m_path, errno);
                ::close(fd);
                return Status::Failed;
            }
            // Checked after a failed try, so a `wait` of zero still makes one attempt.
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return Status::Busy;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    }
}

// Unlinks while the lock is still held; closing first would let a waiter lock this file and then
// lose its name. Repeated calls do nothing.
void CutLock::Release() {
    if (m_fd >= 0) {
        ::unlink(m_path.c_str());
        ::close(m_fd);
        m_fd = -1;
    }
}

// The reason is set only on Failed, not on Busy.
std::string CutLock::Problem() const {
    return m_path + "を使えません（" + m_problem.reason + "）";
}

}  // namespace qwd
