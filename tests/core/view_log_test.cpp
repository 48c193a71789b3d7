/*
 * Tests two view log helpers by table: the banner line that names the log it was cut from, built
 * and parsed back, and the choice of a NetData entry from a log's file name. The rows go through
 * the real functions in a loop, and the row's input is printed with a mismatch, since the loop
 * alone would not tell which row failed.
 */
#include "core/log/view_log.h"

#include <gtest/gtest.h>

#include "core/app/state.h"
#include "support/test_support.h"

namespace qwd {
namespace {

TEST(ViewLogBanner, MakeAndParse) {
    EXPECT_EQ(MakeBanner("C:\\LOG\\RAW.LOG"), "==== ViewLog from [C:\\LOG\\RAW.LOG] ====");
    struct Case {
        std::string line;
        bool banner;
        std::string source;
    };
    // The name ends at the last bracket before the closing signs, so x[1]y.log survives whole.
    // Blanks around the name are trimmed, but one after the final ==== makes the line no banner.
    const Case cases[] = {
        {"==== ViewLog from [a/RAW.LOG] ====", true, "a/RAW.LOG"},
        {"==== ViewLog from [  spaced.log  ] ====", true, "spaced.log"},
        {"==== ViewLog from [x[1]y.log] ====", true, "x[1]y.log"},
        {"==== ViewLog from [表ソ.LOG] ====", true, "表ソ.LOG"},
        {"==== ViewLog from [] ====", true, ""},
        {"==== ViewLog from [a.log] ==== ", false, ""},
        {"==== ViewLog from [a.log]", false, ""},
        {"=== ViewLog from [a.log] ====", false, ""},
        {"==== ViewLog from [", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The marker shows that a rejected line leaves the output alone, while "[]" must overwrite
        // it with an empty name.
        std::string source = "unchanged";
        EXPECT_EQ(ParseBanner(c.line, &source), c.banner) << c.line;
        EXPECT_EQ(source, c.banner ? c.source : "unchanged") << c.line;
    }
}

TEST(MatchingNetData, FirstMatchingPatternWins) {
    struct Case {
        std::vector<std::string> patterns;
        std::string path;
        int expected;  // the entry (1-based), 9 = none: NetDataIndex stays
    };
    // An empty pattern fits any name, so {"", ".log"} gives 1 although the second entry fits too.
    const Case cases[] = {
        {{"", ".log"}, "RAW.LOG", 1},
        {{".txt", ""}, "c:\\logs\\NIGHT.TXT", 1},
        {{".txt", ""}, "NIGHT", 2},
        {{".log"}, "name.def.log", 9},  // the extension starts at the first dot
        {{".def.log"}, "name.DEF.LOG", 1},
        {{"nifty"}, "NIFTY0401.LOG", 1},
        {{"longerthanname"}, "short", 9},
        {{"表"}, "表ソ.LOG", 1},
        {{"dir"}, "dir/other.log", 9},  // only the file name part counts
        {{"x", "raw"}, "/home/u/log/RAW.LOG", 2},
        {{}, "RAW.LOG", 9},
    };
    for (const Case& c : cases) {
        Settings s;
        s.NetDataPattern = c.patterns;
        // One path per pattern keeps both lists the same length, so that the pattern alone
        // decides.
        s.NetDataPath.assign(c.patterns.size(), "X.NET");
        const int entry = MatchingNetData(s, c.path);
        EXPECT_EQ(entry > 0 ? entry : 9, c.expected) << c.path;
    }
}

}  // namespace
}  // namespace qwd
