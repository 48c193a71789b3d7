/*
 * Checks the text layer from raw bytes up to files: conversion between UTF-8 and CP932, string
 * helpers that work by character, a line reader that reports positions, whole-file writes and
 * detection of a file's text format. ICU is the reference for the CP932 tables, both for what
 * decoding gives and for the table contents. The tests share no state, and those that need files
 * make their own temporary folder.
 */
#include <gtest/gtest.h>

#include "core/text/chars.h"
#include "core/text/charset.h"
#include "core/text/cp932_table.h"
#include "core/text/durable_file.h"
#include "core/text/line_reader.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"
#include "support/test_support.h"

namespace qwd {
namespace {

// Some Shift_JIS converters turn 0x5C into the yen sign and 0x7E into an overline; here both bytes
// must stay ASCII in both directions.
TEST(Charset, Cp932KeepsBackslashAndTilde) {
    EXPECT_EQ(Decode("\\~", Charset::Cp932), "\\~");
    EXPECT_EQ(Encode("\\~", Charset::Cp932).bytes, "\\~");
    // 表 is 0x95 0x5C: the trail byte must not be taken for "\".
    EXPECT_EQ(Decode("\x95\x5C", Charset::Cp932), "表");
    EXPECT_EQ(Encode("表", Charset::Cp932).bytes, "\x95\x5C");
    // Half-width katakana and a NEC special character survive the round trip.
    for (std::string s : {"ｱｲｳ", "①", "髙", "ﾋﾞｭｰﾛｸﾞ"}) {
        EXPECT_EQ(Decode(Encode(s, Charset::Cp932).bytes, Charset::Cp932), s) << s;
    }
}

TEST(Charset, BadBytesBecomeReplacementCharacter) {
    // 0x81 is a lead byte with nothing after it, so the input ends inside a character; one U+FFFD
    // (EF BF BD) stands for it.
    std::string decoded = Decode(std::string("A\x81", 2), Charset::Cp932);
    EXPECT_EQ(decoded, "A\xEF\xBF\xBD");
    // The explicit length of 3 keeps the NUL; built from the literal alone, the string would end
    // after "a".
    EXPECT_EQ(Decode(std::string("a\0b", 3), Charset::Cp932), std::string("a\0b", 3));
    // 0xC3 announces a two-byte sequence, but "(" cannot continue it: only the bad byte is
    // replaced and the bracket survives.
    EXPECT_EQ(Decode("\xC3(", Charset::Utf8), "\xEF\xBF\xBD(");
}

TEST(Charset, TableDecodingMatchesTheConverter) {
    // Every one- and two-byte sequence, then random runs biased to high bytes.
    for (int a = 0; a < 256; ++a) {
        // -1 stands for no second byte, so each first byte gives 257 inputs, 65792 in all.
        for (int b = -1; b < 256; ++b) {
            std::string s(1, static_cast<char>(a));
            if (b >= 0) {
                s.push_back(static_cast<char>(b));
            }
            ASSERT_EQ(Decode(s, Charset::Cp932), DecodeCp932WithIcu(s)) << a << " " << b;
        }
    }
    // A fixed seed repeats the same strings in every run. It must not be zero, because the
    // xorshift steps below would then stay at zero.
    uint32_t x = 2463534242u;
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        int len = 1 + static_cast<int>(x % 9);
        for (int k = 0; k < len; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // About one byte in three is ASCII and the rest lie in 0x80 to 0xFF, so lead bytes
            // often meet both valid and invalid trail bytes.
            s.push_back(static_cast<char>(x % 3 == 0 ? x % 128 : 0x80 + x % 128));
        }
        ASSERT_EQ(Decode(s, Charset::Cp932), DecodeCp932WithIcu(s));
    }
}

// The first place where two tables of the same shape differ, or -1.
template <typename T, size_t N>
long FirstDifference(const T (&a)[N], const T (&b)[N]) {
    // For a table with rows, T is itself an array and x points to a whole row; the casts to bytes
    // below let one loop cover tables of either shape.
    const auto* x = &a[0];
    const auto* y = &b[0];
    const size_t bytes = sizeof(a);
    for (size_t i = 0; i < bytes; ++i) {
        if (reinterpret_cast<const unsigned char*>(x)[i] !=
            reinterpret_cast<const unsigned char*>(y)[i]) {
            // This is a byte offset, not an element index: with 4-byte entries, 10 means the third
            // entry.
            return static_cast<long>(i);
        }
    }
    return -1;
}

TEST(Charset, CompiledTableMatchesTheConverter) {
    // The table made at build time against the one ICU gives now, field by
    // field: every single byte and every lead/trail pair.
    std::unique_ptr<Cp932Table> now = BuildCp932TableWithIcu();
    const Cp932Table& built = kCp932Table;
    EXPECT_EQ(FirstDifference(built.single, now->single), -1);
    EXPECT_EQ(FirstDifference(built.pair, now->pair), -1);
    EXPECT_EQ(FirstDifference(built.pairTakesBoth, now->pairTakesBoth), -1);
    EXPECT_EQ(FirstDifference(built.twoBytes, now->twoBytes), -1);
    EXPECT_EQ(FirstDifference(built.encodings, now->encodings), -1);
    EXPECT_EQ(FirstDifference(built.pairUtf8, now->pairUtf8), -1);
    // A few known entries, so that two empty tables do not pass.
    EXPECT_EQ(built.single[0xB1 - 0x80], U'ｱ');
    // Lead bytes count from 0x80 and trail bytes from 0x40, so 0x95 0x5C is row 0x15, column 0x1C.
    EXPECT_EQ(built.pair[0x95 - 0x80][0x5C - 0x40], U'表');
    EXPECT_EQ(built.encodings[U'表'], 1);
}

TEST(Charset, UnencodableTextIsReported) {
    EncodeResult r = Encode("a😀b", Charset::Cp932);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.firstBad, "😀");
    // The emoji is four bytes in UTF-8 but yields a single "?", and the text around it is still
    // encoded although ok is false.
    EXPECT_EQ(r.bytes, "a?b");
    EXPECT_TRUE(Encode("a😀b", Charset::Utf8).ok);
}

