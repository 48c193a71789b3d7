/*
 * Runs CutLog over small raw logs, each in a LogFixture of its own, and compares the files left
 * behind byte for byte. A cut sorts articles into one file per board, plus one for mail, under
 * cut/, and rebuilds log/VIEW.LOG as a banner line followed, when the last argument is true, by
 * the articles in log order. Expected bytes are mostly slices of the input lines, so dropped lines
 * show up as gaps between slices. The last test checks CutFileName alone, which turns a board id
 * into a path in the cut folder.
 */
#include "core/log/cut_log.h"
#include "core/app/log_commands.h"

#include <gtest/gtest.h>

#include "core/log/view_log.h"
#include "core/settings/paths.h"
#include "log_fixture.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::LogFixture;
using test::Sjis;

// The tests pick articles out by index, so adding or removing a line here means changing the
// slices: mail is 4 to 10, AB12 is 13 to 18, 表ソ01 is 20 to 24.
const std::vector<std::string> kRaw = {
    "ログイン",       // prompt: dropped
    ">>MENU",         // cut-out stretch
    "◆B:AB12 No:99",  // inside the cut-out: dropped
    "<<MENU",
    "■M No:1 ID:M1",  // mail
    "名前:山田",
    "件名:件",
    "本文",
    "■M No:2 ID:M2",  // a second mail ends the first without an end mark
    "名前:鈴木",
    "件名:次",
    "＊以上",        // consumed
    "次へ?",         // dropped
    "◆B:AB12 No:7",  // board article
    "ID:X",
    "＊以上",  // inside the header block: kept
    "題:T",
    "■M mail header inside",  // body text of the board article
    ">>MENU inside",          // body text too
    "--END",
    "◆B:表ソ01 No:8",
    "ID:Y",
    "名前:Z",
    "題:U",
    "表の本文",
};

// The range is half open: Lines(kRaw, 4, 11) takes elements 4 to 10. Nothing checks the bounds, so
// from <= to <= lines.size() must hold.
std::string Lines(const std::vector<std::string>& lines, size_t from, size_t to) {
    return Sjis(CrLfLines(std::vector<std::string>(lines.begin() + from, lines.begin() + to)));
}

TEST(CutLog, WritesCutFilesAndViewLog) {
    LogFixture f;
    std::string raw = f.Log("RAW.LOG", kRaw);
    ASSERT_TRUE(CutLog(f.state, raw, true));
    EXPECT_TRUE(f.feedback.messages.empty());
    EXPECT_EQ(f.feedback.busyDepth, 0);
    // Two mails in one slice: the header at index 8 opens the second directly after the first, and
    // the end mark at 11 is left out.
    const std::string mail = Lines(kRaw, 4, 11);
    // The end mark at index 15 does not close the article because it stands among the four header
    // block lines; the one at 19 does.
    const std::string ab12 = Lines(kRaw, 13, 19);
    // This article has no end mark; the end of the log closes it.
    const std::string hyo = Lines(kRaw, 20, 25);
    EXPECT_EQ(f.dir.Read("cut/T_Mail.LOG"), mail);
    EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), ab12);
    EXPECT_EQ(f.dir.Read("cut/T_表ソ01.LOG"), hyo);
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), Sjis(MakeBanner(raw) + "\r\n") + mail + ab12 + hyo);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(f.dir.path() / "cut")) {
        (void)e;
        ++files;
    }
    // Exactly the three article files: the cut leaves no working file of its own in the folder.
    EXPECT_EQ(files, 3u);

    // Cut files collect; the view log holds the last cutting only.
    ASSERT_TRUE(CutLog(f.state, raw, true));
    EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), ab12 + ab12);
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), Sjis(MakeBanner(raw) + "\r\n") + mail + ab12 + hyo);
}

TEST(CutLog, FlagsAndSettings) {
    {
        LogFixture f;
        std::string raw = f.Log("RAW.LOG", kRaw);
        f.dir.Write("log/VIEW.LOG", "old view log");
        ASSERT_TRUE(CutLog(f.state, raw, false));
        // With false the old view log is still replaced, but by the banner alone; the cut files
        // are written as usual.
        EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), Sjis(MakeBanner(raw) + "\r\n"));
        EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), Lines(kRaw, 13, 19));
    }
    {
        LogFixture f;
        f.state.settings.ChkNoBoardCut = true;
        std::string raw = f.Log("RAW.LOG", kRaw);
        ASSERT_TRUE(CutLog(f.state, raw, true));
        // The setting holds back the mail file as well as the board files, while the view log
        // still receives every article.
        EXPECT_TRUE(std::filesystem::is_empty(f.dir.path() / "cut"));
        EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), Sjis(MakeBanner(raw) + "\r\n") + Lines(kRaw, 4, 11) +
                                                  Lines(kRaw, 13, 19) + Lines(kRaw, 20, 25));
    }
}

