/*
 * Tests how the text of a post, response or mail is put together. Writing has two steps: a Begin
 * call turns the state and a WritingContext into a plan with a proposed title and a quotation,
 * then FinishWriting takes the plan and the user's answer and returns the finished block. The
 * Composing fixture writes a real log and signature file to a temporary folder and records the
 * byte position of each article header, because quotations are read from the log by position. The
 * plain tests at either end cover the template, title and mail body helpers.
 */
#include "core/writing/compose.h"

#include <gtest/gtest.h>

#include "core/app/state.h"
#include "core/network/signatures.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

// The arguments fill the placeholders in either letter case: "\b" gives ABC, "\t" Hello, "\n" 42,
// "\i" ID9 and "\h" Taro. Here "\n" is the article number and "~" is the line break. An unknown
// letter disappears together with its backslash, so "a\xb" becomes "ab".
TEST(ExpandTemplate, Table) {
    struct Case {
        std::string templ, expected;
    };
    const Case cases[] = {
        {"\\b \\t", "ABC Hello"},
        {"\\B \\T", "ABC Hello"},
        {"#\\n \\N", "#42 42"},
        {"\\i/\\I \\h/\\H", "ID9/ID9 Taro/Taro"},
        {"a\\xb", "ab"},
        {"a\\表b", "ab"},  // a double-byte character after "\" goes as a whole
        {"end\\", "end"},
        {"one~two", "one\r\ntwo"},
        {"\\\\b", "b"},  // "\\" drops both, the "b" is copied
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandTemplate(c.templ, "ABC", "Hello", 42, "ID9", "Taro"), c.expected)
            << c.templ;
    }
    // Substituted values are not scanned for "\", but their "~" breaks the line.
    EXPECT_EQ(ExpandTemplate("[\\t]", "B", "a\\nb~c", 0, "", ""), "[a\\nb\r\nc]");
    // Zero is written as a digit and not left empty; mails without a reference article rely on
    // this.
    EXPECT_EQ(ExpandTemplate("\\n", "B", "", 0, "", ""), "0");
}

// Only the first "$" is replaced, so "$ $" keeps its second one. A header without "$" is put in
// front of the title, and an empty header leaves the title alone.
TEST(MakeResTitle, Table) {
    struct Case {
        std::string header, expected;
    };
    const Case cases[] = {
        {"Re:$", "Re:Hello"}, {"[$] re", "[Hello] re"}, {"$ $", "Hello $"}, {"Re: ", "Re: Hello"},
        {"", "Hello"},
    };
    for (const Case& c : cases) {
        NetData net;
        net.restitleheader = c.header;
        EXPECT_EQ(MakeResTitle(net, "Hello"), c.expected) << c.header;
    }
}

