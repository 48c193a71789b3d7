/*
 * Converts between UTF-8 bytes and code points, and builds position lookup, slicing, searching,
 * number parsing and column measurement on top of that. Decoding runs through NextChar, which
 * handles ASCII itself and hands other bytes to NextMultiByteChar. Counting and slicing do not
 * decode; they only look for bytes that begin a character, so their positions match the decoder's
 * only on valid UTF-8. CharMid and CharFind share ByteOffsetOfChar to turn a 1-based position into
 * a byte offset. Widths come from the CP932 byte count first and from ICU's character data
 * otherwise.
 */
#include "core/text/chars.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

#include "core/text/charset.h"

namespace qwd {

// The value's size picks the sequence length, and each trailing byte carries six bits: U+3042
// becomes E3 81 82.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// `i` must lie inside the text, since its byte is read unchecked. The lead byte sets the number of
// continuation bytes and the smallest value that length may carry.
char32_t NextMultiByteChar(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        c = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        c = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        c = b & 0x07;
        min = 0x10000;
    } else {
        // A stray continuation byte or F8..FF ends here. So would ASCII, which is why callers must
        // take it out first, as NextChar does.
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            // Skipping only the lead byte lets the following bytes be read afresh: E3 41 gives
            // U+FFFD and then "A".
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 yields 0, below 0x80, and so reads as two bad bytes.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return c;
}

std::u32string ToU32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        out.push_back(NextChar(utf8, i));
    }
    return out;
}

std::string FromU32(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        AppendUtf8(out, c);
    }
    return out;
}

// Text in memory is valid UTF-8 (it comes from Decode or from Qt), so a
// character starts at every byte that is not a continuation byte.
inline bool StartsChar(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    for (char c : utf8) {
        n += StartsChar(c) ? 1 : 0;
    }
    return n;
}

// Scans from the start on every call. In "aあb" position 3 gives offset 4, because あ takes three
// bytes.
size_t ByteOffsetOfChar(std::string_view utf8, size_t pos) {
    if (pos <= 1) {
        return 0;
    }
    size_t seen = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (StartsChar(utf8[i]) && ++seen == pos) {
            return i;
        }
    }
    return utf8.size();
}

std::string CharMid(std::string_view utf8, size_t start, size_t count) {
    if (start == 0) {
        start = 1;
    }
    size_t from = ByteOffsetOfChar(utf8, start);
    if (from >= utf8.size() || count == 0) {
        return {};
    }
    // The first character is already taken, so the scan starts behind its first byte and stops
    // where character `count` + 1 begins. An npos count is never reached and runs to the end.
    size_t to = from + 1;
    for (size_t taken = 1; to < utf8.size(); ++to) {
        if (StartsChar(utf8[to]) && taken++ == count) {
            break;
        }
    }
    return std::string(utf8.substr(from, to - from));
}

std::string CharLeft(std::string_view utf8, size_t count) {
    return CharMid(utf8, 1, count);
}

size_t CharFind(std::string_view haystack, std::string_view needle, size_t start) {
    if (start == 0) {
        start = 1;
    }
    size_t from = ByteOffsetOfChar(haystack, start);
    if (from > haystack.size()) {
        return 0;
    }
    // UTF-8 is self-synchronising, so a byte search finds only whole characters.
    size_t at = haystack.find(needle, from);
    if (at == std::string_view::npos) {
        return 0;
    }
    // Only the stretch between `from` and the match is counted: "b" in "あいb" from 2 gives 2 + 1 =
    // 3.
    return start + CharCount(haystack.substr(from, at - from));
}

// The result points into the caller's text, which must outlive it.
std::string_view TrimView(std::string_view s) {
    size_t a = 0;
    while (a < s.size() && s[a] == ' ') {
        ++a;
    }
    size_t b = s.size();
    while (b > a && s[b - 1] == ' ') {
        --b;
    }
    return s.substr(a, b - a);
}

std::string Trim(std::string_view s) {
    return std::string(TrimView(s));
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Bytes of multi-byte characters are all 0x80 or above, so they never fall in this range.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Folding ASCII case keeps the byte length, so different sizes cannot match.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

namespace {

// Skips leading blanks and an optional sign; returns where the digits start.
size_t NumberStart(std::string_view s, bool& negative) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    negative = false;
    // Just one sign is taken; "--5" leaves no digit at the start and reads as 0.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    return i;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t LeadingNumber(std::string_view s) {
    bool negative = false;
    size_t i = NumberStart(s, negative);
    int64_t value = 0;
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        // Capping at every digit keeps the product within 64 bits however long the number is. The
        // cap is one above the 32-bit maximum so that "-2147483648" keeps its value.
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), kLimit);
    }
    if (negative) {
        value = -value;
    }
    value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(value);
}

double LeadingDecimal(std::string_view s) {
    bool negative = false;
    size_t i = NumberStart(s, negative);
    double value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        value = value * 10 + (s[i] - '0');
    }
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            // Each further digit weighs a tenth of the one before: "13.5" is 13 + 5 * 0.1.
            value += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    return negative ? -value : value;
}

int CharWidth(char32_t c) {
    // Zero means CP932 has no encoding for it, as for U+1F600, which ICU then reports as Wide: 2
    // columns.
    int n = Cp932ByteCount(c);
    if (n > 0) {
        return n;
    }
    int eaw = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    return (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
}

size_t TextWidth(std::string_view utf8) {
    size_t w = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        w += static_cast<size_t>(CharWidth(NextChar(utf8, i)));
    }
    return w;
}

}  // namespace qwd
