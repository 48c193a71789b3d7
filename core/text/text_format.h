#pragma once
// How a text file is stored: its charset and whether a UTF-8 byte-order mark
// leads it. Every reader finds it the same way (a byte-order mark means UTF-8,
// else the charset the file's owner names) and every writer writes a file
// back the way it was read. Lines: readers accept CR LF, LF and lone CR as
// line ends; writers write CR LF.

#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

struct TextFileFormat {
    Charset charset = Charset::Cp932;
    bool bom = false;  // a UTF-8 byte-order mark in front (only ever with UTF-8)

    bool operator==(const TextFileFormat&) const = default;
};

// The format of a file whose first bytes are `head` (or that starts with a
// byte-order mark or not): UTF-8 with the mark when it has one, else
// `fallback` without one.
TextFileFormat DetectTextFormat(std::string_view head, Charset fallback);
TextFileFormat TextFormatFor(bool startsWithBom, Charset fallback);

// A whole file's bytes as UTF-8 text: the byte-order mark (when the format
// has one and the bytes start with it) is dropped, the rest decoded.
std::string DecodeText(std::string_view bytes, const TextFileFormat& format);

// The decoded lines of a whole file, split at CR LF, LF or lone CR.
std::vector<std::string> DecodeLines(std::string_view bytes, const TextFileFormat& format);

// UTF-8 text as the bytes of a file in `format`: encoded (see Encode for `ok`
// and `firstBad`), the byte-order mark in front when the format has one. Line
// ends are written as they are in the text.
EncodeResult EncodeText(std::string_view text, const TextFileFormat& format);

}  // namespace qwd
