#include "core/network/id_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/state.h"
#include "core/text/text_file.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

TEST(IDList, FileFormat) {
    auto items = ParseIDList({";comment", "A123=Taro", "friend from the club", "B456 = Hanako", "",
                              "[section]", "C1=Jiro", "[memo in brackets", "no equals  ", ";memo",
                              "last=one"});
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].ID, "A123");
    EXPECT_EQ(items[0].Name, "Taro");
    EXPECT_EQ(items[0].Memo, "friend from the club");
    EXPECT_EQ(items[1].ID, "B456");
    EXPECT_EQ(items[1].Name, "Hanako");
    EXPECT_EQ(items[1].Memo, "");
    EXPECT_EQ(items[2].Memo, "[memo in brackets");
    EXPECT_EQ(items[3].ID, "");
    EXPECT_EQ(items[3].Name, "no equals");
    EXPECT_EQ(items[3].Memo, ";memo");
    EXPECT_EQ(items[4].Name, "one");
    EXPECT_EQ(items[4].Memo, "");  // end of file
}

class IDLists : public ::testing::Test {
  protected:
    void SetUp() override {
        state.programDir = dir.str();
        state.net.idlistfile = "IDLIST.DAT";
        path = dir.Write("IDLIST.DAT", Sjis(CrLfLines({"; ids", "A123=太郎", "memo"})));
        ASSERT_TRUE(ReadIDList(path, state.net.charset, state.IDListItems, state.fb()));
    }
    std::optional<std::string> Memo(std::optional<std::string> m) {
        ++memoAsked;
        return m;
    }
    TempDir dir;
    RecordingFeedback fb;
    State state{fb};
    std::string path;
    int memoAsked = 0;
};

TEST_F(IDLists, ReadAndMissing) {
    ASSERT_EQ(state.IDListItems.size(), 1u);
    EXPECT_EQ(state.IDListItems[0].Name, "太郎");
    EXPECT_EQ(IDListLine(state.IDListItems[0]), "A123\t太郎");
    EXPECT_FALSE(
        ReadIDList(dir.str() + "/NONE.DAT", state.net.charset, state.IDListItems, state.fb()));
    ASSERT_EQ(fb.messages.size(), 1u);
    EXPECT_EQ(fb.messages[0].text, dir.str() + "/NONE.DAT" + "がありません");
    EXPECT_EQ(fb.messages[0].icon, Icon::Stop);
    EXPECT_EQ(fb.messages[0].title, kErrorTitle);
    EXPECT_EQ(fb.beeps, 1);
}

TEST_F(IDLists, RegisterAppendsThreeLines) {
    auto outcome =
        RegisterWriter(state.Path(state.net.idlistfile), state.net.charset, state.IDListItems,
                       state.fb(), "B456", "花子", [&] { return Memo("club"); });
    EXPECT_EQ(outcome, RegisterOutcome::Registered);
    EXPECT_EQ(dir.Read("IDLIST.DAT"),
              Sjis(CrLfLines({"; ids", "A123=太郎", "memo", "", "B456=花子", "club"})));
    ASSERT_EQ(state.IDListItems.size(), 2u);
    EXPECT_EQ(state.IDListItems[1].Memo, "club");
    ASSERT_EQ(fb.messages.size(), 1u);
    EXPECT_EQ(fb.messages[0].text, "登録しますか？");
    EXPECT_EQ(fb.messages[0].buttons, Buttons::YesNo);
    EXPECT_EQ(fb.messages[0].icon, Icon::Question);
}

TEST_F(IDLists, RegisterRefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::string id, writer;
        std::vector<Answer> answers;
        std::optional<std::string> memo;
        RegisterOutcome outcome;
        int memoAsked;
    };
    const Case cases[] = {
        {"already listed", "A123", "太郎", {}, "m", RegisterOutcome::AlreadyListed, 0},
        {"already listed, outer spaces",
         " A123",
         "太郎 ",
         {},
         "m",
         RegisterOutcome::AlreadyListed,
         0},
        {"declined", "B1", "x", {Answer::No}, "m", RegisterOutcome::Declined, 0},
        {"memo cancelled", "B1", "x", {Answer::Yes}, std::nullopt, RegisterOutcome::Cancelled, 1},
    };
    const std::string before = dir.Read("IDLIST.DAT");
    for (const Case& c : cases) {
        fb.messages.clear();
        fb.answers = c.answers;
        memoAsked = 0;
        auto outcome =
            RegisterWriter(state.Path(state.net.idlistfile), state.net.charset, state.IDListItems,
                           state.fb(), c.id, c.writer, [&] { return Memo(c.memo); });
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(memoAsked, c.memoAsked) << c.name;
        EXPECT_EQ(state.IDListItems.size(), 1u) << c.name;
        EXPECT_EQ(dir.Read("IDLIST.DAT"), before) << c.name;
        if (c.outcome == RegisterOutcome::AlreadyListed) {
            ASSERT_EQ(fb.messages.size(), 1u);
            EXPECT_EQ(fb.messages[0].text, "すでに登録されています");
        }
    }
}

TEST_F(IDLists, CannotAppendAddsNothing) {
    state.net.idlistfile = "missing/IDLIST.DAT";
    auto outcome =
        RegisterWriter(state.Path(state.net.idlistfile), state.net.charset, state.IDListItems,
                       state.fb(), "B456", "花子", [&] { return Memo("club"); });
    EXPECT_EQ(outcome, RegisterOutcome::CannotAppend);
    EXPECT_EQ(state.IDListItems.size(), 1u);
    ASSERT_EQ(fb.messages.size(), 2u);
    EXPECT_EQ(fb.messages[1].icon, Icon::Stop);

    // A memo the file's charset cannot hold is refused, not written as "?".
    state.net.idlistfile = "IDLIST.DAT";
    const std::string before = dir.Read("IDLIST.DAT");
    EXPECT_EQ(RegisterWriter(state.Path(state.net.idlistfile), state.net.charset, state.IDListItems,
                             state.fb(), "B456", "花子", [&] { return Memo("♥"); }),
              RegisterOutcome::CannotAppend);
    EXPECT_EQ(dir.Read("IDLIST.DAT"), before);
    EXPECT_EQ(state.IDListItems.size(), 1u);
}

// An ID list that grew past the size limit after start-up is not read whole
// to append to it, and the message says why.
TEST_F(IDLists, AListGrownTooLargeIsNotAppendedTo) {
    const std::string before = dir.Read("IDLIST.DAT");
    const ScopedWholeFileLimit limit(static_cast<int64_t>(before.size()) - 1);
    EXPECT_EQ(RegisterWriter(path, state.net.charset, state.IDListItems, state.fb(), "B456", "花子",
                             [&] { return Memo("club"); }),
              RegisterOutcome::CannotAppend);
    EXPECT_EQ(dir.Read("IDLIST.DAT"), before);
    EXPECT_EQ(state.IDListItems.size(), 1u);
    ASSERT_EQ(fb.messages.size(), 2u);  // the question, then the refusal
    EXPECT_EQ(fb.messages[1].text, path + "が大きすぎます");
    EXPECT_EQ(fb.messages[1].icon, Icon::Stop);
}

}  // namespace
}  // namespace qwd
