/*
 * Checks how text is quoted and folded, with tables of input and expected output. QuoteText puts a
 * prefix before lines; FoldPosition tells how many columns of a line fit into a width, and
 * FoldLines breaks the text there. The last test uses FoldPosition to measure what FoldLines
 * produced.
 */
#include <gtest/gtest.h>

#include "core/writing/line_fold.h"
#include "core/writing/quote.h"

namespace qwd {
namespace {

// The prefix goes only before lines that end in CR LF, so an unfinished last line stays bare: "a"
// and "b" without a final break give "> a" and "b". Empty lines that are ended do get it.
TEST(QuoteText, PrefixesEveryEndedLine) {
    struct Case {
        std::string text, prefix, expected;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", "> ", "> a\r\n> b\r\n"},
        {"a\r\nb", "> ", "> a\r\nb"},
        {"", "> ", ""},
        {"\r\n\r\n", ">", ">\r\n>\r\n"},
        {"a\r\n", "", "a\r\n"},
        {"表\r\n示", "＞", "＞表\r\n示"},
        {"lone\nLF\r\n", ">", ">lone\nLF\r\n"},  // only CR LF breaks a line
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteText(c.text, c.prefix), c.expected) << c.text;
    }
}

TEST(Fold, FoldPosition) {
    struct Case {
        std::string line;
        // The result is in columns, not bytes or characters: five full-width letters give 10.
        int width, expected;
    };
    const Case cases[] = {
        {"abcdefghijk", 10, 10},
        {"aaaaaaaaaあい", 10, 9},  // the double-byte letter would straddle column 10
        {"あいうえおか", 10, 10},
        {"\tabc", 10, 10},       // tab to 8, then a, b
        {"ab\tcdefgh", 10, 10},  // tab from 2 to 8
        {"a\tb", 4, 1},          // the tab would go to 8
        {"あ", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldPosition(c.line, c.width), c.expected) << c.line;
    }
}

// Closing marks that would start the next line hang past the width instead. After hanging marks a
// break is written in any case, so marks at the end of the text gain one and marks before an
// existing break leave an empty line. Each line takes at least one character, however small the
// width, or folding would not get on.
TEST(Fold, FoldLines) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::string expected;
    };
    const Case cases[] = {
        {"fits", "abcdefghij", 10, "abcdefghij"},
        {"one too many", "abcdefghijk", 10, "abcdefghij\r\nk"},
        {"six full-width", "あいうえおか", 10, "あいうえお\r\nか"},
        {"straddling letter", "aaaaaaaaaあい", 10, "aaaaaaaaa\r\nあい"},
        {"full stop hangs", "abcdefghij。x", 10, "abcdefghij。\r\nx"},
        {"marks hang", "abcdefghij!?x", 10, "abcdefghij!?\r\nx"},
        {"mixed marks hang", "abcdefghij」.、x", 10, "abcdefghij」.、\r\nx"},
        {"short lines unchanged", "abc\r\ndefghij\r\n", 10, "abc\r\ndefghij\r\n"},
        {"exact width then break", "abcdefghij\r\nk", 10, "abcdefghij\r\nk"},
        {"marks to the end add a break", "abcdefghij。", 10, "abcdefghij。\r\n"},
        {"marks before a break leave an empty line", "abcdefghij。\r\nmore", 10,
         "abcdefghij。\r\n\r\nmore"},
        {"long line cut twice", "abcdefghijklmnopqrstuvwxy", 10,
         "abcdefghij\r\nklmnopqrst\r\nuvwxy"},
        {"second line folded", "ab\r\nabcdefghijkl\r\n", 10, "ab\r\nabcdefghij\r\nkl\r\n"},
        {"tab counts to the next stop", "abcdefg\tXYZ", 10, "abcdefg\tXY\r\nZ"},
        {"tab that does not fit moves down", "abcdefghi\tx", 10, "abcdefghi\r\n\tx"},
        {"width 1 with double-byte letters", "あい", 1, "あ\r\nい"},
        {"width 0 still progresses", "ab", 0, "a\r\nb"},
        {"width 1 with marks", "あ。い", 1, "あ。\r\nい"},
        {"empty", "", 10, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldLines(c.text, c.width), c.expected) << c.name;
    }
}

TEST(Fold, FoldedLinesStayWithinWidthUnlessMarksHang) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // The text has no marks that may hang, so the width must hold strictly for each line.
        text += (i % 7 == 0) ? "表" : (i % 11 == 0 ? "\t" : "x");
    }
    for (int width = 8; width < 30; ++width) {  // a tab fits from 8 on
        std::string folded = FoldLines(text, width);
        size_t start = 0;
        // The <= lets an empty last line be checked too; the loop ends at the break below.
        while (start <= folded.size()) {
            size_t end = folded.find("\r\n", start);
            std::string line = folded.substr(start, end == std::string::npos ? end : end - start);
            // A line that fits measures the same with a limit it cannot reach. The whole text
            // takes at most 341 columns, well under 1000.
            EXPECT_EQ(FoldPosition(line, width), FoldPosition(line, 1000)) << width << " " << line;
            if (end == std::string::npos) {
                break;
            }
            start = end + 2;
        }
    }
}

}  // namespace
}  // namespace qwd
