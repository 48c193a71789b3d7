#include "core/settings/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    fuzz::WriteFile("QWD.INI", std::string_view(reinterpret_cast<const char*>(data), size));
    ReadIni(s);
    IniText(s.settings);
    return 0;
}