// A small network: a log with two board articles and a mail, a signature file.
class Composing : public ::testing::Test {
  protected:
    void SetUp() override {
        state.programDir = dir.str();
        NetData& n = state.net;
        n.bbsheader = "◆B:";
        n.mailheader = "■M:";
        n.BBSLines = 2;  // the header line and the title line
        n.MailLines = 2;
        n.EndMarks = {"＊＊＊ 以上"};
        n.referenceletter = "> ";
        n.titlenothing = "（無題）";
        n.restitleheader = "Re:$";
        // Each template starts with its own word (NEW, RES, MAIL, SNEW and so on), so the expected
        // blocks show which template was used.
        n.defaultedit = "NEW \\b~\\t";
        n.defaultresponce = "RES \\b \\n~\\t";
        n.defaultsignature = "two";
        n.defaultbottom = "/EX";
        n.mailedit = "MAIL \\b \\i \\n~\\t";
        n.mailsignature = "mail";
        n.mailbottom = "/M";
        // A set named "Mail" must not touch mail written from the mailbox:
        // only a board article's set gives a mail its signature.
        n.EditCodeSets = {{"SOFT", "SNEW \\t", "SRES \\n \\t", "soft", "/S"},
                          {"SOFT", "second", "second", "two", "second"},
                          {"Mail", "MNEW", "MRES", "soft", "/MS"}};
        n.signaturefile = "SIGN.DAT";
        // A line starting with "@" names a signature, and the lines up to the next "@" are its
        // text. "two" therefore has two lines, "soft" and "mail" one each.
        std::string sign =
            dir.Write("SIGN.DAT", Sjis(CrLfLines({"@two", "line one", "line two", "@soft",
                                                  "-- soft", "@mail", "-- mail"})));
        ASSERT_TRUE(ReadSignatures(sign, state.net.charset, state.Signatures, state.fb()));

        std::vector<std::string> lines = {
            "接続しました",
            "◆B:FREE 10 T1 太郎",  // board article 1
            "題名:Hello",
            "本文一行目",
            "本文二行目",
            "＊＊＊ 以上 ＊＊＊",
            "◆B:SOFT 11 T2 花子",  // board article 2
            "題名:表",
            "soft body",
            "■M:1 T3 次郎",  // mail
            "件名:Hi",
            "(blank)",
            "mail body 1",
            "mail body 2",
        };
        std::string bytes;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == 1 || i == 6 || i == 9) {
                positions.push_back(static_cast<int64_t>(bytes.size()) + 1);
            }
            bytes += Sjis(lines[i]) + "\r\n";
        }
        state.LogFileName = dir.Write("LOG.TXT", bytes);
        state.LogOpened = true;
        state.log.Boards = {{"FREE", "Free", 1, 1}, {"SOFT", "Soft", 1, 2}, {"EMPTY", "E", 0, 0}};
        state.log.BBSArticles = {Art(positions[0], "FREE", 10, "T1", "太郎", "Hello"),
                                 Art(positions[1], "SOFT", 11, "T2", "花子", "表")};
        // The mail's board ID is "Mail", and this is what "\b" writes into the mail template.
        state.log.MailArticles = {Art(positions[2], "Mail", 1, "T3", "次郎", "Hi")};
    }

    static ArticleRec Art(int64_t pos, std::string board, int32_t number, std::string id,
                          std::string writer, std::string title) {
        ArticleRec a;
        a.Position = pos;
        a.BoardID = std::move(board);
        a.Number = number;
        a.WriterID = std::move(id);
        a.Writer = std::move(writer);
        a.Title = std::move(title);
        return a;
    }

    // Entry 0 is the mailbox, 1 and 2 are the boards with one article each, and 3 is the board
    // without articles. With no rows to select, row becomes -1 whatever the caller passed.
    WritingContext Board(size_t entry, long row = 0, std::string selection = "") {
        WritingContext c;
        c.entry = entry;
        if (entry == 0) {
            c.rowPositions = {positions[2]};
        } else if (entry <= 2) {
            c.rowPositions = {positions[entry - 1]};
        }
        c.row = c.rowPositions.empty() ? -1 : row;
        c.selection = std::move(selection);
        return c;
    }

    // EXPECT_TRUE is used because gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one.
    Composition Run(WritingPlan plan, const std::string& answer) {
        EXPECT_TRUE(plan.ok);
        return FinishWriting(WritingSourcesOf(state), plan, answer);
    }

    TempDir dir;
    // State is built from fb, so fb must be declared before it.
    RecordingFeedback fb;
    State state{fb};
    std::vector<int64_t> positions;
};

// The order is text, quotation, empty line, signature, bottom line. An empty quotation takes no
// line at all, while an unknown signature such as "nobody" still leaves the empty line before the
// bottom.
TEST_F(Composing, BlockLayoutWithTwoLineSignature) {
    ArticleRec target = Art(0, "B", 0, "", "", "T");
    EXPECT_EQ(ComposePost(WritingSourcesOf(state), "C", "", "two", "E", target),
              "C\r\n\r\nline one\r\nline two\r\nE\r\n");
    EXPECT_EQ(ComposePost(WritingSourcesOf(state), "C", "> q", "nobody", "E", target),
              "C\r\n> q\r\n\r\nE\r\n");
}

