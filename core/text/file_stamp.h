#pragma once
// How a file stood when it was read: one that was appended to, saved by
// another program or replaced since shows another stamp.

#include <cstdint>
#include <string>

namespace qwd {

struct FileStamp {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` now (a missing file has `exists` false).
FileStamp StampOf(const std::string& path);

}  // namespace qwd
