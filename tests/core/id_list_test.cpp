/*
 * Checks how the ID list moves between its text file and the entries held in memory: parsing,
 * reading, adding a writer, changing or removing one entry, and reloading after a change from
 * outside. The IDLists fixture gives its tests a small CP932 file on disk with the same entry
 * loaded in state.IDListItems, while the IDListEdit tests set up a file and a list of their own.
 * Tests of writing calls compare the bytes of the file, and often the list and the recorded
 * messages too, so that the two sides cannot drift apart.
 */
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
    // An entry is one line plus the line right after it, which is the memo whatever it looks like.
    // So ";comment" and "[section]" are skipped where an entry could start, but "[memo in
    // brackets" and ";memo" are kept as memos of the lines before them. The eleven lines give five
    // entries.
    auto items = ParseIDList({";comment", "A123=Taro", "friend from the club", "B456 = Hanako", "",
                              "[section]", "C1=Jiro", "[memo in brackets", "no equals  ", ";memo",
                              "last=one"});
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].ID, "A123");
    EXPECT_EQ(items[0].Name, "Taro");
    EXPECT_EQ(items[0].Memo, "friend from the club");
    // Spaces around "=" belong to neither part: "B456 = Hanako" splits into "B456" and "Hanako".
    EXPECT_EQ(items[1].ID, "B456");
    EXPECT_EQ(items[1].Name, "Hanako");
    EXPECT_EQ(items[1].Memo, "");
    EXPECT_EQ(items[2].Memo, "[memo in brackets");
    // A line without "=" becomes the name alone: the ID stays empty and the trailing spaces are
    // cut.
    EXPECT_EQ(items[3].ID, "");
    EXPECT_EQ(items[3].Name, "no equals");
    EXPECT_EQ(items[3].Memo, ";memo");
    EXPECT_EQ(items[4].Name, "one");
    EXPECT_EQ(items[4].Memo, "");  // end of file
}

class IDLists : public ::testing::Test {
  protected:
    void SetUp() override {
        // RegisterWriter gets its path from state.Path, so the program directory must be the
        // temporary one for the relative file name to land there.
        state.programDir = dir.str();
        state.net.idlistfile = "IDLIST.DAT";
        path = dir.Write("IDLIST.DAT", Sjis(CrLfLines({"; ids", "A123=太郎", "memo"})));
        // A fatal failure in SetUp makes GoogleTest skip the test body, which relies on this one
        // loaded entry.
        ASSERT_TRUE(ReadIDList(path, state.net.charset, state.IDListItems, state.fb()));
    }
    // Plays the memo prompt handed to RegisterWriter. The counter shows whether the prompt was
    // reached at all, and std::nullopt means that the user cancelled it.
    std::optional<std::string> Memo(std::optional<std::string> m) {
        ++memoAsked;
        return m;
    }
    TempDir dir;
    RecordingFeedback fb;
    // Must stay below fb: members are built in the order of declaration, and state takes fb in its
    // initializer.
    State state{fb};
    std::string path;
    int memoAsked = 0;
};

TEST_F(IDLists, ReadAndMissing) {
    ASSERT_EQ(state.IDListItems.size(), 1u);
    EXPECT_EQ(state.IDListItems[0].Name, "太郎");
    EXPECT_EQ(IDListLine(state.IDListItems[0]), "A123\t太郎");
    // A failed read returns false and leaves one message. The read in SetUp left none, or the
    // count below would be higher.
    EXPECT_FALSE(
        ReadIDList(dir.str() + "/NONE.DAT", state.net.charset, state.IDListItems, state.fb()));
    EXPECT_EQ(fb.messages.size(), 1u);  // its words: HostileInput.AMissingFileIsSaidOnce
}

