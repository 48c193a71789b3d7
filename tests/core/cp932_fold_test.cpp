// The fold of CP932 bytes through the table against the matching rule
// itself (decode, then NFKC_Casefold through ICU): every byte and every pair
// of bytes, next to the characters that folding joins, in every cut into
// pieces, and random lines with bytes that do not decode.

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <random>
#include <string>
#include <vector>

#include "core/search/cp932_fold.h"
#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"

namespace qwd {
namespace {

std::u32string ByIcu(std::string_view bytes) {
    return ToU32(FoldForSearch(Decode(bytes, Charset::Cp932)));
}

// The line folded by `folder`, handed over in pieces cut at `cuts`.
template <typename Folder>
std::u32string InPieces(Folder& folder, std::string_view bytes, const std::vector<size_t>& cuts) {
    std::u32string out;
    size_t from = 0;
    for (size_t cut : cuts) {
        folder.Add(bytes.substr(from, cut - from), out);
        from = cut;
    }
    folder.Add(bytes.substr(from), out);
    folder.End(out);
    return out;
}

std::u32string ByTable(std::string_view bytes, const std::vector<size_t>& cuts = {}) {
    Cp932LineFolder folder;
    return InPieces(folder, bytes, cuts);
}

// Every sequence of one or two bytes.
std::vector<std::string> EveryCode() {
    std::vector<std::string> codes;
    for (int b = 0; b < 256; ++b) {
        codes.emplace_back(1, static_cast<char>(b));
        if (b >= 0x80) {
            for (int t = 0; t < 256; ++t) {
                codes.push_back(std::string{static_cast<char>(b), static_cast<char>(t)});
            }
        }
    }
    return codes;
}

TEST(Cp932Fold, EveryCodeFoldsAsIcuFoldsIt) {
    for (const std::string& code : EveryCode()) {
        ASSERT_EQ(ByTable(code), ByIcu(code)) << std::hex << static_cast<int>(code[0] & 0xFF) << " "
                                              << (code.size() > 1 ? code[1] & 0xFF : -1);
    }
}

// What folding joins with the character before it, or reorders after it:
// the half-width voiced marks, the full-width ones, accents that fold to a
// space and a combining mark, and a byte that does not decode.
const char* const kNeighbours[] = {"ﾞ", "ﾟ", "゛", "´", "¨", "￣"};

TEST(Cp932Fold, EveryCodeBesideTheCharactersFoldingJoins) {
    std::vector<std::string> neighbours = {"\x81", "\xFF"};
    for (const char* n : kNeighbours) {
        neighbours.push_back(Encode(n, Charset::Cp932).bytes);
    }
    for (const std::string& code : EveryCode()) {
        for (const std::string& n : neighbours) {
            for (const std::string& line : {code + n, n + code + n}) {
                ASSERT_EQ(ByTable(line), ByIcu(line)) << testing::PrintToString(line);
            }
        }
    }
}

TEST(Cp932Fold, RandomLinesInRandomPieces) {
    std::mt19937 rng(20261231);
    std::vector<std::string> parts = {"\x81", "\xFF", "\x85\x40", "\x81\x20", "\x82"};
    for (const char* p :
         {"ｶﾞｷﾞ", "ﾊﾟｿｺﾝ",  "ﾞ",   "ﾟﾟ",  "ガ", "゛", "´", "①",  "㈱", "㌔", "Ⅻ", "㍻",
          "表示", "ＡＢＣ", "abc", "AbC", "\\", "~",  " ", "　", "髙", "ｱ",  "№"}) {
        parts.push_back(Encode(p, Charset::Cp932).bytes);
    }
    Cp932LineFolder reused;  // one folder for every line, as an article's lines are read
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        // Some lines longer than the folder folds ahead at once.
        const int most = round % 10 == 0 ? 600 : 12;
        for (int k = std::uniform_int_distribution<int>(0, most)(rng); k > 0; --k) {
            line += parts[std::uniform_int_distribution<size_t>(0, parts.size() - 1)(rng)];
        }
        std::vector<size_t> cuts;
        for (size_t at = 0; at < line.size(); ++at) {
            if (rng() % 3 == 0) {
                cuts.push_back(at);
            }
        }
        ASSERT_EQ(ByTable(line, cuts), ByIcu(line)) << testing::PrintToString(line);
        ASSERT_EQ(InPieces(reused, line, cuts), ByIcu(line)) << testing::PrintToString(line);
    }
}

TEST(Cp932Fold, APairCutBetweenItsBytesIsOneCharacter) {
    const std::string line = Encode("表示ｶﾞ", Charset::Cp932).bytes;
    for (size_t at = 0; at <= line.size(); ++at) {
        EXPECT_EQ(ByTable(line, {at}), U"表示ガ") << at;
    }
    // A lead byte at the end of the line stands alone.
    EXPECT_EQ(ByTable("a\x95", {2}), U"a\uFFFD");
}

// Long lines of one kind of character, with a joining one or a byte that
// does not decode at each place around where the folder hands its folds on.
TEST(Cp932Fold, LongRunsWithAJoiningCharacterAnywhere) {
    const std::string mark = Encode("ﾞ", Charset::Cp932).bytes;
    const std::string multi = Encode("㍻", Charset::Cp932).bytes;
    for (const char* c : {"a", "A", "ｶ", "表", "Ａ"}) {
        const std::string one = Encode(c, Charset::Cp932).bytes;
        for (size_t at : {0, 1, 254, 255, 256, 510, 511, 512, 513, 1023, 1024, 1025}) {
            for (const std::string& odd : {mark, multi, std::string("\x81"), mark + mark}) {
                std::string line;
                for (size_t k = 0; k < 1100; ++k) {
                    line += k == at ? odd : one;
                }
                ASSERT_EQ(ByTable(line), ByIcu(line)) << c << " " << at;
                ASSERT_EQ(ByTable(line, {line.size() / 3, line.size() / 2 + 1}), ByIcu(line))
                    << c << " " << at;
            }
        }
    }
}

// The table itself, read off Decode and the matching rule in this process:
// the program that made it at build time read them the same way.
TEST(Cp932Fold, TableAgreesWithDecodeAndFoldingHere) {
    const Cp932FoldTable& t = Cp932FoldTable::Get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    auto check = [&](uint32_t c, const std::string& bytes) {
        const std::string text = Decode(bytes, Charset::Cp932);
        const std::string folded = FoldForSearch(text);
        const std::u32string chars = ToU32(text);
        ASSERT_EQ(t.pool.substr(t.begin[c], t.begin[c + 1] - t.begin[c]), folded) << c;
        ASSERT_EQ(t.pool32.substr(t.begin32[c], t.begin32[c + 1] - t.begin32[c]), ToU32(folded))
            << c;
        ASSERT_EQ(chars.size(), 1u) << c;
        const bool joins = !n->hasBoundaryBefore(static_cast<UChar32>(chars[0]));
        ASSERT_EQ(t.joins[c], joins) << c;
        const std::u32string f = ToU32(folded);
        ASSERT_EQ(t.one[c], !joins && f.size() == 1 ? f[0] : Cp932FoldTable::kNotOne) << c;
        EXPECT_TRUE(!t.sound || !folded.empty()) << c;
    };
    for (unsigned b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const bool single = b < 0x80 || ToU32(Decode(one, Charset::Cp932)) != U"\uFFFD";
        if (b >= 0x80) {
            ASSERT_EQ(t.single[b - 0x80], single) << b;
        }
        check(b, one);
        bool mayLead = false;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const std::string two{static_cast<char>(b), static_cast<char>(trail)};
            const bool pair =
                !single && trail >= 0x40 && ToU32(Decode(two, Charset::Cp932)).size() == 1;
            ASSERT_EQ(t.Takes(b, trail), pair) << b << " " << trail;
            if (b >= 0x80 && trail >= 0x40) {
                ASSERT_EQ(t.takes[b - 0x80][trail - 0x40], pair) << b << " " << trail;
            }
            if (pair) {
                check(Cp932FoldTable::PairCode(b, trail), two);
            }
            mayLead = mayLead || pair;
        }
        ASSERT_EQ(t.mayLead[b], mayLead) << b;
        if (b >= 0xA1 && b <= 0xDF) {
            EXPECT_EQ(t.kanaInOrder,
                      ToU32(Decode(one, Charset::Cp932)) ==
                          std::u32string(1, static_cast<char32_t>(0xFF61 + b - 0xA1)));
        }
        for (unsigned m = 0; m < 2; ++m) {
            const size_t k = m * 256 + b;
            const std::string two{static_cast<char>(b), static_cast<char>(0xDE + m)};
            ASSERT_EQ(t.pool32.substr(t.markBegin[k], t.markBegin[k + 1] - t.markBegin[k]),
                      ToU32(FoldForSearch(Decode(two, Charset::Cp932))))
                << b << " " << m;
        }
        if (b < 0x80) {
            const std::u32string f = ToU32(FoldForSearch(one));
            const bool plain = f.size() == 1 && n->hasBoundaryBefore(static_cast<UChar32>(b));
            ASSERT_EQ(t.ascii[b], plain ? f[0] : Cp932FoldTable::kNotOne) << b;
        }
    }
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        const std::u32string f =
            c < 0xD800 || c > 0xDFFF ? ToU32(FoldForSearch(FromU32(std::u32string(1, c)))) : U"";
        const bool one = f.size() == 1 && n->hasBoundaryBefore(static_cast<UChar32>(c));
        const bool plain = one && f[0] == c;
        const char32_t other = one && !plain && f[0] >= 0x80 && f[0] < 0x10000 ? f[0] : 0;
        ASSERT_EQ((t.plainBits[c / 64] >> (c % 64)) & 1, plain ? 1u : 0u)
            << static_cast<uint32_t>(c);
        ASSERT_EQ(uint32_t{t.foldBlocks[t.foldPage[c / 256] * 256u + c % 256]}, uint32_t{other})
            << static_cast<uint32_t>(c);
    }
}

