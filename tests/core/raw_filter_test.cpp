// The raw-byte test of searching: what the bytes around a pattern tell of a
// word must agree with decoding and folding the whole line.

#include <gtest/gtest.h>

#include <random>

#include "core/search/raw_filter.h"
#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::Sjis;

enum class Want { Hit, Miss, Open };

const char* Name(Want w) {
    return w == Want::Hit ? "hit" : w == Want::Miss ? "miss" : "open";
}

// What FindWord makes of a whole line for one word, checked against the
// folded line.
Want Decide(const std::string& line, const std::string& query, Charset cs) {
    const std::vector<std::string> words = QueryWords(query);
    EXPECT_EQ(words.size(), 1u) << query;
    const RawFilter filter(words, cs, line);
    const bool match = TextMatches(Decode(line, cs), words);
    RawCheck check;
    const size_t at = filter.FindWord(0, line, 0, true, true, &check);
    if (at == std::string_view::npos) {
        EXPECT_FALSE(match) << "a match was ruled out: " << query;
        return Want::Miss;
    }
    if (check.verdict == RawVerdict::Hit) {
        EXPECT_TRUE(match) << "a hit without a match: " << query;
        return Want::Hit;
    }
    return Want::Open;
}

struct Case {
    std::string line;  // UTF-8, or raw bytes with `raw`
    std::string query;
    Want want;
    bool raw = false;
};

TEST(RawFilter, Cp932SpellingsAreDecidedOnTheBytes) {
    const Case cases[] = {
        {"xｶﾞy", "ガ", Want::Hit},  // half-width kana with its voiced mark
        {"xｶﾞy", "ｶ", Want::Miss},  // ｶﾞ folds to ガ, which holds no カ
        {"カﾞ", "ガ", Want::Hit},   // the mark joins a full-width kana too
        {"ｶﾞﾞ", "ガ", Want::Hit},   // two marks: one joins, one stays
        {"ｶﾞﾞﾞ", "ﾞﾞ", Want::Hit},  // the marks that stay
        {"ｶﾞﾞ", "ﾞﾞ", Want::Miss},
        {"ﾞ", "゛", Want::Miss},  // a lone mark folds to the combining one
        {"ﾊﾟｿｺﾝ", "パソコン", Want::Hit},
        {"パソコ", "パソコン", Want::Miss},
        {"ＡＢＣとabc", "ａｂｃ", Want::Hit},
        {"AbＣ", "abc", Want::Hit},
        {"ab c", "abc", Want::Miss},
        {"①２3", "123", Want::Hit},  // circled, full-width and plain digits
        {"会員7さん", "会員123457さん", Want::Miss},
        {"会員123457さん", "会員123457さん", Want::Hit},
        {"㈱", "株", Want::Hit},
        {"(株)", "㈱", Want::Hit},
        {"㌔", "キロ", Want::Hit},
        {"Ⅹ", "x", Want::Hit},
        {"abc", "abc", Want::Hit},  // at the line's start and end
        {"表", "\\", Want::Miss},   // the trail byte of 表 is 0x5C
        {"表\\", "\\", Want::Hit},
        {"餌", "a", Want::Miss},  // 0x89 0x61
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Name(Decide(c.raw ? c.line : Sjis(c.line), c.query, Charset::Cp932)),
                     Name(c.want))
            << c.line << " / " << c.query;
    }
}

TEST(RawFilter, Cp932BytesThatStartInsideACharacterAreNoMatch) {
    const Case cases[] = {
        // 0x88 0x83 is one kanji: the 0x83 0x41 of ア after it is no ア, its A is an A.
        {"\x88\x83\x41", "ア", Want::Miss, true},
        {"\x88\x83\x41", "a", Want::Hit, true},
        // A lead byte takes a letter along as its trail byte.
        {"\x81"
         "abc",
         "abc", Want::Miss, true},
        {"\x81\x81"
         "abc",
         "abc", Want::Hit, true},
        // A pair that does not decode is one bad character, then the word.
        {"\x85\x40"
         "abc",
         "abc", Want::Hit, true},
        // A lead byte at the line's end stands alone.
        {"abc\x81", "abc", Want::Hit, true},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Name(Decide(c.line, c.query, Charset::Cp932)), Name(c.want)) << c.query;
    }
    // Far into a line of lead bytes and trail bytes that could lead pairs
    // themselves: the characters are counted back from a byte that cannot.
    std::string kanji;
    for (int k = 0; k < 300; ++k) {
        kanji += "\x88\x9F\xE9\x9F";  // 宛 and a kanji whose bytes both lead
    }
    EXPECT_STREQ(Name(Decide(kanji + Sjis("ｶﾞ"), "ガ", Charset::Cp932)), "hit");
    EXPECT_STREQ(Name(Decide(kanji + "\x88" + Sjis("ガ"), "ガ", Charset::Cp932)), "miss");
    EXPECT_STREQ(Name(Decide(Sjis("ｶ") + std::string(300, '\xDE') + kanji, "ガ", Charset::Cp932)),
                 "hit");
}