TEST_F(IDLists, RegisterAppendsThreeLines) {
    // No answer is queued in fb, and the question still counts as accepted, since the outcome is
    // Registered.
    auto outcome =
        RegisterWriter(state.Path(state.net.idlistfile), state.net.charset, state.IDListItems,
                       state.fb(), "B456", "花子", [&] { return Memo("club"); });
    EXPECT_EQ(outcome, RegisterOutcome::Registered);
    // The old lines stay as they were; the addition is an empty line, the "ID=name" line and the
    // memo line.
    EXPECT_EQ(dir.Read("IDLIST.DAT"),
              Sjis(CrLfLines({"; ids", "A123=太郎", "memo", "", "B456=花子", "club"})));
    ASSERT_EQ(state.IDListItems.size(), 2u);
    EXPECT_EQ(state.IDListItems[1].Memo, "club");
    EXPECT_EQ(test::Told(fb), test::Told(Icon::Question, kAppTitle, "登録しますか？"));
    EXPECT_EQ(fb.messages[0].buttons, Buttons::YesNo);
}

// RegisterWriter checks for a duplicate first, then asks the question, then asks for the memo.
// Each case stops at one of these steps, and memoAsked proves how far it got: 0 for a duplicate or
// a No, 1 when the memo itself is cancelled.
TEST_F(IDLists, RegisterRefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::string id, writer;
        std::vector<Answer> answers;
        std::optional<std::string> memo;
        RegisterOutcome outcome;
        int memoAsked;
    };
    // The second case shows that outer spaces are ignored in the comparison: " A123" with "太郎 " is
    // the listed entry.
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
    // One copy serves all cases, because no case may change the file or the list that the next one
    // starts from.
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
            EXPECT_EQ(test::Told(fb), test::Told(Icon::None, kAppTitle, "すでに登録されています"))
                << c.name;
        }
    }
}

