/*
 * Checks the seven date and time captions built from one DateTime: three in English style, three
 * in Japanese, and one with the year of the Japanese era.
 */
#include "core/writing/time_stamp.h"

#include <gtest/gtest.h>

namespace qwd {
namespace {

TEST(TimeStamp, SevenCaptions) {
    auto captions = TimeStampCaptions({1995, 8, 30, 12, 34, 56});
    const std::array<std::string, 7> expected = {
        "1995/08/30(Wed)",     "1995/08/30(Wed) 12:34",    "1995/08/30(Wed) 12:34:56",
        "1995年08月30日(水)",  "1995年08月30日(水) 12:34", "1995年08月30日(水) 12:34:56",
        "平成7年08月30日(水)",
    };
    EXPECT_EQ(captions, expected);
}

TEST(TimeStamp, EraOfTheDate) {
    struct Case {
        DateTime t;
        std::string expected;  // caption 6
    };
    // The era changes on a given day, not at New Year, and its first calendar year counts as 1.
    // 2019 is therefore 2019 - 1989 + 1 = 31 of 平成 up to 30 April and year 1 of 令和 from 1 May.
    const Case cases[] = {
        {{2019, 5, 1, 0, 0, 0}, "令和1年05月01日(水)"},
        {{2019, 4, 30, 23, 59, 59}, "平成31年04月30日(火)"},
        {{1989, 1, 7, 9, 0, 0}, "昭和64年01月07日(土)"},
        {{1989, 1, 8, 9, 0, 0}, "平成1年01月08日(日)"},
        {{1926, 12, 25, 0, 0, 0}, "昭和1年12月25日(土)"},
        {{2024, 2, 29, 5, 6, 7}, "令和6年02月29日(木)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeStampCaptions(c.t)[6], c.expected) << c.t.year;
    }
}

TEST(TimeStamp, DayNamesAndPadding) {
    auto captions = TimeStampCaptions({2000, 1, 2, 3, 4, 5});
    // Months, days and times are padded to two digits.
    EXPECT_EQ(captions[2], "2000/01/02(Sun) 03:04:05");
    EXPECT_EQ(captions[3], "2000年01月02日(日)");
    EXPECT_EQ(TimeStampCaptions({2001, 12, 31, 23, 59, 59})[1], "2001/12/31(Mon) 23:59");
}

}  // namespace
}  // namespace qwd
