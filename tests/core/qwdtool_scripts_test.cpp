// qwdtool as scripts use it: output that cannot be written, each command's
// help, "--" ending the options, the charset of standard input, and the
// escaping of tabs in the fields of index and list.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"
#include "writing_network.h"

namespace qwd {
namespace {

using test::ReadFile;
using test::ShellQuote;
using test::Sjis;
using test::ToolRun;

const char kNoRoom[] = "qwdtool: 標準出力に書き込めません（ディスクの空きがありません）\n";

// The small network of the writing tests, named by QWD_HOME=. in its folder;
// its log, LOG.TXT, is also there as "-LOG.TXT", a name that only "--" lets
// through as a file.
class QwdtoolScripts : public test::WritingNetwork {
  protected:
    void SetUp() override {
        WritingNetwork::SetUp();
        home.Write("-LOG.TXT", home.Read("LOG.TXT"));
        qwdHome = ".";
    }
};

TEST_F(QwdtoolScripts, OutputThatCannotBeWrittenIsAFailure) {
    const std::vector<std::string> cases[] = {
        {"index", "LOG.TXT"},
        {"unread", "LOG.TXT"},
        {"show", "LOG.TXT", "14"},
        {"list", "LOG.TXT", "1"},
        {"compose", "res", "LOG.TXT", "1", "0"},
        {"search", "LOG.TXT", "はじめまして"},
        {"fold"},
        {"quote"},
        {"index", "--help"},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : cases) {
        ToolRun r = Tool(args, "a\nb\n", "/dev/full");
        EXPECT_EQ(r.status, 1) << args[0] << " " << r.err;
        EXPECT_EQ(r.err, kNoRoom) << args[0];
    }
    // What was written is still a success.
    EXPECT_EQ(Tool({"index", "LOG.TXT"}, "", "/dev/null").status, 0);

    // A script that closed standard output hears of it too.
    const std::string err = (home.path() / "closed").string();
    const std::string cmd = "cd " + ShellQuote(home.str()) + " && QWD_HOME=. " +
                            ShellQuote(QWDTOOL_PATH) + " index LOG.TXT >&- 2>" + ShellQuote(err);
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(ReadFile(err), "qwdtool: 標準出力に書き込めません（閉じられています）\n");
}

TEST_F(QwdtoolScripts, EveryCommandHasItsHelpAndEndsItsOptionsWithDoubleDash) {
    struct Case {
        std::vector<std::string> withDash;  // a command given "--" and -LOG.TXT
        std::vector<std::string> plain;     // the same on LOG.TXT
    };
    const Case cases[] = {
        {{"index", "--", "-LOG.TXT"}, {"index", "LOG.TXT"}},
        {{"unread", "--", "-LOG.TXT"}, {"unread", "LOG.TXT"}},
        {{"show", "--", "-LOG.TXT", "14"}, {"show", "LOG.TXT", "14"}},
        {{"list", "--", "-LOG.TXT", "1"}, {"list", "LOG.TXT", "1"}},
        {{"compose", "res", "--title", "t", "--", "-LOG.TXT", "1", "0"},
         {"compose", "res", "LOG.TXT", "1", "0", "--title", "t"}},
        {{"search", "--", "-LOG.TXT", "二つ目"}, {"search", "LOG.TXT", "二つ目"}},
        {{"fold", "--width", "3", "--"}, {"fold", "--width", "3"}},
        {{"quote", "--"}, {"quote"}},
        {{"cut", "--", "-LOG.TXT"}, {}},
        {{"sample", "--", "-DIR"}, {}},
    };
    for (const Case& c : cases) {
        const std::string& name = c.withDash[0];
        ToolRun help = Tool({name, "--help"});
        EXPECT_EQ(help.status, 0) << name << ": " << help.err;
        EXPECT_EQ(help.out.rfind("usage: qwdtool " + name + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(Tool({name, "-h"}).out, help.out) << name;
        EXPECT_EQ(Tool({"help", name}).out, help.out) << name;
        EXPECT_NE(Tool({"--help"}).out.find("\n  " + name + " "), std::string::npos) << name;
        ToolRun bogus = Tool({name, "--bogus"});
        EXPECT_EQ(bogus.status, 2) << name;
        EXPECT_EQ(bogus.err.rfind("qwdtool: " + name + ": unknown option '--bogus'\n", 0), 0u)
            << bogus.err;

        ToolRun dashed = Tool(c.withDash, "abcd\n");
        EXPECT_EQ(dashed.status, 0) << name << ": " << dashed.err;
        if (!c.plain.empty()) {
            EXPECT_EQ(dashed.out, Tool(c.plain, "abcd\n").out) << name;
        }
    }
    // Help wins over the rest of the line, and writes nothing.
    EXPECT_EQ(Tool({"sample", "NEW", "--help"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "NEW"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / "-DIR" / "QWD.INI"));
    // After "--" the help option is a file name like any other.
    ToolRun file = Tool({"index", "--", "--help"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "qwdtool: --helpがありません\n");
}

TEST_F(QwdtoolScripts, StandardInputIsUtf8OrCp932WhenSaidSo) {
    const std::string utf8 = "表示ソフト\t①\r\n二行目\n";
    const std::string refused =
        "qwdtool: 標準入力の1バイト目はUTF-8ではありません（CP932なら --from cp932 "
        "を付けてください）\n";
    for (const std::string command : {"fold", "quote"}) {
        ToolRun fromUtf8 = Tool({command}, utf8);
        ASSERT_EQ(fromUtf8.status, 0) << fromUtf8.err;
        EXPECT_NE(fromUtf8.out.find("表示ソフト\t①"), std::string::npos) << fromUtf8.out;

        ToolRun cp932 = Tool({command}, Sjis(utf8));
        EXPECT_EQ(cp932.status, 1) << command;
        EXPECT_EQ(cp932.out, "") << command;
        EXPECT_EQ(cp932.err, refused) << command;

        ToolRun fromCp932 = Tool({command, "--from", "cp932"}, Sjis(utf8));
        EXPECT_EQ(fromCp932.status, 0) << fromCp932.err;
        EXPECT_EQ(fromCp932.out, fromUtf8.out) << command;
        EXPECT_EQ(Tool({command, "--from", "utf-8"}, utf8).out, fromUtf8.out) << command;

        ToolRun late = Tool({command}, "ok\n\xEF\xBF\xBD\xC0\xAF");  // an overlong "/"
        EXPECT_EQ(late.status, 1) << command;
        EXPECT_NE(late.err.find("標準入力の7バイト目は"), std::string::npos) << late.err;
        EXPECT_EQ(Tool({command, "--from", "latin1"}).status, 2) << command;
    }
}

// Scripts split the lines at tabs: index writes a tab inside a field as a
// space, list as the two characters \t.
TEST_F(QwdtoolScripts, TabsInsideFields) {
    home.Write("TAB.TXT", Sjis("●掲示板:BOARD001 番号:000020\r\n発言者:TST00001 一\t郎\r\n"
                               "題名:A\tB\\t\r\n本文\r\n"));
    ToolRun index = Tool({"index", "TAB.TXT"});
    ASSERT_EQ(index.status, 0) << index.err;
    EXPECT_NE(index.out.find("\tBOARD001\t20\tTST00001\t一 郎\tA B\\t\t0\n"), std::string::npos)
        << index.out;
    ToolRun list = Tool({"list", "TAB.TXT", "1"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.find('\t'), 1u) << list.out;
    EXPECT_EQ(list.out.find('\t', 2), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("A\\tB\\t\n"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace qwd
