/*
 * Records a file's size, time and content hash, and later tells whether the content differs.
 * StampFile reads the file and StampOf stats it; ChangedSince tries the cheap stat first and reads
 * only when that settles nothing. StateOf stands apart and never reads content.
 */
#include "core/text/file_stamp.h"

#include <sys/stat.h>

#include "core/text/text_file.h"

namespace qwd {

namespace {

uint64_t ContentHash(std::string_view bytes) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

bool StatFile(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    stamp.exists = true;
    stamp.size = static_cast<uint64_t>(st.st_size);
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

FileStamp StampOf(const std::string& path, std::string_view bytes) {
    FileStamp stamp;
    if (!StatFile(path, stamp)) {
        return {};
    }
    // Size and hash must describe the same bytes. If 100 bytes were read and the file has since
    // grown to 120, keeping 100 lets ChangedSince notice.
    stamp.size = bytes.size();
    stamp.hash = ContentHash(bytes);
    return stamp;
}

FileStamp StampFile(const std::string& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        return {};
    }
    return StampOf(path, bytes);
}

bool ChangedSince(const FileStamp& known, const std::string& path) {
    FileStamp now;
    if (!StatFile(path, now)) {
        return known.exists;
    }
    if (known.exists && now.size == known.size && now.mtimeNs == known.mtimeNs) {
        return false;
    }
    // A touched file has a new mtime but equal size and hash, so it counts as unchanged. `known`
    // is not updated, so later calls read again.
    const FileStamp read = StampFile(path);
    return read.exists != known.exists || read.size != known.size || read.hash != known.hash;
}

FileState StateOf(const std::string& path) {
    FileState s;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return s;
    }
    s.exists = true;
    s.size = static_cast<int64_t>(st.st_size);
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    return s;
}

}  // namespace qwd
