/*
 * Checks that reading a board file fills the board table from its lines and that a failed read
 * leaves the table alone. Each content is written to a temporary file and read into a State whose
 * table already holds an old board, with a recording feedback to catch messages.
 */
#include "core/network/board_data.h"

#include <gtest/gtest.h>

#include "core/app/state.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

struct BoardCase {
    const char* name;
    std::string content;
    std::vector<std::pair<std::string, std::string>> boards;  // ID, name
};

TEST(ReadBoardData, ReadsBoardLines) {
    // In Shift_JIS the second byte of 表 and ソ is 0x5C, the ASCII backslash, so a reader going byte
    // by byte could take it for a character of its own.
    const BoardCase cases[] = {
        {"comments, sections and empty lines are skipped",
         "; 一覧\r\n[Boards]\r\n\r\nAB=雑談\r\n",
         {{"AB", "雑談"}}},
        {"ID and name are trimmed", "  AB  =  雑 談  \r\n", {{"AB", "雑 談"}}},
        {"a line without = is a name", " お知らせ \r\n", {{"", "お知らせ"}}},
        {"= alone gives an empty board", "=\r\n", {{"", ""}}},
        {"only the first = splits", "A=B=C\r\n", {{"A", "B=C"}}},
        {"trail byte 0x5C stays in the name", "表ソ=表示とソフト\r\n", {{"表ソ", "表示とソフト"}}},
        {"LF and lone CR line ends", "A=1\nB=2\rC=3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"empty file", "", {}},
    };
    for (const BoardCase& c : cases) {
        TempDir dir;
        RecordingFeedback fb;
        State state(fb);
        // The old entry shows that a successful read replaces the table instead of adding to it;
        // even the empty file must leave no boards.
        state.log.Boards = {{"OLD", "old", 3, 1}};
        ASSERT_TRUE(ReadBoardData(dir.Write("B.DAT", Sjis(c.content)), state.net.charset,
                                  state.log.Boards, state.fb()))
            << c.name;
        ASSERT_EQ(state.log.Boards.size(), c.boards.size()) << c.name;
        for (size_t i = 0; i < c.boards.size(); ++i) {
            EXPECT_EQ(state.log.Boards[i].BoardID, c.boards[i].first) << c.name;
            EXPECT_EQ(state.log.Boards[i].BoardName, c.boards[i].second) << c.name;
            EXPECT_EQ(state.log.Boards[i].Count, 0u) << c.name;
            EXPECT_EQ(state.log.Boards[i].FirstArticle, 0u) << c.name;
        }
        EXPECT_TRUE(fb.messages.empty()) << c.name;
    }
}

TEST(ReadBoardData, MissingFileKeepsTheTable) {
    TempDir dir;
    RecordingFeedback fb;
    State state(fb);
    state.log.Boards = {{"OLD", "old", 3, 1}};
    std::string path = dir.str() + "/NONE.DAT";
    EXPECT_FALSE(ReadBoardData(path, state.net.charset, state.log.Boards, state.fb()));
    EXPECT_EQ(fb.messages.size(), 1u);  // its words: HostileInput.AMissingFileIsSaidOnce
    ASSERT_EQ(state.log.Boards.size(), 1u);
    EXPECT_EQ(state.log.Boards[0].BoardID, "OLD");
    // The busy state must be closed again on the failing path too.
    EXPECT_EQ(fb.busyDepth, 0);
}

}  // namespace
}  // namespace qwd
