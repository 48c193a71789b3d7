/*
 * Checks how articles become list rows: their texts, their order as a tree, and the way back from
 * a row to its article. A slow shifting reference, itself checked against orders written by hand,
 * judges TreeOrder on random boards. The last test then judges BoardRowList, and the functions
 * that read its RowList, against row texts built article by article. Rows are addressed by an
 * entry, 0 for the mailbox and k for Boards[k - 1], and by a row index from 0. Random inputs come
 * from fixed seeds, so a failing round can be run again.
 */
#include "core/log/article_rows.h"

#include <gtest/gtest.h>

#include <random>

#include "core/settings/settings.h"
#include "log_fixture.h"

namespace qwd {
namespace {

// The defaults serve tests that look only at numbers, order or positions. resFrom is the Number of
// the article being answered; 0 is no special mark to the tree, since an article numbered 0 can be
// answered too.
ArticleRec Art(int64_t pos, std::string board, int32_t number, int32_t resFrom,
               std::string title = "T", std::string writer = "W", std::string writerID = "ID") {
    ArticleRec a;
    a.Position = pos;
    a.BoardID = std::move(board);
    a.Number = number;
    a.ResFrom = resFrom;
    a.Title = std::move(title);
    a.Writer = std::move(writer);
    a.WriterID = std::move(writerID);
    return a;
}

// The straightforward algorithm, shifting two tables: kept here only, as the
// reference the fast tree order must agree with.
std::vector<TreeEntry> QuadraticTree(const LogModel& log, const std::vector<size_t>& articles) {
    size_t n = articles.size();
    // Both tables count from 1 and slot 0 stays unused, so the first answer to row i goes to i + c
    // with c = 1.
    std::vector<size_t> idx(n + 1);
    std::vector<size_t> depth(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        idx[i] = articles[i - 1];
    }
    // Row i is whatever stands there after the earlier shifts, not the i-th article of the input.
    // An answer just pulled up behind its article is therefore visited next and gathers its own
    // answers before its siblings get their turn.
    for (size_t i = 1; i <= n; ++i) {
        size_t c = 1;
        // Only rows below i are searched, so an article cannot answer itself, and a response that
        // stands before what it answers is left in place.
        for (size_t j = i + 1; j <= n; ++j) {
            if (log.BBSArticles[idx[j]].ResFrom == log.BBSArticles[idx[i]].Number) {
                // Saved first, because the shift below overwrites slot j. Its depth needs no
                // saving, as it is set anew.
                size_t t = idx[j];
                // Moves rows i + c to j - 1 down by one to open slot i + c. When the answer
                // already stands there (j == i + c) the loop does nothing. j cannot fall below i +
                // c, since c grows at most once for each j.
                for (size_t m = j; m >= i + c + 1; --m) {
                    idx[m] = idx[m - 1];
                    depth[m] = depth[m - 1];
                }
                idx[i + c] = t;
                // Replaces any depth from an earlier pull. With {7,0} {7,7} {8,7}, row 1 pulls
                // both others to depth 1; then row 2, also numbered 7, pulls 8 again and sets it
                // to 2.
                depth[i + c] = depth[i] + 1;
                ++c;
            }
        }
    }
    std::vector<TreeEntry> out;
    for (size_t i = 1; i <= n; ++i) {
        out.push_back({idx[i], depth[i]});
    }
    return out;
}

// Writes "number@depth " per row, with a space after the last one too, which the expected strings
// must carry. Two articles with the same number and depth look alike here.
std::string Describe(const LogModel& log, const std::vector<TreeEntry>& order) {
    std::string s;
    for (const TreeEntry& e : order) {
        s += std::to_string(log.BBSArticles[e.index].Number) + "@" + std::to_string(e.depth) + " ";
    }
    return s;
}

// One article is put through the three row formats. The mail row shows "Mail" where the others
// show the board ID, and has a full-width colon before the title even with no field on. The Tab of
// the other two depends on an option being on, not on its text: an empty writer ID alone still
// gives "\tHello". With loc 1 the tree marks open the row and that Tab is gone.
TEST(ArticleRows, RowTexts) {
    ArticleRec a = Art(1, "B1", 123, 0, "Hello", "Taro", "");
    struct Row {
        const char* name;
        bool board, number, id, writer;
        int loc;
        size_t depth;
        const char* mail;
        const char* logOrder;
        const char* tree;
    };
    const Row rows[] = {
        {"no options", false, false, false, false, 0, 2, "：Hello", "Hello", "　　Hello"},
        {"number and writer", false, true, false, true, 0, 1, "123[Taro]：Hello",
         "123[Taro]\tHello", "123[Taro]\t　Hello"},
        {"writer only", false, false, false, true, 0, 0, "[Taro]：Hello", "[Taro]\tHello",
         "[Taro]\tHello"},
        {"empty writer ID only", false, false, true, false, 0, 0, "：Hello", "\tHello", "\tHello"},
        // The empty writer ID still leaves its field: one of its two colons goes.
        {"all", true, true, true, true, 0, 0, "Mail:123:[Taro]：Hello", "B1:123:[Taro]\tHello",
         "B1:123:[Taro]\tHello"},
        {"board and number", true, true, false, false, 0, 3, "Mail:123：Hello", "B1:123\tHello",
         "B1:123\t　　　Hello"},
        {"marks at the start, number only", false, true, false, false, 1, 1, "123：Hello",
         "123\tHello", "　123Hello"},
        {"marks at the start, nothing", false, false, false, false, 1, 1, "：Hello", "Hello",
         "　Hello"},
        {"marks at the start, all", true, true, true, true, 1, 2, "Mail:123:[Taro]：Hello",
         "B1:123:[Taro]\tHello", "　　B1:123:[Taro]Hello"},
    };
    for (const Row& r : rows) {
        Settings s;
        s.ChkBoardNumber = r.board;
        s.ChkArticleNumber = r.number;
        s.ChkWriterID = r.id;
        s.ChkWriterName = r.writer;
        s.TreeViewLoc = r.loc;
        EXPECT_EQ(MailRowText(s, a), r.mail) << r.name;
        EXPECT_EQ(LogOrderRowText(s, a), r.logOrder) << r.name;
        EXPECT_EQ(TreeRowText(s, a, r.depth), r.tree) << r.name;
    }
}

// The colon after the ID gives way to the bracket of the name, so "X9:" and "[Name]" join as
// "X9[Name]".
TEST(ArticleRows, WriterIdColonIsDroppedOnceBeforeTheName) {
    Settings s;
    s.ChkWriterID = true;
    s.ChkWriterName = true;
    ArticleRec a = Art(1, "B", 1, 0, "t", "Name", "X9");
    EXPECT_EQ(LogOrderRowText(s, a), "X9[Name]\tt");
}

TEST(ArticleRows, ResponsesNestUnderTheirArticle) {
    LogModel log;
    log.Boards.push_back({"B", "Board", 5, 1});
    log.BBSArticles = {Art(10, "B", 10, 0, "A"), Art(20, "B", 11, 10, "B"),
                       Art(30, "B", 12, 0, "C"), Art(40, "B", 13, 10, "D"),
                       Art(50, "B", 14, 11, "E")};
    Settings s;
    s.ChkTreeView = true;
    // Entry 1 is the first board. No field options are on, so the texts are just indent and title.
    const RowList rows = BoardRowList(s, log, 1);
    std::vector<std::string> texts;
    for (size_t r = 0; r < rows.size(); ++r) {
        texts.push_back(RowText(log, rows, r));
    }
    // E (14) answers B (11), which answers A (10), so E gets depth 2 and comes before D, though D
    // is earlier in the log: an answer's own answers come before its next sibling.
    EXPECT_EQ(texts, (std::vector<std::string>{"A", "　B", "　　E", "　D", "C"}));
    EXPECT_EQ(RowPositions(log, rows), (std::vector<int64_t>{10, 20, 50, 40, 30}));
}

TEST(ArticleRows, OddTreeCases) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> numberResFrom;  // in log order
        std::string expected;                                    // number@depth
    };
    const Case cases[] = {
        {"response before what it answers stays", {{2, 1}, {1, 0}, {3, 1}}, "2@0 1@0 3@1 "},
        {"ResFrom 0 answers an earlier number 0", {{0, 0}, {5, 0}, {6, 0}}, "0@0 5@1 6@1 "},
        {"responses gather behind the first of two equal numbers",
         {{7, 0}, {8, 7}, {7, 0}, {9, 7}},
         "7@0 8@1 9@1 7@0 "},
        {"a response pulled up twice", {{7, 0}, {7, 7}, {8, 7}}, "7@0 7@1 8@2 "},
        {"second copy of a number later takes the rest",
         {{1, 0}, {2, 0}, {1, 0}, {3, 1}, {4, 1}},
         "1@0 3@1 4@1 2@0 1@0 "},
        {"self answer", {{4, 4}, {4, 4}}, "4@0 4@1 "},
        {"answer to another board's article", {{1, 0}, {2, 99}}, "1@0 2@0 "},
    };
    for (const Case& c : cases) {
        LogModel log;
        std::vector<size_t> idx;
        for (size_t i = 0; i < c.numberResFrom.size(); ++i) {
            log.BBSArticles.push_back(Art(static_cast<int64_t>(i + 1), "B",
                                          c.numberResFrom[i].first, c.numberResFrom[i].second));
            idx.push_back(i);
        }
        // The reference is held to the handwritten order as well; the random tests below are worth
        // only as much as this reference.
        EXPECT_EQ(Describe(log, QuadraticTree(log, idx)), c.expected) << c.name << " (reference)";
        EXPECT_EQ(Describe(log, TreeOrder(log, idx)), c.expected) << c.name;
    }
}

