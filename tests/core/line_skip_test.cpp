// Skipping lines by searching for their prefixes finds exactly the lines that
// reading line by line finds, at the same positions, whatever the line ends.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/text/line_reader.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using Found = std::vector<std::pair<int64_t, std::string>>;

bool Begins(std::string_view line, const std::vector<std::string_view>& prefixes) {
    for (std::string_view p : prefixes) {
        if (line.substr(0, p.size()) == p) {
            return true;
        }
    }
    return false;
}

Found Scan(const std::string& path, const std::vector<std::string_view>& prefixes, bool skip) {
    LineReader r;
    EXPECT_TRUE(r.Open(path));
    Found found;
    std::string line;
    for (;;) {
        if (skip) {
            r.SkipToCandidateLine(prefixes);
        }
        int64_t p = r.Position();
        if (!r.ReadLine(line)) {
            break;
        }
        if (Begins(line, prefixes)) {
            found.emplace_back(p, line);
        }
    }
    return found;
}

const std::string kMail = test::Sjis("■メール ");
const std::string kBbs = test::Sjis("◆ボード:");

// A random log of pieces that make near misses likely: prefix fragments,
// prefixes in mid-line, all three line ends, long lines across buffers.
std::string RandomLog(int round, std::mt19937& rng) {
    const std::vector<std::string> pieces = {kMail,
                                             kBbs,
                                             kMail.substr(0, 3),
                                             kBbs.substr(0, 4),
                                             kBbs.substr(2),
                                             test::Sjis("本文の行"),
                                             "abc",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "\r\n",
                                             "\r\n",
                                             "\n\r",
                                             " ",
                                             std::string(1, '\0'),
                                             test::Sjis("◆"),
                                             ":"};
    std::string text;
    // A BOM or a header on the very first line now and then.
    if (round % 4 == 1) {
        text += "\xEF\xBB\xBF";
    }
    if (round % 3 == 0) {
        text += kBbs + "first\r\n";
    }
    const size_t target = round < 6 ? 3000 : 700000;  // the long ones cross buffers
    while (text.size() < target) {
        size_t k = rng() % (pieces.size() + 1);
        if (k == pieces.size()) {
            text += std::string(rng() % 3 == 0 ? 300000 : 200, 'x');  // a long line
        } else {
            text += pieces[k];
        }
    }
    return text;
}

TEST(SkipToCandidateLine, FindsWhatLineByLineReadingFinds) {
    test::TempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        const std::string path = dir.Write("log" + std::to_string(round), RandomLog(round, rng));
        for (const std::vector<std::string_view>& prefixes :
             std::vector<std::vector<std::string_view>>{
                 {kMail, kBbs}, {kBbs}, {"\r"}, {"x", kMail}}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(prefixes.size()) +
                         " prefixes");
            Found plain = Scan(path, prefixes, false);
            Found skipped = Scan(path, prefixes, true);
            EXPECT_EQ(skipped, plain);
        }
    }
}

// Callers alternate between lists of prefixes on one reader (many, some
// sharing first bytes, one the start of another, one of a single byte):
// a skip passes over exactly the file's bytes and never over a line that
// begins with a prefix of the list it was given.
TEST(SkipToCandidateLine, AlternatingListsNeverPassAPrefixedLine) {
    test::TempDir dir;
    const std::string end1 = test::Sjis("＊＊＊ 以上"), end2 = test::Sjis("―― 終わり");
    const std::vector<std::vector<std::string_view>> lists = {
        {kMail, kBbs, end1, end2},        {kBbs}, {std::string_view(kBbs).substr(0, 4), kBbs},
        {"a", "b", "c", "d", "x", kMail}, {":"},
    };
    std::mt19937 rng(5);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes = RandomLog(round, rng);
        for (int k = 0; k < 40; ++k) {
            bytes.insert(rng() % bytes.size(), "\r\n" + (k % 2 == 0 ? end1 : end2) + "\r\n");
        }
        const std::string path = dir.Write("log" + std::to_string(round), bytes);
        LineReader r;
        ASSERT_TRUE(r.Open(path));
        std::string line;
        for (size_t step = 0; !r.AtEnd(); ++step) {
            const std::vector<std::string_view>& list = lists[rng() % lists.size()];
            const int64_t from = r.Position();
            const std::string_view passed = r.SkipToCandidateLine(list);
            ASSERT_EQ(r.Position(), from + static_cast<int64_t>(passed.size()));
            ASSERT_EQ(passed,
                      std::string_view(bytes).substr(static_cast<size_t>(from - 1), passed.size()));
            // Each line start passed over, the first one included.
            for (size_t at = 0; at < passed.size();) {
                ASSERT_FALSE(Begins(passed.substr(at), list))
                    << "step " << step << ": a line at " << from + static_cast<int64_t>(at);
                at = passed.find_first_of("\r\n", at);
                at = at == std::string_view::npos ? passed.size() : at + 1;
                if (at < passed.size() && passed[at - 1] == '\r' && passed[at] == '\n') {
                    ++at;
                }
            }
            r.ReadLine(line);
        }
    }
}

