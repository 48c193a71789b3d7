// Which network a log belongs to, and that every command reads the network's
// files as they are on disk: the rule itself, the cut, and qwdtool on a
// setup with a second network beside the sample.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/app/log_commands.h"
#include "core/app/state.h"
#include "core/log/cut_log.h"
#include "core/log/view_log.h"
#include "core/network/board_data.h"
#include "log_fixture.h"
#include "support/second_network.h"
#include "support/test_support.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::LogFixture;
using test::Sjis;
using test::TempDir;

TEST(LogNetwork, BannerThenFoldersThenPatternsThenTheEntryInUse) {
    TempDir dir;
    const std::string a = dir.str() + "/a", b = dir.str() + "/b", both = dir.str() + "/both";
    for (const std::string& d : {a, a + "/cut", b, both}) {
        fs::create_directories(d);
    }
    Settings s;
    s.NetDataPattern = {"HK", ".nif", ""};
    s.NetDataPath = {"HK.NET", "NIF.NET", "SAMPLE.NET"};
    // Entry 1 keeps its logs in a/ and cuts into a/cut; entry 2 in b/;
    // entries 2 and 3 share both/.
    const std::vector<NetworkFolders> folders = {
        {a, a + "/cut"}, {b, both}, {both, dir.str() + "/sample-cut"}};
    struct Case {
        std::string path;
        std::string banner;  // "-": no banner
        int current;
        int expected;
    };
    const Case cases[] = {
        {b + "/VIEW.LOG", "HK0101.LOG", 3, 1},        // the banner's source decides
        {b + "/VIEW.LOG", "x/NIGHT.NIF", 1, 2},       //
        {a + "/RAW.LOG", "-", 3, 1},                  // logdir
        {a + "/cut/MDHAIKU.LOG", "-", 3, 1},          // cutlogdir
        {a + "/./cut/../RAW.LOG", "-", 3, 1},         // the same folder by another name
        {b + "/SNFREE.LOG", "-", 1, 2},               // before the catch-all pattern
        {both + "/HK0202.LOG", "-", 2, 1},            // two networks there: the pattern
        {dir.str() + "/elsewhere/X.NIF", "-", 3, 2},  // no folder: the pattern
        {dir.str() + "/RAW.LOG", "-", 1, 3},          // the catch-all
    };
    for (const Case& c : cases) {
        const std::string* banner = c.banner == "-" ? nullptr : &c.banner;
        EXPECT_EQ(LogNetDataEntry(s, folders, c.path, banner, c.current), c.expected) << c.path;
    }
    // Without the catch-all, nothing decides: the entry in use stays.
    s.NetDataPattern = {"HK", ".nif", "SN"};
    EXPECT_EQ(LogNetDataEntry(s, folders, dir.str() + "/RAW.LOG", nullptr, 2), 2);
}

TEST(PaddedBoardIDs, BlanksAtTheEndAreNotPartOfTheID) {
    struct Case {
        std::string id;
        std::string unpadded;
    };
    const Case cases[] = {
        {"HAIKU   ", "HAIKU"}, {"TANKA　　 ", "TANKA"}, {"  AB", "  AB"},  // only the end
        {"A B ", "A B"},       {"表　", "表"},          {"   ", ""},      {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnpaddedBoardID(c.id), c.unpadded) << c.id;
    }
}

// A fixed-column header pads the ID; its articles count for the board of the
// list and go to the cut file named without the blanks, unless the board
// already has one under the padded name.
TEST(PaddedBoardIDs, IndexAndCutMatchTheBoardList) {
    LogFixture f;
    f.dir.Write("BOARD.DAT", Sjis("CD=空のボード\r\nEF　=広場\r\n"));
    const std::vector<std::string> raw = {
        "◆B:CD   No:1", "ID:A", "名前:B", "題:C", "本文", "--END",
        "◆B:EF　 No:2", "ID:A", "名前:B", "題:D", "本文", "--END",
    };
    f.dir.Write("cut/T_EF　.LOG", "old\r\n");  // made when the padding went into names
    const std::string path = f.Log("RAW.LOG", raw);
    ASSERT_TRUE(IndexLog(f.state, path));
    ASSERT_EQ(f.state.log.Boards.size(), 2u);
    EXPECT_EQ(f.state.log.Boards[0].BoardID, "CD");
    EXPECT_EQ(f.state.log.Boards[0].Count, 1u);
    EXPECT_EQ(f.state.log.Boards[1].BoardID, "EF");
    EXPECT_EQ(f.state.log.Boards[1].Count, 1u);
    EXPECT_EQ(f.state.log.BBSArticles[0].BoardID, "CD");

    ASSERT_TRUE(CutOnly(f.state, path));
    EXPECT_EQ(f.dir.Read("cut/T_CD.LOG"), Sjis(test::CrLfLines({raw.begin(), raw.begin() + 5})));
    EXPECT_FALSE(fs::exists(f.dir.path() / "cut/T_CD  .LOG"));
    EXPECT_EQ(f.dir.Read("cut/T_EF　.LOG"),
              "old\r\n" + Sjis(test::CrLfLines({raw.begin() + 6, raw.begin() + 11})));
    EXPECT_FALSE(fs::exists(f.dir.path() / "cut/T_EF.LOG"));
    // The viewer names the boards' cut files by the same rule.
    EXPECT_EQ(CutFileName(f.state.net, f.state.programDir, "EF"), f.dir.str() + "/cut/T_EF　.LOG");
    EXPECT_EQ(CutFileName(f.state.net, f.state.programDir, "CD"), f.dir.str() + "/cut/T_CD.LOG");
}

