#pragma once
// Indexing an opened log and reading an article back by its position.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/article_reader.h"
#include "core/text/charset.h"

namespace qwd {

class Feedback;
struct State;
struct NetData;
class LineReader;

// Reads the net data of the log that `reader` has just opened: a view log's
// banner selects the network it was cut from, any other log keeps the one in
// use. Reports a failure and returns false. Leaves the reader anywhere.
bool ReadLogNetData(State& state, LineReader& reader);

// Rebuilds state.log for the log at `path` (re-reading the board data and
// the net data that belongs to the log). False after its messages.
bool IndexLog(State& state, const std::string& path);

// The text the viewer shows for the article whose header line starts at
// `position` of state.LogFileName: the header line, then every line up to the
// next header or end mark, joined by CR LF. False after its message.
bool ReadArticleText(State& state, int64_t position, std::string& text);
// The same for the log at `logFile` of the network `net`.
bool ReadArticleText(const std::string& logFile, const NetData& net, int64_t position,
                     std::string& text, Feedback& fb);

// True if the (decoded) line begins with one of the end marks.
bool IsEndMark(const NetData& net, std::string_view line);

// Bytes between two progress reports of long scans.
inline constexpr int64_t kProgressStep = 4 << 20;

}  // namespace qwd