TEST_F(Composing, NewPost) {
    struct Case {
        const char* name;
        size_t entry;
        std::string answer, expected;
    };
    const Case cases[] = {
        {"default set, empty answer", 1, "",
         "NEW FREE\r\n（無題）\r\n\r\nline one\r\nline two\r\n/EX\r\n"},
        {"the board's own set, first of two", 2, "Q", "SNEW Q\r\n\r\n-- soft\r\n/S\r\n"},
        {"board without articles", 3, "T~U",
         "NEW EMPTY\r\nT\r\nU\r\n\r\nline one\r\nline two\r\n/EX\r\n"},
        {"mailbox writes a mail quoting the selection", 0, "",
         "MAIL Mail T3 1\r\n（無題）\r\n> sel\r\n\r\n\r\n-- mail\r\n/M\r\n"},
    };
    // In the mail case the selection "sel" already ends in a line break. The block adds its own
    // break after the quotation and then the empty line, which gives two empty lines before "--
    // mail".
    for (const Case& c : cases) {
        // A new post on a board quotes nothing, whatever is selected.
        WritingPlan plan = BeginNewPost(WritingSourcesOf(state), Board(c.entry, 0, "sel\r\n"));
        // Only the mailbox proposes a title, made from the selected mail's "Hi".
        EXPECT_EQ(plan.proposal, c.entry == 0 ? "Re:Hi" : "") << c.name;
        Composition done = Run(plan, c.answer);
        EXPECT_EQ(done.text, c.entry == 0 ? TextKind::Mail : TextKind::Board) << c.name;
        EXPECT_EQ(done.block, c.expected) << c.name;
    }
    EXPECT_TRUE(fb.messages.empty());
}

// Only the title comes from the answer; number, writer ID and writer name are those of the
// selected article.
TEST_F(Composing, NewPostKeepsTheReferenceArticlesData) {
    state.net.defaultedit = "\\b \\n \\i \\h \\t";
    Composition done = Run(BeginNewPost(WritingSourcesOf(state), Board(1)), "New");
    EXPECT_EQ(done.block.substr(0, done.block.find("\r\n")), "FREE 10 T1 太郎 New");
}

TEST_F(Composing, ResponseQuotedFromTheLog) {
    // Two of the article's lines are skipped as header block, and the end mark matches although
    // the line in the log goes on after it.
    WritingPlan plan = BeginResponse(WritingSourcesOf(state), Board(1));
    EXPECT_EQ(plan.proposal, "Re:Hello");
    // The header block (BBSLines lines, the header line included) is not quoted;
    // the first body line is; the end mark stops it.
    EXPECT_EQ(plan.quotation, "> 本文一行目\r\n> 本文二行目");
    // An empty answer to a response gives the article's own title "Hello", neither the proposal
    // "Re:Hello" nor the untitled text a new post gets.
    Composition done = Run(plan, "");
    EXPECT_EQ(done.text, TextKind::Board);
    EXPECT_EQ(done.block,
              "RES FREE 10\r\nHello\r\n> 本文一行目\r\n> 本文二行目\r\n\r\nline one\r\nline "
              "two\r\n/EX\r\n");
}

// The mail that follows the board article in the log is not quoted.
TEST_F(Composing, QuoteFromLogAtAMailHeader) {
    std::string quotation;
    // MailLines = 2 skips the header and subject lines. No end mark or header follows, so the
    // quotation runs to the end of the file, and here its last line gets the prefix too.
    ASSERT_TRUE(QuoteFromLog(WritingSourcesOf(state), positions[2], &quotation));
    EXPECT_EQ(quotation, "> (blank)\r\n> mail body 1\r\n> mail body 2");
    ASSERT_TRUE(
        QuoteFromLog(WritingSourcesOf(state), 1, &quotation));  // not a header line: nothing
    // The call still returns true, and it clears the text left from the first call.
    EXPECT_EQ(quotation, "");
}

