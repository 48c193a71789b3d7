/*
 * Checks how articles are read out of raw log lines, how they are stored in the article table, and
 * how wide the title column of their rows comes out. Results are held against a plainer way to the
 * same answer: raw bytes against decoded text, the table against a vector of records, a column
 * count against the row texts themselves. The body-end and line-skipping checks use byte offsets
 * worked out by hand instead. The random lines come from a fixed seed, and each test builds its
 * own network data, table or log, so no state passes between tests.
 */
#include "core/log/article_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "core/log/article_rows.h"
#include "core/log/log_model.h"
#include "core/network/net_data.h"
#include "core/settings/settings.h"
#include "core/text/chars.h"
#include "log_fixture.h"

namespace qwd {
namespace {

std::string Cp932(std::string_view utf8) {
    return EncodeLossy(utf8, Charset::Cp932);
}

// The offset counts characters from the delimiter's first character, not from its end: with "番号:"
// and offset 3 the item starts just after the colon, and with -2 it starts two characters before
// the delimiter.
HeaderItem Item(int32_t line, std::string delimiter, int32_t offset, int32_t length) {
    return {line, std::move(delimiter), offset, length};
}

// What the item gives on the raw line, against what ExtractItem gives on the
// decoded line: they must never differ.
std::string FromRaw(std::string_view raw, const HeaderItem& item, Charset cs) {
    NetData net;
    net.charset = cs;
    // The board title item merely carries the item under test; the reader turns it into the form
    // that AppendItem takes, reached through items().bbsTitle. It has to be set before the reader
    // is built from net.
    net.BBSTitleItem = item;
    const ArticleReader one(net, cs);
    // A block of a single line, so an item that asks for a line other than 0 finds nothing here.
    std::string_view lines[] = {raw};
    std::string out;
    one.AppendItem(lines, one.items().bbsTitle, out);
    return out;
}

// Every field of a table's article is the expected one.
::testing::AssertionResult SameArticle(const ArticleView& a, const ArticleRec& e) {
    if (a.Position == e.Position && a.BoardID == e.BoardID && a.Number == e.Number &&
        a.Writer == e.Writer && a.WriterID == e.WriterID && a.Title == e.Title &&
        a.ResFrom == e.ResFrom) {
        return ::testing::AssertionSuccess();
    }
    // The message shows position, board and number only. If both sides print alike, the difference
    // is in the writer, the writer's ID, the title or ResFrom.
    return ::testing::AssertionFailure()
           << "article at " << a.Position << " (" << a.BoardID << " " << a.Number << ") is not "
           << e.Position << " (" << e.BoardID << " " << e.Number << ")";
}

TEST(ArticleReader, RawItemsTakeWhatTheDecodedLineGives) {
    struct Case {
        const char* name;
        std::string raw;  // CP932 bytes
        HeaderItem item;
    };
    const std::string bad = "\x80\xFD\x85\x40";  // bytes that decode to U+FFFD
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\x9A" and "cd" written as one would be read as a single, too large escape.
    const Case cases[] = {
        {"plain", Cp932("◆ボード:FREETALK 番号:001234"), Item(0, "番号:", 3, 6)},
        {"offset before the delimiter", Cp932("ABC番号:12"), Item(0, "番号:", -2, 3)},
        {"delimiter missing: offset alone", Cp932("発言者:X12 名前"), Item(0, "差出人:", 5, 3)},
        {"delimiter missing, offset 0", Cp932("abc"), Item(0, "Q", 0, 0)},
        {"no delimiter", Cp932("表示テスト"), Item(0, "", 2, 2)},
        {"to the end", Cp932("題名:Re:表の話"), Item(0, "題名:", 3, 0)},
        {"start past the end", Cp932("abc"), Item(0, "", 9, 2)},
        // 表 is 0x95 0x5C: its trail byte is no "\".
        {"trail byte as ASCII", Cp932("表\\X"), Item(0, "\\", 1, 1)},
        // ア is 0x83 0x41: its trail byte is no "A".
        {"trail byte A", Cp932("アAB"), Item(0, "A", 1, 0)},
        {"half-width katakana", Cp932("ｱｲｳ:ｴｵ"), Item(0, ":", 1, 1)},
        {"bad bytes count as characters", bad + Cp932("番号:7"), Item(0, "番号:", 3, 1)},
        {"lead byte at the end", Cp932("番号:7") + "\x81", Item(0, "番号:", 4, 0)},
        // ∵ has two encodings (0x81E6 and 0x879A): found by its characters.
        {"delimiter with two encodings",
         "ab\x87\x9A"
         "cd",
         Item(0, "∵", 1, 1)},
        {"delimiter with U+FFFD",
         "ab\x80"
         "cd",
         Item(0, "\xEF\xBF\xBD", 1, 2)},
        {"line beyond the block", Cp932("abc"), Item(3, "", 1, 1)},
    };
    for (const Case& c : cases) {
        const std::string expected =
            c.item.Line == 0 ? ExtractItem(Decode(c.raw, Charset::Cp932), c.item) : "";
        EXPECT_EQ(FromRaw(c.raw, c.item, Charset::Cp932), expected) << c.name;
    }
}

TEST(ArticleReader, RawItemsAgreeWithTheDecodedLineOnRandomLines) {
    // Bytes that make trouble: ASCII that is also a trail byte, lead bytes,
    // half-width katakana, bytes that do not decode.
    const unsigned char alphabet[] = {'A',  ':',  '\\', '0',  '1',  ' ',  '-',
                                      0x81, 0x82, 0x83, 0x87, 0x95, 0x9A, 0xA0,
                                      0xB1, 0xE0, 0xFC, 0xFD, 0x40, 0x5C, 0x7F};
    const char* delimiters[] = {"", ":", "A", "\\", "ア", "表", "∵", "1:", "ｱ"};
    // The fixed seed makes a failing round come up again when the same build is run again.
    std::mt19937 rng(4711);
    for (int round = 0; round < 4000; ++round) {
        std::string raw;
        // Lengths run from 0 to 13 bytes, so empty lines and lines cut off after a lead byte come
        // up too.
        const size_t n = rng() % 14;
        for (size_t k = 0; k < n; ++k) {
            raw.push_back(static_cast<char>(alphabet[rng() % sizeof alphabet]));
        }
        // Offsets run from -2 to 4 and lengths from -1 to 3. The cast comes before the subtraction
        // because rng() is unsigned: 0 - 2 would otherwise wrap round to a huge number.
        const HeaderItem item =
            Item(0, delimiters[rng() % std::size(delimiters)], static_cast<int32_t>(rng() % 7) - 2,
                 static_cast<int32_t>(rng() % 5) - 1);
        // The same bytes are read as UTF-8 as well, where 0xFC and 0xFD can never be valid, so the
        // handling of undecodable bytes is tried in both charsets.
        for (Charset cs : {Charset::Cp932, Charset::Utf8}) {
            const std::string decoded = ExtractItem(Decode(raw, cs), item);
            ASSERT_EQ(FromRaw(raw, item, cs), decoded)
                << "round " << round << " charset " << static_cast<int>(cs);
            NetData net;
            net.BBSNumberItem = item;
            const ArticleReader ar(net, cs);
            std::string_view lines[] = {raw};
            // The number taken straight from the raw bytes must be the one that LeadingNumber
            // finds in the extracted text, also when that text is empty or starts with no digit.
            ASSERT_EQ(ar.NumberItem(lines, ar.items().bbsNumber), LeadingNumber(decoded))
                << "round " << round;
        }
    }
}

TEST(ArticleReader, KindsAndBodyEnds) {
    NetData net;
    net.mailheader = "MAIL";
    net.bbsheader = "BBS";
    net.MailLines = 2;
    net.BBSLines = 0;  // counts as 1: the header line itself
    net.EndMarks = {"--END", "＊以上"};
    const ArticleReader ar(net, Charset::Cp932);
    EXPECT_EQ(ar.Kind("MAILBBS"), ArticleKind::Mail);  // the mail prefix first
    EXPECT_EQ(ar.Kind("BBS 1"), ArticleKind::Board);
    // A header prefix counts only at the very start of the line; one space before it makes the
    // line plain text.
    EXPECT_EQ(ar.Kind(" BBS"), ArticleKind::None);
    EXPECT_EQ(ar.HeaderLines(ArticleKind::Mail), 2u);
    EXPECT_EQ(ar.HeaderLines(ArticleKind::Board), 1u);
    // AnyHeader stops at a mail header, while BoardHeader lets it pass as body text. The end mark
    // below stops the body even under BoardHeader. It is a prefix too, and matches a CP932 line
    // although it was set as UTF-8.
    EXPECT_EQ(ar.Stops("MAIL", BodyStops::AnyHeader), StopLine::Header);
    EXPECT_EQ(ar.Stops("MAIL", BodyStops::BoardHeader), StopLine::None);
    EXPECT_EQ(ar.Stops(Cp932("＊以上です"), BodyStops::BoardHeader), StopLine::EndMark);

    // Both from and expected.end are byte offsets into bytes. atFileEnd tells whether bytes
    // reaches the end of the file, so that its last line can be taken as complete.
    struct Case {
        const char* name;
        std::string bytes;
        size_t from;
        BodyStops stops;
        bool atFileEnd;
        BodyEnd expected;
    };
    // The end is the offset at which the stopping line starts: in "a\r\nb\r\nBBS x" the two body
    // lines take 3 bytes each, so it is 6. A lone CR also ends a line. When more bytes may follow,
    // an unfinished last line is not decided yet: "BB" could still become "BBS", so the end stays
    // at 3, the start of that line. At the end of the file the same kind of line belongs to the
    // body, and the end is the size.
    const Case cases[] = {
        {"header after CR LF",
         "a\r\nb\r\nBBS x\r\n",
         0,
         BodyStops::AnyHeader,
         false,
         {6, StopLine::Header}},
        {"end mark after LF",
         "a\nb\n--END\nc",
         0,
         BodyStops::AnyHeader,
         true,
         {4, StopLine::EndMark}},
        {"mail header passed under BoardHeader",
         "a\rMAIL\rBBS\r\n",
         0,
         BodyStops::BoardHeader,
         false,
         {7, StopLine::Header}},
        {"mail header under AnyHeader",
         "a\rMAIL\rBBS\r\n",
         0,
         BodyStops::AnyHeader,
         false,
         {2, StopLine::Header}},
        {"prefix inside a line",
         "xBBS\r\n--ENDx",
         0,
         BodyStops::AnyHeader,
         true,
         {6, StopLine::EndMark}},
        {"CR at the end is undecided",
         "a\r\nb\r",
         0,
         BodyStops::AnyHeader,
         false,
         {3, StopLine::None}},
        {"a line without its end", "a\r\nBB", 0, BodyStops::AnyHeader, false, {3, StopLine::None}},
        {"to the end of the file", "a\r\nb", 0, BodyStops::AnyHeader, true, {4, StopLine::None}},
        {"from a later line",
         "BBS\r\nx\r\nBBS",
         5,
         BodyStops::AnyHeader,
         true,
         {8, StopLine::Header}},
    };
    for (const Case& c : cases) {
        const BodyEnd got = ar.FindBodyEnd(c.bytes, c.from, c.stops, c.atFileEnd);
        EXPECT_EQ(got.end, c.expected.end) << c.name;
        EXPECT_EQ(got.stop, c.expected.stop) << c.name;
    }

    size_t end = 0;
    // Two lines of 6 and 3 bytes are skipped, so the end is 9, where "y" starts.
    EXPECT_TRUE(ar.SkipLines("MAIL\r\nx\r\ny", 0, 2, false, &end));
    EXPECT_EQ(end, 9u);
    EXPECT_FALSE(ar.SkipLines("MAIL\r\nx\r", 0, 2, false, &end));  // an LF may follow
    EXPECT_TRUE(ar.SkipLines("MAIL\r\nx\r", 0, 2, true, &end));
    EXPECT_EQ(end, 8u);
    // Three lines are asked for and one is there. At the end of the file that still succeeds, with
    // the end at the size of the bytes.
    EXPECT_TRUE(ar.SkipLines("MAIL", 0, 3, true, &end));  // lines missing at the end
    EXPECT_EQ(end, 4u);
}

TEST(ArticleTable, KeepsTextsBoardsAndNumbers) {
    ArticleTable t;
    std::vector<ArticleRec> expected;
    // Enough text to fill several blocks.
    for (int i = 0; i < 30000; ++i) {
        // The fields vary at different rates: three board IDs in turn, one of them empty, numbers
        // that start below zero, and writers and titles whose lengths run from nothing or little
        // to dozens of bytes. A text stored at a wrong place or length then shows up as a
        // mismatch.
        ArticleRec a{i + 1,
                     i % 3 == 0 ? "A" : (i % 3 == 1 ? "Bee" : ""),
                     i * 7 - 5000,
                     std::string(static_cast<size_t>(i % 50), 'w'),
                     "ID" + std::to_string(i),
                     "表題" + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 't'),
                     -i};
        t.push_back(a);
        expected.push_back(a);
    }
    // Article 5 had the empty board ID (5 % 3 is 2). Its new board is not in the table yet, so
    // Replace has to add it, which makes the count of board IDs 4 further down.
    ArticleRec changed = expected[5];
    changed.Title = "新しい題";
    changed.BoardID = "New";
    t.Replace(5, changed);
    expected[5] = changed;
    // Copied after Replace, so the copy has to carry the replaced texts as well as the first ones.
    const ArticleTable copy = t;
    // The cast gives both list elements the same pointer type; t is not const and copy is, and the
    // list's type could not be deduced from a mix.
    for (const ArticleTable* table : {static_cast<const ArticleTable*>(&t), &copy}) {
        ASSERT_EQ(table->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(SameArticle((*table)[i], expected[i])) << i;
            ASSERT_EQ(table->Title(i), expected[i].Title) << i;
        }
    }
    EXPECT_EQ(t.BoardIDCount(), 4u);  // A, Bee, "", New
    EXPECT_EQ(t.BoardIndex(0), t.FindBoardID("A"));
    EXPECT_EQ(t.FindBoardID("nowhere"), ArticleTable::kNoBoard);
    t.resize(2);
    EXPECT_EQ(t.size(), 2u);
    t.clear();
    EXPECT_TRUE(t.empty());
}

// Joining tables keeps every article's texts and board, adds the board IDs
// new to the table in the order the joined table has them, and leaves that
// table empty; a table joined to goes on taking articles.
TEST(ArticleTable, AppendKeepsArticlesAndBoardOrder) {
    // The board is picked by position modulo the number of boards, so the list's order is not the
    // order in which boards are first seen. Position 1 of {"B", "A"} gives "A"; position 9001 of
    // {"C", "A", "D"} gives index 1, again "A", then "D", then "C".
    auto articles = [](int from, int n, const std::vector<std::string>& boards) {
        std::vector<ArticleRec> v;
        for (int i = from; i < from + n; ++i) {
            v.push_back({i, boards[static_cast<size_t>(i) % boards.size()], i,
                         "w" + std::to_string(i), std::string(static_cast<size_t>(i % 300), 'i'),
                         "題" + std::to_string(i), -i});
        }
        return v;
    };
    // Enough text for several blocks in each part.
    const std::vector<ArticleRec> first = articles(1, 9000, {"B", "A"});
    const std::vector<ArticleRec> second = articles(9001, 9000, {"C", "A", "D"});
    ArticleTable t;
    ArticleTable other;
    for (const ArticleRec& a : first) {
        t.push_back(a);
    }
    for (const ArticleRec& a : second) {
        other.push_back(a);
    }
    t.Append(std::move(other));
    EXPECT_TRUE(other.empty());
    // Pushed after the join, with a board that neither part has, so it must come last both in the
    // articles and in the board IDs.
    const ArticleRec last{99999, "E", 1, "後", "から", "足した", 0};
    t.push_back(last);
    std::vector<ArticleRec> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back(last);
    ASSERT_EQ(t.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(SameArticle(t[i], expected[i])) << i;
    }
    ASSERT_EQ(t.BoardIDCount(), 5u);
    // First seen: A, B here; A, D, C in the joined table; then E.
    const char* order[] = {"A", "B", "D", "C", "E"};
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(t.BoardIDAt(k), order[k]);
    }
}