// The net data edited while the program runs: the cut reads it as it is on
// disk, not as it was when a log was opened.
TEST(NetDataOnDisk, TheCutUsesTheFileAsItIsNow) {
    LogFixture f;
    const std::string raw = f.Log("RAW.LOG", {"◆B:AB12 No:1", "ID:A", "名前:B", "題:C", "本文"});
    ASSERT_TRUE(IndexLog(f.state, raw));
    std::string net = f.dir.Read("TEST.NET");
    const std::string header = Sjis("cutfileheader=T_\r\n");
    net.replace(net.find(header), header.size(), Sjis("cutfileheader=NEW_\r\n"));
    f.dir.Write("TEST.NET", net);
    ASSERT_TRUE(CutOnly(f.state, raw));
    EXPECT_TRUE(fs::exists(f.dir.path() / "cut/NEW_AB12.LOG"));
    EXPECT_FALSE(fs::exists(f.dir.path() / "cut/T_AB12.LOG"));
    EXPECT_EQ(f.state.net.cutfileheader, "NEW_");
}

using test::ToolRun;

ToolRun Tool(const std::string& home, const std::string& args) {
    return test::RunTool({.args = args, .home = home, .cwd = home});
}

// The lines of `text` that begin with `kind` and a tab.
std::vector<std::string> Lines(const std::string& text, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(kind + "\t")) {
            lines.push_back(line);
        }
    }
    return lines;
}

struct TwoNetworks {
    TwoNetworks() {
        EXPECT_TRUE(test::WriteSample(home));
        raw = test::AddSecondNetwork(home);
    }
    TempDir dir;
    std::string home = dir.str() + "/s";
    std::string raw;
};

TEST(QwdtoolNetworks, EveryLogOfTheSecondNetworkShowsItsBoards) {
    TwoNetworks t;
    const std::vector<std::string> boards = {"board\t1\tHAIKU\t俳句の板\t2\t1",
                                             "board\t2\tTANKA\t短歌の板\t1\t3"};
    ToolRun raw = Tool(t.home, "index hk/log/HK0101.LOG");
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(Lines(raw.out, "board"), boards);
    EXPECT_EQ(Lines(raw.out, "mail").size(), 1u);

    ASSERT_EQ(Tool(t.home, "cut hk/log/HK0101.LOG").status, 0);
    for (const char* f :
         {"hk/cut/MDHAIKU.LOG", "hk/cut/MDTANKA.LOG", "hk/cut/MDMail.LOG", "hk/log/HKVIEW.LOG"}) {
        EXPECT_TRUE(fs::exists(t.home + "/" + f)) << f;
    }
    EXPECT_FALSE(fs::exists(t.home + "/log/VIEW.LOG"));  // the sample's view log is not touched
    ToolRun view = Tool(t.home, "index hk/log/HKVIEW.LOG");
    EXPECT_EQ(Lines(view.out, "board"), boards);
    ToolRun cut = Tool(t.home, "index hk/cut/MDHAIKU.LOG");
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(Lines(cut.out, "board"),
              std::vector<std::string>(
                  {"board\t1\tHAIKU\t俳句の板\t2\t1", "board\t2\tTANKA\t短歌の板\t0\t0"}));

    // Writing from the cut file takes the second network's templates.
    ToolRun compose = Tool(t.home, "compose new hk/cut/MDHAIKU.LOG 1 0 --title 夏草");
    ASSERT_EQ(compose.status, 0) << compose.err;
    EXPECT_TRUE(compose.out.starts_with("POST HAIKU\nTITLE:夏草\n")) << compose.out;
    EXPECT_NE(compose.out.find("芭蕉庵 (HK00001)"), std::string::npos) << compose.out;

    // The article at a position of the cut file ends where that network says.
    const std::string header = Sjis("ボード:HAIKU   番号:000002");
    const std::string bytes = test::ReadFile(t.home + "/hk/cut/MDHAIKU.LOG");
    ToolRun show =
        Tool(t.home, "show hk/cut/MDHAIKU.LOG " + std::to_string(bytes.find(header) + 1));
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out,
              "ボード:HAIKU   番号:000002 RE:000001\nID:HK00003 名前:蕪村\n題:Re:古池\n"
              "春の海終日のたりのたりかな\n");
}

TEST(QwdtoolNetworks, NetChoosesTheNetworkExplicitly) {
    TwoNetworks t;
    fs::copy_file(t.raw, t.home + "/ELSEWHERE.LOG");  // no folder, no pattern: the catch-all
    ToolRun plain = Tool(t.home, "index ELSEWHERE.LOG");
    EXPECT_EQ(Lines(plain.out, "bbs").size(), 0u);
    ToolRun chosen = Tool(t.home, "--net hk/NET2.NET index ELSEWHERE.LOG");
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(Lines(chosen.out, "bbs").size(), 3u);
    // Also for commands without a log, and a file QWD.INI does not list.
    fs::copy_file(t.home + "/hk/NET2.NET", t.home + "/OTHER.NET");
    ToolRun quote = Tool(t.home, "--net OTHER.NET quote </dev/null");
    EXPECT_EQ(quote.status, 0) << quote.err;
    EXPECT_EQ(Tool(t.home, "--net").status, 2);
}

}  // namespace
}  // namespace qwd
