// A log read in pieces on several threads gives exactly the tables of one
// scan from its start: the same articles at the same positions, the same
// board IDs in the same order, the same board counts and the same count of
// cut lines, wherever the pieces begin.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/log/log_model.h"
#include "core/log/log_scan.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/text/charset.h"
#include "core/text/line_reader.h"
#include "log_fixture.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::LogFixture;
using test::Sjis;

struct Scanned {
    LogModel log;
    ScanResult result;
};

Scanned Scan(LogFixture& f, const std::string& path, const ScanOptions& options) {
    Scanned s;
    ReadBoardData(f.state.Path(f.state.net.boarddatafile), f.state.net.charset, s.log.Boards,
                  f.state.fb());
    LineReader reader;
    EXPECT_TRUE(reader.Open(path));
    s.result = ScanLog(f.state.net, s.log, f.state.fb(), path, reader, options);
    return s;
}

void ExpectSameTable(const ArticleTable& a, const ArticleTable& b) {
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.BoardIDCount(), b.BoardIDCount());
    for (uint32_t k = 0; k < a.BoardIDCount(); ++k) {
        EXPECT_EQ(a.BoardIDAt(k), b.BoardIDAt(k)) << "board ID " << k;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const ArticleView x = a[i];
        const ArticleView y = b[i];
        EXPECT_EQ(x.Position, y.Position) << "article " << i;
        EXPECT_EQ(a.BoardIndex(i), b.BoardIndex(i)) << "article " << i;
        EXPECT_EQ(x.Number, y.Number) << "article " << i;
        EXPECT_EQ(x.Writer, y.Writer) << "article " << i;
        EXPECT_EQ(x.WriterID, y.WriterID) << "article " << i;
        EXPECT_EQ(x.Title, y.Title) << "article " << i;
        EXPECT_EQ(x.ResFrom, y.ResFrom) << "article " << i;
    }
}

void ExpectSame(const Scanned& a, const Scanned& b) {
    ExpectSameTable(a.log.MailArticles, b.log.MailArticles);
    ExpectSameTable(a.log.BBSArticles, b.log.BBSArticles);
    ASSERT_EQ(a.log.Boards.size(), b.log.Boards.size());
    for (size_t k = 0; k < a.log.Boards.size(); ++k) {
        EXPECT_EQ(a.log.Boards[k].Count, b.log.Boards[k].Count) << "board " << k;
        EXPECT_EQ(a.log.Boards[k].FirstArticle, b.log.Boards[k].FirstArticle) << "board " << k;
    }
    EXPECT_EQ(a.result.longLines, b.result.longLines);
}

