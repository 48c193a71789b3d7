/*
 * Builds the text of an article row: a prefix from the fields switched on, a separator, in a tree
 * an indent, then the title. The functions taking Settings make a RowFormat, reserve room and
 * return a new string, while the Append ones add to the caller's string in a format it already
 * holds. Both end in the same templates, so a mail, log-order or tree row reads alike whichever
 * way it is asked for.
 */
#include "core/log/row_text.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/settings/settings.h"

namespace qwd {

namespace {

constexpr std::string_view kFullWidthColon = "：";
// One character on screen but several bytes, so every indent length is counted as depth times
// size().
constexpr std::string_view kIndentUnit = "　";

// A row with thousands of leading spaces cannot be read anyway, and a log whose
// articles answer each other in one long chain would otherwise make the row
// texts grow with the square of the chain's length.
constexpr size_t kMaxIndent = 200;

// The widest indent, so that any indent is one append.
struct Indents {
    char text[kMaxIndent * kIndentUnit.size()];
    // Repeats the unit's bytes in order, so a cut at any multiple of its size falls between
    // characters. The array has no terminating zero and must be used with a length.
    constexpr Indents() : text() {
        for (size_t i = 0; i < sizeof text; ++i) {
            text[i] = kIndentUnit[i % kIndentUnit.size()];
        }
    }
};
constexpr Indents kIndents;

// Depth 0 adds nothing, and depths above kMaxIndent all look like kMaxIndent, which also keeps the
// append inside the array.
void AppendIndent(std::string& out, size_t depth) {
    if (depth > 0) {
        out.append(kIndents.text, std::min(depth, kMaxIndent) * kIndentUnit.size());
    }
}

}  // namespace

RowFormat RowFormat::From(const Settings& s) {
    RowFormat f;
    f.board = s.ChkBoardNumber;
    f.number = s.ChkArticleNumber;
    f.writerID = s.ChkWriterID;
    f.writerName = s.ChkWriterName;
    f.tree = s.ChkTreeView;
    f.treeViewLoc = s.TreeViewLoc;
    return f;
}

namespace {

void AppendNumber(std::string& out, int32_t n) {
    char digits[16];
    // The longest int32_t, -2147483648, takes 11 characters, so the buffer always suffices and
    // `ec` needs no check.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end);
}

// Appends the row prefix to `out`; true when at least one option is on.
template <typename A>
bool AppendRowPrefix(std::string& out, const RowFormat& f, const A& a, bool mail) {
    // Only the prefix's own characters may lose a ":", never what stands before it.
    const size_t start = out.size();
    auto dropColon = [&] {
        if (out.size() > start && out.back() == ':') {
            out.pop_back();
        }
    };
    if (f.board) {
        out += mail ? std::string_view("Mail") : std::string_view(a.BoardID);
        out += ':';
    }
    if (f.number) {
        AppendNumber(out, a.Number);
        out += ':';
    }
    if (f.writerID) {
        out += a.WriterID;
        out += ':';
    }
    if (f.writerName) {
        // The name's bracket replaces the separator: board "12", number 5 and writer "Ann" give
        // "12:5[Ann]", and without the name option "12:5".
        dropColon();
        out += '[';
        out += a.Writer;
        out += ']';
    }
    dropColon();
    // Tells whether an option is on, not whether text was added: with only the board on and an
    // empty BoardID nothing is appended, yet the row still gets its Tab.
    return f.HasPrefix();
}

template <typename A>
void MailRowInto(std::string& out, const RowFormat& f, const A& a) {
    AppendRowPrefix(out, f, a, true);
    // Written even when no prefix option is on, so such a mail row begins with the colon.
    out += kFullWidthColon;
    out += a.Title;
}

template <typename A>
void LogOrderRowInto(std::string& out, const RowFormat& f, const A& a) {
    if (AppendRowPrefix(out, f, a, false)) {
        out += '\t';
    }
    out += a.Title;
}

template <typename A>
void TreeRowInto(std::string& out, const RowFormat& f, const A& a, size_t depth) {
    // With 1 the row is indent, prefix, title, with no Tab between them; otherwise it is prefix,
    // Tab, indent, title, so the prefixes stay aligned at the left edge.
    const bool indentFirst = f.treeViewLoc == 1;  // the indent before the prefix
    if (indentFirst) {
        AppendIndent(out, depth);
    }
    if (AppendRowPrefix(out, f, a, false) && !indentFirst) {
        out += '\t';
    }
    if (!indentFirst) {
        AppendIndent(out, depth);
    }
    out += a.Title;
}

template <typename A>
size_t PrefixCapacity(const A& a) {
    // The 24 covers the number, the separators and "Mail"; an estimate too low would only cost a
    // reallocation.
    return a.BoardID.size() + a.WriterID.size() + a.Writer.size() + a.Title.size() + 24;
}

template <typename A>
std::string MailRow(const Settings& s, const A& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    MailRowInto(row, RowFormat::From(s), a);
    return row;
}

template <typename A>
std::string LogOrderRow(const Settings& s, const A& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    LogOrderRowInto(row, RowFormat::From(s), a);
    return row;
}

template <typename A>
std::string TreeRow(const Settings& s, const A& a, size_t depth) {
    std::string row;
    row.reserve(PrefixCapacity(a) + kIndentUnit.size() * std::min(depth, kMaxIndent));
    TreeRowInto(row, RowFormat::From(s), a, depth);
    return row;
}

}  // namespace

std::string MailRowText(const Settings& s, const ArticleView& a) {
    return MailRow(s, a);
}
std::string LogOrderRowText(const Settings& s, const ArticleView& a) {
    return LogOrderRow(s, a);
}
std::string TreeRowText(const Settings& s, const ArticleView& a, size_t depth) {
    return TreeRow(s, a, depth);
}
std::string MailRowText(const Settings& s, const ArticleRec& a) {
    return MailRow(s, a);
}
std::string LogOrderRowText(const Settings& s, const ArticleRec& a) {
    return LogOrderRow(s, a);
}
std::string TreeRowText(const Settings& s, const ArticleRec& a, size_t depth) {
    return TreeRow(s, a, depth);
}

// Appends after whatever `out` already holds, so a caller reusing one string clears it first.
void AppendMailRow(std::string& out, const RowFormat& f, const ArticleView& a) {
    MailRowInto(out, f, a);
}
void AppendLogOrderRow(std::string& out, const RowFormat& f, const ArticleView& a) {
    LogOrderRowInto(out, f, a);
}
void AppendTreeRow(std::string& out, const RowFormat& f, const ArticleView& a, size_t depth) {
    TreeRowInto(out, f, a, depth);
}

}  // namespace qwd
