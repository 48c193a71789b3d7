#include "core/writing/line_fold.h"

#include "core/text/chars.h"

namespace qwd {

namespace {

constexpr int kTabStop = 8;

int Advance(int column, char32_t c) {
    if (c == U'\t') {
        return (column / kTabStop + 1) * kTabStop;
    }
    return column + CharWidth(c);
}

// How many leading characters of `line` fit into `width` columns from the
// start of a line; `columns` receives their width.
size_t FittingChars(std::u32string_view line, int width, int* columns) {
    int column = 0;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        int after = Advance(column, line[i]);
        if (after > width) {
            break;
        }
        column = after;
    }
    if (columns != nullptr) {
        *columns = column;
    }
    return i;
}

}  // namespace

bool IsFoldRuleChar(char32_t c) {
    switch (c) {
        case U'」':
        case U'、':
        case U'。':
        case U'！':
        case U'？':
        case U'，':
        case U'．':
        case U'・':
        case U')':
        case U'}':
        case U']':
        case U',':
        case U'.':
        case U'!':
        case U'?':
            return true;
        default:
            return false;
    }
}

int FoldPosition(std::string_view line, int width) {
    std::u32string text = ToU32(line);
    int columns = 0;
    FittingChars(text, width, &columns);
    return columns;
}

std::string FoldLines(std::string_view text, int width) {
    std::u32string source = ToU32(text);
    std::u32string_view rest(source);
    std::u32string out;
    out.reserve(source.size() + source.size() / 16);
    while (!rest.empty()) {
        size_t lineEnd = rest.find(U"\r\n");
        std::u32string_view line = rest.substr(0, lineEnd);
        size_t cut = FittingChars(line, width, nullptr);
        // A line of one character that is wider than the width cannot be
        // folded any further: it stays as it is.
        if (cut == line.size() || (cut == 0 && line.size() == 1)) {
            out += line;
            if (lineEnd == std::u32string_view::npos) {
                break;
            }
            out += U"\r\n";
            rest.remove_prefix(lineEnd + 2);
            continue;
        }
        if (cut == 0) {
            cut = 1;  // nothing fits: take one character so that folding goes on
        }
        while (cut < line.size() && IsFoldRuleChar(line[cut])) {
            ++cut;
        }
        out += line.substr(0, cut);
        out += U"\r\n";
        rest.remove_prefix(cut);
    }
    return FromU32(out);
}

}  // namespace qwd