TEST(Chars, CountAndSlice) {
    // Three kana, a blank and three letters are 7 characters, though 13 bytes.
    EXPECT_EQ(CharCount("あいう abc"), 7u);
    // Positions count from 1, so this takes the second to the fourth character.
    EXPECT_EQ(CharMid("あいうえお", 2, 3), "いうえ");
    EXPECT_EQ(CharMid("あいう", 4, 1), "");
    EXPECT_EQ(CharMid("あいう", 2), "いう");
    // 表 counts as one character, which puts "cd" at 4; a zero-based byte search would say 5.
    EXPECT_EQ(CharFind("ab表cd", "cd"), 4u);
    // 0 can mean "not found" because no character has that position.
    EXPECT_EQ(CharFind("ab表cd", "x"), 0u);
    EXPECT_EQ(CharFind("abab", "ab", 2), 3u);
}

TEST(Chars, WidthFollowsCp932ByteCount) {
    struct Row {
        const char* text;
        // 한 and é have no CP932 form, so no byte count decides their width; they are expected to
        // take 2 and 1.
        size_t width;
    } rows[] = {{"abc", 3}, {"あ", 2}, {"ｱ", 1}, {"。", 2}, {"한", 2}, {"é", 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(TextWidth(r.text), r.width) << r.text;
    }
}

TEST(Chars, LeadingNumberAndTrim) {
    EXPECT_EQ(LeadingNumber(" 42abc"), 42);
    EXPECT_EQ(LeadingNumber("x1"), 0);
    EXPECT_EQ(LeadingNumber("-7"), -7);
    // A number too large for a 32-bit int stops at the maximum instead of wrapping.
    EXPECT_EQ(LeadingNumber("99999999999"), 2147483647);
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(LowerAscii("AbÄ"), "abÄ");
}

TEST(LineReader, PositionsAndLineEnds) {
    test::TempDir dir;
    std::string path = dir.Write("l.txt", "one\r\ntwo\nthree\rfour");
    LineReader r;
    ASSERT_TRUE(r.Open(path));
    std::string line;
    std::vector<std::pair<int64_t, std::string>> got;
    // The position has to be taken before each read, as ReadLine moves past the line and its end.
    // Positions are bytes counted from 1: "one" with CR LF fills 1 to 5, so "two" starts at 6.
    int64_t pos = r.Position();
    while (r.ReadLine(line)) {
        got.emplace_back(pos, line);
        pos = r.Position();
    }
    std::vector<std::pair<int64_t, std::string>> want = {
        {1, "one"}, {6, "two"}, {10, "three"}, {16, "four"}};
    EXPECT_EQ(got, want);
    ASSERT_TRUE(r.Seek(6));
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, "two");
    // Positions start at 1, and the file has only 19 bytes, so 0 and 100 lie outside it on either
    // side.
    EXPECT_FALSE(r.Seek(0));
    EXPECT_FALSE(r.Seek(100));
}