// Reads the log once in one piece and then in pieces of every size from
// `smallest` to `largest` bytes (and so with piece starts at every line the
// rule allows), on three threads; each must give the one piece's tables.
// Returns how many of those reads were in more than one piece.
size_t CompareSplits(LogFixture& f, const std::string& path, int64_t smallest, int64_t largest,
                     int64_t step = 1) {
    const Scanned whole = Scan(f, path, {int64_t{1} << 40, 1});
    EXPECT_EQ(whole.result.pieces, 1u);
    size_t split = 0;
    for (int64_t bytes = smallest; bytes <= largest; bytes += step) {
        SCOPED_TRACE("pieces of " + std::to_string(bytes) + " bytes");
        const Scanned pieces = Scan(f, path, {bytes, 3});
        split += pieces.result.pieces > 1 ? 1 : 0;
        ExpectSame(whole, pieces);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    return split;
}

struct AwkwardLog {
    const char* name;
    std::vector<std::string> lines;  // UTF-8, written in CP932 with CR LF unless `raw` is set
    std::string raw;                 // the file's bytes as they stand
    std::string extraNetData;        // later keys override the fixture's
    bool splits = true;              // whether any piece can start after the first line
};

std::vector<AwkwardLog> AwkwardLogs() {
    std::vector<std::string> many;
    for (int k = 0; k < 12; ++k) {
        const std::string n = std::to_string(k);
        if (k % 4 == 0) {
            many.insert(many.end(), {"■M No:" + n + " ID:MAIL" + n, "名前:山田" + n,
                                     "件名:メール" + n, "メールの本文", "＊以上"});
        } else {
            many.insert(many.end(), {"◆B:" + std::string(k % 3 ? "AB12" : "表ソ01") + " No:" + n +
                                         " Re:" + std::to_string(k - 1),
                                     "ID:ID" + n, "名前:書き手" + n, "題:Re:題" + n, "本文の一行目",
                                     "二行目", "--END"});
        }
    }
    std::vector<std::string> headerLike = {
        "接続しました",
        "◆B:AB12 No:1",
        "◆B:CD34 No:2",  // the ID line of the block above: no article of its own
        "■M No:3 ID:M",  // its writer line
        "題:ヘッダの中のヘッダ",
        "本文",
        "ID:本文の中の項目",
        "名前:本文の中の名前",
        "題:本文の中の題",
        " ◆B:前に空白",
        "◆B",
        "■M",
        "◆B:ZZZZ No:4",
        "ID:Q",
        "名前:Q",
        "題:Q",
        "■M No:5 ID:M5",
        "◆B:AB12 No:6",  // the mail's writer line
        "◆B:AB12 No:7",  // its title line
        "本文",
        "◆B:AB12 No:10",
        "ID:A",
        "◆B:CD34 No:11",  // the writer line of No:10, after a plain line
        "題:T",
        "■M No:12 ID:M",
        "名前:N",
        "◆B:AB12 No:13",  // the mail's title line
        "本文",
        "◆B:AB12 No:8",
        "ID:Z",  // cut short by the end of the file
    };
    std::string lineEnds = Sjis("前置き\r◆B:AB12 No:1\rID:A\r名前:B\r題:T\r本文\n二行目\n") +
                           Sjis("■M No:2 ID:M\n名前:C\n件名:D\n本文\r\n\r\r\n\n") +
                           Sjis("◆B:CD34 No:3\r\nID:E\n名前:F\r題:G\r\n本文\r");
    std::string bom = std::string(kUtf8Bom) +
                      CrLfLines({"◆B:AB12 No:3", "ID:U", "名前:ユー", "題:表示", "本文", "--END",
                                 "◆B:表ソ01 No:4 Re:3", "ID:V", "名前:ブイ", "題:Re:表示",
                                 "ほんぶん", "■M No:5 ID:W", "名前:ダブ", "件名:メール"});
    std::vector<std::string> noArticles = {"接続しました", "本文だけ", "◆", "■", "ID:X", "終わり"};
    std::vector<std::string> headersOnly;
    for (int k = 0; k < 20; ++k) {
        headersOnly.push_back("◆B:AB12 No:" + std::to_string(k));
    }
    std::string utf8Net = std::string(test::kLogNetData) + "charset=utf-8\r\n";
    std::string utf8Log = CrLfLines(many);
    std::string unended = Sjis(CrLfLines(many));
    unended.resize(unended.size() - 2);
    std::vector<std::string> longLines;
    for (int k = 0; k < 6; ++k) {
        const std::string n = std::to_string(k);
        longLines.insert(longLines.end(),
                         {"◆B:AB12 No:" + n, "ID:" + std::string(70 + k, 'i'), "名前:N" + n,
                          "題:T" + n, std::string(60 + 8 * k, 'x'), "a", "b", "c"});
    }
    return {
        {"mail and board articles", many, "", "", true},
        {"lines longer than the pieces", longLines, "", "", true},
        {"header lines inside header blocks and header-like body lines", headerLike, "", "", true},
        {"CR-only, LF-only and mixed line ends", {}, lineEnds, "", true},
        {"a UTF-8 log with a byte-order mark", {}, bom, "", true},
        {"a UTF-8 network", {}, utf8Log, utf8Net, true},
        {"a log without articles", noArticles, "", "", true},
        {"only header lines", headersOnly, "", "", false},
        {"one-line blocks", many, "", "maillines=1\r\nbbslines=1\r\n", true},
        {"mail blocks longer than board blocks", many, "",
         "maillines=6\r\nmailtitle=5,件名:,3,0\r\n", true},
        {"blocks of no lines", many, "", "maillines=0\r\nbbslines=0\r\n", true},
        {"an empty board prefix", many, "", "bbsheader=\r\nbbslines=1\r\n", false},
        {"an empty file", {}, "", "", false},
        {"no line end at the end", {}, unended, "", true},
    };
}

TEST(ScanPieces, EveryPieceSizeGivesTheTablesOfOneScan) {
    for (const AwkwardLog& c : AwkwardLogs()) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        if (!c.extraNetData.empty()) {
            const bool utf8 = c.extraNetData.find("charset=utf-8") != std::string::npos;
            const std::string net =
                utf8 ? c.extraNetData : Sjis(std::string(test::kLogNetData) + c.extraNetData);
            f.dir.Write("TEST.NET", net);
            ASSERT_TRUE(ReadNetData(f.dir.str() + "/TEST.NET", f.state.net, f.state.fb()));
        }
        std::string bytes = c.raw;
        if (!c.lines.empty()) {
            bytes = Sjis(CrLfLines(c.lines));
        }
        const std::string path = f.dir.Write("L.LOG", bytes);
        const size_t split = CompareSplits(f, path, 1, 120);
        EXPECT_EQ(split > 0, c.splits);
        EXPECT_TRUE(f.feedback.messages.empty());
    }
}

