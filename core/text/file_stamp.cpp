#include "core/text/file_stamp.h"

#include <sys/stat.h>

namespace qwd {

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st;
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
