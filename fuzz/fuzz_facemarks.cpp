/*
 * Writes the raw input to a file and has ReadFacemarks parse it, looking for crashes rather than
 * checking the result.
 */
#include "core/network/facemarks.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    std::string path =
        fuzz::WriteFile("FACE.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
    ReadFacemarks(path, s.net.charset, s.facemarks, s.fb());
    return 0;
}
