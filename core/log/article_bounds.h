#pragma once
// Where an article's body ends in a log: one rule for every reader that walks
// articles by their raw lines.

#include <string_view>
#include <vector>

#include "core/log/index_log.h"

namespace qwd {

// What a line at the start of a body line means.
enum class BodyLine {
    Text,         // part of the body
    NextArticle,  // a header: the body ends before it and it is read again
    EndMark,      // the body ends; the line itself belongs to no article
};

// A mail body ends at either header prefix; a board body only at the board
// header (a mail header inside it is text). An end mark ends both. `line` is
// the line's raw bytes (more may follow: prefixes hold no line end).
inline BodyLine ClassifyBodyLine(const LogPrefixes& p, std::string_view line, bool mailBody) {
    if (LogPrefixes::Has(line, p.bbsheader) || (mailBody && LogPrefixes::Has(line, p.mailheader))) {
        return BodyLine::NextArticle;
    }
    return p.IsEndMark(line) ? BodyLine::EndMark : BodyLine::Text;
}

// The prefixes of the lines ClassifyBodyLine does not call text, for a
// search that passes over body lines without looking at each.
inline std::vector<std::string_view> BodyEndPrefixes(const LogPrefixes& p, bool mailBody) {
    std::vector<std::string_view> out{p.bbsheader};
    if (mailBody) {
        out.push_back(p.mailheader);
    }
    out.insert(out.end(), p.endMarks.begin(), p.endMarks.end());
    return out;
}

}  // namespace qwd
