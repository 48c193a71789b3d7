#pragma once
// The view log's banner and the choice of net data by log name.

#include <string>
#include <string_view>

namespace qwd {

struct Settings;

// "==== ViewLog from [" + source + "] ===="
std::string MakeBanner(std::string_view sourcePath);

// True and the source path (trimmed) when `line` is a banner.
bool ParseBanner(std::string_view line, std::string* sourcePath);

// The first NetDataFile entry (1-based) whose pattern matches the file name
// part of `logPath`; 0 when none matches.
int MatchingNetData(const Settings& s, std::string_view logPath);

}  // namespace qwd