// The decomposed folds, for the raw filter's spellings, against ICU here.
TEST(Cp932Fold, DecomposedFoldsAgreeWithIcuHere) {
    const Cp932FoldTable& t = Cp932FoldTable::Get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (size_t c = 0; c < Cp932FoldTable::kCount; ++c) {
        const size_t k = c - Cp932FoldTable::kPairs;
        const unsigned lead =
            c < Cp932FoldTable::kPairs ? 0 : 0x80 + static_cast<unsigned>(k / 192);
        const unsigned trail =
            c < Cp932FoldTable::kPairs ? 0 : 0x40 + static_cast<unsigned>(k % 192);
        const bool encoding = c < Cp932FoldTable::kPairs ||
                              (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
                               trail <= 0xFC && trail != 0x7F);
        const std::string bytes =
            c < Cp932FoldTable::kPairs
                ? std::string(1, static_cast<char>(c))
                : std::string{static_cast<char>(lead), static_cast<char>(trail)};
        const std::u32string u = ToU32(Decode(bytes, Charset::Cp932));
        const bool decodes = encoding && u.size() == 1 && u[0] != 0xFFFD;
        ASSERT_EQ(t.decodes[c], decodes) << c;
        if (!decodes) {
            ASSERT_EQ(t.nfdBegin[c], t.nfdBegin[c + 1]) << c;
            continue;
        }
        const icu::UnicodeString d =
            nfd->normalize(icu::UnicodeString::fromUTF8(FoldForSearch(FromU32(u))), status);
        std::string folded;
        d.toUTF8String(folded);
        ASSERT_EQ(t.pool32.substr(t.nfdBegin[c], t.nfdBegin[c + 1] - t.nfdBegin[c]), ToU32(folded))
            << c;
    }
}