TEST(LineReader, CrLfAcrossBufferBoundaryAndLongLines) {
    test::TempDir dir;
    // Longer than 1 << 18 (262144) bytes, so this line cannot come from a single buffer of that
    // size.
    std::string big(300000, 'x');
    // The CR of the first line end lands exactly on the buffer's end.
    std::string first((1 << 18) - 1, 'a');
    std::string path = dir.Write("b.txt", first + "\r\n" + big + "\r\nend");
    LineReader r;
    ASSERT_TRUE(r.Open(path));
    std::string line;
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, first);
    int64_t second = r.Position();
    // Two bytes for CR LF and one because positions start at 1. Were the LF in the next buffer
    // taken as a line end of its own, an empty line would come before the long one.
    EXPECT_EQ(second, static_cast<int64_t>(first.size()) + 3);
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, big);
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, "end");
    EXPECT_FALSE(r.ReadLine(line));
}

TEST(LineReader, BomIsNotPartOfTheFirstLine) {
    test::TempDir dir;
    // The \xBF escape ends at "h" because that is no hex digit; a first word beginning with a to f
    // would be drawn into the escape.
    std::string path = dir.Write("u.txt", "\xEF\xBB\xBFhead\r\nbody\r\n");
    LineReader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_TRUE(r.StartsWithBom());
    std::string line;
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, "head");
}

TEST(TextFile, AtomicWriteAndAppend) {
    test::TempDir dir;
    std::string path = (dir.path() / "f.txt").string();
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    ASSERT_TRUE(WriteFileAtomic(path, "new"));
    EXPECT_EQ(test::ReadFile(path), "new");
    ASSERT_TRUE(AppendToFile(path, "+1"));
    EXPECT_EQ(test::ReadFile(path), "new+1");
    EXPECT_FALSE(WriteFileAtomic((dir.path() / "missing" / "x").string(), "x"));
    // Only f.txt may be left: the writes leave no helper file behind, and the failed one does not
    // create the folder "missing".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TextFile, SplitLinesAndCrLf) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A final line end does not open another line, but two in a row enclose an empty one.
    EXPECT_EQ(SplitLines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(ToCrLf("a\nb\rc\r\n"), "a\r\nb\r\nc\r\n");
}

}  // namespace
}  // namespace qwd

namespace qwd {
namespace {

// A byte-order mark means UTF-8 whatever the fallback; reading and writing
// back in the detected format gives the same bytes.
TEST(TextFileFormat, DetectDecodeEncode) {
    const std::string bom(kUtf8Bom);
    struct Case {
        std::string name;
        std::string bytes;
        Charset fallback;
        TextFileFormat format;
        std::vector<std::string> lines;
    };
    // The flag in the format tells whether the bytes start with the mark. Behind an "a" the mark
    // is ordinary text, and empty input takes the fallback.
    const Case cases[] = {
        {"cp932", test::Sjis("表\r\n~\\"), Charset::Cp932, {Charset::Cp932, false}, {"表", "~\\"}},
        {"mark over cp932", bom + "表\n①", Charset::Cp932, {Charset::Utf8, true}, {"表", "①"}},
        {"utf-8 without mark", "表\r①", Charset::Utf8, {Charset::Utf8, false}, {"表", "①"}},
        {"mark alone", bom, Charset::Cp932, {Charset::Utf8, true}, {}},
        {"mark after the start", "a" + bom, Charset::Utf8, {Charset::Utf8, false}, {"a" + bom}},
        {"empty", "", Charset::Cp932, {Charset::Cp932, false}, {}},
    };
    for (const Case& c : cases) {
        const TextFileFormat format = DetectTextFormat(c.bytes, c.fallback);
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ(DecodeLines(c.bytes, format), c.lines) << c.name;
        // Decoding drops the mark, so EncodeText must restore it from the format, while line ends
        // have to pass through unchanged, including the lone CR.
        const EncodeResult back = EncodeText(DecodeText(c.bytes, format), format);
        EXPECT_TRUE(back.ok) << c.name;
        EXPECT_EQ(back.bytes, c.bytes) << c.name;
    }
    // A mark is only ever written with UTF-8.
    EXPECT_EQ(EncodeText("a", {Charset::Cp932, true}).bytes, "a");
    const EncodeResult lossy = EncodeText("a♥", {Charset::Cp932, false});
    EXPECT_FALSE(lossy.ok);
    EXPECT_EQ(lossy.firstBad, "♥");
}

}  // namespace
}  // namespace qwd
