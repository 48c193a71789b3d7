#pragma once
// Which files of the cut folder belong to the archive: one rule for cutting,
// searching and the viewer.

#include <string>
#include <string_view>

namespace qwd {

struct NetData;

// A regular file with one link that is not a symbolic link (the path's last
// part is not followed): a file that only its own name reaches.
bool IsPlainFile(const std::string& path);

// Whether `name` is one that CutFileName gives a board's cut file of `net`.
bool NamedAsCutFile(const NetData& net, const std::string& programDir, std::string_view name);

// Whether `name`, a file name in the cut folder of `net` (relative paths
// start at `programDir`), is one of the archive's cut files: named as
// CutFileName names a board's cut file, not the view log, and a plain file.
bool IsArchiveCutFile(const NetData& net, const std::string& programDir, std::string_view name);

}  // namespace qwd
