#pragma once
// Writing files so that they survive: every writer of the program (the cut,
// QWD.INI, upload files, the ID list) goes through these. Data reaches the
// disk before a rename puts it in place, and the folder is synced after
// every rename, so a crash or a power cut leaves the old file or the new
// one, never half of one.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/file_result.h"

namespace qwd {

// A stand-in for write(2): tests pass one that fails, as a full disk would.
using WriteFn = ssize_t (*)(int fd, const void* data, size_t size);

// Writes all pieces of `iov` in order to `fd` (the file at `path`), going on
// after a short write or an interrupted call; a write that takes nothing
// counts as a full disk. Without `write` the pieces go out in writev calls;
// through it, each piece on its own.
FileResult WriteVecAll(int fd, const std::string& path, const iovec* iov, size_t count,
                       WriteFn write = nullptr);
FileResult WriteAll(int fd, const std::string& path, std::string_view bytes,
                    WriteFn write = nullptr);

// The file's data (and what reading it back needs) on the disk.
FileResult SyncFile(int fd, const std::string& path);

// Makes a folder's new or removed names durable (a file system that cannot
// sync folders counts as done).
FileResult SyncFolder(const std::string& folder);

// The folder a path names a file in ("" for a bare name).
std::string FolderOf(const std::string& path);

// Renames `temp`, written and synced, over `path` and syncs the folder.
// A failed rename removes `temp`. Failures name `path`.
FileResult ReplaceFile(const std::string& temp, const std::string& path);

// Writes `bytes` to a new temporary file of an unpredictable name in the same
// folder (never through a planted link or file), syncs it and replaces
// `path` with it (ReplaceFile). The old file's permissions are kept.
FileResult WriteFileAtomic(const std::string& path, std::string_view bytes);

// Appends `bytes` with one write and syncs the file; creates it if needed.
FileResult AppendToFile(const std::string& path, std::string_view bytes);

// Appends `bytes` by writing the old content and the new block to a
// temporary file that replaces `path`: a process killed mid-append leaves
// the file with the block whole or absent, which a plain append cannot
// promise (a killed write may stop part-way). For small files such as the ID
// list; the old content is read as ReadFileBytes reads.
FileResult AppendToFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace qwd
