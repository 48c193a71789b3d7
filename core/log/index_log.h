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
struct LogModel;
struct NetData;
class LineReader;

// Fills the article tables of `log` (and the boards' counts) from the log
// that `reader` has open, read with the network `net`, from its start.
void ScanLog(const NetData& net, LogModel& log, Feedback& fb, LineReader& reader);

// The text the viewer shows for the article whose header line starts at
// `position` of the log at `logFile` of the network `net`: the header line,
// then every line up to the next header or end mark, joined by CR LF. False
// after its message.
bool ReadArticleText(const std::string& logFile, const NetData& net, int64_t position,
                     std::string& text, Feedback& fb);

// True if the (decoded) line begins with one of the end marks.
bool IsEndMark(const NetData& net, std::string_view line);

// Bytes between two progress reports of long scans.
inline constexpr int64_t kProgressStep = 4 << 20;

}  // namespace qwd
