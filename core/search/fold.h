#pragma once
// The one comparison rule of searching: query and text are compared after
// Unicode NFKC normalisation with case folding (NFKC_Casefold), nothing else.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qwd {

// NFKC_Casefold of UTF-8 text (invalid sequences were U+FFFD already).
std::string FoldText(std::string_view utf8);

// The words of a query: split at ASCII spaces and "　", each folded. Words
// that fold to nothing (format characters only) are left out. Empty when the
// query holds no word.
std::vector<std::string> QueryWords(std::string_view query);

// A word that holds U+FFFD stands for bytes that did not decode: it never matches.
bool WordCanMatch(std::string_view foldedWord);

// True when every word occurs in the folded text.
bool FoldedTextMatches(std::string_view foldedText, const std::vector<std::string>& words);

// The same on unfolded text.
bool TextMatches(std::string_view utf8, const std::vector<std::string>& words);

// Where the words occur in `utf8`, as byte ranges [begin, end) of that text,
// sorted and merged: the stretches of the original text whose folded form
// holds a match.
std::vector<std::pair<size_t, size_t>> MatchRanges(std::string_view utf8,
                                                   const std::vector<std::string>& words);

}  // namespace qwd
