/*
 * Exercises the path an upload text takes through the editor: loaded from disk, normalised, saved
 * back, and finally discarded with a numbered backup. Loading returns the text together with a
 * format, and saving takes that format back, so the round-trip cases pass one call's result into
 * the next. Failures are checked twice, by the returned status and by the messages recorded in the
 * feedback object, because some of them must stay silent. All files live in a temporary folder
 * that stands in for the program folder.
 */
#include "core/writing/edit_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/state.h"
#include "core/text/text_file.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

// Shared by the tests that touch the disk. GoogleTest builds a new fixture for each test, so
// messages and files never carry over from one test to another, though they do add up within one.
class EditFiles : public ::testing::Test {
  protected:
    // The names set here are relative; state.Path places them under programDir, so that must be
    // the temporary folder. The tmp folder has to exist before a backup can be written into it.
    void SetUp() override {
        state.programDir = dir.str();
        state.net.tmpdir = "tmp";
        state.net.upfilename = "UP.TXT";
        state.net.mailfilename = "MAIL.TXT";
        std::filesystem::create_directories(dir.path() / "tmp");
    }
    // Discarding the upload file of `kind` as the editor does.
    bool Discard(TextKind kind, std::string_view text) {
        // The kind picks both names: Mail goes with MAIL.TXT and a MAILS backup, Board with UP.TXT
        // and a BBSUP backup. An empty tmpdir makes the backup name empty, which means no backup.
        return DiscardUploadFile(state.Path(UploadFile(state.net, kind)),
                                 BackupFileName(state.Path(state.net.tmpdir), kind), text,
                                 DefaultEditFormat(state.net), fb);
    }
    TempDir dir;
    RecordingFeedback fb;
    // Declared after fb because members are built in order and state is constructed from fb;
    // destruction runs the other way, so fb outlives it.
    State state{fb};
};

TEST_F(EditFiles, LoadGivesEveryLineACrLf) {
    struct Case {
        std::string bytes, text;
    };
    // A lone LF and a lone CR each count as a line end, while CR LF counts as one, so "a\nb\rc"
    // becomes three lines. A missing final break is added, and a UTF-8 byte order mark selects the
    // charset without showing up in the text.
    const Case cases[] = {
        {"abc", "abc\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\rc", "a\r\nb\r\nc\r\n"},
        {"\r\n", "\r\n"},
        {Sjis("表示\r\n"), "表示\r\n"},
        {"\xEF\xBB\xBFutf-8 表", "utf-8 表\r\n"},
    };
    for (const Case& c : cases) {
        std::string path = dir.Write("F.TXT", c.bytes);
        LoadedEditFile loaded = LoadEditFile(path, state.net.charset, state.fb());
        EXPECT_EQ(loaded.status, LoadStatus::Loaded);
        EXPECT_EQ(loaded.text, c.text);
    }
    EXPECT_TRUE(fb.messages.empty());
    EXPECT_EQ(fb.busyDepth, 0);
}

TEST_F(EditFiles, LoadFailures) {
    EXPECT_EQ(LoadEditFile(dir.str() + "/none.txt", state.net.charset, state.fb()).status,
              LoadStatus::CannotOpen);
    EXPECT_EQ(LoadEditFile(dir.str(), state.net.charset, state.fb()).status,
              LoadStatus::CannotOpen);  // a folder
    // A file that cannot be opened is reported by status alone; checking this here also ensures
    // that the one message expected below comes from the empty file.
    EXPECT_TRUE(fb.messages.empty());
    std::string empty = dir.Write("EMPTY.TXT", "");
    EXPECT_EQ(LoadEditFile(empty, state.net.charset, state.fb()).status, LoadStatus::Empty);
    EXPECT_EQ(test::Told(fb), test::Told(Icon::Stop, kAppTitle, empty + "が正しく読めません。"));
}