// Article 2 has no end mark, so the mail header after it ends the quotation. In CP932 the second
// byte of "表" is the code of "\", yet the title has to come through whole.
TEST_F(Composing, ResponseStopsAtTheNextHeader) {
    Composition done = Run(BeginResponse(WritingSourcesOf(state), Board(2)), "Re:表!");
    EXPECT_EQ(done.block, "SRES 11 Re:表!\r\n> soft body\r\n\r\n-- soft\r\n/S\r\n");
}

// A line gets the prefix only if a line break ends it: "a" is quoted, the unfinished "b" stays as
// it is.
TEST_F(Composing, ResponseQuotesTheSelection) {
    WritingPlan plan = BeginResponse(WritingSourcesOf(state), Board(1, 0, "a\r\nb"));
    EXPECT_EQ(plan.quotation, "> a\r\nb");
}

TEST_F(Composing, ResponseFailures) {
    struct Case {
        const char* name;
        std::string logFile;
        int64_t position;
        std::string selection;
        std::string message;
        int beeps;
    };
    std::string missing = dir.str() + "/NONE.LOG";
    // Selected text does not spare the log check: a missing log stops the response even when
    // nothing would be quoted from it. Position 0 is invalid because positions start at 1.
    const Case cases[] = {
        {"missing log", missing, positions[0], "", missing + " が見つかりません", 1},
        {"missing log, text selected", missing, positions[0], "x", missing + " が見つかりません",
         1},
        {"position past the end", state.LogFileName, 100000, "",
         "ファイルが編集された可能性があり、検索不可能と判断し中断します", 0},
        {"position 0", state.LogFileName, 0, "",
         "ファイルが編集された可能性があり、検索不可能と判断し中断します", 0},
    };
    const std::string log = state.LogFileName;
    for (const Case& c : cases) {
        fb.messages.clear();
        fb.beeps = 0;
        state.LogFileName = c.logFile;
        ArticleRec first = state.log.BBSArticles[0];
        first.Position = c.position;
        // The record and the row get the same position, as in SetUp and Board, where a row holds
        // the position of its article.
        state.log.BBSArticles.Replace(0, first);
        WritingContext context = Board(1, 0, c.selection);
        context.rowPositions = {c.position};
        WritingPlan plan = BeginResponse(WritingSourcesOf(state), context);
        EXPECT_FALSE(plan.ok) << c.name;
        // Finishing a failed plan fails as well and adds no message of its own, since exactly one
        // is counted after both calls.
        EXPECT_FALSE(FinishWriting(WritingSourcesOf(state), plan, "x").ok) << c.name;
        ASSERT_EQ(fb.messages.size(), 1u) << c.name;
        EXPECT_EQ(fb.messages[0].text, c.message) << c.name;
        EXPECT_EQ(fb.messages[0].icon, Icon::Stop) << c.name;
        EXPECT_EQ(fb.messages[0].title, kErrorTitle) << c.name;
        EXPECT_EQ(fb.beeps, c.beeps) << c.name;
    }
    state.LogFileName = log;
}

// Having no article to answer is not an error: the plan is not ok, but the user sees no message.
TEST_F(Composing, ResponseWithoutRowsDoesNothing) {
    WritingPlan plan = BeginResponse(WritingSourcesOf(state), Board(3));
    EXPECT_FALSE(plan.ok);
    EXPECT_TRUE(fb.messages.empty());
}

TEST_F(Composing, ResponseInTheMailboxQuotesTheMailBody) {
    // This differs from QuoteFromLog at the same position, which does put the prefix on "mail body
    // 2".
    WritingPlan plan = BeginResponse(WritingSourcesOf(state), Board(0));
    EXPECT_EQ(plan.kind, WriteKind::Mail);
    // From the line after the header block to the end; the last line has no
    // line break, so it is quoted as it stands.
    EXPECT_EQ(plan.quotation, "> (blank)\r\n> mail body 1\r\nmail body 2");
    EXPECT_EQ(plan.proposal, "Re:Hi");
    // A selection takes the place of the mail body.
    EXPECT_EQ(BeginResponse(WritingSourcesOf(state), Board(0, 0, "picked\r\n")).quotation,
              "> picked\r\n");
}