// What a reader hands out, step by step, driven by one sequence of calls.
std::vector<std::string> Steps(const std::string& path, size_t twoBuffers, unsigned randomStart,
                               bool* viewsHeld) {
    LineReader r;
    EXPECT_TRUE(r.Open(path));
    // Views handed out since the last move and the one before, with copies
    // of their bytes: both must hold until the next move.
    using Kept = std::vector<std::pair<std::string_view, std::string>>;
    Kept current, previous;
    *viewsHeld = true;
    auto check = [viewsHeld](const Kept& kept) {
        for (const auto& [view, copy] : kept) {
            *viewsHeld = *viewsHeld && view == copy;
        }
    };
    if (twoBuffers > 0) {
        r.UseTwoBuffers(twoBuffers);
        r.SetBeforeMove([&] {
            check(previous);
            check(current);
            previous = std::move(current);
            current.clear();
        });
    }
    auto keep = [&](std::string_view v) {
        if (twoBuffers > 0) {
            current.emplace_back(v, std::string(v));
        }
    };
    const std::vector<std::string_view> prefixes = {kMail, kBbs};
    std::mt19937 rng(randomStart);
    std::vector<std::string> steps;
    while (!r.AtEnd()) {
        std::string step = std::to_string(r.Position()) + ":";
        std::string_view v;
        switch (rng() % 4) {
            case 0: {
                // To the next line that begins with a prefix, as callers
                // skip (where a skip stops early depends on the buffers).
                std::string line;
                for (;;) {
                    keep(r.SkipToCandidateLine(prefixes));
                    if (r.AtEnd() || Begins(r.Peek(8), prefixes)) {
                        break;
                    }
                    r.ReadLine(line);
                }
                step += "skip to " + std::to_string(r.Position());
                break;
            }
            case 1: {
                // A line in pieces (how many depends on the buffers).
                step += "pieces ";
                bool ended = false;
                while (!ended && r.ReadLinePiece(v, ended)) {
                    step += v;
                    keep(v);
                }
                step += "|" + std::to_string(r.LastLineEnd());
                v = {};
                break;
            }
            case 2: {
                const size_t n = 1 + rng() % 40;
                v = r.Peek(n);
                step += "peek " + std::string(v.substr(0, n));  // at least n unless the file ends
                break;
            }
            default: {
                std::string line;
                r.ReadLine(line);
                step += "line " + line;
                break;
            }
        }
        keep(v);
        steps.push_back(std::move(step));
    }
    check(previous);
    check(current);
    return steps;
}

// Two buffers in turn hand out the same lines, pieces and skips as one, and
// every view stays valid until the move after next, as a caller that has
// them written meanwhile relies on.
TEST(LineReaderTwoBuffers, ReadsWhatOneBufferReadsAndKeepsViewsForAMove) {
    test::TempDir dir;
    std::mt19937 rng(11);
    for (int round = 0; round < 8; ++round) {
        const std::string path = dir.Write("log" + std::to_string(round), RandomLog(round, rng));
        bool held = true;
        const std::vector<std::string> one = Steps(path, 0, 100 + round, &held);
        for (size_t size : {16u, 100u, 4096u, 1u << 16, 1u << 20}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", buffers of " + std::to_string(size));
            const std::vector<std::string> two = Steps(path, size, 100 + round, &held);
            EXPECT_TRUE(held);
            size_t k = 0;
            while (k < one.size() && k < two.size() && one[k] == two[k]) {
                ++k;
            }
            ASSERT_EQ(k, std::max(one.size(), two.size()))
                << "step " << k << ": " << (k < two.size() ? two[k].substr(0, 120) : "(none)")
                << "\n instead of " << (k < one.size() ? one[k].substr(0, 120) : "(none)") << " ("
                << (k < two.size() ? two[k].size() : 0) << " / "
                << (k < one.size() ? one[k].size() : 0) << " bytes)";
        }
    }
}

// An empty prefix matches every line: nothing is skipped.
TEST(SkipToCandidateLine, EmptyPrefixSkipsNothing) {
    test::TempDir dir;
    const std::string path = dir.Write("log", "a\r\nb\nc\rd");
    const std::vector<std::string_view> prefixes = {"zz", ""};
    EXPECT_EQ(Scan(path, prefixes, true).size(), 4u);
}

