#pragma once
// Folding lines at the network's fixed column, with the rule that closing
// brackets and punctuation never begin a line.

#include <string>
#include <string_view>

namespace qwd {

// Characters that must not begin a line: 」、。！？，．・ (two columns each)
// and ) } ] , . ! ? (one column each).
bool IsFoldRuleChar(char32_t c);

// The cut of a line wider than `width`: the number of columns before the first
// character that would take the line past `width`. Columns follow the display
// widths of the characters; a Tab advances to the next multiple of 8.
int FoldPosition(std::string_view line, int width);

// Folds a text (CR LF line breaks) at `width` columns: lines that fit stay as
// they are; a longer line is cut at its fold position, moved on past any
// fold-rule characters that follow, and continues on a new line. When not even
// the first character fits (width below 2), the cut falls after it, so folding
// always makes progress and never splits a character.
std::string FoldLines(std::string_view text, int width);

}  // namespace qwd
