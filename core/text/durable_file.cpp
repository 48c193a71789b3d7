/*
 * Writes bytes to descriptors, flushes them to disk and moves finished files into place, reporting
 * failures as a FileResult. WriteAll wraps its bytes as one piece for WriteVecAll, whose loop does
 * the writing for both appending and replacing. WriteFileAtomic fills and syncs a temporary file
 * before ReplaceFile renames it; in another order a crash could leave the name on data not yet
 * stored. AppendToFileAtomic hands the old content plus the new block to WriteFileAtomic, while
 * AppendToFile writes in place.
 */
#include "core/text/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "core/text/text_file.h"

namespace qwd {

FileResult WriteVecAll(int fd, const std::string& path, const iovec* iov, size_t count,
                       WriteFn write) {
    std::vector<iovec> rest;
    for (;;) {
        // Empty pieces are passed over first: writing one could return 0, which is reported below
        // as a full disk. Empty input thus succeeds without a call.
        while (count > 0 && iov->iov_len == 0) {
            ++iov;
            --count;
        }
        if (count == 0) {
            return FileDone();
        }
        // writev refuses more than IOV_MAX pieces, so a longer list goes out over several turns.
        const ssize_t w =
            write != nullptr
                ? write(fd, iov->iov_base, iov->iov_len)
                : ::writev(fd, iov, static_cast<int>(std::min<size_t>(count, IOV_MAX)));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FileFailed(path, errno);
        }
        if (w == 0) {
            return FileFailed(path, ENOSPC);
        }
        // Past the pieces written whole; a piece written in part is
        // written on from where it stopped.
        size_t done = static_cast<size_t>(w);
        // With pieces of 5 and 10 bytes and w = 8, the first is passed, done becomes 3, and the
        // second has 7 bytes left.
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
}

FileResult WriteAll(int fd, const std::string& path, std::string_view bytes, WriteFn write) {
    const iovec one{const_cast<char*>(bytes.data()), bytes.size()};
    return WriteVecAll(fd, path, &one, 1, write);
}

FileResult SyncFile(int fd, const std::string& path) {
    if (::fdatasync(fd) != 0) {
        return FileFailed(path, errno);
    }
    return FileDone();
}

FileResult SyncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return FileFailed(folder, errno);
    }
    // Taken before close, which may change errno.
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (err != 0 && err != EINVAL) {  // some file systems cannot sync folders
        return FileFailed(folder, err);
    }
    return FileDone();
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

FileResult ReplaceFile(const std::string& temp, const std::string& path) {
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return FileFailed(path, err);
    }
    // The new content is already under `path` here: a failure means only that the rename may not
    // survive a power cut.
    if (FileResult synced = SyncFolder(FolderOf(path)); !synced) {
        return FileFailed(path, synced.err);
    }
    return FileDone();
}

FileResult WriteFileAtomic(const std::string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path dir = target.parent_path();
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp;
    int fd = -1;
    // A name somebody planted (a link, a FIFO, another file) is never opened:
    // O_EXCL takes only a name that is free, and a new random name is tried.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        std::string tmpName(".");
        tmpName += target.filename().string() + ".tmp" + std::to_string(rng());
        tmp = dir.empty() ? fs::path(tmpName) : dir / tmpName;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name is worth another try; other errors would meet the next name too.
        if (fd < 0 && errno != EEXIST) {
            return FileFailed(path, errno);
        }
    }
    if (fd < 0) {
        return FileFailed(path, EEXIST);
    }
    // Keep the old file's permissions where there is one.
    struct stat st;
    // The mode given to open is narrowed by the umask, so the old mode is set on the descriptor.
    // The mask drops the file type bits.
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    }
    FileResult written = WriteAll(fd, path, bytes);
    if (written) {
        written = SyncFile(fd, path);
    }
    // The file is closed even after a failed write, but the earlier error is the one reported.
    if (::close(fd) != 0 && written) {
        written = FileFailed(path, errno);
    }
    if (!written) {
        ::unlink(tmp.c_str());
        return written;
    }
    return ReplaceFile(tmp.string(), path);
}

FileResult AppendToFile(const std::string& path, std::string_view bytes) {
    // O_APPEND puts each write at the current end of the file. A failure part-way leaves the bytes
    // already written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return FileFailed(path, errno);
    }
    FileResult written = WriteAll(fd, path, bytes);
    if (written) {
        written = SyncFile(fd, path);
    }
    if (::close(fd) != 0 && written) {
        written = FileFailed(path, errno);
    }
    return written;
}

FileResult AppendToFileAtomic(const std::string& path, std::string_view bytes) {
    std::string content;
    // A missing file counts as empty. A failed read returns before anything is written, or the new
    // block alone would replace the old content.
    if (FileExists(path)) {
        if (FileResult read = ReadFileBytes(path, content); !read) {
            return read;
        }
    }
    content.append(bytes);
    return WriteFileAtomic(path, content);
}

}  // namespace qwd
