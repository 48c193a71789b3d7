#include <cstdlib>
#include <filesystem>

#include "core/app/log_commands.h"
#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "fuzz/fuzz_support.h"

// Input: a net data file, "\0\0", a raw log. The folders the net data names
// are replaced by fixed ones, so that cutting writes only inside the fuzz
// folder; everything else of the net data is the input's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    namespace fs = std::filesystem;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    auto parts = fuzz::Parts(data, size, 2);
    static const bool once = [] {
        fs::create_directories(fuzz::Folder() + "/cut");
        return true;
    }();
    (void)once;
    ReadNetData(fuzz::WriteFile("NET.DAT", parts[0]), s.net, s.fb());
    s.net.cutlogdir = "cut";
    s.net.viewlogfile = "VIEW.LOG";
    std::string raw = fuzz::WriteFile("RAW.LOG", parts[1]);
    CutLog(s, raw, true);
    s.settings.ChkNoBoardCut = true;
    CutLog(s, raw, false);
    // Every file cutting made must be inside the cut folder: a board ID never
    // leads anywhere else.
    for (const auto& e : fs::directory_iterator(fuzz::Folder())) {
        std::string name = e.path().filename().string();
        if (name != "cut" && name != "NET.DAT" && name != "RAW.LOG" && name != "VIEW.LOG") {
            std::abort();
        }
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fuzz::Folder() + "/cut")) {
        if (e.is_directory()) {
            std::abort();
        }
        fs::remove(e.path(), ec);
    }
    return 0;
}