TEST(RawFilter, Utf8LinesAreDecidedWhole) {
    const Case cases[] = {
        {"Straße", "strasse", Want::Hit},
        {"STRASSE", "straße", Want::Hit},
        {"Strase", "straße", Want::Miss},
        {"A\xCC\x8A", "å", Want::Hit},  // A and a combining ring
        {"A\xCC\x8A", "a", Want::Miss},
        {"a\xC2\xAD"
         "b",
         "ab", Want::Hit},  // a soft hyphen folds to nothing
        {"ｶﾞ", "ガ", Want::Hit},
        {"ﬁx", "fi", Want::Hit},
        {"\xC3"
         "abc",
         "abc", Want::Hit},  // a byte that does not decode
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Name(Decide(c.line, c.query, Charset::Utf8)), Name(c.want))
            << c.line << " / " << c.query;
    }
}

// The prefilter lets through a line only where the whole word may stand,
// not wherever its rarest character does.
TEST(RawFilter, OnlyLinesThatMayHoldTheWholeWordPass) {
    struct Row {
        std::string line, query;
        bool pass;
    } rows[] = {
        {"会員7さん", "会員123457さん", false},
        {"会員１２３４５７さん", "会員123457さん", true},
        {"差出人 表示", "差出人 表示", true},
        {"差出人", "差出人 表示", false},  // every word must be there
        {"ﾀﾞﾐｰ", "ダミー", true},
        {"タミー", "ダミー", false},
    };
    for (const Row& r : rows) {
        const std::vector<std::string> words = QueryWords(r.query);
        const std::string bytes = Sjis(r.line);
        EXPECT_EQ(RawFilter(words, Charset::Cp932, bytes).MayMatch(bytes), r.pass)
            << r.line << " / " << r.query;
        EXPECT_EQ(TextMatches(r.line, words), r.pass) << r.line << " / " << r.query;
    }
    // A word's verdict stands on its own, also beside a word that never matches.
    const std::vector<std::string> words = {QueryWords("ｶﾞ")[0], QueryWords("\xFF")[0]};
    const RawFilter filter(words, Charset::Cp932);
    RawCheck check;
    const std::string line = Sjis("xｶﾞ");
    ASSERT_NE(filter.FindWord(0, line, 0, true, true, &check), std::string_view::npos);
    EXPECT_EQ(check.verdict, RawVerdict::Hit);
    EXPECT_FALSE(filter.MayMatch(line));
}

// Bytes that do not reach a line end on the side the word needs are left
// to the article check; a line end inside them decides.
TEST(RawFilter, BytesCutShortOfTheLineAreLeftOpen) {
    struct Row {
        std::string buf;
        bool startsLine, endsLine;
        Want want;
    } rows[] = {
        {"xxabc", false, true, Want::Open},  // the line may have begun before
        {"x\nabc", false, true, Want::Hit},
        {"x\rabc", false, false, Want::Open},  // the line may go on after
        {"x\rabc\r\n", false, false, Want::Hit},
        {"abc", true, true, Want::Hit},
        // Far into a long line: its start is not looked for so far back.
        {std::string(5000, 'x') + "abc", true, true, Want::Open},
    };
    for (Charset cs : {Charset::Cp932, Charset::Utf8}) {
        for (const Row& r : rows) {
            const std::vector<std::string> words = QueryWords("abc");
            const RawFilter filter(words, cs);
            RawCheck check;
            const size_t at = filter.FindWord(0, r.buf, 0, r.startsLine, r.endsLine, &check);
            ASSERT_NE(at, std::string_view::npos) << r.buf;
            const Want got = check.verdict == RawVerdict::Hit    ? Want::Hit
                             : check.verdict == RawVerdict::Miss ? Want::Miss
                                                                 : Want::Open;
            EXPECT_STREQ(Name(got), Name(r.want)) << r.buf << " utf-8 " << (cs == Charset::Utf8);
        }
    }
}

