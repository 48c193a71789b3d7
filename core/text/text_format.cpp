/*
 * Settles a file's charset and byte-order mark, then applies that pair when decoding and encoding;
 * splitting into lines is left to SplitLines, after decoding.
 */
#include "core/text/text_format.h"

#include "core/text/text_file.h"

namespace qwd {

TextFileFormat DetectTextFormat(std::string_view head, Charset fallback) {
    return TextFormatFor(HasUtf8Bom(head), fallback);
}

TextFileFormat TextFormatFor(bool startsWithBom, Charset fallback) {
    return startsWithBom ? TextFileFormat{Charset::Utf8, true} : TextFileFormat{fallback, false};
}

std::string DecodeText(std::string_view bytes, const TextFileFormat& format) {
    if (format.bom && HasUtf8Bom(bytes)) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    return Decode(bytes, format.charset);
}

std::vector<std::string> DecodeLines(std::string_view bytes, const TextFileFormat& format) {
    return SplitLines(DecodeText(bytes, format));
}

EncodeResult EncodeText(std::string_view text, const TextFileFormat& format) {
    EncodeResult result = Encode(text, format.charset);
    // The mark is inserted after encoding, so it never passes through Encode. With any charset but
    // UTF-8, `bom` has no effect here.
    if (format.bom && format.charset == Charset::Utf8) {
        result.bytes.insert(0, kUtf8Bom);
    }
    return result;
}

}  // namespace qwd