// The articles of a table from `from` on, as text.
std::string ArticlesFrom(const ArticleTable& t, int64_t from) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        const ArticleView v = t[i];
        if (v.Position >= from) {
            out += std::to_string(v.Position) + " " + std::string(v.BoardID) + " " +
                   std::to_string(v.Number) + " " + std::string(v.Writer) + " " +
                   std::string(v.WriterID) + " " + std::string(v.Title) + " " +
                   std::to_string(v.ResFrom) + "\n";
        }
    }
    return out;
}

// A scan from an article's header line, in one piece or in many, finds the
// articles one scan from the start finds there and after.
TEST(ScanPieces, AScanFromAnArticleFindsTheArticlesFromThere) {
    for (const AwkwardLog& c : AwkwardLogs()) {
        if (!c.extraNetData.empty() || c.lines.empty()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        LogFixture f;
        const std::string path = f.dir.Write("L.LOG", Sjis(CrLfLines(c.lines)));
        const Scanned whole = Scan(f, path, {int64_t{1} << 40, 1});
        std::vector<int64_t> starts;
        for (const ArticleTable* t : {&whole.log.MailArticles, &whole.log.BBSArticles}) {
            for (size_t i = 0; i < t->size(); ++i) {
                starts.push_back(t->Position(i));
            }
        }
        for (int64_t from : starts) {
            for (int64_t bytes : {int64_t{1} << 40, int64_t{40}, int64_t{97}}) {
                ScanOptions options{bytes, 3};
                options.from = from;
                const Scanned tail = Scan(f, path, options);
                EXPECT_EQ(ArticlesFrom(tail.log.MailArticles, 1),
                          ArticlesFrom(whole.log.MailArticles, from))
                    << "from " << from << ", pieces of " << bytes;
                EXPECT_EQ(ArticlesFrom(tail.log.BBSArticles, 1),
                          ArticlesFrom(whole.log.BBSArticles, from))
                    << "from " << from << ", pieces of " << bytes;
            }
        }
    }
}

// A line beyond the length limit, with pieces starting before, inside and
// after it; and one after a line that made the read buffer grow, so that a
// single scan and a piece starting after the growth read it alike.
TEST(ScanPieces, LinesBeyondTheLimit) {
    LogFixture f;
    const std::string article = Sjis(CrLfLines({"◆B:AB12 No:1", "ID:A", "名前:B", "題:T", "本文"}));
    const std::string over(kMaxLineLength + (1u << 20), 'v');
    const std::string under(kMaxLineLength - 1, 'u');
    const std::string bytes = article + "本文\r\n" + over + "\r\n" + article + under + "\r\n" +
                              article + over + "\r\n" + article;
    const std::string path = f.dir.Write("LONG.LOG", bytes);
    const Scanned whole = Scan(f, path, {int64_t{1} << 40, 1});
    EXPECT_EQ(whole.result.longLines, 2u);
    EXPECT_EQ(whole.log.BBSCount(), 4u);
    const int64_t mib = 1 << 20;
    size_t split = 0;
    for (int64_t bytesPerPiece : {mib, 3 * mib, 7 * mib, 16 * mib, 17 * mib, 20 * mib}) {
        SCOPED_TRACE("pieces of " + std::to_string(bytesPerPiece) + " bytes");
        const Scanned pieces = Scan(f, path, {bytesPerPiece, 3});
        split += pieces.result.pieces > 1 ? 1 : 0;
        ExpectSame(whole, pieces);
    }
    EXPECT_GT(split, 0u);
}

// The pieces of a larger log, read on two threads and on more threads than
// there are cores; one thread reads the log in one piece.
TEST(ScanPieces, ManyPiecesOnFewAndManyThreads) {
    LogFixture f;
    std::vector<std::string> lines;
    for (int k = 0; k < 3000; ++k) {
        const std::string n = std::to_string(k);
        const std::string board = k % 7 == 0 ? "ZZZZ" : k % 2 ? "AB12" : "表ソ01";
        lines.insert(lines.end(), {"◆B:" + board + " No:" + n + " Re:" + std::to_string(k / 2),
                                   "ID:ID" + n, "名前:書き手" + n, "題:Re:題" + n, "本文"});
        if (k % 5 == 0) {
            lines.insert(lines.end(), {"■M No:" + n + " ID:M" + n, "名前:差出人" + n,
                                       "件名:件名" + n, "＊以上"});
        }
    }
    const std::string path = f.Log("MANY.LOG", lines);
    const Scanned whole = Scan(f, path, {int64_t{1} << 40, 1});
    for (unsigned threads : {1u, 2u, 64u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Scanned pieces = Scan(f, path, {4096, threads});
        if (threads > 1) {
            EXPECT_GT(pieces.result.pieces, 20u);
        } else {
            EXPECT_EQ(pieces.result.pieces, 1u);
        }
        ExpectSame(whole, pieces);
    }
}

// A piece boundary where a buffer ends between the CR and the LF of a
// header line: the LF is not a line of its own, so the next piece starts
// after the header block, not at its header-like title line.
TEST(ScanPieces, ACrLfAcrossTheBufferAtAPieceStart) {
    LogFixture f;
    const int64_t pieceBytes = 300000;
    const size_t buffer = 1 << 18;  // the reader's buffer
    const std::string article = Sjis(CrLfLines({"◆B:AB12 No:1", "ID:A", "名前:B", "題:T", "本文"}));
    const std::string header = Sjis("◆B:AB12 No:2");
    // The second piece's first read buffer ends with the header's CR.
    const size_t crAt = static_cast<size_t>(pieceBytes) + buffer - 1;
    const std::string filler(crAt - article.size() - 2 - header.size(), 'g');
    const std::string bytes = article + filler + "\r\n" + header + "\r\n" +
                              Sjis(CrLfLines({"ID:C", "名前:D", "◆B:CD34 No:3", "本文"})) +
                              std::string(300000, 'h') + "\r\n" + article;
    ASSERT_EQ(bytes.substr(crAt, 2), "\r\n");
    const std::string path = f.dir.Write("CRLF.LOG", bytes);
    const Scanned whole = Scan(f, path, {int64_t{1} << 40, 1});
    EXPECT_EQ(whole.log.BBSCount(), 3u);
    const Scanned pieces = Scan(f, path, {pieceBytes, 3});
    EXPECT_GT(pieces.result.pieces, 1u);
    ExpectSame(whole, pieces);
}

// Bytes this process has read from files so far (0 when the system does not
// tell).
int64_t BytesReadSoFar() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (f == nullptr) {
        return 0;
    }
    long long rchar = 0;
    const int found = std::fscanf(f, "rchar: %lld", &rchar);
    std::fclose(f);
    return found == 1 ? rchar : 0;
}

// A line too long to hold, running through many pieces, is read about twice
// in all (once to find where pieces may start, once by the scan), not once
// per piece to its end: an endless line costs linear time.
TEST(ScanPieces, ALineThroughManyPiecesIsReadOnce) {
    if (BytesReadSoFar() == 0) {
        GTEST_SKIP() << "no /proc/self/io";
    }
    LogFixture f;
    const std::string article = Sjis(CrLfLines({"◆B:AB12 No:1", "ID:A", "名前:B", "題:T", "本文"}));
    const std::string bytes = article + std::string(2 * kMaxLineLength, 'e') + "\r\n" + article;
    const std::string path = f.dir.Write("ENDLESS.LOG", bytes);
    const Scanned whole = Scan(f, path, {int64_t{1} << 40, 1});
    const int64_t before = BytesReadSoFar();
    const Scanned pieces = Scan(f, path, {1 << 20, 4});
    const int64_t read = BytesReadSoFar() - before;
    ExpectSame(whole, pieces);
    EXPECT_EQ(pieces.log.BBSCount(), 2u);
    EXPECT_LT(read, 3 * static_cast<int64_t>(bytes.size())) << "bytes read for the pieces";
}

}  // namespace
}  // namespace qwd
