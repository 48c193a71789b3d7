#pragma once
// The matching rule's fold (NFKC_Casefold) of lines straight from their
// bytes to code points: each character's fold comes from a table made
// at build time through Decode and ICU, so a line is neither decoded nor
// normalised as a whole. Characters that folding joins with the one before
// them (the half-width voiced marks and the like) are the exception: such a
// run goes through ICU as it stands.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qwd {

// CP932 characters as decoding reads them, each with its fold. A character
// is a byte (code 0..255; a byte that does not decode stands for U+FFFD) or
// a lead byte with the trail byte it takes along (code kPairs + (lead -
// 0x80) * 192 + (trail - 0x40)). Also the folds of UTF-8 text that need no
// ICU (ascii, plainBits, foldPage). Made by tools/make_fold_table from
// Decode and FoldForSearch, so it reads each byte sequence exactly as they do.
struct Cp932FoldTable {
    static constexpr size_t kPairs = 256;
    static constexpr size_t kCount = kPairs + 128 * 192;
    // `one` of a character whose fold is not one code point standing alone.
    static constexpr char32_t kNotOne = 0xFFFFFFFF;

    bool single[128];      // byte 0x80 + i is a character alone
    bool takes[128][192];  // lead 0x80 + i takes trail 0x40 + j along
    bool mayLead[256];     // some trail byte makes a pair with it
    // Bit t % 64 of pairBits[b * 4 + t / 64]: byte b takes byte t along.
    uint64_t pairBits[256 * 4];
    bool joins[kCount];  // no fold boundary before it: folding may join it
                         // with the characters before it
    // Its fold in UTF-8: pool[begin[c], begin[c + 1]); in code points:
    // pool32[begin32[c], begin32[c + 1]).
    uint32_t begin[kCount + 1];
    uint32_t begin32[kCount + 1];
    // A byte b followed by the half-width voiced mark 0xDE + m, the usual
    // run that folding joins, read as one: pool32[markBegin[m * 256 + b],
    // markBegin[m * 256 + b + 1]).
    uint32_t markBegin[2 * 256 + 1];
    // The codes that decode to a character (not U+FFFD) with the bytes of
    // the encoding (a lead byte 0x81..0x9F or 0xE0..0xFC, a trail byte
    // 0x40..0xFC but 0x7F), each with its folded form fully decomposed:
    // pool32[nfdBegin[c], nfdBegin[c + 1]).
    bool decodes[kCount];
    uint32_t nfdBegin[kCount + 1];
    // Its fold when that is one code point and it does not join, else kNotOne.
    char32_t one[kCount];
    // The same of each ASCII character as UTF-8 text.
    char32_t ascii[128];
    // Bit c % 64 of plainBits[c / 64]: the character c (U+0080..U+FFFF)
    // folds to itself and does not join.
    uint64_t plainBits[0x10000 / 64];
    // The others of them that fold to one code point of the range and do
    // not join: foldBlocks[foldPage[c / 256] * 256 + c % 256], 0 for the rest.
    uint16_t foldPage[256];
    const uint16_t* foldBlocks;
    // The Unicode characters whose decomposed folded form is not the
    // character itself (changed by NFKC_Casefold, or not NFD), in order,
    // each with that form: pool32[unicodeBegin[i], unicodeBegin[i + 1]).
    std::u32string_view unicodeChars;
    const uint32_t* unicodeBegin;
    std::string_view pool;
    std::u32string_view pool32;
    // Every character that starts a fold segment folds to something.
    bool sound;
    // The bytes 0xA1..0xDF decode to U+FF61..U+FF9F in order, so that
    // markBegin serves half-width kana in UTF-8 too.
    bool kanaInOrder;

    static const Cp932FoldTable& Get();
    bool Takes(unsigned lead, unsigned trail) const {
        return (pairBits[lead * 4 + trail / 64] >> (trail % 64)) & 1;
    }
    static constexpr uint32_t PairCode(unsigned lead, unsigned trail) {
        return static_cast<uint32_t>(kPairs + (lead - 0x80) * 192 + (trail - 0x40));
    }
};

// Folds one CP932 line given in pieces of any size (a piece may end inside
// a character): the code points appended to `out`, over all the pieces and
// End, are those of FoldForSearch(Decode(line, Charset::Cp932)).
class Cp932LineFolder {
  public:
    void Add(std::string_view raw, std::u32string& out);
    // The line is complete.
    void End(std::u32string& out);

  private:
    size_t Step(const unsigned char* p, size_t i, size_t n, std::u32string& out);
    void Char(uint32_t code, std::u32string& out);
    void Flush(std::u32string& out);

    unsigned m_tail = 0;  // a lead byte whose trail byte may be in the next piece
    uint32_t m_held = 0;  // the last character's code + 1, not given out yet
    std::string m_run;    // raw bytes of a run that folding may join, for ICU
};

// The same for a UTF-8 line: ASCII and the characters of two or three
// bytes that fold to one code point by the table, the others through Decode
// and ICU a run at a time (with the character before them, which they may
// join).
class Utf8LineFolder {
  public:
    void Add(std::string_view raw, std::u32string& out);
    // The line is complete.
    void End(std::u32string& out);

  private:
    void FoldRun(size_t end, std::u32string& out);

    uint32_t m_held = 0;  // the last character + 1, not given out yet
    std::string m_run;    // raw bytes to fold through ICU
};

}  // namespace qwd