// A file over the size limit is not loaded, and says so: the editor then
// neither shows it nor offers to discard what it never read.
TEST_F(EditFiles, LoadRefusesAFileTooLarge) {
    // Ten digits and CR LF make 12 bytes, one more than the limit of 11.
    std::string big = dir.Write("BIG.TXT", "0123456789\r\n");
    const ScopedWholeFileLimit limit(11);
    const LoadedEditFile loaded = LoadEditFile(big, state.net.charset, state.fb());
    EXPECT_EQ(loaded.status, LoadStatus::TooLarge);
    EXPECT_TRUE(loaded.text.empty());
    EXPECT_EQ(test::Told(fb), test::Told(Icon::Stop, kAppTitle, big + "が大きすぎます"));
    EXPECT_EQ(test::ReadFile(big), "0123456789\r\n");
}

TEST_F(EditFiles, SavedTextHasOneFinalLineBreak) {
    struct Case {
        std::string text, saved;
    };
    // A break is added only where the text lacks one, so the blank last line of "a\r\n\r\n"
    // survives and empty text still becomes one line end.
    const Case cases[] = {
        {"abc\r\n", "abc\r\n"},     {"abc", "abc\r\n"},       {"", "\r\n"},
        {"a\r\n\r\n", "a\r\n\r\n"}, {"a\nb\n", "a\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SavedText(c.text), c.saved) << c.text;
    }
}

TEST_F(EditFiles, SaveRoundTripInTheCharsetItWasReadIn) {
    std::string sjis = dir.Write("S.TXT", Sjis("表"));
    LoadedEditFile a = LoadEditFile(sjis, state.net.charset, state.fb());
    // The loaded text already ends in CR LF, so the addition starts on a line of its own.
    ASSERT_TRUE(SaveEditFile(sjis, a.text + "追加\r\n", a.format, state.fb()));
    EXPECT_EQ(dir.Read("S.TXT"), Sjis("表\r\n追加\r\n"));

    std::string utf8 = dir.Write("U.TXT",
                                 "\xEF\xBB\xBF"
                                 "表");
    LoadedEditFile b = LoadEditFile(utf8, state.net.charset, state.fb());
    // CP932 has no ♥, so this save succeeds only if the format from loading keeps the file in
    // UTF-8; the byte order mark must come back too.
    ASSERT_TRUE(SaveEditFile(utf8, b.text + "♥", b.format, state.fb()));
    EXPECT_EQ(dir.Read("U.TXT"), "\xEF\xBB\xBF表\r\n♥\r\n");
}

TEST_F(EditFiles, SaveFailures) {
    std::string path = dir.str() + "/no/such/folder/UP.TXT";
    EXPECT_FALSE(SaveEditFile(path, "x", DefaultEditFormat(state.net), state.fb()));
    EXPECT_EQ(test::Told(fb), test::Told(Icon::Stop, kAppTitle, path + "が開けません。"));

    // A character CP932 cannot hold is reported, and the old file stays.
    std::string up = dir.Write("UP.TXT", "old\r\n");
    EXPECT_FALSE(SaveEditFile(up, "new ♥ text", DefaultEditFormat(state.net), state.fb()));
    // The first message is the one from the bad path above, so the unencodable character is at
    // index 1.
    ASSERT_EQ(fb.messages.size(), 2u);
    EXPECT_NE(fb.messages[1].text.find("♥"), std::string::npos);
    EXPECT_EQ(dir.Read("UP.TXT"), "old\r\n");
    EXPECT_EQ(fb.busyDepth, 0);
}

TEST_F(EditFiles, SaveReplacesTheFileLeavingNoTemporaryFiles) {
    // The old content is far longer than the new, so any bytes left behind from it would show.
    std::string up = dir.Write("UP.TXT", std::string(100000, 'x'));
    ASSERT_TRUE(SaveEditFile(up, "short", DefaultEditFormat(state.net), state.fb()));
    EXPECT_EQ(dir.Read("UP.TXT"), "short\r\n");
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        // The tmp folder from SetUp sits here as well, so only regular files are counted.
        files += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);
}