TEST(ArticleRows, TreeOrderMatchesTheShiftingAlgorithmOnRandomBoards) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        // Boards have 1 to 12 articles in the first 2000 rounds and 1 to 120 after, small enough
        // for the slow reference. Drawing from at most n + 2 different numbers makes repeats
        // common.
        size_t n = 1 + rng() % (round < 2000 ? 12 : 120);
        int32_t numbers = 1 + static_cast<int32_t>(rng() % (n + 2));
        // Every other round the numbers are spread far apart, so that the
        // tree groups them by sorting instead of by a table of numbers.
        const int32_t stride = round % 2 == 0 ? 1 : 4099;
        LogModel log;
        std::vector<size_t> idx;
        for (size_t i = 0; i < n; ++i) {
            // Other boards' articles interleave; they must not take part.
            if (rng() % 4 == 0) {
                log.BBSArticles.push_back(Art(static_cast<int64_t>(log.BBSArticles.size() + 1), "X",
                                              stride * static_cast<int32_t>(rng() % numbers), 0));
            }
            int32_t number = stride * static_cast<int32_t>(rng() % numbers);  // repeats, and 0
            // At least a third are 0. The others reach one step past the highest number in use:
            // with numbers = 5 the articles have 0 to 4 times the stride, so an answer to 5 finds
            // no article.
            int32_t resFrom =
                rng() % 3 == 0 ? 0 : stride * static_cast<int32_t>(rng() % (numbers + 1));
            // Taken before the push, so it is the article's index in the whole log, which differs
            // from its place on the board once another board's article has come between.
            idx.push_back(log.BBSArticles.size());
            log.BBSArticles.push_back(
                Art(static_cast<int64_t>(log.BBSArticles.size() + 1), "B", number, resFrom));
        }
        auto expected = QuadraticTree(log, idx);
        auto actual = TreeOrder(log, idx);
        ASSERT_EQ(Describe(log, actual), Describe(log, expected)) << "round " << round;
        for (size_t i = 0; i < n; ++i) {
            // Equal descriptions already prove equal lengths, but they show only numbers, which
            // repeat; the index tells which of two like-numbered articles stands in the row.
            ASSERT_EQ(actual[i].index, expected[i].index) << "round " << round;
        }
    }
}

