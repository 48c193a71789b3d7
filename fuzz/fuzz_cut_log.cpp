#include <filesystem>

#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "fuzz/fuzz_support.h"

// The net data is fixed (so cutting writes only inside the fuzz folder); the
// input is the raw log.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    namespace fs = std::filesystem;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    static const std::string net = fuzz::WriteFile(
        "NET.DAT",
        "net\r\nmailheader=MAIL \r\nbbsheader=BBS \r\nbbslines=3\r\n"
        "bbsboardid=0,[,1,8\r\nendmark=---\r\nendmark=END\r\ncutoutstart=<<\r\n"
        "cutoutend=>>\r\ncutfileheader=C\r\ncutlogdir=cut\r\nviewlogfile=VIEW.LOG\r\n");
    static const bool once = [] {
        fs::create_directories(fuzz::Folder() + "/cut");
        return true;
    }();
    (void)once;
    ReadNetData(s, net);
    std::string raw =
        fuzz::WriteFile("RAW.LOG", std::string_view(reinterpret_cast<const char*>(data), size));
    CutLog(s, raw, true);
    s.settings.ChkNoBoardCut = true;
    CutLog(s, raw, false);
    // Every file cutting made must be inside the cut folder.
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