TEST(BackupNames, Numbering) {
    struct Case {
        std::vector<std::string> names;
        TextKind kind;
        std::string expected;
    };
    // The next number is one above the highest in use, and gaps are not filled: 000 and 004 give
    // 005. Only names with the kind's own prefix and the .TMP extension count, in either letter
    // case; a matching name without digits counts as 0, so it leads to 001.
    const Case cases[] = {
        {{}, TextKind::Board, "BBSUP000.TMP"},
        {{"MAILS000.TMP", "MAILS004.TMP"}, TextKind::Mail, "MAILS005.TMP"},
        {{"MAILS000.TMP", "MAILS001.TMP", "MAILS007.TMP"}, TextKind::Mail, "MAILS008.TMP"},
        {{"MAILS009.TMP"}, TextKind::Board, "BBSUP000.TMP"},
        {{"bbsup012.tmp"}, TextKind::Board, "BBSUP013.TMP"},
        {{"BBSUPabc.TMP"}, TextKind::Board, "BBSUP001.TMP"},
        {{"BBSUP999.TMP"}, TextKind::Board, "BBSUP1000.TMP"},
        // Past 999 the whole number counts, so an existing backup is never taken again.
        {{"BBSUP999.TMP", "BBSUP1000.TMP"}, TextKind::Board, "BBSUP1001.TMP"},
        {{"BBSUP005.TXT", "XBBSUP009.TMP"}, TextKind::Board, "BBSUP000.TMP"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextBackupName(c.names, c.kind), c.expected) << c.expected;
    }
}

TEST_F(EditFiles, BackupFileNameInTmpdir) {
    dir.Write("tmp/MAILS004.TMP", "x");
    EXPECT_EQ(BackupFileName(state.Path(state.net.tmpdir), TextKind::Mail),
              (dir.path() / "tmp" / "MAILS005.TMP").string());
    EXPECT_EQ(BackupFileName(state.Path(state.net.tmpdir), TextKind::Board),
              (dir.path() / "tmp" / "BBSUP000.TMP").string());
    state.net.tmpdir.clear();
    EXPECT_EQ(BackupFileName(state.Path(state.net.tmpdir), TextKind::Board), "");
}

TEST_F(EditFiles, DiscardBacksUpThenDeletes) {
    dir.Write("MAIL.TXT", "mail\r\n");
    ASSERT_TRUE(Discard(TextKind::Mail, "mail\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "MAIL.TXT"));
    EXPECT_EQ(dir.Read("tmp/MAILS000.TMP"), "mail\r\n");

    // Without tmpdir no backup is made and the upload file still goes.
    state.net.tmpdir.clear();
    dir.Write("UP.TXT", "board\r\n");
    ASSERT_TRUE(Discard(TextKind::Board, "board\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "UP.TXT"));
    EXPECT_TRUE(fb.messages.empty());
}

TEST_F(EditFiles, SafetyCopies) {
    EXPECT_FALSE(WriteSafetyCopies(state.Path(state.settings.BackUpDir), state.net.charset, "m",
                                   "b"));  // BackUpDir empty: nothing
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "TMP$MAIL.QWD"));
    state.settings.BackUpDir = "bak";
    std::filesystem::create_directories(dir.path() / "bak");
    ASSERT_TRUE(WriteSafetyCopies(state.Path(state.settings.BackUpDir), state.net.charset,
                                  "mail\r\n", "表"));
    // Unlike SavedText, a safety copy gains a CR LF even when the text already ends in one.
    EXPECT_EQ(dir.Read("bak/TMP$MAIL.QWD"), "mail\r\n\r\n");  // the final break is kept
    EXPECT_EQ(dir.Read("bak/TMP$BBS$.QWD"), Sjis("表\r\n"));
    // A character the charset cannot hold is kept in UTF-8 rather than lost.
    ASSERT_TRUE(
        WriteSafetyCopies(state.Path(state.settings.BackUpDir), state.net.charset, "♥", ""));
    EXPECT_EQ(dir.Read("bak/TMP$MAIL.QWD"), "\xEF\xBB\xBF♥\r\n");
    state.settings.BackUpDir = "missing";
    EXPECT_FALSE(
        WriteSafetyCopies(state.Path(state.settings.BackUpDir), state.net.charset, "m", "b"));
    // Neither the missing folder nor the switch to UTF-8 is told to the user; the return value is
    // the only sign of failure.
    EXPECT_TRUE(fb.messages.empty());
}

}  // namespace
}  // namespace qwd
