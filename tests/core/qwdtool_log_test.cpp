// qwdtool cut, index, show and sample, run as a program on a sample setup.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/app/log_commands.h"
#include "core/app/saved_state.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::RecordingFeedback;
using test::TempDir;

using test::ShellQuote;
using test::ToolRun;

// Runs qwdtool in `cwd` with QWD_HOME=home (through `prefix`, a command
// that runs it, when given).
ToolRun Tool(const std::string& home, const std::string& cwd, const std::string& args,
             const std::string& prefix = "") {
    return test::RunTool({.args = args, .home = home, .cwd = cwd, .prefix = prefix});
}

// A row has at least one field, so row[0] can always be read: an empty line gives one empty field,
// and "a\t\tb" gives three. The final newline adds no row.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '\t') {
                fields.emplace_back();
            } else {
                fields.back().push_back(c);
            }
        }
        rows.push_back(fields);
    }
    return rows;
}

TEST(QwdtoolLog, SampleCutIndexShow) {
    TempDir dir;
    const std::string home = dir.str() + "/s";
    ToolRun sample = Tool(dir.str(), dir.str(), "sample s");
    ASSERT_EQ(sample.status, 0) << sample.err;
    for (const char* f : {"QWD.INI", "SAMPLE.NET", "BOARD.DAT", "SIGN.DAT", "FACE.DAT",
                          "IDLIST.DAT", "log/RAW.LOG"}) {
        EXPECT_TRUE(std::filesystem::exists(home + "/" + f)) << f;
    }
    for (const char* d : {"log", "cut", "up", "tmp", "backup"}) {
        EXPECT_TRUE(std::filesystem::is_directory(home + "/" + d)) << d;
    }

    // The path is taken as typed, relative to the current folder.
    ToolRun cut = Tool(home, home, "cut log/RAW.LOG");
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.out, "");
    std::string view = test::ReadFile(home + "/log/VIEW.LOG");
    EXPECT_EQ(view.substr(0, view.find("\r\n")), "==== ViewLog from [log/RAW.LOG] ====");
    EXPECT_FALSE(std::filesystem::is_empty(home + "/cut"));

    ToolRun index = Tool(home, home, "index log/VIEW.LOG");
    ASSERT_EQ(index.status, 0) << index.err;
    ASSERT_FALSE(index.out.empty());
    EXPECT_EQ(index.out.back(), '\n');
    EXPECT_EQ(index.out.find('\r'), std::string::npos);
    size_t boards = 0, mails = 0, bbs = 0, emptyBoards = 0;
    std::string firstBbsPosition;
    for (const auto& row : Rows(index.out)) {
        ASSERT_FALSE(row.empty());
        if (row[0] == "board") {
            ASSERT_EQ(row.size(), 6u);
            EXPECT_EQ(row[1], std::to_string(++boards));
            emptyBoards += row[4] == "0";
        } else if (row[0] == "mail") {
            ASSERT_EQ(row.size(), 7u);
            EXPECT_EQ(row[1], std::to_string(++mails));
        } else {
            ASSERT_EQ(row[0], "bbs");
            ASSERT_EQ(row.size(), 9u);
            EXPECT_EQ(row[1], std::to_string(++bbs));
            if (firstBbsPosition.empty()) {
                firstBbsPosition = row[2];
            }
        }
    }
    EXPECT_GE(boards, 5u);
    EXPECT_GE(emptyBoards, 1u);  // one board stays empty, so board skip shows
    EXPECT_GT(mails, 0u);
    EXPECT_GT(bbs, mails);
    EXPECT_EQ(mails + bbs, 40u);

    ToolRun show = Tool(home, home, "show log/VIEW.LOG " + firstBbsPosition);
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.rfind("◆ボード:", 0), 0u) << show.out;
    EXPECT_EQ(show.out.find('\r'), std::string::npos);
    EXPECT_EQ(show.out.back(), '\n');

    ToolRun refused = Tool(home, home, "show log/VIEW.LOG 0");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qwdtool: 内部サイズ・位置エラー\n");

    // Cutting only: board cut files whatever ChkNoBoardCut says, no view log articles.
    std::filesystem::remove_all(home + "/cut");
    std::filesystem::create_directories(home + "/cut");
    ToolRun only = Tool(home, home, "cut --only log/RAW.LOG");
    ASSERT_EQ(only.status, 0) << only.err;
    EXPECT_EQ(test::ReadFile(home + "/log/VIEW.LOG"), "==== ViewLog from [log/RAW.LOG] ====\r\n");
    EXPECT_FALSE(std::filesystem::is_empty(home + "/cut"));
}

