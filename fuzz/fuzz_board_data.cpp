/*
 * Runs ReadBoardData on a file holding the raw input; its result is not checked, so only a crash
 * or sanitizer report counts.
 */
#include "core/network/board_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    std::string path =
        fuzz::WriteFile("BOARD.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
    ReadBoardData(path, s.net.charset, s.log.Boards, s.fb());
    return 0;
}
