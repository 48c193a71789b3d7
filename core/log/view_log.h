#pragma once
// The view log's banner and the choice of net data by log name.

#include <string>
#include <string_view>

namespace qwd {

struct State;

// "==== ViewLog from [" + source + "] ===="
std::string MakeBanner(std::string_view sourcePath);

// True and the source path (trimmed) when `line` is a banner.
bool ParseBanner(std::string_view line, std::string* sourcePath);

// Sets NetDataIndex to the first entry whose pattern matches the file name
// part of `logPath`; unchanged when none matches.
void SelectNetData(State& state, std::string_view logPath);

}  // namespace qwd
