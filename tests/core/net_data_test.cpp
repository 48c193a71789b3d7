/*
 * Feeds small network files to ReadNetData and checks the NetData it fills, then tests the helpers
 * that split an item spec, cut a field out of a header line and look up a section's edit codes.
 * Tests that use NetFixture read into its one State, so a second read in the same test starts from
 * what the first one left; the reread tests depend on that. Table tests keep input and expected
 * result side by side and name the failing row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/app/state.h"
#include "core/network/net_data.h"
#include "core/text/charset.h"
#include "support/test_support.h"

namespace qwd {

// Readable failures for header items.
static void PrintTo(const HeaderItem& h, std::ostream* os) {
    *os << "{Line=" << h.Line << " Delimiter=" << h.Delimiter << " Offset=" << h.Offset
        << " Length=" << h.Length << "}";
}

namespace {

using test::CrLfLines;
using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

// Holds what one read needs. fb stands before state because members are built in order of
// declaration and state is constructed from fb.
struct NetFixture {
    RecordingFeedback fb;
    TempDir dir;
    State state{fb};

    NetFixture() { state.programDir = dir.str(); }
    // Writes the lines (CP932, CR LF) after a title line and reads them.
    bool Read(const std::vector<std::string>& lines, const std::string& name = "net.dat") {
        // The reader skips the first line of a file, so without this title the first line of each
        // test would be lost.
        std::vector<std::string> all = {"; network title line"};
        all.insert(all.end(), lines.begin(), lines.end());
        return ReadNetData(dir.Write(name, Sjis(CrLfLines(all))), state.net, state.fb());
    }
};

TEST(ReadNetData, MissingFileChangesNothing) {
    NetFixture f;
    // One scalar and one list are filled beforehand because a successful read treats them
    // differently: it empties the lists but keeps scalars the file leaves out. After a failed read
    // both must still be there.
    f.state.net.mailheader = "kept";
    f.state.net.EndMarks = {"kept"};
    EXPECT_FALSE(ReadNetData(f.dir.str() + "/none.dat", f.state.net, f.state.fb()));
    EXPECT_EQ(f.fb.messages.size(), 1u);  // its words: HostileInput.AMissingFileIsSaidOnce
    EXPECT_EQ(f.state.net.mailheader, "kept");
    EXPECT_EQ(f.state.net.EndMarks.size(), 1u);
}

TEST(ReadNetData, FirstLineIsIgnored) {
    NetFixture f;
    // Written directly and not through Read, which would put a title line on top and make this the
    // second line, where the key counts.
    std::string path = f.dir.Write("net.dat", "mailheader=From\r\n");
    ASSERT_TRUE(ReadNetData(path, f.state.net, f.state.fb()));
    EXPECT_EQ(f.state.net.mailheader, "");
}

// Each row is the body of a file and a check on the result. An ASSERT inside a check leaves only
// that lambda, which is enough to keep it from indexing an empty EditCodeSets.
TEST(ReadNetData, LineRules) {
    struct Row {
        std::string name;
        std::vector<std::string> lines;
        std::function<void(const NetData&)> check;
    };
    const std::vector<Row> rows = {
        {"value keeps its spaces",
         {"mailheader= >> From ", "titlenothing=（無題）  "},
         [](const NetData& n) {
             // Nothing after the = is trimmed, at either end, since blanks can be a wanted part of
             // a header or title. Item specs differ: their fields are trimmed.
             EXPECT_EQ(n.mailheader, " >> From ");
             EXPECT_EQ(n.titlenothing, "（無題）  ");
         }},
        {"upper-case key is recognised",
         {"BBSHEADER=[BBS]"},
         [](const NetData& n) { EXPECT_EQ(n.bbsheader, "[BBS]"); }},
        {"space before = is part of the key",
         {"mailheader =x", " bbsheader=y"},
         [](const NetData& n) {
             // The key is compared with its blanks, so "mailheader " and " bbsheader" match no
             // known key. Such lines are passed over without a message, as the loop below expects
             // none.
             EXPECT_EQ(n.mailheader, "");
             EXPECT_EQ(n.bbsheader, "");
         }},
        {"value after the first = only",
         {"restitleheader=Re=:"},
         [](const NetData& n) { EXPECT_EQ(n.restitleheader, "Re=:"); }},
        {"comments and empty lines",
         {"'mailheader=a", ";bbsheader=b", "", "logdir=c:\\log"},
         [](const NetData& n) {
             // An apostrophe or a semicolon at the start makes a comment. logdir comes after the
             // empty line to show that reading goes on past it.
             EXPECT_EQ(n.mailheader, "");
             EXPECT_EQ(n.bbsheader, "");
             EXPECT_EQ(n.logdir, "c:\\log");
         }},
        {"plain sections in any case start no set",
         {"[System]", "[MAILARTICLE]", "[bbsArticle]", "[DefaultMail]", "[defaultbbs]", "[ETC]",
          "editcode=lost"},
         [](const NetData& n) { EXPECT_TRUE(n.EditCodeSets.empty()); }},
        {"board section gives a set",
         {"editcode=before any set", "[FCOMPT]", "EditCode=E", "responcecode=R", "signature=S",
          "bottomcode=B"},
         [](const NetData& n) {
             // An editcode line above the first board section has no set to go into and is
             // dropped; it neither creates a set nor waits for the next one.
             ASSERT_EQ(n.EditCodeSets.size(), 1u);
             const EditCodeSet& s = n.EditCodeSets[0];
             EXPECT_EQ(s.Name, "FCOMPT");
             EXPECT_EQ(s.EditCode, "E");
             EXPECT_EQ(s.ResponceCode, "R");
             EXPECT_EQ(s.Signature, "S");
             EXPECT_EQ(s.BottomCode, "B");
         }},
        {"edit codes go to the last set",
         {"[A]", "editcode=1", "[system]", "editcode=2", "[b]"},
         [](const NetData& n) {
             // [system] starts no set but does not close the current one either, so editcode=2
             // still goes to A and replaces its 1. The name b keeps its case.
             ASSERT_EQ(n.EditCodeSets.size(), 2u);
             EXPECT_EQ(n.EditCodeSets[0].EditCode, "2");
             EXPECT_EQ(n.EditCodeSets[1].Name, "b");
             EXPECT_EQ(n.EditCodeSets[1].EditCode, "");
         }},
        {"two brackets: set with empty name",
         {"[]", "editcode=x"},
         [](const NetData& n) {
             ASSERT_EQ(n.EditCodeSets.size(), 1u);
             EXPECT_EQ(n.EditCodeSets[0].Name, "");
             EXPECT_EQ(n.EditCodeSets[0].EditCode, "x");
         }},
        {"lone bracket is a comment",
         {"[", "editcode=x"},
         [](const NetData& n) { EXPECT_TRUE(n.EditCodeSets.empty()); }},
        {"double-byte section name",
         {"[掲示板表]"},
         [](const NetData& n) {
             // The last character ends in byte 0x5C, a backslash, in CP932. The name has to come
             // through whole, not cut or changed at that byte.
             ASSERT_EQ(n.EditCodeSets.size(), 1u);
             EXPECT_EQ(n.EditCodeSets[0].Name, "掲示板表");
         }},
        {"lists keep order",
         {"endmark=a", "titlecut=Re:", "endmark=b", "endmark=", "titlecut=RE:"},
         [](const NetData& n) {
             // An endmark with nothing after the = still adds an entry, and title cuts that differ
             // only in case are both kept.
             EXPECT_EQ(n.EndMarks, (std::vector<std::string>{"a", "b", ""}));
             EXPECT_EQ(n.TitleCuts, (std::vector<std::string>{"Re:", "RE:"}));
         }},
        {"numbers: leading digits, no 16-bit limit",
         {"maillines=5 lines", "bbslines=70000", "fixedlocation=x"},
         [](const NetData& n) {
             // Reading stops at the first character that is no digit, and no digits at all give 0.
             // 70000 would come out as 4464 if it were squeezed into 16 bits.
             EXPECT_EQ(n.MailLines, 5);
             EXPECT_EQ(n.BBSLines, 70000);
             EXPECT_EQ(n.FixedLocation, 0);
         }},
        {"header item spec",
         {"bbswriterid=1, ID:, 3, 5", "mailtitle=0,,10,0"},
         [](const NetData& n) {
             // The four fields are Line, Delimiter, Offset and Length. An empty second field is
             // valid and gives an empty delimiter.
             EXPECT_EQ(n.BBSWriterIDItem, (HeaderItem{1, "ID:", 3, 5}));
             EXPECT_EQ(n.MailTitleItem, (HeaderItem{0, "", 10, 0}));
         }},
        {"item with too few commas changes nothing",
         {"mailnumber=1,x", "bbstitle=1,x,2"},
         [](const NetData& n) {
             // Four fields need three commas. "1,x,2" has two, so the whole item is refused and
             // not even its Line is taken over.
             EXPECT_EQ(n.MailNumberItem, HeaderItem{});
             EXPECT_EQ(n.BBSTitleItem, HeaderItem{});
         }},
        {"last field takes the rest",
         {"bbsresfrom=2,Re,1,4,9"},
         [](const NetData& n) {
             // The fourth field is all that follows the third comma, here "4,9", and its leading
             // digits give Length 4.
             EXPECT_EQ(n.BBSResFromItem, (HeaderItem{2, "Re", 1, 4}));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new fixture for each row, because scalars survive a reread and would leak from one row
        // into the next.
        NetFixture f;
        ASSERT_TRUE(f.Read(r.lines));
        EXPECT_TRUE(f.fb.messages.empty());
        EXPECT_EQ(f.fb.busyDepth, 0);
        r.check(f.state.net);
    }
}

// Each key lands in its own value: a file that gives every key its own name.
TEST(ReadNetData, EveryKeyHasItsValue) {
    // Each key gets its own name as value, so two keys that were swapped show up as a mismatch.
    // The order must match texts below; a new key goes into both at the same place.
    const std::vector<std::string> textKeys = {
        "boarddatafile", "signaturefile",   "facemarkfile",     "idlistfile",    "mailheader",
        "bbsheader",     "mailedit",        "mailresponce",     "mailsignature", "mailbottom",
        "defaultedit",   "defaultresponce", "defaultsignature", "defaultbottom", "cutoutstart",
        "cutoutend",     "cutfileheader",   "logdir",           "cutlogdir",     "viewlogfile",
        "editor",        "tmpdir",          "upfilename",       "mailfilename",  "referenceletter",
        "titlenothing",  "restitleheader",  "editorkeys"};
    // Runs parallel to items below, position by position. Note that bbswnumber fills
    // BBSNumberItem.
    const std::vector<std::string> itemKeys = {
        "mailnumber", "mailwriterid", "mailwriter", "mailtitle", "bbsboardid",
        "bbswnumber", "bbswriterid",  "bbswriter",  "bbstitle",  "bbsresfrom"};
    std::vector<std::string> lines;
    for (const auto& k : textKeys) {
        lines.push_back(k + "=" + k);
    }
    for (size_t i = 0; i < itemKeys.size(); ++i) {
        // The index goes into the Line field, so each item differs in two fields: for i = 2 the
        // line is mailwriter=2,mailwriter,1,2.
        lines.push_back(itemKeys[i] + "=" + std::to_string(i) + "," + itemKeys[i] + ",1,2");
    }
    NetFixture f;
    ASSERT_TRUE(f.Read(lines));
    const NetData& n = f.state.net;
    const std::vector<std::string> texts = {
        n.boarddatafile, n.signaturefile,   n.facemarkfile,     n.idlistfile,    n.mailheader,
        n.bbsheader,     n.mailedit,        n.mailresponce,     n.mailsignature, n.mailbottom,
        n.defaultedit,   n.defaultresponce, n.defaultsignature, n.defaultbottom, n.cutoutstart,
        n.cutoutend,     n.cutfileheader,   n.logdir,           n.cutlogdir,     n.viewlogfile,
        n.editor,        n.tmpdir,          n.upfilename,       n.mailfilename,  n.referenceletter,
        n.titlenothing,  n.restitleheader,  n.editorkeys};
    EXPECT_EQ(texts, textKeys);
    // The loop below is bounded by itemKeys, so this array must have an entry for each of its keys
    // or the loop reads past the end.
    const HeaderItem* items[] = {&n.MailNumberItem,  &n.MailWriterIDItem, &n.MailWriterItem,
                                 &n.MailTitleItem,   &n.BBSBoardIDItem,   &n.BBSNumberItem,
                                 &n.BBSWriterIDItem, &n.BBSWriterItem,    &n.BBSTitleItem,
                                 &n.BBSResFromItem};
    for (size_t i = 0; i < itemKeys.size(); ++i) {
        // The cast is needed because braces do not allow narrowing size_t to int32_t.
        EXPECT_EQ(*items[i], (HeaderItem{static_cast<int32_t>(i), itemKeys[i], 1, 2}))
            << itemKeys[i];
    }
}

// Files written before the key existed paste as they always did.
TEST(ReadNetData, EditorKeysDefaultAndOverride) {
    NetFixture f;
    ASSERT_TRUE(f.Read({"editor=mousepad"}));
    // The file names no editorkeys, so this is the value NetData starts with.
    EXPECT_EQ(f.state.net.editorkeys, "^{END}^V");
    ASSERT_TRUE(f.Read({"EditorKeys={ESC}^{END}o+{INSERT}"}));
    EXPECT_EQ(f.state.net.editorkeys, "{ESC}^{END}o+{INSERT}");
    ASSERT_TRUE(f.Read({"editor=vim"}));  // a scalar the file leaves out keeps its value
    EXPECT_EQ(f.state.net.editorkeys, "{ESC}^{END}o+{INSERT}");
}

TEST(ReadNetData, RereadRebuildsListsAndKeepsScalars) {
    NetFixture f;
    ASSERT_TRUE(f.Read(
        {"endmark=a", "endmark=b", "endmark=c", "[B1]", "mailheader=M", "bbswnumber=0,No.,3,6"},
        "a.dat"));
    // The same file again: lists that were only appended to would now hold 6 end marks and 2 sets,
    // where 3 and 1 are expected.
    ASSERT_TRUE(f.Read(
        {"endmark=a", "endmark=b", "endmark=c", "[B1]", "mailheader=M", "bbswnumber=0,No.,3,6"},
        "a.dat"));
    EXPECT_EQ(f.state.net.EndMarks.size(), 3u);
    EXPECT_EQ(f.state.net.EditCodeSets.size(), 1u);

    // This file has no list keys and no section, so both lists end empty, while mailheader and the
    // header item stay as a.dat set them.
    ASSERT_TRUE(f.Read({"bbsheader=B"}, "b.dat"));
    EXPECT_TRUE(f.state.net.EndMarks.empty());
    EXPECT_TRUE(f.state.net.EditCodeSets.empty());
    EXPECT_EQ(f.state.net.mailheader, "M");
    EXPECT_EQ(f.state.net.bbsheader, "B");
    EXPECT_EQ(f.state.net.BBSNumberItem, (HeaderItem{0, "No.", 3, 6}));
}

// The charset holds for the whole file, including lines above the key: in the third row
// titlenothing comes first and must still be decoded as UTF-8.
TEST(ReadNetData, CharsetOfTheNetwork) {
    struct Row {
        std::string name;
        // The exact bytes on disk. Rows go around NetFixture::Read because it would encode them
        // all as CP932 and add a title line.
        std::string bytes;
        Charset charset;
        std::string titlenothing;
    } rows[] = {
        {"CP932 by default", Sjis(CrLfLines({"title", "titlenothing=無題"})), Charset::Cp932,
         "無題"},
        {"charset key", CrLfLines({"title", "CharSet=UTF-8", "titlenothing=無題"}), Charset::Utf8,
         "無題"},
        {"key may follow the text", CrLfLines({"title", "titlenothing=無題", "charset=utf-8"}),
         Charset::Utf8, "無題"},
        {"byte-order mark", std::string(kUtf8Bom) + CrLfLines({"title", "titlenothing=無題"}),
         Charset::Utf8, "無題"},
        {"not on the first line", Sjis(CrLfLines({"charset=utf-8", "titlenothing=無題"})),
         Charset::Cp932, "無題"},
    };
    NetFixture f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // One State for all rows: the charset of the previous network does not stick.
        ASSERT_TRUE(ReadNetData(f.dir.Write("net.dat", r.bytes), f.state.net, f.state.fb()));
        EXPECT_EQ(f.state.net.charset, r.charset);
        EXPECT_EQ(f.state.net.titlenothing, r.titlenothing);
    }
}

TEST(ItemSpecField, FieldsAreTrimmed) {
    struct Row {
        std::string value;
        // Counts from 0. Field 3 takes the rest of the value, commas included, and a field that is
        // not there gives an empty string.
        int k;
        std::string expected;
    } rows[] = {
        {" 1 , ID: , 3 , 5 ", 0, "1"},
        {" 1 , ID: , 3 , 5 ", 1, "ID:"},
        {" 1 , ID: , 3 , 5 ", 2, "3"},
        {" 1 , ID: , 3 , 5 ", 3, "5"},
        {"1,a,2,3,4", 3, "3,4"},
        {"1,a", 2, ""},
        {"1,a", 1, "a"},
        {"", 0, ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ItemSpecField(r.value, r.k), r.expected) << r.value << " field " << r.k;
    }
}

// The start is the delimiter's position, counted from 1, plus the offset; a delimiter that is
// empty or not found counts as 0. In "xxID:ABCDEFGH" the delimiter is at 3, so offset 3 starts at
// character 6, the A. Length 0 takes the rest of the line, and a start before the first or after
// the last character gives an empty string. Positions count characters, not bytes, as the
// double-byte rows show.
TEST(ExtractItem, CharacterPositions) {
    struct Row {
        std::string line, delimiter;
        int32_t offset, length;
        std::string expected;
    } rows[] = {
        {"ID:ABCDEFGH", "ID:", 3, 5, "ABCDE"},
        {"xxID:ABCDEFGH", "ID:", 3, 0, "ABCDEFGH"},
        {"0123456789abc", "", 10, 0, "9abc"},
        {"abcdefg", "ZZZ", 1, 3, "abc"},
        {"abcdefg", "", 0, 3, ""},
        {"abcdefg", "c", -3, 2, ""},
        {"abc", "", 10, 2, ""},
        {"ｓ発言者：山田太郎 様", "：", 1, 4, "山田太郎"},
        {"表題　テスト ", "　", 1, 0, "テスト "},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ExtractItem(r.line, r.delimiter, r.offset, r.length), r.expected)
            << r.line << " / " << r.delimiter;
    }
    // This overload takes delimiter, offset and length from the item; the caller has already
    // picked the line.
    EXPECT_EQ(ExtractItem("No.123 abc", HeaderItem{0, "No.", 3, 3}), "123");
}

TEST(FindEditCodeSet, ExactNameFirstMatch) {
    NetData n;
    // A name in another case stands before two equal ones, so a lookup that ignored case would
    // return 1 and one that took the last match 3.
    n.EditCodeSets = {{"abc", "1", "", "", ""}, {"ABC", "2", "", "", ""}, {"ABC", "3", "", "", ""}};
    ASSERT_NE(FindEditCodeSet(n, "ABC"), nullptr);
    EXPECT_EQ(FindEditCodeSet(n, "ABC")->EditCode, "2");
    EXPECT_EQ(FindEditCodeSet(n, "Abc"), nullptr);
    EXPECT_EQ(FindEditCodeSet(n, "ABC "), nullptr);
}

}  // namespace
}  // namespace qwd
