#pragma once
// The board data file: the boards of a network, by ID and name.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;

struct BoardRec {
    std::string BoardID;
    std::string BoardName;
    // Filled in by indexing a log.
    size_t Count = 0;
    size_t FirstArticle = 0;  // 1-based index into BBSArticles, 0 = none
};

// A board ID without the blanks (ASCII and ideographic spaces) at its end:
// headers with fixed columns pad the ID, the board list names it without.
std::string_view UnpaddedBoardID(std::string_view id);

// Rebuilds `boards` from the board data file (in `cs`). False (after its
// message) when the file cannot be opened; `boards` then stays.
bool ReadBoardData(const std::string& path, Charset cs, std::vector<BoardRec>& boards,
                   Feedback& fb);

}  // namespace qwd