// The same of the Unicode characters that change, the set read here.
TEST(Cp932Fold, UnicodeDecomposedFoldsAgreeWithIcuHere) {
    const Cp932FoldTable& t = Cp932FoldTable::Get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeSet changing(
        icu::UnicodeString::fromUTF8("[[:Changes_When_NFKC_Casefolded:][:^NFD_Quick_Check=Yes:]]"),
        status);
    ASSERT_TRUE(U_SUCCESS(status));
    size_t i = 0;
    for (int32_t r = 0; r < changing.getRangeCount(); ++r) {
        for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            ASSERT_LT(i, t.unicodeChars.size());
            ASSERT_EQ(static_cast<uint32_t>(t.unicodeChars[i]), static_cast<uint32_t>(c));
            const icu::UnicodeString d = nfd->normalize(
                icu::UnicodeString::fromUTF8(FoldForSearch(FromU32(std::u32string(1, c)))), status);
            std::string folded;
            d.toUTF8String(folded);
            ASSERT_EQ(t.pool32.substr(t.unicodeBegin[i], t.unicodeBegin[i + 1] - t.unicodeBegin[i]),
                      ToU32(folded))
                << c;
            ++i;
        }
    }
    EXPECT_EQ(i, t.unicodeChars.size());
}

}  // namespace
}  // namespace qwd

