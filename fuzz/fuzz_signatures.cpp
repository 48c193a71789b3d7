#include "core/network/signatures.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    std::string path =
        fuzz::WriteFile("SIGN.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
    s.net.signaturefile = path;
    if (ReadSignatures(s, path)) {
        for (const auto& sig : s.Signatures) {
            GetSignature(s, sig.Name);
        }
        GetSignature(s, "autochange");
        GetSignature(s, "no such name");
    }
    return 0;
}
