// qwdtool list, compose, fold and quote, run as a program on a small network.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "writing_network.h"

namespace qwd {
namespace {

using test::ToolRun;

using QwdtoolWriting = test::WritingNetwork;

// Entry numbers count from 0 and pick one mailbox or board of the log. Each row is its position, a
// real tab, then the viewer's text, in which a tab is spelled as the two characters \t.
TEST_F(QwdtoolWriting, ListRowsAsTheViewerShowsThem) {
    struct Case {
        std::string entry, out;
    };
    // Rows follow the reply tree, not the article numbers: 13 answers 11, so it stands before 12.
    // The first column is the row number that compose takes, so row 2 of entry 1 is article 13.
    // Entry 3 is an empty board, which is a success with no output.
    const Case cases[] = {
        {"1",
         "0\t10[一郎]\\tはじめまして\n1\t11[二郎]\\t　はじめまして\n2\t13[三郎]"
         "\\t　　はじめまして\n"
         "3\t12[一郎]\\t二つ目\n"},
        {"0", "0\t1[二郎]：こんにちは\n"},
        {"2", "0\t5[三郎]\\t別の話題\n"},
        {"3", ""},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool({"list", log, c.entry});
        EXPECT_EQ(r.status, 0) << c.entry << r.err;
        EXPECT_EQ(r.out, c.out) << c.entry;
    }
    // Status 1 is a well-formed request the log cannot meet, here one entry past the last; status
    // 2 is a command line that is itself wrong.
    EXPECT_EQ(Tool({"list", log, "4"}).status, 1);
    EXPECT_EQ(Tool({"list", log, "x"}).status, 2);
    EXPECT_EQ(Tool({"list", log}).status, 2);
}

TEST_F(QwdtoolWriting, Compose) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    // The last two arguments are an entry and a row as list prints them. Entry 0 is the mailbox,
    // so even "res" there gives a MAIL block. A new post on the empty entry 3 still accepts row 0.
    const Case cases[] = {
        {"response quoted from the log, proposal accepted",
         {"res", log, "1", "0"},
         "WRITE BOARD001 RES:10\n題名:Re:はじめまして\n一郎さんへ\n> 本文の一行目です。\n> "
         "\tタブのある行\n\n-- 試験太郎\n/EX\n"},
        {"response with an empty answer keeps the title",
         {"res", log, "1", "2", "--title", ""},
         "WRITE BOARD001 RES:13\n題名:はじめまして\n三郎さんへ\n> 孫の返信です。\n\n-- "
         "試験太郎\n/EX\n"},
        {"response quoting the selection",
         {"res", log, "1", "0", "--selection", "one\ntwo\n"},
         "WRITE BOARD001 RES:10\n題名:Re:はじめまして\n一郎さんへ\n> one\n> two\n\n\n-- "
         "試験太郎\n/EX\n"},
        {"new post with the board's own set",
         {"new", log, "2", "0", "--title", "題"},
         "POST BOARD002\n題名:【題】\n\n-- 二番の試験太郎\n/END\n"},
        {"new post on an empty board gets titlenothing",
         {"new", log, "3", "0"},
         "WRITE BOARD003\n題名:（無題）\n\n-- 試験太郎\n/EX\n"},
        {"mail reply to a mail",
         {"mail", log, "0", "0"},
         "MAIL TST00002\n件名:Re:こんにちは\n\n試験太郎 (TST00000)\n/EX\n"},
        {"response in the mailbox quotes the body",
         {"res", log, "0", "0"},
         "MAIL TST00002\n件名:Re:こんにちは\n> メールの本文です。\n二行目。\n\n試験太郎 "
         "(TST00000)\n/EX\n"},
        {"mail to a board writer uses the board's signature",
         {"mail", log, "2", "0", "--title", "x"},
         "MAIL TST00003\n件名:x\n\n-- 二番の試験太郎\n/EX\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"compose"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

TEST_F(QwdtoolWriting, ComposeFailures) {
    // A response needs an article, and the empty board has none at row 0.
    ToolRun none = Tool({"compose", "res", log, "3", "0"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err, "");
    // Entry 1 ends at row 3.
    EXPECT_EQ(Tool({"compose", "res", log, "1", "9"}).status, 1);
    EXPECT_EQ(Tool({"compose", "reply", log, "1", "0"}).status, 2);
    EXPECT_EQ(Tool({"compose", "res", log, "1"}).status, 2);

    // A missing log: indexing reports it and nothing is composed.
    ToolRun missing = Tool({"compose", "new", (home.path() / "NONE.LOG").string(), "1", "0"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("NONE.LOG"), std::string::npos);
}

TEST_F(QwdtoolWriting, FoldAndQuote) {
    struct Case {
        std::vector<std::string> args;
        std::string in, out;
    };
    // Width counts columns, two for a kana: at 5, あい takes 4 and う would make 6. At 3, "!?" may
    // hang past the limit, and the fold's break comes on top of the line's own. CRLF comes out as
    // a bare newline, and quote puts no mark on the line after it.
    const Case cases[] = {
        {{"fold"}, "abcdefghijklmnopqrstuvwxyz。\n", "abcdefghijklmnopqrst\nuvwxyz。\n"},
        {{"fold", "--width", "4"}, "abcdef", "abcd\nef"},
        {{"fold", "--width", "3"}, "ab!?\r\ncd", "ab!?\n\ncd"},
        {{"fold", "--width", "5"}, "あいう\r\n", "あい\nう\n"},
        {{"quote"}, "a\nb\n", "> a\n> b\n"},
        {{"quote"}, "a\r\nb", "> a\nb"},
        {{"quote"}, "", ""},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool(c.args, c.in);
        EXPECT_EQ(r.status, 0) << c.in << r.err;
        EXPECT_EQ(r.out, c.out) << c.in;
    }
    EXPECT_EQ(Tool({"fold", "--width", "wide"}).status, 2);
    EXPECT_EQ(Tool({"quote", "x"}).status, 2);
}

}  // namespace
}  // namespace qwd
