#include <cstdlib>

#include "core/writing/edit_file.h"
#include "fuzz/fuzz_support.h"

// Input: one byte for the network's charset (even CP932, odd UTF-8), then the
// upload file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    if (size == 0) {
        return 0;
    }
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    s.net.charset = (data[0] & 1) ? Charset::Utf8 : Charset::Cp932;
    std::string path = fuzz::WriteFile(
        "BBSUP.TXT", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    LoadedEditFile loaded = LoadEditFile(path, s.net.charset, s.fb());
    if (loaded.status != LoadStatus::Loaded) {
        return 0;
    }
    // Saving what was loaded and loading it again gives the same text (an
    // empty text is saved as one empty line).
    if (SaveEditFile(path, loaded.text, loaded.format, s.fb())) {
        LoadedEditFile again = LoadEditFile(path, s.net.charset, s.fb());
        std::string expected = loaded.text.empty() ? "\r\n" : loaded.text;
        if (again.status != LoadStatus::Loaded || again.text != expected ||
            again.format.charset != loaded.format.charset ||
            again.format.bom != loaded.format.bom) {
            std::abort();
        }
    }
    return 0;
}
