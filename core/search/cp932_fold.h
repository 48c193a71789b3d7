#pragma once
// The matching rule's fold (NFKC_Casefold) of CP932 lines straight from
// their bytes to code points: each character's fold comes from a table made
// once through Decode and ICU, so a line is neither decoded nor normalised
// as a whole. Characters that folding joins with the one before them (the
// half-width voiced marks and the like) are the exception: such a run goes
// through ICU as it stands.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qwd {

// Folds one CP932 line given in pieces of any size (a piece may end inside
// a character): the code points appended to `out`, over all the pieces and
// End, are those of FoldForSearch(Decode(line, Charset::Cp932)).
class Cp932LineFolder {
  public:
    Cp932LineFolder();
    void Add(std::string_view raw, std::u32string& out);
    // The line is complete.
    void End(std::u32string& out);

  private:
    void Char(uint32_t code, std::u32string& out);
    void Flush(std::u32string& out);

    unsigned m_tail = 0;  // a lead byte whose trail byte may be in the next piece
    uint32_t m_held = 0;  // the last character's code + 1, not given out yet
    std::string m_run;    // raw bytes of a run that folding may join, for ICU
};

}  // namespace qwd
