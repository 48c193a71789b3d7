/*
 * Parses the raw input as a signature file, then fetches signatures by name through the list just
 * read. The file has to stay in place for this, since GetSignature is given its path as well as
 * the list.
 */
#include "core/network/signatures.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    std::string path =
        fuzz::WriteFile("SIGN.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
    s.net.signaturefile = path;
    if (ReadSignatures(path, s.net.charset, s.Signatures, s.fb())) {
        for (const auto& sig : s.Signatures) {
            GetSignature(s.Path(s.net.signaturefile), s.net.charset, s.Signatures, sig.Name,
                         s.fb());
        }
        // Two fixed names follow those from the file, whether or not it defines them.
        GetSignature(s.Path(s.net.signaturefile), s.net.charset, s.Signatures, "autochange",
                     s.fb());
        GetSignature(s.Path(s.net.signaturefile), s.net.charset, s.Signatures, "no such name",
                     s.fb());
    }
    return 0;
}
