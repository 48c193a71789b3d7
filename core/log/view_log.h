#pragma once
// The view log's banner and which network a log belongs to.

#include <string>
#include <string_view>
#include <vector>

namespace qwd {

struct Settings;

// "==== ViewLog from [" + source + "] ===="
std::string MakeBanner(std::string_view sourcePath);

// True and the source path (trimmed) when `line` is a banner.
bool ParseBanner(std::string_view line, std::string* sourcePath);

// The first NetDataFile entry (1-based) whose pattern matches the file name
// part of `logPath`; 0 when none matches.
int MatchingNetData(const Settings& s, std::string_view logPath);

// The folders of one network that hold its logs (as paths here; empty when
// the network does not say or its net data cannot be read).
struct NetworkFolders {
    std::string logdir;
    std::string cutlogdir;
};

// The NetDataFile entry (1-based) that the log at `logPath` belongs to, one
// rule for every command that takes a log: a view log's banner
// (`bannerSource`, null for other logs) picks the entry whose pattern
// matches the log it was cut from; else the one network (`folders[i]` for
// entry i + 1) whose logdir or cutlogdir holds the file; else the first
// entry whose pattern matches the file's name; else `current`.
int LogNetDataEntry(const Settings& s, const std::vector<NetworkFolders>& folders,
                    const std::string& logPath, const std::string* bannerSource, int current);

}  // namespace qwd
