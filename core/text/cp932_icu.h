#pragma once

#include <unicode/ucnv.h>

#include <memory>

namespace qwd {

// ICU's name of the CP932 converter: the one name for decoding, encoding
// and the table made at build time.
inline constexpr char kCp932ConverterName[] = "windows-31j";

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// This thread's CP932 converter, set to give U+FFFD for bytes that do not
// decode; null when ICU has no such converter.
UConverter* Cp932Converter();

}  // namespace qwd