namespace qwd {
namespace {

std::u32string Utf8ByIcu(std::string_view bytes) {
    return ToU32(FoldForSearch(Decode(bytes, Charset::Utf8)));
}

std::u32string Utf8ByTable(std::string_view bytes, const std::vector<size_t>& cuts = {}) {
    Utf8LineFolder folder;
    return InPieces(folder, bytes, cuts);
}

// ASCII beside what folding joins or changes, and bytes that are not UTF-8
// (cut sequences, lone continuation bytes, bytes no sequence starts with).
const char* const kUtf8Parts[] = {
    "a",
    "Z",
    "e",
    "K",
    "0",
    " ",
    "~",
    "\\",
    "\x7F",
    "\t",
    "\xCC\x81",      // a combining acute accent
    "\xE3\x82\x99",  // a combining voiced mark
    "ｶﾞ",
    "ﾞ",
    "ガ",
    "表示",
    "ＡＢＣ",
    "ﬁ",
    "ẞ",
    "İ",
    "Å",
    "Σ",
    "ς",
    "㍻",
    "\xC2\xAD",
    "\xE1\x84\x80",
    "\xE1\x85\xA1",  // Hangul jamo that compose
    "\xE3\x81",
    "\xE3",
    "\x80",
    "\xBF\xBF",
    "\xFF",
    "\xF0\x9F\x98\x80",
    "\xF0\x9F",
    "\xED\xA0\x80",
    // Characters of two and three bytes that fold to themselves or not,
    // and sequences that are not UTF-8 but look like it.
    "é",
    "か",
    "ß",
    "ａ",
    "Ω",
    "\xEF\xBF\xBD",
    "\xE0\x80\x80",
    "\xC0\x80",
    "\xC1\xBF",
    "\xED\x9F\xBF",
    "\xEE\x80\x80",
    "\xE0\x9F\xBF",
    "\xE0\x82\x80",
    "\xC2\x80",
    "\xCC\xA3",
    "\xDF\xBF",
    "\xE0\xA0\x80",
    "\xEF\xBF\xBF",
};

TEST(Utf8Fold, EveryPairOfPartsFoldsAsIcuFoldsIt) {
    for (const char* a : kUtf8Parts) {
        for (const char* b : kUtf8Parts) {
            for (const char* c : kUtf8Parts) {
                const std::string line = std::string(a) + b + c;
                ASSERT_EQ(Utf8ByTable(line), Utf8ByIcu(line)) << testing::PrintToString(line);
            }
        }
    }
}

// Every half-width kana (and the bytes around them) before each voiced
// mark, alone and between other characters.
TEST(Utf8Fold, HalfWidthKanaWithVoicedMarks) {
    for (char32_t c = 0xFF40; c < 0xFFA8; ++c) {
        for (const char* mark : {"ﾞ", "ﾟ"}) {
            const std::string kana = FromU32(std::u32string(1, c)) + mark;
            for (const std::string& line :
                 {kana, "a" + kana + "b", kana + kana, kana + "\xCC\x81"}) {
                ASSERT_EQ(Utf8ByTable(line), Utf8ByIcu(line)) << testing::PrintToString(line);
            }
        }
    }
}

TEST(Utf8Fold, RandomLinesInRandomPieces) {
    std::mt19937 rng(20261231);
    Utf8LineFolder reused;
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        const int most = round % 10 == 0 ? 800 : 12;
        for (int k = std::uniform_int_distribution<int>(0, most)(rng); k > 0; --k) {
            line += kUtf8Parts[rng() % std::size(kUtf8Parts)];
        }
        std::vector<size_t> cuts;
        for (size_t at = 0; at < line.size(); ++at) {
            if (rng() % 3 == 0) {
                cuts.push_back(at);
            }
        }
        ASSERT_EQ(Utf8ByTable(line, cuts), Utf8ByIcu(line)) << testing::PrintToString(line);
        ASSERT_EQ(InPieces(reused, line, cuts), Utf8ByIcu(line)) << testing::PrintToString(line);
    }
}

// A line far longer than the folder keeps of a run, in pieces: Japanese
// text, then text in which folding finds no boundary for a long way.
TEST(Utf8Fold, LongLinesInPieces) {
    std::string japanese, marks = "e";
    while (japanese.size() < 3 * LineFolder::kFoldPart) {
        japanese += "表示ｶﾞＡ";
    }
    while (marks.size() < 2 * LineFolder::kFoldPart) {
        marks += "\xCC\x81";
    }
    marks += "\xCC\xA3";  // ordered before all the others, and joining the "e"
    for (const std::string& line : {japanese, marks + japanese, japanese + "A" + marks}) {
        std::vector<size_t> cuts;
        for (size_t at = 4097; at < line.size(); at += 4097) {
            cuts.push_back(at);
        }
        ASSERT_EQ(Utf8ByTable(line, cuts), Utf8ByIcu(line));
    }
}

}  // namespace
}  // namespace qwd