TEST(CutLog, MissingRawLogTouchesNothing) {
    LogFixture f;
    f.dir.Write("log/VIEW.LOG", "old");
    std::string raw = f.dir.str() + "/NONE.LOG";
    // A raw log that cannot be read fails the cut before the old view log is replaced.
    EXPECT_FALSE(CutLog(f.state, raw, true));
    EXPECT_EQ(f.feedback.messages.size(), 1u);  // its words: HostileInput.AMissingFileIsSaidOnce
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), "old");
}

TEST(CutLog, CutOutWithoutEndDropsTheRest) {
    LogFixture f;
    std::string raw = f.Log("RAW.LOG", {">>MENU", "■M No:1 ID:M1", "◆B:AB12 No:1"});
    // No <<MENU comes, so both headers are skipped as part of the stretch. That is still a
    // successful cut, and no empty cut file is created.
    ASSERT_TRUE(CutLog(f.state, raw, true));
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), Sjis(MakeBanner(raw) + "\r\n"));
    EXPECT_TRUE(std::filesystem::is_empty(f.dir.path() / "cut"));
}

// An empty prefix matches every line: outside an article each line starts a
// cut-out stretch, and with an empty end the line after it ends the stretch,
// even a header.
TEST(CutLog, EmptyCutOutPrefixesSwallowTheNextLine) {
    LogFixture f;
    f.state.net.cutoutstart = "";
    f.state.net.cutoutend = "";
    const std::vector<std::string> raw = {
        "◆B:AB12 No:1", "ID:A", "名前:B", "題:C", "body", "--END",
        "prompt",  // starts a stretch that the next header ends
        "◆B:AB12 No:2", "ID:X", "名前:Y", "題:Z", "more",
    };
    std::string path = f.Log("RAW.LOG", raw);
    ASSERT_TRUE(CutLog(f.state, path, true));
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), Sjis(MakeBanner(path) + "\r\n") + Lines(raw, 0, 5));
    EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), Lines(raw, 0, 5));
}

TEST(CutLog, RawBytesAreCopiedAsTheyAre) {
    LogFixture f;
    // Undecodable bytes, a NUL, a lone CR line end and a block cut short.
    std::string body = std::string("\x81\xFF\x82 bad", 7) + std::string("\0nul", 4);
    std::string raw = f.dir.Write("RAW.LOG", Sjis("■M No:1\r\n") + body + "\r" + Sjis("◆B:AB12"));
    ASSERT_TRUE(CutLog(f.state, raw, true));
    // Only line ends change: the lone CR comes out as CR LF, and so does the missing end of the
    // last header.
    std::string mail = Sjis("■M No:1\r\n") + body + "\r\n";
    std::string board = Sjis("◆B:AB12\r\n") + "\r\n\r\n\r\n";  // missing block lines are empty
    EXPECT_EQ(f.dir.Read("cut/T_Mail.LOG"), mail);
    EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), board);
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), Sjis(MakeBanner(raw) + "\r\n") + mail + board);
}

TEST(CutLog, UnopenableCutFileSkipsOnlyTheCutFile) {
    LogFixture f;
    std::filesystem::remove_all(f.dir.path() / "cut");
    std::string raw = f.Log("RAW.LOG", {"◆B:AB12 No:1", "ID:A", "名前:B", "題:C", "body"});
    // The missing folder costs only the cut file: the cut succeeds, the view log is complete, and
    // the folder is not created again.
    ASSERT_TRUE(CutLog(f.state, raw, true));
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"),
              Sjis(MakeBanner(raw) + "\r\n") +
                  Lines({"◆B:AB12 No:1", "ID:A", "名前:B", "題:C", "body"}, 0, 5));
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "cut"));
}

