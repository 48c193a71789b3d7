// The one-pass search for several byte strings must find what a search for
// each of them, place by place, finds, at every level the CPU has.

#include "core/search/byte_find.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace qwd {
namespace {

using Level = ByteFinder::Level;

const Level kLevels[] = {Level::Plain, Level::Sse2, Level::Avx2};

const char* Name(Level level) {
    return level == Level::Plain ? "plain" : level == Level::Sse2 ? "sse2" : "avx2";
}

bool Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool Trail(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Whether a CP932 character starts at `at`, reading the bytes from the start.
bool CharStartFromTheStart(std::string_view buf, size_t at) {
    size_t i = 0;
    while (i < at) {
        const auto b = static_cast<unsigned char>(buf[i]);
        i += Lead(b) && i + 1 < buf.size() && Trail(static_cast<unsigned char>(buf[i + 1])) ? 2 : 1;
    }
    return i == at;
}

size_t NaiveFind(const std::vector<std::string>& literals, bool cp932, std::string_view buf,
                 size_t from) {
    for (size_t h = from; h < buf.size(); ++h) {
        for (const std::string& l : literals) {
            if (!l.empty() && buf.substr(h, l.size()) == l &&
                (!cp932 || CharStartFromTheStart(buf, h))) {
                return h;
            }
        }
    }
    return std::string_view::npos;
}

// Every start offset of `buf`, at every level; also with a sample in which
// no literal's byte stands (a lone literal is then found by a byte search).
void ExpectAsNaive(const std::vector<std::string>& literals, bool cp932, std::string_view buf,
                   const std::string& what) {
    const std::string sample(256, '\x7f');
    for (const std::string_view s : {std::string_view(), std::string_view(sample)}) {
        const ByteFinder finder(literals, cp932, s);
        for (const Level level : kLevels) {
            if (!ByteFinder::Supported(level)) {
                continue;
            }
            for (size_t from = 0; from <= buf.size() + 1; ++from) {
                ASSERT_EQ(finder.Find(level, buf, from), NaiveFind(literals, cp932, buf, from))
                    << what << " at " << Name(level) << " from " << from
                    << (s.empty() ? "" : " with a sample");
            }
        }
        ASSERT_EQ(finder.Find(buf, 0), NaiveFind(literals, cp932, buf, 0)) << what;
    }
}

TEST(ByteFind, PlainIsAlwaysThere) {
    EXPECT_TRUE(ByteFinder::Supported(Level::Plain));
    EXPECT_TRUE(ByteFinder::Supported(ByteFinder::Best()));
}

TEST(ByteFind, CasesAgreeWithTheNaiveSearch) {
    const std::string run(70, '\x82');  // lead bytes: the hit's start depends on their count
    struct Case {
        const char* what;
        std::vector<std::string> literals;
        std::string buf;
        bool cp932;
    };
    const Case cases[] = {
        {"nothing to find", {}, "abc", false},
        {"an empty literal", {""}, "abc", false},
        {"an empty buffer", {"a"}, "", false},
        {"the last byte", {"z"}, std::string(100, 'a') + "z", false},
        {"the last two bytes", {"yz", "q"}, std::string(67, 'a') + "yz", false},
        {"a literal cut by the end", {"xyz"}, std::string(40, 'a') + "xy", false},
        {"overlapping", {"aa", "aaa"}, std::string(80, 'a'), false},
        {"repeated", {"ab", "ab", "b"}, "xxabxxb" + std::string(50, 'x') + "ab", false},
        {"one first byte", {"\x82\xa0", "\x82\xa2"}, std::string(90, 'x') + "\x82\xa2", true},
        {"long literals", {"abcdefgh", "abcdefgi"}, std::string(60, 'a') + "abcdefgi", false},
        {"lead bytes before, even", {"\x82\x60"}, run + "\x82\x60", true},
        {"lead bytes before, odd", {"\x82\x60"}, "\x81" + run + "\x82\x60", true},
        {"a trail byte that looks like ASCII",
         {"A"},
         "\x82"
         "A" +
             std::string(40, 'x') + "A",
         true},
        {"the same bytes without CP932",
         {"A"},
         "\x82"
         "A" +
             std::string(40, 'x') + "A",
         false},
        {"a lone lead byte before", {"\x82\xa0"}, "\x82\x82\xa0" + std::string(40, ' '), true},
        {"a byte that is no trail", {"\x0a"}, std::string(50, '\x82') + "\x0a", true},
    };
    for (const Case& c : cases) {
        ExpectAsNaive(c.literals, c.cp932, c.buf, c.what);
    }
}

// Buffers of few bytes, most of them lead bytes or ones that begin or end a
// literal, so hits, near misses and lead-byte runs are many; sets of up to
// 24 literals (more than the vectors test on at once).
TEST(ByteFind, RandomBuffersAgreeWithTheNaiveSearch) {
    const std::string alphabet = "aAz\n\x81\x82\x9f\xe0\xfc\x40\xa0\x60\x88\xf5";
    std::mt19937 rng(23);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> literals(1 + pick(round % 4 == 3 ? 24 : 6));
        for (std::string& l : literals) {
            l.resize(1 + pick(round % 5 == 4 ? 6 : 3));
            for (char& c : l) {
                c = alphabet[pick(alphabet.size())];
            }
        }
        std::string buf(pick(160), ' ');
        for (char& c : buf) {
            c = alphabet[pick(alphabet.size())];
        }
        ExpectAsNaive(literals, round % 2 == 0, buf, "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace qwd
