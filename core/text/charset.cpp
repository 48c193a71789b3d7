/*
 * Converts between raw bytes in CP932 or UTF-8 and UTF-8 strings, and searches, skips and measures
 * characters in raw bytes without decoding the whole text first. Decoding and searching read CP932
 * from a lookup table, while encoding asks an ICU converter. The reader that yields a code point
 * and the one that yields only a length must agree on where a character ends, because character
 * positions found in raw bytes are meant to match the decoded text. Bytes that do not decode
 * become U+FFFD and characters that cannot be encoded become a question mark, so neither stops a
 * conversion.
 */
#include "core/text/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/text/chars.h"
#include "core/text/cp932_icu.h"
#include "core/text/cp932_table.h"

namespace qwd {
namespace {

const Cp932Table& Table() {
    return kCp932Table;
}

// The character at `i` as DecodeCp932 reads it: its code point (U+FFFD
// for bytes that do not decode) and its byte count.
inline char32_t Cp932CharAt(const Cp932Table& t, std::string_view bytes, size_t i, size_t* len) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    *len = 1;
    if (b < 0x80) {
        return b;
    }
    // A nonzero single-byte entry wins before the next byte is looked at; zero means the byte can
    // only begin a pair or be bad.
    if (char32_t c = t.single[b - 0x80]; c != 0) {
        return c;
    }
    if (i + 1 < bytes.size()) {
        unsigned char trail = static_cast<unsigned char>(bytes[i + 1]);
        // A byte below 0x40 is not taken as a trail: in 0x82 0x0A the first byte alone becomes
        // U+FFFD and the line feed is still read as a line feed.
        if (trail >= 0x40) {
            if (char32_t c = t.pair[b - 0x80][trail - 0x40]; c != 0) {
                *len = 2;
                return c;
            }
            // Some pairs without a character still use up both bytes and give one U+FFFD; for the
            // others the second byte is read again as the start of a character.
            if (t.pairTakesBoth[b - 0x80][trail - 0x40]) {
                *len = 2;
                return 0xFFFD;
            }
        }
    }
    return 0xFFFD;
}

// The byte count of the character at `i`, as Cp932CharAt counts it.
inline size_t Cp932Length(const Cp932Table& t, const unsigned char* p, size_t i, size_t n) {
    const unsigned b = p[i];
    if (b < 0x80 || i + 1 >= n || p[i + 1] < 0x40) {
        return 1;
    }
    // The table keeps one bit per trail byte, eight to a byte: trail 0x9F gives k = 95, which is
    // bit 7 of byte 11. These bits have to match the lengths Cp932CharAt reports, or positions
    // drift from the decoded text.
    const unsigned k = p[i + 1] - 0x40u;
    return ((t.twoBytes[b - 0x80][k >> 3] >> (k & 7)) & 1u) != 0 ? 2 : 1;
}

// A BMP character (all that CP932 decodes to) as UTF-8.
inline void AppendBmp(std::string& out, char32_t c) {
    // There is no one-byte form here, so the caller must handle c below 0x80 itself. U+3042 takes
    // the second branch and becomes E3 81 82.
    char buf[3];
    if (c < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
        out.append(buf, 2);
    } else {
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
        out.append(buf, 3);
    }
}

void DecodeCp932To(std::string_view bytes, std::string& out) {
    const Cp932Table& t = Table();
    size_t i = 0;
    const size_t n = bytes.size();
    // Good pairs straight from their UTF-8 in the table, into room made
    // beforehand; the rest character by character.
    {
        const size_t start = out.size();
        // Two input bytes give at most three output bytes, hence n * 3 / 2. The extra four leave
        // room because each pair stores three bytes even when fewer count. The resize may move the
        // buffer, so `bytes` must not point into `out`.
        out.resize(start + n * 3 / 2 + 4);
        char* o = out.data() + start;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        while (i < n) {
            const unsigned b = p[i];
            if (b < 0x80) {
                *o++ = static_cast<char>(b);
                ++i;
                continue;
            }
            if (i + 1 >= n || p[i + 1] < 0x40) {
                break;
            }
            // The low three bytes of an entry hold the UTF-8 and the top byte its length; zero
            // marks a pair this loop cannot handle. The first such pair, or a byte with no usable
            // trail, ends the loop for good and leaves the rest of the text to the slower one
            // below.
            const uint32_t u = t.pairUtf8[b - 0x80][p[i + 1] - 0x40];
            if (u == 0) {
                break;
            }
            o[0] = static_cast<char>(u);
            o[1] = static_cast<char>(u >> 8);
            o[2] = static_cast<char>(u >> 16);
            o += u >> 24;
            i += 2;
        }
        // Cuts off the unused room, so that the loop below appends right after the last character
        // written.
        out.resize(static_cast<size_t>(o - out.data()));
    }
    while (i < n) {
        // ASCII runs in one go.
        size_t j = i;
        while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80) {
            ++j;
        }
        out.append(bytes.data() + i, j - i);
        i = j;
        if (i == n) {
            break;
        }
        size_t len;
        const char32_t c = Cp932CharAt(t, bytes, i, &len);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x10000) {
            AppendBmp(out, c);
        } else {
            AppendUtf8(out, c);
        }
        i += len;
    }
}

