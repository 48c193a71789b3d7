#include <cstdlib>
#include <string>

#include "core/search/cp932_fold.h"
#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"

// Input: one byte (bit 0: the line is UTF-8, else CP932; the rest: the size
// of the pieces less one), then the raw bytes of a line. Folding the line by
// the table, in those pieces, gives what decoding and folding the whole
// line through ICU gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    if (size == 0) {
        return 0;
    }
    const Charset cs = (data[0] & 1) != 0 ? Charset::Utf8 : Charset::Cp932;
    const size_t piece = 1 + (data[0] >> 1);
    const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
    Cp932LineFolder cp932;
    Utf8LineFolder utf8;
    std::u32string chars;
    for (size_t at = 0; at < raw.size(); at += piece) {
        if (cs == Charset::Cp932) {
            cp932.Add(raw.substr(at, piece), chars);
        } else {
            utf8.Add(raw.substr(at, piece), chars);
        }
    }
    cs == Charset::Cp932 ? cp932.End(chars) : utf8.End(chars);
    if (chars != ToU32(FoldForSearch(Decode(raw, cs)))) {
        std::abort();
    }
    return 0;
}
