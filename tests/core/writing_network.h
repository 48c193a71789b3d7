#pragma once
// The small network of the writing fixtures, in CP932 in a temporary program
// folder, and qwdtool run on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qwd::test {

class WritingNetwork : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fixtures are kept readable in UTF-8; the network's files are CP932.
        for (const auto& e : std::filesystem::directory_iterator(QWD_FIXTURES "/writing")) {
            home.Write(e.path().filename().string(), Sjis(ReadFile(e.path().string())));
        }
        std::filesystem::create_directories(home.path() / "tmp");
        log = (home.path() / "LOG.TXT").string();
    }

    // qwdtool in the network's folder, with `input` on standard input;
    // standard output goes to `out` when given. QWD_HOME is `qwdHome`.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "",
                 const std::string& out = "") {
        std::string words;
        for (const auto& a : args) {
            words += " " + ShellQuote(a);
        }
        return RunTool({.args = words,
                        .home = qwdHome.empty() ? home.str() : qwdHome,
                        .cwd = home.str(),
                        .input = home.Write("stdin", input),
                        .output = out});
    }

    TempDir home;
    std::string log;      // LOG.TXT
    std::string qwdHome;  // the program folder as QWD_HOME gives it; `home` when empty
};

}  // namespace qwd::test