std::string DecodeCp932(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    DecodeCp932To(bytes, out);
    return out;
}

void DecodeUtf8To(std::string_view bytes, std::string& out) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        size_t before = i;
        char32_t c = NextChar(bytes, i);
        // A U+FFFD that is really in the text spans three bytes and is copied like other
        // characters, while an invalid byte advances by one and is replaced. Each invalid byte
        // gets its own U+FFFD, so the output can be longer than the input.
        if (c == 0xFFFD && !(i - before == 3 && bytes.substr(before, 3) == "\xEF\xBF\xBD")) {
            AppendUtf8(out, 0xFFFD);
        } else {
            out.append(bytes.substr(before, i - before));
        }
    }
}

// The character at `i` of raw bytes in `cs` as Decode reads it.
inline char32_t CharAt(const Cp932Table* t, std::string_view bytes, size_t i, size_t* len) {
    // A null table means UTF-8.
    if (t != nullptr) {
        return Cp932CharAt(*t, bytes, i, len);
    }
    size_t j = i;
    char32_t c = NextChar(bytes, j);
    *len = j - i;
    return c;
}

}  // namespace

bool HasUtf8Bom(std::string_view bytes) {
    return StartsWith(bytes, kUtf8Bom);
}

// Case, outer spaces, hyphens and underscores do not matter: " Shift_JIS " is compared as
// "shiftjis". An empty or unknown name gives `fallback`.
Charset CharsetFromName(std::string_view name, Charset fallback) {
    std::string n = LowerAscii(Trim(name));
    std::string compact;
    for (char c : n) {
        if (c != '-' && c != '_') {
            compact.push_back(c);
        }
    }
    if (compact == "utf8") {
        return Charset::Utf8;
    }
    if (compact == "cp932" || compact == "windows31j" || compact == "shiftjis" ||
        compact == "sjis" || compact == "ms932") {
        return Charset::Cp932;
    }
    return fallback;
}

// A leading byte order mark is not removed; in UTF-8 it comes through as U+FEFF.
std::string Decode(std::string_view bytes, Charset cs) {
    if (cs == Charset::Utf8) {
        std::string out;
        out.reserve(bytes.size());
        DecodeUtf8To(bytes, out);
        return out;
    }
    return DecodeCp932(bytes);
}

void DecodeAppend(std::string_view bytes, Charset cs, std::string& out) {
    if (cs == Charset::Utf8) {
        DecodeUtf8To(bytes, out);
    } else {
        DecodeCp932To(bytes, out);
    }
}

namespace {

// Eight bytes that are all ASCII.
inline bool AsciiWord(const unsigned char* p) {
    uint64_t w;
    // memcpy allows any alignment, and the mask tests the top bit of each byte, so byte order does
    // not matter. The caller must make sure eight bytes can be read.
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ull) == 0;
}

// Moves `i` over characters up to the first boundary at or after `to`,
// counting them into `k`.
inline void WalkTo(const Cp932Table& t, const unsigned char* p, size_t n, size_t to, size_t& i,
                   size_t& k) {
    while (i < to) {
        // The eight-byte step must not pass `to`, while a two-byte character may: `i` then ends
        // one beyond it, which tells FindCp932Bytes that the match began inside a character.
        if (i + 8 <= to && AsciiWord(p + i)) {
            i += 8;
            k += 8;
            continue;
        }
        i += Cp932Length(t, p, i, n);
        ++k;
    }
}

}  // namespace

// Returns the byte offset after `count` characters, or the end of the text when it has fewer.
// `from` must be a character boundary, since a trail byte would otherwise be read as a character
// of its own.
size_t SkipChars(std::string_view bytes, size_t from, size_t count, Charset cs) {
    if (cs == Charset::Cp932) {
        const Cp932Table& t = Table();
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const size_t n = bytes.size();
        size_t i = from;
        while (count > 0 && i < n) {
            if (i + 8 <= n && AsciiWord(p + i)) {
                // In an ASCII word bytes and characters are the same, so with 3 characters left
                // the offset moves by 3 and the loop ends.
                const size_t step = count < 8 ? count : 8;
                i += step;
                count -= step;
                continue;
            }
            i += Cp932Length(t, p, i, n);
            --count;
        }
        return i;
    }
    const Cp932Table* t = nullptr;
    size_t i = from;
    while (count > 0 && i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        } else {
            size_t len;
            CharAt(t, bytes, i, &len);
            i += len;
        }
        --count;
    }
    return i;
}

bool Cp932EncodesUniquely(std::u32string_view text) {
    const Cp932Table& t = Table();
    for (char32_t c : text) {
        // Zero encodings means CP932 lacks the character; more than one means a byte search for
        // one spelling would miss the others. An empty text passes.
        if (c >= 0x10000 || t.encodings[c] != 1) {
            return false;
        }
    }
    return true;
}

