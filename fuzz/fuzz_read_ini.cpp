#include <cstdlib>

#include "core/settings/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    fuzz::WriteFile("QWD.INI", std::string_view(reinterpret_cast<const char*>(data), size));
    if (!ReadIni(s.programDir, s.settings, s.fb()) || !WriteIni(s.programDir, s.settings, s.fb())) {
        return 0;
    }
    // What the program writes it reads back the same. (The first writing may
    // fill in defaults for keys the input lacked; from then on nothing changes.)
    State written = fuzz::MakeState(fb);
    if (!ReadIni(written.programDir, written.settings, written.fb())) {
        std::abort();
    }
    std::string text = IniText(written.settings);
    if (WriteIni(written.programDir, written.settings, written.fb())) {
        State again = fuzz::MakeState(fb);
        if (!ReadIni(again.programDir, again.settings, again.fb()) ||
            IniText(again.settings) != text) {
            std::abort();
        }
    }
    return 0;
}
