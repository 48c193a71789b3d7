#pragma once
// The one comparison rule of searching: query and text are compared after
// Unicode NFKC normalisation with case folding (NFKC_Casefold), nothing else.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

// NFKC_Casefold of UTF-8 text (invalid sequences were U+FFFD already).
std::string FoldForSearch(std::string_view utf8);

// The words of a query: split at ASCII spaces and "　", each folded, each
// once. Words that fold to nothing (format characters only) are left out.
// Empty when the query holds no word.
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

// The last offset in `bytes` (which begin at a character) where a
// character begins whatever bytes follow, so that decoding the bytes before
// it and after it apart gives the text of the whole; 0 when none is known.
size_t LastCharStart(std::string_view bytes, Charset cs);

// Folds one line given as raw bytes in pieces of any size, in bounded
// memory: the parts handed to `out`, joined, are FoldForSearch(Decode(line)).
// A part comes from about kFoldPart bytes; more only inside a run of
// characters that folding joins.
class LineFolder {
  public:
    using PartFn = std::function<void(std::string_view folded)>;
    static constexpr size_t kFoldPart = 64 << 10;
    LineFolder(Charset cs, PartFn out) : m_cs(cs), m_out(std::move(out)) {}
    void Add(std::string_view raw);
    // The line is complete.
    void End();

  private:
    void Decoded(std::string_view raw);
    Charset m_cs;
    PartFn m_out;
    std::string m_raw;   // the start of a character not yet complete
    std::string m_text;  // decoded, not yet folded
};

// Whether a folded text given in parts holds each of the words.
class WordSearch {
  public:
    explicit WordSearch(const std::vector<std::string>& words);
    // The next part of the text.
    void Add(std::string_view part);
    // A place that no match crosses (the text goes on after it).
    void Break() { m_tail.clear(); }
    bool Found(size_t word) const { return m_found[word]; }
    bool AllFound() const { return m_left == 0; }

  private:
    const std::vector<std::string>& m_words;
    std::vector<bool> m_found;
    size_t m_left = 0;
    size_t m_keep = 0;   // bytes a match may reach back into the parts before
    std::string m_tail;  // the last of them
    std::string m_window;
};

}  // namespace qwd