TEST(QwdtoolLog, SampleIsDeterministic) {
    TempDir dir;
    ASSERT_EQ(Tool(dir.str(), dir.str(), "sample a --articles 300").status, 0);
    ASSERT_EQ(Tool(dir.str(), dir.str(), "sample b --articles 300").status, 0);
    std::string a = test::ReadFile(dir.str() + "/a/log/RAW.LOG");
    EXPECT_EQ(a, test::ReadFile(dir.str() + "/b/log/RAW.LOG"));
    EXPECT_GT(a.size(), 300u * 700u);
    // Characters whose CP932 trail byte is 0x5C are in the log.
    EXPECT_NE(a.find("\x95\x5C"), std::string::npos);  // 表
    EXPECT_NE(a.find("\x83\x5C"), std::string::npos);  // ソ
    ToolRun index = Tool(dir.str() + "/a", dir.str(), "index a/log/RAW.LOG");
    ASSERT_EQ(index.status, 0) << index.err;
    size_t articles = 0, responses = 0;
    for (const auto& row : Rows(index.out)) {
        // Mail and bbs rows both count as articles. The kind is tested before row[8] is read,
        // because a mail row has only seven fields.
        articles += row[0] != "board";
        responses += row[0] == "bbs" && row[8] != "0";
    }
    EXPECT_EQ(articles, 300u);
    EXPECT_GT(responses, 0u);
}

TEST(QwdtoolLog, ExitStatus) {
    TempDir dir;
    ASSERT_EQ(Tool(dir.str(), dir.str(), "sample s").status, 0);
    const std::string home = dir.str() + "/s";
    struct Case {
        std::string args;
        int status;
        std::string err;  // expected standard error, when given
    };
    const Case cases[] = {
        {"cut", 2, ""},
        {"cut --bogus log/RAW.LOG", 2, ""},
        {"cut a b", 2, ""},
        {"index", 2, ""},
        {"show log/RAW.LOG", 2, ""},
        {"show log/RAW.LOG 12x", 2, ""},
        {"sample", 2, ""},
        {"sample x --articles", 2, ""},
        {"cut NONE.LOG", 1, "qwdtool: NONE.LOG" + std::string("がありません\n")},
        {"index NONE.LOG", 1, "qwdtool: NONE.LOG" + std::string("がありません\n")},
        {"show log/RAW.LOG 999999999", 1, "qwdtool: 内部サイズ・位置エラー\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool(home, home, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        }
    }
    // A start-up reader that fails ends the command with status 1.
    std::filesystem::remove(home + "/SIGN.DAT");
    ToolRun r = Tool(home, home, "index log/RAW.LOG");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("がありません"), std::string::npos);
}

// The sample setup in `dir`, its raw log cut; its folder, or "" when
// that failed.
std::string CutSample(const TempDir& dir) {
    // The folder lies inside `dir`, which the caller must keep alive. ASSERT macros need a
    // function returning void, so failure is passed back as "" for the caller to assert on.
    const std::string home = dir.str() + "/s";
    if (Tool(dir.str(), dir.str(), "sample s").status != 0 ||
        Tool(home, home, "cut log/RAW.LOG").status != 0) {
        return "";
    }
    return home;
}