// The title column: the widest text before a row's first Tab, as the rows
// show it, whatever the fields hold.
TEST(ArticleRows, TabColumnsAsTheRowTextsGiveThem) {
    LogModel log;
    log.Boards.push_back({"B", "Board", 0, 0});
    // Some writers and titles hold a Tab themselves, so a row's first Tab may lie inside a field.
    // Full-width and half-width characters make the column width differ from the byte count.
    // Articles 2 and 3 answer number 12, the first article, and article 5 answers number 3.
    const ArticleRec articles[] = {
        {1, "B", 12, "太郎", "ID1", "題", 0},    {2, "B", 3, "W\tX", "ID", "Re:題", 12},
        {3, "B", 7, "", "長いＩＤ", "t\tu", 12}, {4, "Mail", 1, "m", "M1", "m\tt", 0},
        {5, "B", -40, "ﾊﾝｶｸ", "", "x", 3},
    };
    for (const ArticleRec& a : articles) {
        if (a.BoardID == "Mail") {
            log.MailArticles.push_back(a);
        } else {
            log.BBSArticles.push_back(a);
            ++log.Boards[0].Count;
        }
    }
    // The position of the board's first article, which is the first record above.
    log.Boards[0].FirstArticle = 1;
    for (int options = 0; options < 64; ++options) {
        const Settings s = test::RowSettings(options);
        for (size_t entry : {0u, 1u}) {
            const RowList list = BoardRowList(s, log, entry);
            // The widest column found by building each row's text in full; rows without a Tab add
            // nothing. The limit is applied only when comparing.
            size_t expected = 0;
            for (size_t r = 0; r < list.size(); ++r) {
                const std::string text = RowText(log, list, r);
                const size_t tab = text.find('\t');
                if (tab != std::string::npos) {
                    expected = std::max(expected, TextWidth(text.substr(0, tab)));
                }
            }
            EXPECT_EQ(RowTabColumns(log, list, 40), std::min<size_t>(expected, 40))
                << "options " << options << " entry " << entry;
            // A small limit checks that the result is cut off at the limit, not just reported in
            // full.
            EXPECT_EQ(RowTabColumns(log, list, 3), std::min<size_t>(expected, 3));
        }
    }
}

