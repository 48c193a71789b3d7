#pragma once
// Character-aware helpers on UTF-8 text. Positions and lengths count
// characters (code points), so a double-byte character counts as one.
// All positions are 1-based, as header item offsets in a net data file count them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qwd {

std::u32string ToU32(std::string_view utf8);
std::string FromU32(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t c);

// Decodes the character at byte offset `i` and advances `i` past it.
// Invalid sequences give U+FFFD and advance by one byte.
char32_t NextMultiByteChar(std::string_view utf8, size_t& i);
inline char32_t NextChar(std::string_view utf8, size_t& i) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    return NextMultiByteChar(utf8, i);
}

size_t CharCount(std::string_view utf8);

// Characters from 1-based `start`, at most `count` of them (npos = to the end).
// A start of 0 counts as 1; a start past the end gives the empty text.
std::string CharMid(std::string_view utf8, size_t start, size_t count = std::string_view::npos);
std::string CharLeft(std::string_view utf8, size_t count);

// 1-based character position of the first `needle` at or after character
// `start`, or 0 when absent. An empty needle is found at `start`.
size_t CharFind(std::string_view haystack, std::string_view needle, size_t start = 1);

// Byte offset of the character with 1-based position `pos` (size() when past the end).
size_t ByteOffsetOfChar(std::string_view utf8, size_t pos);

// Removes leading and trailing ASCII spaces.
std::string Trim(std::string_view s);
std::string_view TrimView(std::string_view s);

// Lower-cases ASCII letters only; other characters stay as they are.
std::string LowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

inline bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
inline bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The leading decimal number of a text (after leading spaces, with an optional
// sign), 0 if none. Values beyond the 32-bit range are clamped.
int32_t LeadingNumber(std::string_view s);
// The same with a fraction ("13.5"), for point sizes.
double LeadingDecimal(std::string_view s);

// Display columns of a character: its CP932 byte count (1 or 2); a character
// that CP932 cannot encode is 2 wide when its East Asian Width is Wide or
// Fullwidth, else 1. Control characters other than Tab count 1.
int CharWidth(char32_t c);

// Display columns of a text without Tab or line breaks.
size_t TextWidth(std::string_view utf8);

}  // namespace qwd