// qwdtool cut succeeds only when every article reached every file it
// belongs in; otherwise it says why and exits 1.
TEST(QwdtoolLog, CutExitsOneUnlessEverythingWasWritten) {
    TempDir dir;
    const std::string home = CutSample(dir);
    ASSERT_FALSE(home.empty());
    const std::string view = test::ReadFile(home + "/log/VIEW.LOG");

    // A raw log that is a folder touches nothing.
    std::filesystem::create_directory(home + "/log/DIR.LOG");
    ToolRun folder = Tool(home, home, "cut log/DIR.LOG");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "qwdtool: log/DIR.LOGはファイルではありません\n");
    EXPECT_EQ(test::ReadFile(home + "/log/VIEW.LOG"), view);

    // A board whose cut file is a link: the others are cut, the board is named.
    std::string linked;
    for (const auto& e : std::filesystem::directory_iterator(home + "/cut")) {
        if (e.path().filename().string() != "SNMail.LOG") {
            linked = e.path().string();
            break;
        }
    }
    ASSERT_FALSE(linked.empty());
    std::filesystem::rename(linked, home + "/elsewhere.LOG");
    std::filesystem::create_symlink(home + "/elsewhere.LOG", linked);
    const std::string before = test::ReadFile(home + "/elsewhere.LOG");
    ToolRun cut = Tool(home, home, "cut log/RAW.LOG");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err.rfind("qwdtool: 次のボードはカットファイルに書き込めませんでした\n", 0), 0u)
        << cut.err;
    EXPECT_NE(cut.err.find(linked + "（ファイルではありません（シンボリックリンク））"),
              std::string::npos)
        << cut.err;
    EXPECT_EQ(test::ReadFile(home + "/elsewhere.LOG"), before);
    EXPECT_EQ(test::ReadFile(home + "/log/VIEW.LOG"), view);
}

// A cut stopped half-way through the mail file of the sample: the journal
// names the file's length before it. Returns the file as it was.
std::string PlantInterruptedCut(const std::string& mail) {
    const std::string before = test::ReadFile(mail);
    std::FILE* f = std::fopen(mail.c_str(), "ab");
    std::fputs("half an artic", f);
    std::fclose(f);
    const std::string journal = std::filesystem::path(mail).parent_path() / "QWDCUT.JNL";
    f = std::fopen(journal.c_str(), "wb");
    std::fprintf(f, "QWD cut journal 1\nF %zu SNMail.LOG\n", before.size());
    std::fclose(f);
    return before;
}

// Any qwdtool command rolls back a cut that was interrupted before it
// reads anything, as the viewer does at start-up.
TEST(QwdtoolLog, AnyCommandRollsBackAnInterruptedCut) {
    TempDir dir;
    const std::string home = CutSample(dir);
    ASSERT_FALSE(home.empty());
    const std::string mail = home + "/cut/SNMail.LOG";
    const std::string before = PlantInterruptedCut(mail);
    ToolRun index = Tool(home, home, "index log/VIEW.LOG");
    EXPECT_EQ(index.status, 0) << index.err;
    EXPECT_EQ(index.err, "qwdtool: 中断されたログカットを取り消しました（" + home + "/cut）\n");
    EXPECT_EQ(test::ReadFile(mail), before);
    EXPECT_FALSE(std::filesystem::exists(home + "/cut/QWDCUT.JNL"));
}

// A planted or stale file where the cut keeps its own files is named, and
// the command fails; the next one finds the folder in order again.
TEST(QwdtoolLog, APlantedFileFailsWithItsName) {
    TempDir dir;
    const std::string home = CutSample(dir);
    ASSERT_FALSE(home.empty());
    const std::string journal = home + "/cut/QWDCUT.JNL";
    std::filesystem::create_directory(journal);
    ToolRun index = Tool(home, home, "index log/VIEW.LOG");
    EXPECT_EQ(index.status, 1);
    EXPECT_EQ(index.err, "qwdtool: " + journal +
                             "は中断されたログカットの記録として使えないため、" + journal +
                             ".1に移しました（ファイルではありません）。\n"
                             "カットファイルには触れていません\n");
    EXPECT_TRUE(std::filesystem::is_directory(journal + ".1"));
    EXPECT_EQ(Tool(home, home, "index log/VIEW.LOG").status, 0);

    // A view log that is a folder: the cut files are cut, the view log named.
    std::filesystem::rename(home + "/log/VIEW.LOG", home + "/log/OLD.LOG");
    std::filesystem::create_directory(home + "/log/VIEW.LOG");
    ToolRun cut = Tool(home, home, "cut log/RAW.LOG");
    EXPECT_EQ(cut.status, 1);
    // (A warning that this raw log was cut before follows.)
    EXPECT_EQ(
        cut.err.rfind("qwdtool: " + home +
                          "/log/VIEW.LOGにビューログを書き込めません（ファイルではありません）\n",
                      0),
        0u)
        << cut.err;
}

