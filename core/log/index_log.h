#pragma once
// Indexing an opened log and reading an article back by its position.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;
struct State;
struct NetData;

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

// The charset of a log's lines: UTF-8 when the file starts with a byte-order
// mark, else the network's charset.
Charset LogCharset(const NetData& net, bool startsWithBom);

// The line prefixes of a network encoded in a log's charset, so that raw
// lines can be tested byte for byte without decoding them.
struct LogPrefixes {
    std::string mailheader;
    std::string bbsheader;
    std::string cutoutstart;
    std::string cutoutend;
    std::vector<std::string> endMarks;

    bool IsEndMark(std::string_view rawLine) const;

    // An exact byte prefix test; the first byte is compared first since
    // almost every line differs there.
    static bool Has(std::string_view rawLine, std::string_view prefix) {
        return prefix.size() <= rawLine.size() &&
               (prefix.empty() ||
                (rawLine[0] == prefix[0] && rawLine.compare(0, prefix.size(), prefix) == 0));
    }
};
LogPrefixes EncodePrefixes(const NetData& net, Charset cs);

// Bytes between two progress reports of long scans.
inline constexpr int64_t kProgressStep = 4 << 20;

}  // namespace qwd
