#include <cstdlib>

#include "core/text/chars.h"
#include "core/writing/line_fold.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// Input: one byte for the width (0..127), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    if (size == 0) {
        return 0;
    }
    int width = data[0] & 0x7F;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string folded = FoldLines(text, width);
    FoldPosition(text, width);
    // Folding only adds line breaks: nothing of the text is lost or changed.
    if (WithoutLineBreaks(folded) != WithoutLineBreaks(FromU32(ToU32(text)))) {
        std::abort();
    }
    return 0;
}