// In a cut folder that cannot be written, an interrupted cut cannot be
// rolled back: every command says so rather than read its files twice.
TEST(QwdtoolLog, AJournalInAReadOnlyFolderIsReported) {
    TempDir dir;
    const std::string home = CutSample(dir);
    ASSERT_FALSE(home.empty());
    if (geteuid() == 0) {  // the way in for nobody
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_exec);
        for (const auto& e : std::filesystem::recursive_directory_iterator(home)) {
            std::filesystem::permissions(
                e.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                std::filesystem::perm_options::add);
        }
        std::filesystem::permissions(
            home, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
    }
    std::string user, why;
    if (!test::RunAsNobody(home + "/QWD.INI", user, why)) {
        GTEST_SKIP() << why;
    }
    const std::string mail = home + "/cut/SNMail.LOG";
    const std::string before = PlantInterruptedCut(mail);
    std::filesystem::permissions(home + "/cut",
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    ToolRun search = Tool(home, home, "search --cut x", user);
    std::filesystem::permissions(home + "/cut", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(search.status, 1);
    EXPECT_EQ(search.err, "qwdtool: " + home + "/cut" + "の中断されたログカットを取り消せません（" +
                              home +
                              "/cut/QWDCUT.LCKを使えません（書き込みが許可されていません））\n");
    EXPECT_TRUE(search.out.empty());
}

// A second cut of the same raw log is made with a warning naming the first;
// with --once it is skipped and nothing changes.
TEST(QwdtoolLog, SecondCutWarnsAndOnceSkipsIt) {
    TempDir dir;
    const std::string home = CutSample(dir);
    ASSERT_FALSE(home.empty());
    const std::string board = home + "/cut/SNFREETA.LOG";
    const std::string once = test::ReadFile(board);
    ASSERT_FALSE(once.empty());

    ToolRun skipped = Tool(home, home, "cut --once log/RAW.LOG");
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(skipped.err.rfind("qwdtool: log/RAW.LOGは", 0), 0u) << skipped.err;
    EXPECT_NE(skipped.err.find("にカットしました。カットしません\n"), std::string::npos)
        << skipped.err;
    EXPECT_EQ(test::ReadFile(board), once);

    ToolRun again = Tool(home, home, "cut log/RAW.LOG");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.rfind("qwdtool: 警告: log/RAW.LOGは", 0), 0u) << again.err;
    EXPECT_EQ(test::ReadFile(board), once + once);

    // A raw log never cut is cut with --once as without it.
    const std::string fresh = home + "/log/RAW2.LOG";
    std::filesystem::copy_file(home + "/log/RAW.LOG", fresh);
    {
        std::FILE* f = std::fopen(fresh.c_str(), "ab");
        std::fputs("\r\n", f);
        std::fclose(f);
    }
    ToolRun other = Tool(home, home, "cut --once log/RAW2.LOG");
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.err, "");
    EXPECT_EQ(test::ReadFile(board).size(), 3 * once.size());
}