// Numbers anywhere in their range: the tree groups them by sorting.
TEST(ArticleRows, TreeOrderWithExtremeNumbers) {
    std::mt19937 rng(777);
    // INT32_MAX - INT32_MIN does not fit in 32 signed bits, so grouping by a plain difference of
    // numbers would fail here. With so few values, up to 30 articles give many repeats and
    // answers.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1,       0, 1, 65535,
                              65536,     INT32_MAX - 1, INT32_MAX};
    for (int round = 0; round < 500; ++round) {
        LogModel log;
        std::vector<size_t> idx;
        const size_t n = 1 + rng() % 30;
        for (size_t i = 0; i < n; ++i) {
            idx.push_back(i);
            log.BBSArticles.push_back(Art(static_cast<int64_t>(i + 1), "B",
                                          values[rng() % std::size(values)],
                                          values[rng() % std::size(values)]));
        }
        ASSERT_EQ(Describe(log, TreeOrder(log, idx)), Describe(log, QuadraticTree(log, idx)))
            << "round " << round;
    }
}

TEST(ArticleRows, BoardRowListPerEntry) {
    LogModel log;
    // The third value is the board's Count. It is 2 for A because the article of board "a" belongs
    // to neither entry.
    log.Boards = {{"A", "Board A", 2, 1}, {"B", "Board B", 0, 0}};
    log.MailArticles = {Art(5, "Mail", 1, 0, "m1"), Art(9, "Mail", 2, 0, "m2")};
    log.BBSArticles = {Art(20, "A", 1, 0, "a1"), Art(30, "a", 2, 0, "lower"),
                       Art(40, "A", 3, 1, "a3")};
    Settings s;
    EXPECT_EQ(BoardRowList(s, log, 0).size(), 2u);
    EXPECT_EQ(RowText(log, BoardRowList(s, log, 0), 1), "：m2");
    const RowList rows = BoardRowList(s, log, 1);  // exact, case-sensitive board ID
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(RowText(log, rows, 1), "a3");
    EXPECT_EQ(RowPosition(log, rows, 1), 40);
    EXPECT_TRUE(BoardRowList(s, log, 2).empty());  // Count 0
    EXPECT_TRUE(BoardRowList(s, log, 3).empty());  // no such entry
    s.ChkTreeView = true;
    EXPECT_EQ(RowText(log, BoardRowList(s, log, 0), 0), "：m1");  // the mailbox is never a tree
    EXPECT_EQ(RowText(log, BoardRowList(s, log, 1), 1), "　a3");
}

