/*
 * Checks that IndexLog turns a log file into a model of mail articles, board articles and counts
 * per board, and that ReadArticleText gets an article back from the file. The two meet in the
 * article's Position, a 1-based byte offset that the index stores and the reader starts from.
 * LogFixture supplies the state, the temporary directory and the recorded messages. IndexLog also
 * loads the net data, which sets how headers and titles are recognised, so tests that alter
 * settings or data files do it before the call.
 */
#include "core/app/log_commands.h"
#include "core/log/article_reader.h"

#include <gtest/gtest.h>

#include "core/log/view_log.h"
#include "core/text/charset.h"
#include "log_fixture.h"

namespace qwd {
namespace {

using test::LogFixture;
using test::Sjis;

// 1-based byte position of line `i` of a CP932 CR LF log.
int64_t PositionOf(const std::vector<std::string>& lines, size_t i) {
    int64_t p = 1;
    for (size_t k = 0; k < i; ++k) {
        // Sizes are counted after conversion, since "山田" takes 4 bytes in CP932 but 6 in UTF-8.
        // The 2 is for CR LF.
        p += static_cast<int64_t>(Sjis(lines[k]).size()) + 2;
    }
    return p;
}

// The tests refer to these lines by index, so a line added in the middle shifts their expected
// positions and article texts.
const std::vector<std::string> kLog = {
    "接続しました",          // 0
    "■M No:12 ID:MAIL0001",  // 1
    "名前:山田",             // 2
    "件名:こんにちは",       // 3
    "本文1",                 // 4
    "＊以上",                // 5
    "◆B:表ソ01 No:40000",    // 6
    "ID:ABC00002",           // 7
    "名前:鈴木",             // 8
    "題:Re:Re:最初",         // 9
    "表の本文",              // 10
    "--END",                 // 11
    "◆B:AB12 No:7 Re:5",     // 12
    "ID:X",                  // 13
    "名前:Y",                // 14
    "題:二番",               // 15
    "◆B:ZZZZ No:1",          // 16: a board the board data does not know
    "ID:Q",                  // 17
    "名前:Q",                // 18
    "題:Q",                  // 19
    "◆B:AB12 No:8",          // 20: block cut short by the end of the file
    "ID:Z",                  // 21
};

// Compares field by field, so that a failure names the field. Braced values at the calls follow
// this same order, with the writer's name before the ID.
void ExpectArticle(const ArticleRec& a, const ArticleRec& e) {
    EXPECT_EQ(a.Position, e.Position);
    EXPECT_EQ(a.BoardID, e.BoardID);
    EXPECT_EQ(a.Number, e.Number);
    EXPECT_EQ(a.Writer, e.Writer);
    EXPECT_EQ(a.WriterID, e.WriterID);
    EXPECT_EQ(a.Title, e.Title);
    EXPECT_EQ(a.ResFrom, e.ResFrom);
}

TEST(IndexLog, BuildsTheModel) {
    LogFixture f;
    std::string path = f.Log("RAW.LOG", kLog);
    ASSERT_TRUE(IndexLog(f.state, path));
    const LogModel& m = f.state.log;
    ASSERT_EQ(m.MailCount(), 1u);
    ExpectArticle(m.MailArticles[0],
                  {PositionOf(kLog, 1), "Mail", 12, "山田", "MAIL0001", "こんにちは", 0});
    // All four headers count, including the unknown board and the block cut short.
    ASSERT_EQ(m.BBSCount(), 4u);
    // Only the first title cut in list order is removed.
    ExpectArticle(m.BBSArticles[0],
                  {PositionOf(kLog, 6), "表ソ01", 40000, "鈴木", "ABC00002", "Re:最初", 0});
    // "Re:5" in the header becomes ResFrom; articles without it have 0.
    ExpectArticle(m.BBSArticles[1], {PositionOf(kLog, 12), "AB12", 7, "Y", "X", "二番", 5});
    ExpectArticle(m.BBSArticles[2], {PositionOf(kLog, 16), "ZZZZ", 1, "Q", "Q", "Q", 0});
    // The file ends after the ID line, so the name and title stay empty while the article is kept.
    ExpectArticle(m.BBSArticles[3], {PositionOf(kLog, 20), "AB12", 8, "", "Z", "", 0});
    // The boards come from the board data, not from the log, so ZZZZ adds none and the counts sum
    // to 3 for 4 articles. FirstArticle is a 1-based index into BBSArticles, with 0 for a board
    // without articles: AB12 has the second and fourth article, so it holds 2.
    ASSERT_EQ(m.BoardCount(), 3u);
    EXPECT_EQ(m.Boards[0].Count, 1u);
    EXPECT_EQ(m.Boards[0].FirstArticle, 1u);
    EXPECT_EQ(m.Boards[1].BoardID, "AB12");
    EXPECT_EQ(m.Boards[1].Count, 2u);
    EXPECT_EQ(m.Boards[1].FirstArticle, 2u);
    EXPECT_EQ(m.Boards[2].Count, 0u);
    EXPECT_EQ(m.Boards[2].FirstArticle, 0u);
    EXPECT_TRUE(f.feedback.messages.empty());
    // Zero means that each busy state begun during indexing was also ended.
    EXPECT_EQ(f.feedback.busyDepth, 0);
}

TEST(IndexLog, MailBlockCutShortAtTheEnd) {
    LogFixture f;
    std::string path = f.Log("RAW.LOG", {"x", "■M No:3 ID:M9"});
    ASSERT_TRUE(IndexLog(f.state, path));
    ASSERT_EQ(f.state.log.MailCount(), 1u);
    // Position 4 follows from the first line: "x" and its CR LF fill bytes 1 to 3.
    ExpectArticle(f.state.log.MailArticles[0], {4, "Mail", 3, "", "M9", "", 0});
}

TEST(IndexLog, SecondLogReplacesTheFirst) {
    LogFixture f;
    ASSERT_TRUE(IndexLog(f.state, f.Log("A.LOG", kLog)));
    ASSERT_TRUE(IndexLog(f.state, f.Log("B.LOG", {"no articles", "at all"})));
    EXPECT_EQ(f.state.log.MailCount(), 0u);
    EXPECT_EQ(f.state.log.BBSCount(), 0u);
    // The boards themselves remain after the second log; only their counts and first articles go
    // back to zero.
    for (const BoardRec& b : f.state.log.Boards) {
        EXPECT_EQ(b.Count, 0u);
        EXPECT_EQ(b.FirstArticle, 0u);
    }
}

TEST(IndexLog, CountsStartAgainWhenTheBoardDataIsGone) {
    LogFixture f;
    ASSERT_TRUE(IndexLog(f.state, f.Log("A.LOG", kLog)));
    // Without the file, the three boards loaded for the first log stay in use. Their counts must
    // still restart: AB12 had 2 articles and now has 1, not 3.
    std::filesystem::remove(f.dir.path() / "BOARD.DAT");
    ASSERT_TRUE(IndexLog(f.state, f.Log("B.LOG", {"◆B:AB12 No:9", "ID:A", "名前:B", "題:C"})));
    ASSERT_EQ(f.feedback.messages.size(), 1u);  // the board data message, then indexing goes on
    ASSERT_EQ(f.state.log.BoardCount(), 3u);
    EXPECT_EQ(f.state.log.Boards[0].Count, 0u);
    EXPECT_EQ(f.state.log.Boards[1].Count, 1u);
    EXPECT_EQ(f.state.log.Boards[1].FirstArticle, 1u);
}

TEST(IndexLog, MissingLog) {
    LogFixture f;
    // A good log is indexed first so that there is something to clear. A failed call leaves an
    // empty model, not the articles of the earlier log.
    ASSERT_TRUE(IndexLog(f.state, f.Log("A.LOG", kLog)));
    std::string path = f.dir.str() + "/NONE.LOG";
    EXPECT_FALSE(IndexLog(f.state, path));
    EXPECT_EQ(f.feedback.messages.size(), 1u);  // its words: HostileInput.AMissingFileIsSaidOnce
    EXPECT_EQ(f.state.log.MailCount(), 0u);
    EXPECT_EQ(f.state.log.BBSCount(), 0u);
}

TEST(IndexLog, ViewLogBannerChoosesTheNetData) {
    LogFixture f;
    // Patterns and paths are paired by place, and NetDataIndex counts from 1. The banner names
    // "night.RAW", which matches ".raw" regardless of case, so the selection moves from 2 to 1 and
    // TEST.NET is loaded.
    f.state.settings.NetDataPattern = {".raw", ""};
    f.state.settings.NetDataPath = {"TEST.NET", "MISSING.NET"};
    f.state.settings.NetDataIndex = 2;
    std::vector<std::string> view = {MakeBanner("c:\\log\\night.RAW")};
    view.insert(view.end(), kLog.begin(), kLog.end());
    ASSERT_TRUE(IndexLog(f.state, f.Log("VIEW.LOG", view)));
    EXPECT_EQ(f.state.settings.NetDataIndex, 1);
    EXPECT_EQ(f.state.log.BBSCount(), 4u);
    EXPECT_EQ(f.state.log.MailArticles[0].Position, PositionOf(view, 2));

    // "night.txt" does not match ".raw", so the second pair is chosen. The index stays at 2 even
    // though MISSING.NET cannot be loaded and indexing fails.
    view[0] = MakeBanner("night.txt");
    EXPECT_FALSE(IndexLog(f.state, f.Log("VIEW.LOG", view)));
    EXPECT_EQ(f.state.settings.NetDataIndex, 2);
    ASSERT_EQ(f.feedback.messages.size(), 2u);
    EXPECT_EQ(f.feedback.messages[0].text, "ネットデータが存在しません");
    EXPECT_EQ(f.feedback.messages[1].text, "ネットデータ読み込み失敗");
    EXPECT_EQ(f.feedback.messages[1].icon, Icon::None);
    EXPECT_EQ(f.feedback.messages[1].title, kAppTitle);
    EXPECT_EQ(f.feedback.busyDepth, 0);
}

TEST(IndexLog, RawLogKeepsTheSelection) {
    LogFixture f;
    f.state.settings.NetDataPattern = {".raw", ""};
    // The paths are swapped compared with the test above: taking the line for a banner would
    // select MISSING.NET and make IndexLog fail.
    f.state.settings.NetDataPath = {"MISSING.NET", "TEST.NET"};
    f.state.settings.NetDataIndex = 2;
    // Not a banner: it does not end with "] ====".
    ASSERT_TRUE(IndexLog(f.state, f.Log("X.LOG", {"==== ViewLog from [a.raw] ==== x"})));
    EXPECT_EQ(f.state.settings.NetDataIndex, 2);
}

TEST(IndexLog, Utf8LogWithByteOrderMark) {
    LogFixture f;
    // The text is not passed through Sjis, so it stays UTF-8 behind the mark.
    std::string bytes =
        std::string(kUtf8Bom) + test::CrLfLines({"◆B:AB12 No:3", "ID:U", "名前:ユー", "題:表示"});
    std::string path = f.dir.Write("U.LOG", bytes);
    ASSERT_TRUE(IndexLog(f.state, path));
    ASSERT_EQ(f.state.log.BBSCount(), 1u);
    // The mark belongs to the first line, which starts at byte 1.
    ExpectArticle(f.state.log.BBSArticles[0], {1, "AB12", 3, "ユー", "U", "表示", 0});
    f.state.LogFileName = path;
    std::string text;
    ASSERT_TRUE(ReadArticleText(f.state.LogFileName, f.state.net, 1, text, f.state.fb()));
    // Reading from byte 1 starts at the mark itself, yet the returned text begins with the header.
    EXPECT_EQ(text, "◆B:AB12 No:3\r\nID:U\r\n名前:ユー\r\n題:表示");
}

struct BadInput {
    const char* name;
    std::string bytes;
    std::string extraNetData;  // later keys override the fixture's
    size_t bbsCount;
    std::string title;  // part of the title of the first board article
};

TEST(IndexLog, BadInputNeverBreaksIt) {
    // Three complete lines of a board article; a case appends the title line it wants to test.
    const std::string header = Sjis("◆B:AB12 No:1\r\nID:A\r\n名前:B\r\n");
    // Bytes that do not decode must become U+FFFD, which is EF BF BD in UTF-8. The NUL case passes
    // a length of 3 because a plain C string would end at the NUL. In the 10 MB line case the
    // header starts at byte 10485763, after 10485760 letters and CR LF. One log mixes CR, LF and
    // CR LF, and each of them ends a line.
    const BadInput cases[] = {
        {"invalid CP932 in the title", header + Sjis("題:") + "\x81\xFF\x82" + "\r\n", "", 1,
         "\xEF\xBF\xBD"},
        {"NUL bytes", header + Sjis("題:") + std::string("a\0b", 3) + "\r\n", "", 1,
         std::string("a\0b", 3)},
        {"a 10 MB line", std::string(10 << 20, 'x') + "\r\n" + header + Sjis("題:T"), "", 1, "T"},
        {"a 10 MB title", header + Sjis("題:") + std::string(10 << 20, 'y'), "", 1,
         std::string(10 << 20, 'y')},
        {"block cut short", Sjis("◆B:AB12 No:1"), "", 1, ""},
        {"lead byte at the end", header + Sjis("題:") + "\x82", "", 1, "\xEF\xBF\xBD"},
        {"bbslines 0", Sjis("◆B:AB12\r\n◆B:CD34\r\n"), "bbslines=0\r\nbbstitle=0,:,1,0\r\n", 2,
         "AB12"},
        {"negative block line", header + Sjis("題:T"), "bbstitle=-3,:,1,0\r\n", 1, ""},
        {"empty header prefix", Sjis("a\r\nb\r\n"), "bbsheader=\r\nbbslines=1\r\n", 2, ""},
        {"lone CR and LF line ends", Sjis("◆B:AB12 No:1\rID:A\n名前:B\r題:T"), "", 1, "T"},
        {"empty file", "", "", 0, ""},
    };
    for (const BadInput& c : cases) {
        LogFixture f;
        // Has to be written before IndexLog, which reads it. The fresh fixture for each case keeps
        // one case's extra keys out of the next.
        f.dir.Write("TEST.NET", Sjis(std::string(test::kLogNetData) + c.extraNetData));
        std::string path = f.dir.Write("BAD.LOG", c.bytes);
        ASSERT_TRUE(IndexLog(f.state, path)) << c.name;
        ASSERT_EQ(f.state.log.BBSCount(), c.bbsCount) << c.name;
        // The empty file has no first article to look at.
        if (c.bbsCount > 0) {
            EXPECT_NE(f.state.log.BBSArticles[0].Title.find(c.title), std::string::npos) << c.name;
            f.state.LogFileName = path;
            std::string text;
            // Whatever the input, a position stored by the index must be one the reader accepts.
            EXPECT_TRUE(ReadArticleText(f.state.LogFileName, f.state.net,
                                        f.state.log.BBSArticles[0].Position, text, f.state.fb()))
                << c.name;
        }
    }
}

TEST(ReadArticleText, StopsAtTheNextHeaderOrEndMark) {
    LogFixture f;
    f.state.LogFileName = f.Log("RAW.LOG", kLog);
    struct Case {
        size_t line;
        std::string text;
    };
    const Case cases[] = {
        {1, "■M No:12 ID:MAIL0001\r\n名前:山田\r\n件名:こんにちは\r\n本文1"},
        {6, "◆B:表ソ01 No:40000\r\nID:ABC00002\r\n名前:鈴木\r\n題:Re:Re:最初\r\n表の本文"},
        {12, "◆B:AB12 No:7 Re:5\r\nID:X\r\n名前:Y\r\n題:二番"},
        {20, "◆B:AB12 No:8\r\nID:Z"},
        {4, "本文1"},  // any position: the line there starts the text
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(ReadArticleText(f.state.LogFileName, f.state.net, PositionOf(kLog, c.line),
                                    text, f.state.fb()))
            << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
    EXPECT_TRUE(f.feedback.messages.empty());
    EXPECT_EQ(f.feedback.busyDepth, 0);
}

TEST(ReadArticleText, RefusedPositions) {
    LogFixture f;
    f.state.LogFileName = f.Log("RAW.LOG", kLog);
    int64_t size = static_cast<int64_t>(std::filesystem::file_size(f.state.LogFileName));
    // Valid positions start at 1, so size + 1 is the first one past the last byte. The last value
    // does not fit in 32 bits, and int64_t{1} keeps the shift itself from overflowing an int.
    for (int64_t position : {int64_t{0}, int64_t{-1}, size + 1, int64_t{1} << 40}) {
        f.feedback.messages.clear();
        // Old content shows that a refused call empties the output instead of leaving it
        // untouched.
        std::string text = "old";
        EXPECT_FALSE(
            ReadArticleText(f.state.LogFileName, f.state.net, position, text, f.state.fb()))
            << position;
        EXPECT_TRUE(text.empty());
        ASSERT_EQ(f.feedback.messages.size(), 1u) << position;
        EXPECT_EQ(f.feedback.messages[0].text, "内部サイズ・位置エラー");
        EXPECT_EQ(f.feedback.messages[0].icon, Icon::Stop);
        EXPECT_EQ(f.feedback.messages[0].title, kAppTitle);
    }
    EXPECT_EQ(f.feedback.busyDepth, 0);
}

TEST(IsEndMark, PrefixInListOrder) {
    NetData net;
    net.EndMarks = {"＊以上", "--"};
    // A mark has to match from the first character: "＊以上です" begins with "＊以上", whereas the leading
    // space in " --END" prevents a match.
    EXPECT_TRUE(IsEndMark(net, "＊以上です"));
    EXPECT_TRUE(IsEndMark(net, "--END"));
    EXPECT_FALSE(IsEndMark(net, " --END"));
    net.EndMarks.push_back("");
    EXPECT_TRUE(IsEndMark(net, "anything"));
    // With no marks listed, no line ends an article.
    net.EndMarks.clear();
    EXPECT_FALSE(IsEndMark(net, ""));
}

}  // namespace
}  // namespace qwd
