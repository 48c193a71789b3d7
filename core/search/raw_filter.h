#pragma once
// A test on an article's raw bytes that lets through every article that can
// match and few others, so that only those are decoded and folded.

#include <string>
#include <string_view>
#include <vector>

#include "core/search/byte_find.h"
#include "core/text/charset.h"

namespace qwd {

class ArticleTextReader;
struct LogLayout;

// What the bytes around a place where a word's pattern stands tell of the word.
enum class RawVerdict {
    Miss,        // no match of the word takes in that place
    Hit,         // the line there holds the word: its decoded, folded text does
    NeedsCheck,  // the bytes at hand do not tell: the article's text decides
};

struct RawCheck {
    RawVerdict verdict = RawVerdict::NeedsCheck;
    size_t resume = 0;  // after a Miss, the next place a match may take in
};

class RawFilter {
  public:
    // `words` are folded query words; `cs` is the charset of the bytes;
    // `sample`, some bytes of the text to be searched, tells which
    // characters are rare there.
    RawFilter(const std::vector<std::string>& words, Charset cs, std::string_view sample = {});

    // False only when the bytes, taken as a whole text, cannot hold a match
    // of every word.
    bool MayMatch(std::string_view raw) const;

    // Per word, byte strings of which any text matching the word holds one
    // (the encodings of every character whose folded form holds the word's
    // rarest character). Empty for a word that never matches.
    const std::vector<std::vector<std::string>>& Patterns() const { return m_patterns; }

    // The first offset at or after `from` where a pattern of `word` starts, or npos.
    size_t FindPattern(size_t word, std::string_view raw, size_t from) const;

    // What the bytes of `buf` around `at`, a place FindPattern or a Scanner
    // gave for `word`, tell of it. `buf` starts at a character; `startsLine`
    // and `endsLine` say that its first byte begins a line and that its last
    // ends one (a whole line is both). A Hit says the line of `at` holds the
    // word, so an article whose text has that line matches it, whatever its
    // other lines; a Miss rules out only matches that take in the bytes from
    // `at` up to `resume`.
    RawCheck Check(size_t word, std::string_view buf, size_t at, bool startsLine,
                   bool endsLine) const;

    // The first place at or after `from` where a pattern of `word` starts
    // and Check does not give a Miss, with what Check gave; npos when none.
    size_t FindWord(size_t word, std::string_view buf, size_t from, bool startsLine, bool endsLine,
                    RawCheck* check) const;

    // Repeated FindPattern calls on one buffer with growing `from`: the next
    // place is remembered, so each byte is searched once.
    class Scanner {
      public:
        // `startsLine` and `endsLine` as for Check.
        Scanner(const RawFilter& filter, size_t word, std::string_view buf, bool startsLine = false,
                bool endsLine = false);
        size_t Next(size_t from);
        // The same, skipping the places where Check gives a Miss; `check`
        // gets what it gave for the place returned.
        size_t Next(size_t from, RawCheck* check);

      private:
        const RawFilter& m_filter;
        size_t m_word;
        std::string_view m_buf;
        bool m_startsLine;
        bool m_endsLine;
        size_t m_lineAt = std::string_view::npos;  // the last place checked
        size_t m_lineStart = 0;                    // and the start of its line
        // The last search: from where, and the place it found (npos: none).
        size_t m_searched = std::string_view::npos;
        size_t m_found = std::string_view::npos;
    };

    // The word whose patterns are rarest in the sample: a scan for it finds
    // the fewest candidates.
    size_t RarestWord() const { return m_rarest; }
    bool Never() const { return m_never; }

    // The exact test on the article at `position` of `texts`: every word
    // occurs in its text, read in bounded memory. Of the lines that come
    // whole, only those where Check leaves a word not yet found undecided
    // are decoded and folded, which is exact since no match crosses a line
    // end unless a word holds a line break.
    bool ArticleMatches(ArticleTextReader& texts, int64_t position, const LogLayout& layout,
                        const std::vector<std::string>& words) const;

  private:
    // Check with the start of the line of `at` (npos: not known).
    RawCheck CheckAt(size_t word, std::string_view buf, size_t at, size_t lineStart,
                     bool endsLine) const;
    RawCheck CheckCp932(size_t word, std::string_view buf, size_t at, size_t lineStart,
                        bool endsLine) const;
    RawCheck CheckLine(size_t word, std::string_view buf, size_t at, size_t lineStart,
                       bool endsLine) const;

    std::vector<std::string> m_words;
    std::vector<size_t> m_wordChars;  // code points of each word
    std::vector<bool> m_canMatch;     // WordCanMatch of each word

    std::vector<std::vector<std::string>> m_patterns;
    std::vector<ByteFinder> m_finders;  // per word, all its patterns at once
    bool m_never = false;
    bool m_lineBreakInWord = false;
    size_t m_rarest = 0;
    Charset m_cs;
};

}  // namespace qwd