TEST(ArticleRows, CounterText) {
    LogModel empty;
    EXPECT_EQ(CounterText(empty, -1, 0), "ありません");
    LogModel log;
    log.MailArticles.resize(50);
    log.BBSArticles.resize(200);
    // The row index counts from 0 and is shown from 1, so 2 reads as 3, and -1, no row, as 0. The
    // number in brackets is mail and board articles together, 50 + 200.
    EXPECT_EQ(CounterText(log, 2, 12), "3/12 (250)");
    EXPECT_EQ(CounterText(log, -1, 0), "0/0 (250)");
}

TEST(ArticleRows, SelectedArticle) {
    LogModel log;
    log.MailArticles = {Art(5, "Mail", 1, 0, "m1"), Art(9, "Mail", 2, 0, "m2")};
    log.BBSArticles = {Art(20, "A", 1, 0, "first"), Art(20, "A", 2, 0, "same position"),
                       Art(40, "A", 3, 0, "third")};
    // Positions in row order, which need not be log order: row 0 is the article at 40. For a board
    // the row leads to a Position and that to the article, the first one if two share it; the
    // mailbox takes the row as its index and needs no positions.
    std::vector<int64_t> positions{40, 20};
    EXPECT_EQ(SelectedArticle(log, 0, 1, {}).Title, "m2");
    EXPECT_EQ(SelectedArticle(log, 1, 0, positions).Title, "third");
    EXPECT_EQ(SelectedArticle(log, 1, 1, positions).Title, "first");
    // A row outside the list, or a Position the log does not have, gives an empty article instead
    // of failing.
    EXPECT_EQ(SelectedArticle(log, 1, -1, positions).Position, 0);
    EXPECT_EQ(SelectedArticle(log, 1, 5, positions).Position, 0);
    EXPECT_EQ(SelectedArticle(log, 0, 7, {}).Title, "");
    EXPECT_EQ(SelectedArticle(log, 1, 0, {99}).Number, 0);
}