TEST_F(Composing, Mail) {
    struct Case {
        const char* name;
        WritingContext context;
        std::string proposal, answer, expected;
    };
    // "none" keeps its row list but selects no row, while the empty mailbox has neither.
    WritingContext none = Board(1);
    none.row = -1;
    WritingContext emptyMailbox = Board(0);
    emptyMailbox.rowPositions.clear();
    emptyMailbox.row = -1;
    // A board's set changes only the signature: the mail from SOFT ends with "-- soft" but keeps
    // the mail template and "/M". Without a reference article the ID is empty and the number 0;
    // the mailbox still supplies "Mail" as board ID, whereas an unselected board row leaves that
    // empty too.
    const Case cases[] = {
        {"reply to a mail", Board(0), "Re:Hi", "",
         "MAIL Mail T3 1\r\n（無題）\r\n\r\n-- mail\r\n/M\r\n"},
        {"to a writer of a board without a set", Board(1), "Re:Hello", "X",
         "MAIL FREE T1 10\r\nX\r\n\r\n-- mail\r\n/M\r\n"},
        {"to a writer of a board with a set", Board(2), "Re:表", "X",
         "MAIL SOFT T2 11\r\nX\r\n\r\n-- soft\r\n/M\r\n"},
        {"no article selected", none, "", "", "MAIL   0\r\n（無題）\r\n\r\n-- mail\r\n/M\r\n"},
        {"fresh mail from an empty mailbox", emptyMailbox, "", "Y",
         "MAIL Mail  0\r\nY\r\n\r\n-- mail\r\n/M\r\n"},
    };
    for (const Case& c : cases) {
        WritingPlan plan = BeginMail(WritingSourcesOf(state), c.context);
        EXPECT_EQ(plan.proposal, c.proposal) << c.name;
        Composition done = Run(plan, c.answer);
        EXPECT_EQ(done.text, TextKind::Mail) << c.name;
        EXPECT_EQ(done.block, c.expected) << c.name;
    }
}

// A mail with an empty title counts as no reference at all: its writer ID and number vanish, and
// the block looks like one from an empty mailbox.
TEST_F(Composing, MailFromAMailWithoutTitleDropsItsData) {
    ArticleRec mail = state.log.MailArticles[0];
    mail.Title.clear();
    state.log.MailArticles.Replace(0, mail);
    WritingPlan plan = BeginMail(WritingSourcesOf(state), Board(0));
    EXPECT_EQ(plan.proposal, "");
    EXPECT_EQ(Run(plan, "T").block, "MAIL Mail  0\r\nT\r\n\r\n-- mail\r\n/M\r\n");
}

// nullopt means the prompt was cancelled. An empty string is a real answer and would give the
// default title.
TEST_F(Composing, CancelledPromptComposesNothing) {
    WritingPlan plan = BeginNewPost(WritingSourcesOf(state), Board(1));
    Composition done = FinishWriting(WritingSourcesOf(state), plan, std::nullopt);
    EXPECT_FALSE(done.ok);
    EXPECT_TRUE(done.block.empty());
}

// The count says how many lines to move down from the first. With 2, "h" and "s" are passed and
// the text from "b1" on is returned; 0 returns everything.
TEST(MailBody, FromTheLineAfterTheHeaderBlock) {
    struct Case {
        std::string text;
        int32_t lines;
        std::string expected;
    };
    const Case cases[] = {
        {"h\r\ns\r\nb1\r\nb2", 2, "b1\r\nb2"},
        {"h\r\ns", 5, "s"},  // the caret stops on the last line
        {"h", 0, "h"},
        {"", 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailBody(c.text, c.lines), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace qwd