// Passing over a line ends at its line end, CR LF counted whole also when a
// buffer ends between the two, and gives up at the limit however long the
// line: each case starts at `from` and passes over lines while it can.
TEST(SkipLineBefore, StopsAtTheLineEndOrTheLimit) {
    const size_t buffer = 1 << 18;  // the reader's usual buffer
    struct Case {
        const char* name;
        std::string bytes;
        int64_t from;
        int64_t limit;
        std::vector<int64_t> starts;  // the line starts passed to, in order
    };
    const std::string longLine(3 * buffer + 5, 'x');
    std::string crAtBufferEnd(buffer - 1, 'c');
    crAtBufferEnd += "\r\nnext\r\n";
    const int64_t afterCrLf = static_cast<int64_t>(buffer) + 2;
    const Case cases[] = {
        {"line ends of every kind", "a\r\nbb\ncc\rd", 1, 100, {4, 7, 10}},
        {"from inside a line", "abc\r\ndef\r\n", 2, 100, {6, 11}},
        {"from on the LF of a CR LF", "abc\r\ndef\r\n", 5, 100, {6, 11}},
        {"the next line at the limit is not before it", "ab\r\ncd\r\n", 1, 5, {}},
        {"the next line just before the limit", "ab\r\ncd\r\n", 1, 6, {5}},
        {"a CR LF across the buffer's end", crAtBufferEnd, 1, 1 << 20, {afterCrLf, afterCrLf + 6}},
        {"a lone CR that ends the file", "ab\r", 1, 100, {4}},
        {"a line longer than the buffers, limit inside it",
         longLine + "\r\nz\r\n",
         1,
         static_cast<int64_t>(buffer),
         {}},
        {"a line longer than the buffers, limit after it",
         longLine + "\r\nz\r\n",
         1,
         static_cast<int64_t>(longLine.size()) + 4,
         {static_cast<int64_t>(longLine.size()) + 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        LineReader reader;
        ASSERT_TRUE(reader.Open(dir.Write("S.LOG", c.bytes)));
        ASSERT_TRUE(reader.Seek(c.from));
        std::vector<int64_t> starts;
        while (reader.SkipLineBefore(c.limit)) {
            starts.push_back(reader.Position());
        }
        EXPECT_EQ(starts, c.starts);
    }
}

// The start of a line ends at its line end and at the length asked for.
TEST(SkipLineBefore, LineStartIsTheLinesFirstBytes) {
    test::TempDir dir;
    LineReader reader;
    ASSERT_TRUE(reader.Open(dir.Write("S.LOG", "abcdef\r\nxy\nz")));
    EXPECT_EQ(reader.LineStart(3), "abc");
    EXPECT_EQ(reader.LineStart(50), "abcdef");
    ASSERT_TRUE(reader.Seek(9));
    EXPECT_EQ(reader.LineStart(50), "xy");
    ASSERT_TRUE(reader.Seek(12));
    EXPECT_EQ(reader.LineStart(50), "z");
    ASSERT_TRUE(reader.Seek(13));
    EXPECT_EQ(reader.LineStart(50), "");
}

// Opened at a line start, a reader reads what one opened at the file's
// start and moved there reads, knows the byte-order mark all the same, and
// refuses a position past the end.
TEST(LineReader, OpenAtReadsWhatOpenAndSeekRead) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t position;
    };
    const std::string bom = "\xEF\xBB\xBF";
    std::string longFirst(3 << 18, 'x');
    longFirst += "\r\nend\n";
    const Case cases[] = {
        {"the file's start", "a\r\nbb\ncc\rd", 1},
        {"the file's start after a byte-order mark", bom + "first\r\nsecond\r\n", 1},
        {"a later line of a file with a byte-order mark", bom + "first\r\nsecond\r\n", 11},
        {"the last line, without a line end", "a\r\nbb\ncc\rd", 11},
        {"the end of the file", "a\r\nbb\n", 7},
        {"after a line longer than the buffer", longFirst, (3 << 18) + 3},
        {"an empty file", "", 1},
    };
    auto lines = [](LineReader& r) {
        std::vector<std::pair<int64_t, std::string>> out;
        std::string line;
        for (int64_t at = r.Position(); r.ReadLine(line); at = r.Position()) {
            out.emplace_back(at, line);
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.Write("S.LOG", c.bytes);
        LineReader whole;
        ASSERT_TRUE(whole.Open(path));
        ASSERT_TRUE(whole.Seek(c.position));
        LineReader at;
        ASSERT_TRUE(at.OpenAt(path, c.position));
        EXPECT_EQ(at.StartsWithBom(), whole.StartsWithBom());
        EXPECT_EQ(at.Size(), whole.Size());
        EXPECT_EQ(at.Position(), c.position);
        EXPECT_EQ(lines(at), lines(whole));
    }
    test::TempDir dir;
    LineReader r;
    EXPECT_FALSE(r.OpenAt(dir.Write("S.LOG", "ab\r\n"), 6));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_FALSE(r.OpenAt(dir.str() + "/none.LOG", 1));
}

}  // namespace
}  // namespace qwd