TEST_F(IDLists, CannotAppendAddsNothing) {
    // The folder "missing" was not created, so the append fails only after the question and the
    // memo. The list must not gain the entry either, or it would show a writer the file does not
    // have.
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
    // One byte under the present size is the smallest excess that must be refused. The object
    // needs a name to live until the end of the test; a temporary would be destroyed before the
    // call.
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
TEST(IDListEdit, ChangesAndRemovalsKeepEveryOtherLine) {
    // "C3=三郎" stands for an entry another program added after the list was read.
    const std::vector<std::string> file = {"; ids", "A123=太郎", "memo",    "",         "B456=花子",
                                           "",      "",          "C3=三郎", "[bracket", "D4=四郎"};
    struct Case {
        const char* name;
        // The entry as the caller knows it, which is searched for in the file.
        IDListRec entry;
        // The new content, or std::nullopt to remove the entry.
        std::optional<IDListRec> changed;
        std::vector<std::string> after;
    };
    // In the file above, the first empty line after B456 is its memo and the second is a
    // separator. Removing C3 takes its two lines and one empty line, and the other must stay:
    // without it "D4=四郎" would be read as the memo of B456.
    const Case cases[] = {
        {"change",
         {"B456", "花子", ""},
         IDListRec{"B457", "花子さん", "新しいメモ"},
         {"; ids", "A123=太郎", "memo", "", "B457=花子さん", "新しいメモ", "", "C3=三郎",
          "[bracket", "D4=四郎"}},
        {"remove with the empty line before it",
         {"B456", "花子", ""},
         std::nullopt,
         {"; ids", "A123=太郎", "memo", "", "C3=三郎", "[bracket", "D4=四郎"}},
        {"remove, the empty line above is a memo",
         {"C3", "三郎", "[bracket"},
         std::nullopt,
         {"; ids", "A123=太郎", "memo", "", "B456=花子", "", "D4=四郎"}},
        {"change the last entry, which has no memo line",
         {"D4", "四郎", ""},
         IDListRec{"D4", "四郎", "memo"},
         {"; ids", "A123=太郎", "memo", "", "B456=花子", "", "", "C3=三郎", "[bracket", "D4=四郎",
          "memo"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RecordingFeedback fb;
        const std::string path = dir.Write("IDLIST.DAT", Sjis(CrLfLines(file)));
        // The list is older than the file and lacks C3 and D4. The size check below therefore
        // passes only if the edit loads the file's entries again: changing B456 must give four,
        // not two.
        std::vector<IDListRec> items = {{"A123", "太郎", "memo"}, {"B456", "花子", ""}};
        FileStamp stamp;
        EXPECT_EQ(EditIDListEntry(path, Charset::Cp932, c.entry, c.changed, items, stamp, fb),
                  EditIDOutcome::Done)
            << c.name;
        EXPECT_EQ(dir.Read("IDLIST.DAT"), Sjis(CrLfLines(c.after))) << c.name;
        EXPECT_EQ(items.size(), ParseIDList(c.after).size()) << c.name;
        EXPECT_TRUE(stamp.exists) << c.name;
        EXPECT_TRUE(fb.messages.empty()) << c.name;
    }
}

TEST(IDListEdit, EntryGoneOutsideIsNotWritten) {
    TempDir dir;
    RecordingFeedback fb;
    const std::string bytes = "A1=x\r\nmemo\r\n";
    const std::string path = dir.Write("IDLIST.DAT", bytes);
    // B2 is in the list but not in the file, so there is nothing to remove. The call reports that
    // and still reloads the list, which drops B2.
    std::vector<IDListRec> items = {{"A1", "x", "memo"}, {"B2", "y", ""}};
    FileStamp stamp;
    EXPECT_EQ(
        EditIDListEntry(path, Charset::Cp932, {"B2", "y", ""}, std::nullopt, items, stamp, fb),
        EditIDOutcome::NotFound);
    EXPECT_EQ(dir.Read("IDLIST.DAT"), bytes);
    ASSERT_EQ(items.size(), 1u);  // the list is the file's again
    EXPECT_EQ(test::Told(fb),
              test::Told(Icon::Stop, kAppTitle, path + "に B2=y が見つかりません。"));
}

TEST(IDListEdit, OtherLinesKeepTheirBytes) {
    // A byte that does not decode, a LF-only line end and a byte-order mark
    // survive a change elsewhere in the file.
    TempDir dir;
    RecordingFeedback fb;
    const std::string path =
        dir.Write("IDLIST.DAT", "\xEF\xBB\xBF; \xFF odd\nA1=x\r\nmemo\r\nB2=y\r\nold\r\n");
    // The list starts empty and the edit still succeeds, so the entry is looked up in the file.
    std::vector<IDListRec> items;
    FileStamp stamp;
    EXPECT_EQ(EditIDListEntry(path, Charset::Cp932, {"B2", "y", "old"}, IDListRec{"B2", "y", "新"},
                              items, stamp, fb),
              EditIDOutcome::Done);
    // The new memo is expected in UTF-8 although Cp932 was passed: the byte-order mark decides the
    // encoding.
    EXPECT_EQ(dir.Read("IDLIST.DAT"), "\xEF\xBB\xBF; \xFF odd\nA1=x\r\nmemo\r\nB2=y\r\n新\r\n");
}

TEST(IDListEdit, RefreshReadsOnlyAChangedFile) {
    TempDir dir;
    const std::string path = dir.Write("IDLIST.DAT", "A1=x\r\nmemo\r\n");
    std::vector<IDListRec> items = {{"A1", "x", "memo"}};
    FileStamp never;
    dir.Write("IDLIST.DAT", "A1=x\r\nmemo\r\n\r\nB2=y\r\nadded\r\n");
    EXPECT_FALSE(RefreshIDList(path, Charset::Cp932, items, never));  // not from this file
    // Taken after B2 was added, this stamp matches the file, so the next refresh does nothing and
    // the list stays at one entry while the file has two. Only the stamp is compared, not the
    // content.
    FileStamp stamp = StampFile(path);
    EXPECT_FALSE(RefreshIDList(path, Charset::Cp932, items, stamp));
    EXPECT_EQ(items.size(), 1u);
    dir.Write("IDLIST.DAT", "A1=x\r\nmemo\r\n\r\nB2=y\r\nadded\r\n\r\nC3=z\r\n\r\n");
    // The file now differs from the stamp, and the whole list is replaced: B2, passed over before,
    // arrives together with C3.
    EXPECT_TRUE(RefreshIDList(path, Charset::Cp932, items, stamp));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].ID, "C3");
}

}  // namespace qwd