// On a large board the title column is counted beside the tree walk; it and
// the rows are what they are when counted one after the other.
TEST(ArticleRows, LargeBoardTabColumnsCountedBesideTheTree) {
    LogModel log;
    log.Boards.push_back({"B", "Board", 0, 1});
    log.Boards.push_back({"O", "Other", 0, 2});
    for (int32_t i = 0; i < 60000; ++i) {
        // Board B has the odd positions and board O the even ones, so the two lie interleaved in
        // the log. Two of three articles answer the one at half their index: i = 7 has ResFrom
        // 103, the number of i = 3. This gives trees of some depth.
        ArticleRec a{2 * i + 1,
                     "B",
                     100 + i,
                     "W" + std::to_string(i % 97),
                     "ID" + std::to_string(i),
                     "t",
                     i % 3 == 0 ? 0 : 100 + i / 2};
        if (i == 59000) {
            a.Writer = "とても長い名前の書き手です";  // the widest, late in the log
        }
        log.BBSArticles.push_back(a);
        ++log.Boards[0].Count;
        // Another board's wider fields must not count.
        log.BBSArticles.push_back(
            {2 * i + 2, "O", i, "ＷＩＤＥＷＩＤＥＷＩＤＥ", "ＩＤＩＤＩＤ", "x", 0});
        ++log.Boards[1].Count;
    }
    for (int options = 0; options < 64; ++options) {
        const Settings s = test::RowSettings(options);
        // The plain way: rows built without a column count, which RowTabColumns then makes from
        // the finished list.
        const RowList one = BoardRowList(s, log, 1);
        for (size_t limit : {size_t{40}, size_t{5}}) {
            // Above both limits, so a call that never writes the count cannot pass by chance.
            size_t columns = 99;
            const RowList both = BoardRowList(s, log, 1, limit, &columns);
            ASSERT_EQ(both.size(), one.size());
            for (size_t r = 0; r < one.size(); ++r) {
                ASSERT_EQ(both.rows[r].article, one.rows[r].article) << "options " << options;
                ASSERT_EQ(both.rows[r].depth, one.rows[r].depth) << "options " << options;
            }
            EXPECT_EQ(columns, RowTabColumns(log, one, limit))
                << "options " << options << " limit " << limit;
        }
    }
}

}  // namespace
}  // namespace qwd
