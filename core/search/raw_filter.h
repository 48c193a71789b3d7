#pragma once
// A test on an article's raw bytes that lets through every article that can
// match and few others, so that only those are decoded and folded.

#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class RawFilter {
  public:
    // `words` are folded query words; `cs` is the charset of the bytes;
    // `sample`, some bytes of the text to be searched, tells which
    // characters are rare there.
    RawFilter(const std::vector<std::string>& words, Charset cs, std::string_view sample = {});

    // False only when the bytes cannot hold a match of every word.
    bool MayMatch(std::string_view raw) const;

    // Per word, byte strings of which any text matching the word holds one
    // (the encodings of every character whose folded form holds the word's
    // rarest character). Empty for a word that never matches.
    const std::vector<std::vector<std::string>>& Patterns() const { return m_patterns; }

    // The first offset at or after `from` where a pattern of `word` starts, or npos.
    size_t FindPattern(size_t word, std::string_view raw, size_t from) const;

  private:
    std::vector<std::vector<std::string>> m_patterns;
    bool m_never = false;
    Charset m_cs;
};

}  // namespace qwd
