/*
 * Checks how QWD.INI is turned into Settings and back, plus the small helpers for booleans and
 * paths. The reading tests write lines into a temporary folder, run ReadIni and look at the
 * resulting fields, and the writing tests compare IniText and the bytes that WriteIni leaves on
 * disk. Round trips join the two: one fixture writes, its file is copied into a second fixture,
 * and that one reads it, so a value can arrive only through the file. FullSettings and kFullIni
 * describe the same content as a struct and as text and have to be changed together. Strings are
 * UTF-8 here, and Sjis converts them where the file is expected in Shift_JIS.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/state.h"
#include "core/settings/paths.h"
#include "core/settings/settings.h"
#include "core/text/charset.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

// One temporary program folder with its own State and recorded messages. The order of the members
// matters: state is built from fb, so fb has to be declared first and is then also destroyed after
// it.
struct IniFixture {
    RecordingFeedback fb;
    TempDir dir;
    State state{fb};

    IniFixture() { state.programDir = dir.str(); }
    std::string IniPath() const { return AddPath(dir.str(), "QWD.INI"); }
    // Replaces the whole file but leaves state.settings as it is, so a second call reads into the
    // values of the first. RereadStartsTheNetDataListAgain depends on that.
    bool Read(const std::vector<std::string>& lines) {
        dir.Write("QWD.INI", Sjis(CrLfLines(lines)));
        return ReadIni(state.programDir, state.settings, state.fb());
    }
};

// Spaces around the word and its case are ignored, but the rest has to be exactly "false". An
// inner space as in " f alse", an extra letter, "0" and the empty string therefore all give true.
TEST(StrToBool, OnlyFalseIsFalse) {
    struct Row {
        std::string text;
        bool expected;
    } rows[] = {
        {"", true},       {"yes", true},     {"True", true},       {"0", true},
        {"false", false}, {"FALSE", false},  {"  FALSE  ", false}, {"False", false},
        {"falsey", true}, {" f alse", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(StrToBool(r.text), r.expected) << "[" << r.text << "]";
    }
    EXPECT_EQ(BoolToStr(true), "True");
    EXPECT_EQ(BoolToStr(false), "False");
}

// One row per reading rule: the lines after the section line, and what they give.
TEST(ReadIni, KeyRules) {
    // The check also gets the fixture's folder, because the expected help file paths contain a
    // temporary name that is known only at run time.
    struct Row {
        std::string name;
        std::vector<std::string> lines;
        std::function<void(const Settings&, const std::string& dir)> check;
    };
    const std::vector<Row> rows = {
        {"empty bool is True",
         {"ChkBoardNumber="},
         [](const Settings& s, auto&) { EXPECT_TRUE(s.ChkBoardNumber); }},
        {"yes is True",
         {"ChkBoardNumber=yes"},
         [](const Settings& s, auto&) { EXPECT_TRUE(s.ChkBoardNumber); }},
        {"spaced FALSE is False",
         {"ChkBoardNumber=  FALSE  "},
         [](const Settings& s, auto&) { EXPECT_FALSE(s.ChkBoardNumber); }},
        {"every check box",
         {"chkarticlenumber=True", "CHKWRITERID=True", "ChkWriterName=True", "ChkTreeView=True",
          "ChkNoBoardCut=True", "ChkSideKeyLock=True", "ChkBoardSkip=True"},
         [](const Settings& s, auto&) {
             // The keys in this row are written in differing case, so it also shows that key names
             // match without regard to case.
             EXPECT_TRUE(s.ChkArticleNumber && s.ChkWriterID && s.ChkWriterName && s.ChkTreeView &&
                         s.ChkNoBoardCut && s.ChkSideKeyLock && s.ChkBoardSkip);
             // Has no line in this row, so it has to keep its default of false while its
             // neighbours are set.
             EXPECT_FALSE(s.ChkBoardNumber);
         }},
        {"TOPOFLIST leaves ChkSideKeyWork",
         {"ChkTreeViewLoc=TOPOFLIST"},
         [](const Settings& s, auto&) {
             // The value matches in any case. The next row first sets TopOfList and then "x",
             // which shows that an unknown value puts 1 back to 0 instead of being skipped.
             EXPECT_EQ(s.TreeViewLoc, 1);
             EXPECT_EQ(s.ChkSideKeyWork, 0);
         }},
        {"other tree place is before the title",
         {"ChkTreeViewLoc=TopOfList", "ChkTreeViewLoc=x"},
         [](const Settings& s, auto&) { EXPECT_EQ(s.TreeViewLoc, 0); }},
        {"board select",
         {"ChkSideKeyWork=boardSELECT"},
         [](const Settings& s, auto&) { EXPECT_EQ(s.ChkSideKeyWork, 0); }},
        {"anything else selects articles",
         {"ChkSideKeyWork=whatever"},
         [](const Settings& s, auto&) { EXPECT_EQ(s.ChkSideKeyWork, 1); }},
        {"unknown size letter is Middle at 12",
         {"FontSize=xyz"},
         [](const Settings& s, auto&) {
             // An unknown size is stored as "Middle", not as the text from the file, and still
             // counts as applied.
             EXPECT_EQ(s.FontSize, "Middle");
             EXPECT_DOUBLE_EQ(s.FontPointSize, 12);
             EXPECT_TRUE(s.FontSizeApplied);
         }},
        {"empty size is Middle",
         {"FontSize="},
         [](const Settings& s, auto&) { EXPECT_EQ(s.FontSize, "Middle"); }},
        {"Large with LargeSize 0 is 13.5",
         {"LargeSize=0", "FontSize=Large"},
         [](const Settings& s, auto&) {
             // A step of 0 means not set: it is stored as an empty string, and the built-in 13.5
             // for Large is used.
             EXPECT_DOUBLE_EQ(s.FontPointSize, 13.5);
             EXPECT_EQ(s.LargeSize, "");
             EXPECT_EQ(s.FontSize, "Large");
         }},
        {"size steps before FontSize apply",
         {"SmallSize=8.25", "fontsize=small"},
         [](const Settings& s, auto&) {
             // The size is looked up at the moment the FontSize line is read, so the 8.25 from the
             // line before is already in force. The word itself keeps the spelling of the file,
             // "small".
             EXPECT_DOUBLE_EQ(s.FontPointSize, 8.25);
             EXPECT_EQ(s.FontSize, "small");
         }},
        {"size steps after FontSize do not",
         {"FontSize=Large", "LargeSize=20"},
         [](const Settings& s, auto&) {
             // The reverse order: FontSize has already settled on the built-in 13.5, and the later
             // 20 is stored without changing the point size.
             EXPECT_DOUBLE_EQ(s.FontPointSize, 13.5);
             EXPECT_EQ(s.LargeSize, "20");
         }},
        {"small built in",
         {"FontSize=S"},
         [](const Settings& s, auto&) { EXPECT_DOUBLE_EQ(s.FontPointSize, 9.75); }},
        {"middle step",
         {"MiddleSize=11", "FontSize=m"},
         [](const Settings& s, auto&) { EXPECT_DOUBLE_EQ(s.FontPointSize, 11); }},
        {"no font lines: default name, nothing applied",
         {},
         [](const Settings& s, auto&) {
             EXPECT_EQ(s.FontName, "ＭＳ 明朝");
             // The default name alone can't tell whether the file gave a font, so these flags
             // record which lines were really present.
             EXPECT_FALSE(s.FontNameApplied || s.FontSizeApplied || s.FontBoldApplied ||
                          s.ForeColorApplied || s.BackColorApplied);
             EXPECT_EQ(s.ViewGeometryKeys | s.EditGeometryKeys, 0u);
         }},
        {"font name and bold",
         {"FontName=ＭＳ ゴシック", "ChkFontBold=True"},
         [](const Settings& s, auto&) {
             EXPECT_EQ(s.FontName, "ＭＳ ゴシック");
             EXPECT_TRUE(s.FontNameApplied && s.FontBoldApplied && s.ChkFontBold);
         }},
        {"colours: hex and decimal",
         {"ForeColor=&h80000008", "BackColor=255"},
         [](const Settings& s, auto&) {
             // With the &h prefix the digits are hexadecimal, and without it they are decimal, so
             // 255 gives 0xFF.
             EXPECT_EQ(s.ForeColor, kSystemWindowText);
             EXPECT_EQ(s.BackColor, 0xFFu);
             EXPECT_TRUE(s.ForeColorApplied && s.BackColorApplied);
         }},
        {"lower-case hex digits",
         {"BackColor=&Hc0ffee"},
         [](const Settings& s, auto&) { EXPECT_EQ(s.BackColor, 0xC0FFEEu); }},
        {"net data file without slash",
         {"NetDataFile=net.dat"},
         [](const Settings& s, auto&) {
             // Without a slash the whole value is the path and the pattern stays empty.
             ASSERT_EQ(s.NetDataCount(), 1u);
             EXPECT_EQ(s.NetDataPattern[0], "");
             EXPECT_EQ(s.NetDataPath[0], "net.dat");
             EXPECT_EQ(s.NetDataIndex, 1);
         }},
        {"two net data files",
         {"NetDataFile=NIF*.LOG/nifty/nif.dat", "NetDataFile=/pc.dat"},
         [](const Settings& s, auto&) {
             // The split is at the first slash only: "NIF*.LOG/nifty/nif.dat" gives the pattern
             // "NIF*.LOG" and keeps the second slash in the path. A leading slash gives an empty
             // pattern.
             ASSERT_EQ(s.NetDataCount(), 2u);
             EXPECT_EQ(s.NetDataPattern[0], "NIF*.LOG");
             EXPECT_EQ(s.NetDataPath[0], "nifty/nif.dat");
             EXPECT_EQ(s.NetDataPattern[1], "");
             EXPECT_EQ(s.NetDataPath[1], "pc.dat");
             // Counts from 1 and ends on the last entry read, here the second.
             EXPECT_EQ(s.NetDataIndex, 2);
         }},
        {"bare help file is in the program folder",
         {"MiniHelpFile=help.txt"},
         [](const Settings& s, const std::string& dir) {
             // Only a name without any separator is joined to the program folder. The next two
             // rows show that a backslash or a slash leaves the value unchanged.
             EXPECT_EQ(s.MiniHelpFile, AddPath(dir, "help.txt"));
         }},
        {"help file with backslash unchanged",
         {"MiniHelpFile=C:\\QWD\\help.txt"},
         [](const Settings& s, auto&) { EXPECT_EQ(s.MiniHelpFile, "C:\\QWD\\help.txt"); }},
        {"help file with slash unchanged",
         {"MiniHelpFile=doc/help.txt"},
         [](const Settings& s, auto&) { EXPECT_EQ(s.MiniHelpFile, "doc/help.txt"); }},
        {"empty help file gets the default",
         {"MiniHelpFile="},
         [](const Settings& s, const std::string& dir) {
             EXPECT_EQ(s.MiniHelpFile, AddPath(dir, "QWD.txt"));
         }},
        {"empty command name keeps nothing",
         {"CommandName1=Grep", "CommandName2="},
         [](const Settings& s, auto&) {
             // Commands and their names are numbered from 1 as in the file, so slot 0 does not
             // belong to a key.
             EXPECT_EQ(s.CommandName[1], "Grep");
             EXPECT_EQ(s.CommandName[2], "");
         }},
        {"commands, also empty",
         {"Command1=grep -n", "Command4=x", "Command4=", "Command5=no"},
         [](const Settings& s, auto&) {
             EXPECT_EQ(s.Command[1], "grep -n");
             // The second Command4 line clears the "x" of the first, so an empty value is stored
             // and not ignored. Command5 is past the last slot and must not make the read fail or
             // give a message.
             EXPECT_EQ(s.Command[4], "");
         }},
        {"geometry: keys trimmed, leading number",
         {"  vLEFT  =  300twips", "EHeight=4500"},
         [](const Settings& s, auto&) {
             // Spaces around key and value are dropped and the number ends at the first character
             // that is not a digit, so "300twips" gives 300.
             EXPECT_EQ(s.View.Left, 300);
             EXPECT_EQ(s.Edit.Height, 4500);
             // Which keys were there, so that the others keep the design values.
             EXPECT_EQ(s.ViewGeometryKeys, kGeometryLeft);
             EXPECT_EQ(s.EditGeometryKeys, kGeometryHeight);
         }},
        {"later line wins, sections do not matter",
         {"[Other]", "ArticleListRows=5", "no equals here", "articlelistrows=12"},
         [](const Settings& s, auto&) { EXPECT_EQ(s.ArticleListRows, 12); }},
        {"backup folder and value trimmed",
         {"BackUpDir=  C:\\BACK  "},
         [](const Settings& s, auto&) { EXPECT_EQ(s.BackUpDir, "C:\\BACK"); }},
    };
    // Each row gets a new fixture, so it starts from default settings and no value leaks in from
    // the row before.
    for (const Row& r : rows) {
        // The checks run inside lambdas shared by one loop, so without this trace a failure would
        // not say which row it belongs to.
        SCOPED_TRACE(r.name);
        IniFixture f;
        std::vector<std::string> lines = {"[QWD.INI]"};
        lines.insert(lines.end(), r.lines.begin(), r.lines.end());
        ASSERT_TRUE(f.Read(lines));
        EXPECT_TRUE(f.fb.messages.empty());
        // Depth back at 0 together with a count above 0 means that the busy state was entered
        // during the read and properly left again.
        EXPECT_EQ(f.fb.busyDepth, 0);
        EXPECT_GT(f.fb.busyCount, 0);
        r.check(f.state.settings, f.dir.str());
    }
}

// Both reads go into the same Settings. If ReadIni only appended, the count would be 2 and the
// first path would still be "a.dat".
TEST(ReadIni, RereadStartsTheNetDataListAgain) {
    IniFixture f;
    ASSERT_TRUE(f.Read({"NetDataFile=/a.dat"}));
    ASSERT_TRUE(f.Read({"NetDataFile=/b.dat"}));
    ASSERT_EQ(f.state.settings.NetDataCount(), 1u);
    EXPECT_EQ(f.state.settings.NetDataPath[0], "b.dat");
}

// The first file has no mark and is read as Shift_JIS, the second starts with the UTF-8 mark.
// Reading both into one Settings shows that IniCharset is set anew by the second read.
TEST(ReadIni, CharsetFollowsTheByteOrderMark) {
    IniFixture f;
    f.dir.Write("QWD.INI", Sjis(CrLfLines({"FontName=ＭＳ ゴシック"})));
    ASSERT_TRUE(ReadIni(f.state.programDir, f.state.settings, f.state.fb()));
    EXPECT_EQ(f.state.settings.FontName, "ＭＳ ゴシック");
    EXPECT_EQ(f.state.settings.IniCharset, Charset::Cp932);

    f.dir.Write("QWD.INI", std::string(kUtf8Bom) + CrLfLines({"FontName=Noto 明朝 ①"}));
    ASSERT_TRUE(ReadIni(f.state.programDir, f.state.settings, f.state.fb()));
    EXPECT_EQ(f.state.settings.FontName, "Noto 明朝 ①");
    EXPECT_EQ(f.state.settings.IniCharset, Charset::Utf8);
}

// The struct form of kFullIni. Fields not set here, such as ChkBoardSkip, keep their defaults and
// appear there as False or empty.
Settings FullSettings() {
    Settings s;
    // Filled by position as Left, Top, Width, Height, so 9600 becomes VWidth.
    s.View = {120, 240, 9600, 7200};
    s.Edit = {-15, 0, 8000, 6000};
    // One size step is enough to have all three lines written, the other two with empty values.
    s.MiddleSize = "11.25";
    // Pattern and path belong together by index. The empty second pattern becomes the leading
    // slash in "NetDataFile=/C:\QWD\pc.dat", which lets the reader split it again.
    s.NetDataPattern = {"NIF*.LOG", ""};
    s.NetDataPath = {"nifty/nif.dat", "C:\\QWD\\pc.dat"};
    // This has no line in the file. Reading the two entries back gives 2, so the round trip test
    // does not compare it.
    s.NetDataIndex = 1;
    // The slash matters: a bare name would come back joined to the program folder, and the round
    // trip would no longer give the same text.
    s.MiniHelpFile = "/opt/qwd/QWD.txt";
    s.BackUpDir = "backup";
    s.ChkBoardNumber = true;
    s.ChkWriterID = true;
    s.ChkTreeView = true;
    s.TreeViewLoc = 1;
    s.ArticleListRows = 8;
    s.ChkNoBoardCut = true;
    s.ChkSideKeyWork = 1;
    s.Command = {"", "grep 表示", "", "", "x"};
    s.CommandName = {"", "検索(&G)", "", "", ""};
    s.FontName = "ＭＳ 明朝";
    s.FontSize = "Large";
    s.ChkFontBold = true;
    s.ForeColor = 0xABCDEFu;
    s.BackColor = 0x80000005u;
    return s;
}

// The order of lines, the blank lines between groups and the spelling of the values are all part
// of what is compared.
const std::vector<std::string> kFullIni = {
    "[QWD.INI]",
    "VLeft=120",
    "VTop=240",
    "VWidth=9600",
    "VHeight=7200",
    "",
    "ELeft=-15",
    "ETop=0",
    "EWidth=8000",
    "EHeight=6000",
    "",
    "LargeSize=",
    "MiddleSize=11.25",
    "SmallSize=",
    "",
    "[Files]",
    "NetDataFile=NIF*.LOG/nifty/nif.dat",
    "NetDataFile=/C:\\QWD\\pc.dat",
    "MiniHelpFile=/opt/qwd/QWD.txt",
    "BackUpDir=backup",
    "",
    "[OptionSet1]",
    "ChkBoardNumber=True",
    "ChkArticleNumber=False",
    "ChkWriterID=True",
    "ChkWriterName=False",
    "ChkTreeView=True",
    "ChkTreeViewLoc=TopOfList",
    "ArticleListRows=8",
    "ChkBoardSkip=False",
    "ChkNoBoardCut=True",
    "ChkSideKeyLock=False",
    "ChkSideKeyWork=ArticleSelect",
    "Command1=grep 表示",
    "Command2=",
    "Command3=",
    "Command4=x",
    "CommandName1=検索(&G)",
    "CommandName2=",
    "CommandName3=",
    "CommandName4=",
    "",
    "[OptionSet2]",
    "FontName=ＭＳ 明朝",
    "FontSize=Large",
    "ChkFontBold=True",
    "ForeColor=&hABCDEF",
    "BackColor=&h80000005",
    "",
    "[OptionSet3]",
    "",
};

TEST(WriteIni, WritesTheFullLayoutByteForByte) {
    IniFixture f;
    f.state.settings = FullSettings();
    // Comparing the text before the file separates a mistake in the layout from one in the
    // encoding.
    EXPECT_EQ(IniText(f.state.settings), CrLfLines(kFullIni));
    ASSERT_TRUE(WriteIni(f.state.programDir, f.state.settings, f.state.fb()));
    EXPECT_TRUE(f.fb.messages.empty());
    EXPECT_EQ(f.fb.busyDepth, 0);
    EXPECT_EQ(f.dir.Read("QWD.INI"), Sjis(CrLfLines(kFullIni)));
}

TEST(WriteIni, SizeLinesOnlyWhenOneIsSet) {
    Settings s;
    // Colours follow the palette until QWD.INI gives them.
    EXPECT_NE(IniText(s).find("ForeColor=&h80000008\r\nBackColor=&h80000005\r\n"),
              std::string::npos);
    // Zero is written as a single digit, "&h0", without padding.
    s.ForeColor = s.BackColor = 0;
    std::string text = IniText(s);
    EXPECT_EQ(text.find("LargeSize"), std::string::npos);
    // The exact run of lines shows two omissions: no size lines between EHeight and [Files], and
    // no NetDataFile line when the list is empty.
    EXPECT_NE(text.find("EHeight=0\r\n\r\n[Files]\r\nMiniHelpFile=\r\n"), std::string::npos);
    EXPECT_NE(text.find("ChkTreeViewLoc=BeforeTitle\r\n"), std::string::npos);
    EXPECT_NE(text.find("ChkSideKeyWork=BoardSelect\r\n"), std::string::npos);
    EXPECT_NE(text.find("ForeColor=&h0\r\nBackColor=&h0\r\n"), std::string::npos);
}

// The single comparisons name the field that went wrong. The IniText comparison at the end then
// covers the written values not listed, such as the check boxes.
TEST(WriteIni, RoundTripKeepsEverySetting) {
    IniFixture f;
    f.state.settings = FullSettings();
    ASSERT_TRUE(WriteIni(f.state.programDir, f.state.settings, f.state.fb()));

    IniFixture g;
    g.dir.Write("QWD.INI", f.dir.Read("QWD.INI"));
    ASSERT_TRUE(ReadIni(g.state.programDir, g.state.settings, g.state.fb()));
    const Settings& a = f.state.settings;
    const Settings& b = g.state.settings;
    EXPECT_EQ(b.View.Left, a.View.Left);
    EXPECT_EQ(b.View.Height, a.View.Height);
    EXPECT_EQ(b.Edit.Left, a.Edit.Left);
    EXPECT_EQ(b.Edit.Width, a.Edit.Width);
    EXPECT_EQ(b.MiddleSize, a.MiddleSize);
    EXPECT_EQ(b.NetDataPattern, a.NetDataPattern);
    EXPECT_EQ(b.NetDataPath, a.NetDataPath);
    EXPECT_EQ(b.MiniHelpFile, a.MiniHelpFile);
    EXPECT_EQ(b.BackUpDir, a.BackUpDir);
    EXPECT_EQ(b.TreeViewLoc, a.TreeViewLoc);
    EXPECT_EQ(b.ChkSideKeyWork, a.ChkSideKeyWork);
    EXPECT_EQ(b.ArticleListRows, a.ArticleListRows);
    EXPECT_EQ(b.Command, a.Command);
    EXPECT_EQ(b.CommandName, a.CommandName);
    EXPECT_EQ(b.FontName, a.FontName);
    EXPECT_EQ(b.FontSize, a.FontSize);
    EXPECT_EQ(b.ForeColor, a.ForeColor);
    EXPECT_EQ(b.BackColor, a.BackColor);
    // Written again, the file is the same.
    EXPECT_EQ(IniText(b), IniText(a));
}

// FullSettings() with every written value changed.
Settings OtherFullSettings() {
    // Fields left alone count as changed too: ChkBoardNumber stays false here and is true in
    // FullSettings.
    Settings s;
    s.View = {1, 2, 3, 4};
    s.Edit = {5, 6, 7, 8};
    s.LargeSize = "20";
    s.MiddleSize = "12.5";
    s.SmallSize = "8";
    // One entry is enough, because WrittenValues keeps the first NetDataFile line: "/other.dat"
    // here against "NIF*.LOG/nifty/nif.dat".
    s.NetDataPattern = {""};
    s.NetDataPath = {"other.dat"};
    s.NetDataIndex = 1;
    s.MiniHelpFile = "/usr/share/qwd/help.txt";
    s.BackUpDir = "old";
    s.ChkArticleNumber = true;
    s.ChkWriterName = true;
    s.ChkBoardSkip = true;
    s.ChkSideKeyLock = true;
    s.TreeViewLoc = 0;
    s.ArticleListRows = 3;
    s.ChkSideKeyWork = 0;
    s.Command = {"", "a", "b", "c", "d"};
    s.CommandName = {"", "A", "B", "C", "D"};
    s.FontName = "Noto Serif";
    s.FontSize = "Small";
    s.ChkFontBold = false;
    s.ForeColor = 0x123u;
    s.BackColor = 0;
    return s;
}

// Key -> the first value written for it.
std::map<std::string, std::string> WrittenValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    // getline cuts at the line feed, so each value keeps its carriage return, as in "120\r". Both
    // maps are built the same way, so comparing them is not affected.
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so later ones stay in the value. Section and blank
        // lines have none and are left out.
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            // emplace does nothing for a key that is already there, which is what keeps the first
            // of several NetDataFile lines.
            values.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return values;
}

TEST(WriteIni, EveryKeyReadsBackAsWritten) {
    const std::map<std::string, std::string> a = WrittenValues(IniText(FullSettings()));
    const std::map<std::string, std::string> b = WrittenValues(IniText(OtherFullSettings()));
    // The two differ in every key, so no key passes by keeping its default.
    ASSERT_EQ(a.size(), b.size());
    // Equal sizes and every key of a found in b mean that both texts have the same keys. The count
    // is asserted first because at() would throw on a missing one.
    for (const auto& [key, value] : a) {
        ASSERT_EQ(b.count(key), 1u) << key;
        EXPECT_NE(b.at(key), value) << key;
    }
    for (const Settings& written : {FullSettings(), OtherFullSettings()}) {
        IniFixture f;
        f.state.settings = written;
        ASSERT_TRUE(WriteIni(f.state.programDir, f.state.settings, f.state.fb()));
        IniFixture g;
        g.dir.Write("QWD.INI", f.dir.Read("QWD.INI"));
        ASSERT_TRUE(ReadIni(g.state.programDir, g.state.settings, g.state.fb()));
        EXPECT_EQ(IniText(g.state.settings), IniText(written));
        // Writing what was just read has to give the same bytes, so repeated loading and saving
        // does not alter the file.
        ASSERT_TRUE(WriteIni(g.state.programDir, g.state.settings, g.state.fb()));
        EXPECT_EQ(g.dir.Read("QWD.INI"), f.dir.Read("QWD.INI"));
    }
}

// The read stores the charset in the settings and the write follows it, so a UTF-8 file is not
// turned into Shift_JIS by saving.
TEST(WriteIni, Utf8FileIsWrittenBackWithItsMark) {
    IniFixture f;
    f.dir.Write("QWD.INI", std::string(kUtf8Bom) + CrLfLines({"FontName=Noto 明朝"}));
    ASSERT_TRUE(ReadIni(f.state.programDir, f.state.settings, f.state.fb()));
    ASSERT_TRUE(WriteIni(f.state.programDir, f.state.settings, f.state.fb()));
    EXPECT_EQ(f.dir.Read("QWD.INI"), std::string(kUtf8Bom) + IniText(f.state.settings));
}

// Shift_JIS has no code for the emoji. The write still succeeds, but it tells the user once, with
// the character in the message, and the file changes to UTF-8.
TEST(WriteIni, TextShiftJisCannotHoldIsKeptInUtf8) {
    IniFixture f;
    f.state.settings.Command[1] = "open 😀.txt";
    ASSERT_TRUE(WriteIni(f.state.programDir, f.state.settings, f.state.fb()));
    ASSERT_EQ(f.fb.messages.size(), 1u);
    EXPECT_NE(f.fb.messages[0].text.find("😀"), std::string::npos);
    EXPECT_EQ(f.fb.messages[0].title, kAppTitle);

    IniFixture g;
    g.dir.Write("QWD.INI", f.dir.Read("QWD.INI"));
    ASSERT_TRUE(ReadIni(g.state.programDir, g.state.settings, g.state.fb()));
    EXPECT_EQ(g.state.settings.Command[1], "open 😀.txt");
    // The new fixture learns the charset from the file alone, so this shows that the byte order
    // mark was written.
    EXPECT_EQ(g.state.settings.IniCharset, Charset::Utf8);
}

TEST(WriteIni, UnwritableFolderStops) {
    IniFixture f;
    // This subfolder is never created, so the file can't be written there. WriteIni has to return
    // false and not create the folder.
    f.state.programDir = (f.dir.path() / "missing").string();
    EXPECT_FALSE(WriteIni(f.state.programDir, f.state.settings, f.state.fb()));
    EXPECT_EQ(
        test::Told(f.fb),
        test::Told(Icon::Stop, kAppTitle, AddPath(f.state.programDir, "QWD.INI") + "がありません"));
    // The busy state has to be ended on the failing path as well.
    EXPECT_EQ(f.fb.busyDepth, 0);
}

TEST(WriteIni, ReplacesTheOldFileWithoutLeftovers) {
    IniFixture f;
    // Longer than the new text, so writing over it without cutting it off would leave a tail of x
    // in the file.
    f.dir.Write("QWD.INI", std::string(10000, 'x'));
    ASSERT_TRUE(WriteIni(f.state.programDir, f.state.settings, f.state.fb()));
    EXPECT_EQ(f.dir.Read("QWD.INI"), Sjis(IniText(f.state.settings)));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path())) {
        (void)e;
        ++files;
    }
    // Only QWD.INI may remain. A temporary or backup file left in the folder would raise the
    // count.
    EXPECT_EQ(files, 1u);
}

// The cut is after the last slash or backslash, whichever comes later. The folder keeps its
// separator, so folder and file name put together give the path again, also when one of them is
// empty.
TEST(Paths, FolderAndFileNameParts) {
    struct Row {
        std::string path, folder, file;
    } rows[] = {
        {"C:\\LOG\\A.TXT", "C:\\LOG\\", "A.TXT"},
        {"A.TXT", "", "A.TXT"},
        {"C:\\", "C:\\", ""},
        {"C:\\LOG\\", "C:\\LOG\\", ""},
        {"/home/u/log/a.txt", "/home/u/log/", "a.txt"},
        {"dir\\sub/表.txt", "dir\\sub/", "表.txt"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FolderPart(r.path), r.folder) << r.path;
        EXPECT_EQ(FileNamePart(r.path), r.file) << r.path;
    }
}

}  // namespace
}  // namespace qwd