size_t FindCp932Bytes(std::string_view bytes, std::string_view needle, size_t* byteOffset) {
    if (needle.empty()) {
        *byteOffset = 0;
        return 1;
    }
    const Cp932Table& t = Table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    const size_t m = needle.size();
    // Byte matches are found by a substring search; one counts only where a character
    // starts, which the walk from the line's start tells.
    size_t i = 0;  // a character boundary
    size_t k = 1;  // its character position
    size_t from = 0;
    while (from + m <= n) {
        const size_t at = bytes.find(needle, from);
        if (at == std::string_view::npos) {
            return 0;
        }
        // `i` and `k` carry over between matches, so the text is walked only once. Searching for
        // 0x5C in 83 5C 5C first hits offset 1, but the walk stops at 2; the next search starts
        // there and returns position 2 with byte offset 2.
        WalkTo(t, p, n, at, i, k);
        if (i == at) {
            *byteOffset = at;
            return k;
        }
        from = i;  // the match began inside a character
    }
    return 0;
}

// Compares code points instead of bytes, so a character matches whichever of its encodings the
// text uses. Returns the 1-based character position, or 0 with `byteOffset` left untouched.
size_t FindChars(std::string_view bytes, std::u32string_view needle, Charset cs,
                 size_t* byteOffset) {
    if (needle.empty()) {
        *byteOffset = 0;
        return 1;
    }
    const Cp932Table* t = cs == Charset::Cp932 ? &Table() : nullptr;
    size_t i = 0;
    size_t k = 1;
    while (i < bytes.size()) {
        size_t len;
        char32_t c = CharAt(t, bytes, i, &len);
        if (c == needle[0]) {
            size_t j = i + len;
            size_t m = 1;
            while (m < needle.size() && j < bytes.size()) {
                size_t l2;
                if (CharAt(t, bytes, j, &l2) != needle[m]) {
                    break;
                }
                j += l2;
                ++m;
            }
            if (m == needle.size()) {
                *byteOffset = i;
                return k;
            }
        }
        i += len;
        ++k;
    }
    return 0;
}

int Cp932ByteCount(char32_t c) {
    if (c < 0x80) {
        return 1;
    }
    if (c > 0xFFFF) {
        return 0;
    }
    // A surrogate is half of a UTF-16 pair and no character by itself.
    if (c >= 0xD800 && c <= 0xDFFF) {
        return 0;
    }
    // Each character is asked of the converter once, when it is first
    // met: a whole table up front would cost every start of the program.
    // 0 = not asked yet, else the byte count + 1.
    static std::array<std::atomic<unsigned char>, 0x10000> known{};
    std::atomic<unsigned char>& slot = known[c];
    // Relaxed order is enough because a slot depends on no other data, and threads that meet the
    // same character together store the same value.
    if (unsigned char k = slot.load(std::memory_order_relaxed); k != 0) {
        return k - 1;
    }
    static std::mutex mutex;
    static ConverterPtr conv = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr made(ucnv_open(kCp932ConverterName, &status));
        if (U_FAILURE(status)) {
            made.reset();
            return made;
        }
        // Without the stop callback ICU would write a substitute character and report success, and
        // a missing character would seem encodable.
        ucnv_setFromUCallBack(made.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
        return made;
    }();
    int count = 0;
    {
        // The converter keeps state and is shared by all threads, so only one may use it at a
        // time. If it could not be opened, the count stays 0 and is remembered as such.
        std::lock_guard lock(mutex);
        if (conv != nullptr) {
            UChar ch = static_cast<UChar>(c);
            char buf[8];
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(conv.get());
            int32_t n = ucnv_fromUChars(conv.get(), buf, sizeof buf, &ch, 1, &status);
            if (U_SUCCESS(status) && n >= 1 && n <= 2) {
                count = n;
            }
        }
    }
    slot.store(static_cast<unsigned char>(count + 1), std::memory_order_relaxed);
    return count;
}

// UTF-8 is copied as it is. For CP932, `firstBad` keeps only the first character that failed,
// though each one becomes a question mark: "a", U+1F600, "b" gives "a?b".
EncodeResult Encode(std::string_view utf8, Charset cs) {
    EncodeResult r;
    if (cs == Charset::Utf8) {
        r.bytes = std::string(utf8);
        return r;
    }
    r.bytes.reserve(utf8.size());
    UConverter* conv = Cp932Converter();
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            r.bytes.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        char32_t c = NextChar(utf8, i);
        int n = Cp932ByteCount(c);
        if (n == 0 || conv == nullptr) {
            if (r.ok) {
                r.ok = false;
                AppendUtf8(r.firstBad, c);
            }
            r.bytes.push_back('?');
            continue;
        }
        // The cast loses nothing, because a nonzero byte count is only given to characters up to
        // U+FFFF.
        UChar ch = static_cast<UChar>(c);
        char buf[8];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(conv);
        int32_t len = ucnv_fromUChars(conv, buf, sizeof buf, &ch, 1, &status);
        r.bytes.append(buf, static_cast<size_t>(len > 0 ? len : 0));
    }
    return r;
}

// For callers that do not need to know whether characters were replaced.
std::string EncodeLossy(std::string_view utf8, Charset cs) {
    return Encode(utf8, cs).bytes;
}

}  // namespace qwd