TEST(ArticleRows, DeepChainIndentIsBounded) {
    Settings s;
    ArticleRec a = Art(1, "B", 1, 0, "t");
    // A full-width space takes three bytes in UTF-8, so an indent that followed the depth would
    // need 300000 bytes.
    std::string row = TreeRowText(s, a, 100000);
    EXPECT_LT(row.size(), 1000u);
    EXPECT_EQ(TreeRowText(s, a, 3), "　　　t");
}

// The rows of an entry, text and Position (one by one and all at once), are
// its articles' own row texts in the order of the shifting algorithm (on a
// small board) or of TreeOrder (on a large one): with repeated numbers, a
// chain deeper than the indent goes, Tabs in fields, other boards' articles
// between, and for the mailbox.
TEST(ArticleRows, BoardRowListIsTheArticlesInTreeOrder) {
    auto makeLog = [](int32_t articles, int32_t stride) {
        LogModel log;
        log.Boards = {{"B", "Board", 0, 1}, {"O", "Other", 0, 2}};
        std::mt19937 rng(4242);
        for (int32_t i = 0; i < articles; ++i) {
            // The chain keeps its numbers unrepeated: if 1007 were renumbered to 503, the answer
            // from 1008 would find no parent and the chain would break in two.
            const bool chain = i >= 1000 && i < 1300;
            // A few numbers repeat an earlier one.
            const int32_t number = stride * (i % 50 == 7 && !chain ? i / 2 : i);
            int32_t resFrom = 0;
            if (chain) {
                resFrom = stride * (i - 1);  // a chain of 300 answers
            } else if (i > 0 && rng() % 5 < 2) {
                // Answers one of the up to 40 numbers just before i. The min keeps the result from
                // going below 0, and the i > 0 test above keeps the modulo from dividing by zero.
                resFrom = stride * static_cast<int32_t>(i - 1 - rng() % std::min(i, 40));
            }
            const std::string title = i % 13 == 0 ? "Re:\tタブ" + std::to_string(i) : "題";
            // One writer near the end has the widest name of all.
            const std::string writer =
                i == articles - 5 ? "とても長い名前の書き手" : "名" + std::to_string(i % 7);
            log.BBSArticles.push_back(
                Art(3 * i + 1, "B", number, resFrom, title, writer, i % 11 ? "ID" : "I\tD"));
            // Count must follow the pushes, since a board with Count 0 lists no rows.
            ++log.Boards[0].Count;
            if (i % 4 == 0) {
                log.BBSArticles.push_back(Art(3 * i + 2, "O", number, 0, "x"));
                ++log.Boards[1].Count;
            }
            if (i % 9 == 0) {
                log.MailArticles.push_back(Art(3 * i + 3, "Mail", i, 0, "m" + std::to_string(i)));
            }
        }
        return log;
    };
    // Per entry the board's articles in log order and, as a tree, in the
    // reference order.
    struct Orders {
        std::vector<size_t> logOrder;
        std::vector<TreeEntry> tree;
    };
    auto ordersOf = [](const LogModel& log, bool quadratic) {
        // Slot 0 stands for the mailbox and stays empty, so an entry number can be used as the
        // index.
        std::vector<Orders> out(log.Boards.size() + 1);
        for (size_t e = 1; e <= log.Boards.size(); ++e) {
            for (size_t i = 0; i < log.BBSArticles.size(); ++i) {
                if (log.BBSArticles[i].BoardID == log.Boards[e - 1].BoardID) {
                    out[e].logOrder.push_back(i);
                }
            }
            out[e].tree =
                quadratic ? QuadraticTree(log, out[e].logOrder) : TreeOrder(log, out[e].logOrder);
        }
        return out;
    };
    // An ASSERT that fails leaves only this lambda, so the calling loops go on to their next case.
    auto check = [](const LogModel& log, const std::vector<Orders>& orders, const Settings& s,
                    size_t entry, const std::string& name) {
        std::vector<std::string> texts;
        std::vector<int64_t> positions;
        if (entry == 0) {
            for (size_t i = 0; i < log.MailArticles.size(); ++i) {
                const ArticleRec a = log.MailArticles[i].ToRec();
                texts.push_back(MailRowText(s, a));
                positions.push_back(a.Position);
            }
        } else if (s.ChkTreeView) {
            for (const TreeEntry& e : orders[entry].tree) {
                const ArticleRec a = log.BBSArticles[e.index].ToRec();
                texts.push_back(TreeRowText(s, a, e.depth));
                positions.push_back(a.Position);
            }
        } else {
            for (size_t i : orders[entry].logOrder) {
                const ArticleRec a = log.BBSArticles[i].ToRec();
                texts.push_back(LogOrderRowText(s, a));
                positions.push_back(a.Position);
            }
        }
        const RowList list = BoardRowList(s, log, entry);
        // Must hold before the loop, which indexes texts and positions by the list's rows.
        ASSERT_EQ(list.size(), texts.size()) << name;
        for (size_t r = 0; r < list.size(); ++r) {
            ASSERT_EQ(RowText(log, list, r), texts[r]) << name << " row " << r;
            ASSERT_EQ(RowPosition(log, list, r), positions[r]) << name << " row " << r;
        }
        EXPECT_EQ(RowPositions(log, list), positions) << name;
        // All the rows' texts at once, in row order, are the same texts.
        std::vector<std::string> each;
        ForEachRowText(log, list, [&](size_t r, std::string_view text) {
            EXPECT_EQ(r, each.size()) << name;
            each.emplace_back(text);
        });
        EXPECT_EQ(each, texts) << name;
    };
    const LogModel small = makeLog(2000, 1);
    // Worked out once, as the order does not depend on the settings that vary below.
    const std::vector<Orders> smallOrders = ordersOf(small, true);
    for (int options = 0; options < 64; ++options) {
        const Settings s = test::RowSettings(options);
        for (size_t entry : {0u, 1u, 2u}) {
            check(small, smallOrders, s, entry, "options " + std::to_string(options));
        }
    }
    // Dense numbers and numbers spread far apart (the two ways of grouping).
    for (int32_t stride : {1, 30011}) {
        const LogModel large = makeLog(60000, stride);
        // The reference would compare about 1.8 billion pairs for 60000 articles, so TreeOrder
        // gives the expected order here. This part thus checks the rows, not the order itself.
        const std::vector<Orders> largeOrders = ordersOf(large, false);
        for (int loc : {0, 1}) {
            Settings s;
            s.ChkArticleNumber = true;
            s.ChkWriterName = true;
            s.ChkTreeView = true;
            s.TreeViewLoc = loc;
            check(large, largeOrders, s, 1, "large, stride " + std::to_string(stride));
        }
    }
    // A large board's title column, counted in pieces beside the listing, is
    // the one counted over its rows, in log order and as a tree.
    const LogModel large = makeLog(60000, 1);
    for (bool tree : {false, true}) {
        for (size_t limit : {40u, 4u}) {
            Settings s;
            s.ChkArticleNumber = true;
            s.ChkWriterName = true;
            s.ChkTreeView = tree;
            size_t columns = 0;
            const RowList list = BoardRowList(s, large, 1, limit, &columns);
            EXPECT_EQ(columns, RowTabColumns(large, list, limit)) << tree << " " << limit;
            // The widest row is article 59995: five digits, two brackets and eleven full-width
            // characters of two columns make 5 + 2 + 22 = 29. The limit of 4 caps the count.
            EXPECT_EQ(columns, limit == 4 ? 4u : 29u) << tree;  // the long name's row
        }
    }
}

}  // namespace
}  // namespace qwd