// unread prints the article lines of index that the viewer has not shown;
// list prints what it always did, whatever is marked read.
TEST(QwdtoolLog, UnreadListsArticlesNotReadAndListIsUnchanged) {
    TempDir dir;
    const std::string home = CutSample(dir);
    ASSERT_FALSE(home.empty());
    const ToolRun index = Tool(home, home, "index log/VIEW.LOG");
    const ToolRun listBefore = Tool(home, home, "list log/VIEW.LOG 1");
    ASSERT_EQ(index.status, 0) << index.err;
    std::vector<std::string> articles;
    {
        std::istringstream in(index.out);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("board\t", 0) != 0) {
                articles.push_back(line);
            }
        }
    }
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    };
    ToolRun unread = Tool(home, home, "unread log/VIEW.LOG");
    EXPECT_EQ(unread.status, 0) << unread.err;
    EXPECT_EQ(lines(unread.out), articles);

    // The viewer has shown the first mail and every second board article.
    {
        RecordingFeedback fb;
        State state(fb);
        state.programDir = home;
        ASSERT_TRUE(RunStartupReaders(state));
        ASSERT_TRUE(IndexLog(state, home + "/log/VIEW.LOG"));
        std::vector<MarkRow> marks = {
            {state.log.MailArticles.Position(0), HeaderHash(state.log.MailArticles, 0)}};
        for (size_t i = 0; i < state.log.BBSArticles.size(); i += 2) {
            marks.push_back(
                {state.log.BBSArticles.Position(i), HeaderHash(state.log.BBSArticles, i)});
        }
        SavedState::Open(home)->MarkRead(home + "/log/VIEW.LOG", marks);
    }
    std::vector<std::string> expected;
    size_t bbs = 0;
    for (const std::string& line : articles) {
        if (line.rfind("mail\t1\t", 0) == 0) {
            continue;
        }
        if (line.rfind("bbs\t", 0) == 0 && bbs++ % 2 == 0) {
            continue;
        }
        expected.push_back(line);
    }
    unread = Tool(home, home, "unread log/VIEW.LOG");
    EXPECT_EQ(unread.status, 0) << unread.err;
    EXPECT_EQ(lines(unread.out), expected);
    EXPECT_LT(expected.size(), articles.size());

    const ToolRun listAfter = Tool(home, home, "list log/VIEW.LOG 1");
    EXPECT_EQ(listAfter.status, 0);
    EXPECT_EQ(listAfter.out, listBefore.out);
    EXPECT_EQ(listAfter.err, listBefore.err);
}

// Each file that start-up reads whole, planted as 1 GiB without a line end,
// is refused by name at once: qwdtool exits 1 without reading it, in little
// memory; so is a planted cut journal.
TEST(QwdtoolLog, AFileTooLargeToReadWholeIsRefusedByName) {
    TempDir dir;
    for (const char* name :
         {"QWD.INI", "SAMPLE.NET", "BOARD.DAT", "SIGN.DAT", "FACE.DAT", "IDLIST.DAT"}) {
        SCOPED_TRACE(name);
        const std::string home = dir.str() + "/" + name;
        ASSERT_EQ(Tool(dir.str(), dir.str(), "sample " + ShellQuote(name)).status, 0);
        const std::string path = home + "/" + name;
        std::filesystem::resize_file(path, std::uintmax_t{1} << 30);  // sparse: no room taken
        const ToolRun index = Tool(home, home, "index log/RAW.LOG");
        EXPECT_EQ(index.status, 1);
        EXPECT_TRUE(index.out.empty());
        EXPECT_NE(index.err.find(path + "が大きすぎます\n"), std::string::npos) << index.err;
    }
    // A cut journal of 3 GiB is not read whole either.
    const std::string home = dir.str() + "/journal";
    ASSERT_EQ(Tool(dir.str(), dir.str(), "sample journal").status, 0);
    const std::string journal = home + "/cut/QWDCUT.JNL";
    std::FILE* f = std::fopen(journal.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::filesystem::resize_file(journal, std::uintmax_t{3} << 30);
    EXPECT_LT(Tool(home, home, "index log/RAW.LOG").maxRssKb, 100 * 1024) << "KiB at most";
}

}  // namespace
}  // namespace qwd
