#pragma once
// A small network for the log tests: net data, board data and folders in a
// temporary program folder, and a State set up as start-up would leave it.

#include <memory>
#include <string>

#include "core/app/state.h"
#include "core/network/net_data.h"
#include "support/test_support.h"

namespace qwd::test {

// Mail: 3-line blocks; board articles: 4-line blocks. Written in CP932.
inline const char kLogNetData[] =
    "テスト用ネット\r\n"
    "boarddatafile=BOARD.DAT\r\n"
    "mailheader=■M \r\n"
    "maillines=3\r\n"
    "mailnumber=0,No:,3,0\r\n"
    "mailwriterid=0,ID:,3,0\r\n"
    "mailwriter=1,名前:,3,0\r\n"
    "mailtitle=2,件名:,3,0\r\n"
    "bbsheader=◆B:\r\n"
    "bbslines=4\r\n"
    "bbsboardid=0,B:,2,4\r\n"
    "bbswnumber=0,No:,3,0\r\n"
    "bbsresfrom=0,Re:,3,0\r\n"
    "bbswriterid=1,ID:,3,0\r\n"
    "bbswriter=2,名前:,3,0\r\n"
    "bbstitle=3,題:,2,0\r\n"
    "endmark=＊以上\r\n"
    "endmark=--END\r\n"
    "titlecut=Re:\r\n"
    "titlecut=Re:Re:\r\n"
    "cutoutstart=>>MENU\r\n"
    "cutoutend=<<MENU\r\n"
    "cutfileheader=T_\r\n"
    "cutlogdir=cut\r\n"
    "viewlogfile=log\\VIEW.LOG\r\n";

inline const char kLogBoards[] =
    "; boards\r\n"
    "[BOARDS]\r\n"
    "表ソ01=表とソフト\r\n"
    "AB12 = 雑談 \r\n"
    "\r\n"
    "CD34=空のボード\r\n";

struct LogFixture {
    // Reports go to `reports`, or to the recording `feedback`.
    explicit LogFixture(Feedback* reports = nullptr) : state(reports ? *reports : feedback) {
        state.programDir = dir.str();
        dir.Write("TEST.NET", Sjis(kLogNetData));
        dir.Write("BOARD.DAT", Sjis(kLogBoards));
        std::filesystem::create_directories(dir.path() / "cut");
        std::filesystem::create_directories(dir.path() / "log");
        state.settings.NetDataPattern = {""};
        state.settings.NetDataPath = {"TEST.NET"};
        state.settings.NetDataIndex = 1;
        const std::string net = state.Path("TEST.NET");
        state.netDataFile = {net, StateOf(net)};
        ReadNetData(net, state.net, state.fb());
        state.NetDataLoaded = 1;
    }
    // Writes a log (UTF-8 lines, CP932 on disk, CR LF) and returns its path.
    std::string Log(const std::string& name, const std::vector<std::string>& lines) {
        return dir.Write(name, Sjis(CrLfLines(lines)));
    }

    TempDir dir;
    RecordingFeedback feedback;
    State state;
};

// The article list's display options as the bits of `options` (0 to 63):
// board, number, writer ID, writer name, tree, tree mark before the title.
inline Settings RowSettings(int options) {
    Settings s;
    s.ChkBoardNumber = options & 1;
    s.ChkArticleNumber = options & 2;
    s.ChkWriterID = options & 4;
    s.ChkWriterName = options & 8;
    s.ChkTreeView = options & 16;
    s.TreeViewLoc = (options & 32) ? 1 : 0;
    return s;
}

}  // namespace qwd::test
