#pragma once
// Conversion between a file's bytes and the UTF-8 text held in memory.
// CP932 goes through ICU's "windows-31j" converter so that 0x5C stays "\" and
// 0x7E stays "~"; UTF-8 is the alternative charset of a network.

#include <cstddef>
#include <string>
#include <string_view>

namespace qwd {

enum class Charset { Cp932, Utf8 };

// Bytes of the UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool HasUtf8Bom(std::string_view bytes);

// The charset named by a net data `charset` value ("utf-8", "UTF8", "cp932", ...);
// anything unknown gives `fallback`.
Charset CharsetFromName(std::string_view name, Charset fallback);

// Bytes in `cs` to UTF-8. Bytes that do not decode become U+FFFD; nothing is
// dropped and the call never fails. A leading BOM is not removed here.
std::string Decode(std::string_view bytes, Charset cs);

// Decode(bytes, cs) appended to `out`.
void DecodeAppend(std::string_view bytes, Charset cs, std::string& out);

// Raw bytes in `cs` counted in the characters Decode() makes of them, so that
// positions on raw bytes agree with positions on the decoded text: the byte
// offset `count` characters after `from` (at most bytes.size()).
size_t SkipChars(std::string_view bytes, size_t from, size_t count, Charset cs);
// The 1-based character position of the first place where the characters
// of `needle` follow each other in `bytes`, 0 if nowhere; `byteOffset` is
// then its byte offset. An empty needle is found at 1.
size_t FindChars(std::string_view bytes, std::u32string_view needle, Charset cs,
                 size_t* byteOffset);

// True when every character of `text` has exactly one CP932 byte sequence
// that decodes to it: then finding its bytes finds the characters.
bool Cp932EncodesUniquely(std::u32string_view text);
// FindChars for such a needle, given as its CP932 bytes.
size_t FindCp932Bytes(std::string_view bytes, std::string_view needle, size_t* byteOffset);

// CP932 decoding through ICU's converter itself. Decode() gives the same
// text from a table read off the converter; tests compare the two.
std::string DecodeCp932WithIcu(std::string_view bytes);

struct EncodeResult {
    std::string bytes;     // the encoded text; unencodable characters became "?"
    bool ok = true;        // false when at least one character could not be encoded
    std::string firstBad;  // the first character (UTF-8) that could not be encoded
};

// UTF-8 to bytes in `cs`. Callers that write users' files check `ok` and tell
// the user instead of dropping text silently.
EncodeResult Encode(std::string_view utf8, Charset cs);

// Encodes text whose characters are known to be encodable (ASCII prefixes,
// values that came from a file of the same charset). Unencodable characters
// become "?".
std::string EncodeLossy(std::string_view utf8, Charset cs);

// Number of bytes the character takes in CP932: 1 or 2, or 0 when CP932
// cannot encode it.
int Cp932ByteCount(char32_t c);

}  // namespace qwd
