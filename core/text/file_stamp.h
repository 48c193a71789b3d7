#pragma once
// What a file looked like when the program last read or wrote it, so that a
// change made by another program (an external editor, the terminal program
// emptying an upload file) is noticed before it is written over.

#include <cstdint>
#include <string>
#include <string_view>

namespace qwd {

struct FileStamp {
    bool exists = false;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t hash = 0;  // of the whole content
};

// The file as it is now (a missing or unreadable file: exists false).
FileStamp StampFile(const std::string& path);

// The stamp of a file whose content is `bytes`, read just now.
FileStamp StampOf(const std::string& path, std::string_view bytes);

// True when the file's content is no longer what `known` saw. Size and mtime
// unchanged count as unchanged without reading; otherwise the content decides,
// so a file only touched is not taken for a changed one.
bool ChangedSince(const FileStamp& known, const std::string& path);

// How a file stands on disk, without reading it: size, mtime and which
// file it is (one renamed over it is another). For logs read at byte
// positions, too large to hash at every look: any change means reading again.
struct FileState {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FileState&) const = default;
};

// The state of the file at `path` now (a missing file has `exists` false).
FileState StateOf(const std::string& path);

}  // namespace qwd