// A scan over many lines remembers where its line began; its verdicts are
// those of Check taken at each place alone.
TEST(RawFilter, ScannerVerdictsAreThoseOfEachPlace) {
    std::string buf = "abc";
    for (size_t n : std::initializer_list<size_t>{0, 10, 4000, 4090, 4100, 9000, 3}) {
        buf += "\n" + std::string(n, 'x') + "abc xabc" + std::string(n % 7, 'a') + "abc";
    }
    buf += "\r\n" + std::string(5000, 'a') + "bc";
    const std::vector<std::string> words = QueryWords("abc");
    for (Charset cs : {Charset::Cp932, Charset::Utf8}) {
        for (bool edges : {false, true}) {
            const RawFilter filter(words, cs);
            RawFilter::Scanner scan(filter, 0, buf, edges, edges);
            std::string got, want;
            RawCheck check;
            for (size_t at = scan.Next(0, &check); at != std::string_view::npos;
                 at = scan.Next(at + 1, &check)) {
                got += std::to_string(at) + ":" + std::to_string(int(check.verdict)) + " ";
            }
            for (size_t at = filter.FindPattern(0, buf, 0); at != std::string_view::npos;) {
                const RawCheck one = filter.Check(0, buf, at, edges, edges);
                if (one.verdict != RawVerdict::Miss) {
                    want += std::to_string(at) + ":" + std::to_string(int(one.verdict)) + " ";
                }
                at = filter.FindPattern(0, buf,
                                        one.verdict == RawVerdict::Miss ? one.resume : at + 1);
            }
            EXPECT_EQ(got, want) << "utf-8 " << (cs == Charset::Utf8) << " edges " << edges;
            EXPECT_NE(got.find(":1 "), std::string::npos);  // some hits
        }
    }
}

// Lines made of pieces that fold together in many ways: every verdict the
// bytes give agrees with folding the line, and an ordinary line is decided.
TEST(RawFilter, RandomLinesAgreeWithFolding) {
    const char* pieces[] = {"ｶ",  "ﾞ",  "ﾟ",  "カ", "ガ", "ﾊ",  "パ", "1",  "１", "①",
                            "⑫",  "a",  "Ａ", "B",  "ｂ", "㈱", "株", "(",  ")",  "㌔",
                            "キ", "ロ", "\\", "表", "ソ", "~",  " ",  "゛", "´",  "ﾝ"};
    const char* queries[] = {"ガ",  "ｶﾞ",   "カ", "パ", "ﾊ",  "12",   "1",    "ab", "株",
                             "(株", "キロ", "\\", "ﾞ",  "゛", "ソ\\", "ガガ", "ﾟﾟ"};
    std::mt19937 rng(20261230);
    size_t open = 0, decided = 0;
    for (int n = 0; n < 1000; ++n) {
        std::string line;
        for (size_t k = rng() % (n % 4 == 0 ? 60 : 12); k > 0; --k) {
            line += pieces[rng() % std::size(pieces)];
        }
        const std::string bytes = Sjis(line);
        for (const char* q : queries) {
            (Decide(bytes, q, Charset::Cp932) == Want::Open ? open : decided) += 1;
            if (HasFailure()) {
                FAIL() << line << " / " << q;
            }
        }
    }
    EXPECT_EQ(open, 0u) << decided;
}

// Each CP932 character, alone, holds one of the patterns of its own folded
// form: the patterns come from every code that decodes, single bytes and
// pairs alike, and what each folds to.
TEST(RawFilter, EveryCp932CharacterHoldsAPatternOfItsFold) {
    std::vector<std::string> codes;
    for (int b = 0; b < 0x100; ++b) {
        codes.emplace_back(1, static_cast<char>(b));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC && (lead <= 0x9F || lead >= 0xE0); ++trail) {
            codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    size_t checked = 0;
    for (const std::string& bytes : codes) {
        const std::u32string c = ToU32(Decode(bytes, Charset::Cp932));
        const std::string word = FoldForSearch(FromU32(c));
        if (c.size() != 1 || c[0] == U'\uFFFD' || word.empty()) {
            continue;
        }
        const RawFilter filter({word}, Charset::Cp932);
        ASSERT_TRUE(filter.MayMatch(bytes))
            << std::hex << (static_cast<unsigned>(bytes[0]) & 0xFF) << " "
            << (bytes.size() > 1 ? static_cast<unsigned>(bytes[1]) & 0xFF : 0);
        ++checked;
    }
    EXPECT_GT(checked, 9000u);
}

}  // namespace
}  // namespace qwd
