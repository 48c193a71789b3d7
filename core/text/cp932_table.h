#pragma once

#include <cstdint>
#include <memory>

namespace qwd {

// What one or two bytes decode to, read off ICU's converter: every CP932
// sequence is one or two bytes and the charset keeps no state, so a table
// gives the same text as the converter, without calling it per line.
struct Cp932Table {
    // Single bytes 0x80..0xFF that stand alone (half-width katakana and the
    // like); 0 = a lead byte or not decodable.
    char32_t single[128] = {};
    // [lead - 0x80][trail - 0x40]: the character, or 0 when the pair does
    // not decode; `pairTakesBoth` then says whether ICU takes both bytes (an
    // unassigned pair) as one bad character or only the lead byte.
    char32_t pair[128][192] = {};
    bool pairTakesBoth[128][192] = {};
    // Bit [lead - 0x80][(trail - 0x40)]: the pair is one character (good or
    // bad), so the lead byte takes its trail byte along.
    uint8_t twoBytes[128][24] = {};
    // How many byte sequences decode to each BMP character.
    uint8_t encodings[0x10000] = {};
    // The pair's character as UTF-8, its byte count in the top byte (0 when
    // the pair is not one good character).
    uint32_t pairUtf8[128][192] = {};
};

// The table as made at build time by tools/make_decode_table, so that no
// process has to ask ICU for it.
extern const Cp932Table kCp932Table;

// The table read off ICU now, through DecodeCp932WithIcu: what the build
// writes out, and what the tests hold the compiled table against.
std::unique_ptr<Cp932Table> BuildCp932TableWithIcu();

}  // namespace qwd