TEST(CutLog, NeverWritesOutsideTheCutFolder) {
    LogFixture f;
    std::vector<std::string> lines;
    for (const char* header : {"◆B:../x No:1", "◆B:..\\y", "◆B:a/b:", "◆B:.."}) {
        lines.insert(lines.end(), {header, "ID:A", "名前:B", "題:C"});
    }
    std::string raw = f.Log("RAW.LOG", lines);
    ASSERT_TRUE(CutLog(f.state, raw, false));
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(f.dir.path() / "cut")) {
        names.push_back(e.path().filename().string());
    }
    // Separators and colons become underscores, but the dots stay, since after T_ they are an
    // ordinary part of a name: ".." gives T_.. plus .LOG.
    std::vector<std::string> expected = {"T_.._x.LOG", "T_.._y.LOG", "T_...LOG", "T_a_b_.LOG"};
    // directory_iterator returns entries in no set order, so both lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // One level above cut/, where "../x" would lead.
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "x.LOG"));
}

// A view log name that is a folder cannot be created: the cut files are
// written all the same. One that is a link to a view log has the file it
// points to replaced.
TEST(CutLog, ViewLogThatIsAFolderOrALink) {
    {
        LogFixture f;
        std::filesystem::create_directory(f.dir.path() / "log" / "VIEW.LOG");
        std::string raw = f.Log("RAW.LOG", {"◆B:AB12 No:1", "ID:A", "名前:B", "題:C"});
        ASSERT_TRUE(CutLog(f.state, raw, true));
        EXPECT_TRUE(std::filesystem::is_directory(f.dir.path() / "log" / "VIEW.LOG"));
        // The raw log is a single article without an end mark, so its cut file equals the whole
        // log.
        EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), f.dir.Read("RAW.LOG"));
    }
    {
        LogFixture f;
        f.dir.Write("real/VIEW.LOG", Sjis(MakeBanner("OLD.LOG") + "\r\nold\r\n"));
        std::filesystem::create_symlink(f.dir.path() / "real" / "VIEW.LOG",
                                        f.dir.path() / "log" / "VIEW.LOG");
        std::string raw = f.Log("RAW.LOG", {"◆B:AB12 No:1", "ID:A", "名前:B", "題:C"});
        ASSERT_TRUE(CutLog(f.state, raw, true));
        // The link itself must survive; renaming a new file onto its path would replace the link
        // and leave the target old.
        EXPECT_TRUE(std::filesystem::is_symlink(f.dir.path() / "log" / "VIEW.LOG"));
        EXPECT_EQ(f.dir.Read("real/VIEW.LOG"),
                  Sjis(MakeBanner(raw) + "\r\n") + f.dir.Read("RAW.LOG"));
    }
}

TEST(CutLog, TheViewLogIsNeverTheRawLog) {
    LogFixture f;
    std::string raw = f.Log("log/VIEW.LOG", {"◆B:AB12 No:1", "ID:A", "名前:B", "題:C"});
    std::string before = f.dir.Read("log/VIEW.LOG");
    ASSERT_TRUE(CutLog(f.state, raw, true));
    // Here the raw log sits at the view log's own path, and rebuilding the view log would destroy
    // the input. It is left alone, while the cut file is still written.
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"), before);
    EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), before);
}

TEST(CutFileName, BaseOfEightCharacters) {
    struct Case {
        std::string header;
        std::string id;
        std::string name;
    };
    // The id gets the room the header leaves in eight characters: T_ leaves six, so ABCDEFGHIJ
    // becomes T_ABCDEF. The header itself is not shortened, so LONGHEADER stays ten long and drops
    // the id. Each forbidden or control character becomes one underscore, and so do the dots when
    // the whole base is "..".
    const Case cases[] = {
        {"T_", "Mail", "T_Mail.LOG"},
        {"T_", "ABCDEFGHIJ", "T_ABCDEF.LOG"},
        {"", "ABCDEFGHIJ", "ABCDEFGH.LOG"},
        {"表示", "ソフトウェアの部屋", "表示ソフトウェア.LOG"},  // characters, not bytes
        {"LONGHEAD", "AB", "LONGHEAD.LOG"},
        {"LONGHEADER", "AB", "LONGHEADER.LOG"},
        {"", "a\\b/c:d", "a_b_c_d.LOG"},
        {"", "<>\"|?*", "______.LOG"},
        {"", std::string("a\tb\0c", 5), "a_b_c.LOG"},
        {"", "..", "__.LOG"},
        {"", "", ".LOG"},
    };
    for (const Case& c : cases) {
        LogFixture f;
        f.state.net.cutfileheader = c.header;
        EXPECT_EQ(CutFileName(f.state.net, f.state.programDir, c.id),
                  AddPath(f.dir.str() + "/cut", c.name))
            << c.id;
    }
}

}  // namespace
}  // namespace qwd
