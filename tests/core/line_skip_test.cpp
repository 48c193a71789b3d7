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

// Random logs of pieces that make near misses likely: prefix fragments,
// prefixes in mid-line, all three line ends, long lines across buffers.
TEST(SkipToCandidateLine, FindsWhatLineByLineReadingFinds) {
    const std::string mail = test::Sjis("■メール ");
    const std::string bbs = test::Sjis("◆ボード:");
    const std::vector<std::string> pieces = {mail,
                                             bbs,
                                             mail.substr(0, 3),
                                             bbs.substr(0, 4),
                                             bbs.substr(2),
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
    test::TempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        std::string text;
        // A BOM or a header on the very first line now and then.
        if (round % 4 == 1) {
            text += "\xEF\xBB\xBF";
        }
        if (round % 3 == 0) {
            text += bbs + "first\r\n";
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
        const std::string path = dir.Write("log" + std::to_string(round), text);
        for (const std::vector<std::string_view>& prefixes :
             std::vector<std::vector<std::string_view>>{{mail, bbs}, {bbs}, {"\r"}, {"x", mail}}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(prefixes.size()) +
                         " prefixes");
            Found plain = Scan(path, prefixes, false);
            Found skipped = Scan(path, prefixes, true);
            EXPECT_EQ(skipped, plain);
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

}  // namespace
}  // namespace qwd
