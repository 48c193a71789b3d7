// Searching: the folding rule, match ranges, and the search of one log and of
// the cut files, as qwdtool searches, against a straightforward reference on
// generated logs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "core/app/log_commands.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
#include "core/search/search_log.h"
#include "support/test_support.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::Sjis;
using test::TempDir;

// Folding evens out width, case and compatibility forms, so one character may become several: ㈱
// gives the three characters (株). Empty parts between spaces are dropped, and a query of spaces
// alone has no words.
TEST(SearchFold, QueryWordsAreFoldedAndSplitAtBothSpaces) {
    struct Case {
        std::string query;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"ｶﾀｶﾅ", {"カタカナ"}},
        {"ＡＢＣ", {"abc"}},
        {"AbC　ｘｙｚ", {"abc", "xyz"}},
        {"①", {"1"}},
        {"㈱", {"(株)"}},
        {"ｶﾞｷﾞ", {"ガギ"}},
        {"かたかな", {"かたかな"}},  // hiragana stays hiragana
        {"  a  b ", {"a", "b"}},
        {"   ", {}},
        {"　　", {}},
        {"", {}},
        {"\xC2\xAD", {}},  // a soft hyphen folds to nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueryWords(c.query), c.words) << c.query;
    }
}

TEST(SearchFold, MatchRangesCoverTheSourceCharacters) {
    struct Case {
        std::string text, query;
        // Byte offsets into the unfolded UTF-8 text, the end not included. In "xｶﾞy" the x takes 1
        // byte and each half-width character 3, so ガ covers 1 to 7.
        std::vector<std::pair<size_t, size_t>> ranges;
    };
    // A match within what one character folds to covers that whole character: 株 is the middle of
    // the folded ㈱, and the range is still all 3 bytes, 1 to 4.
    const Case cases[] = {
        {"xｶﾞy", "ガ", {{1, 7}}},  // both half-width characters
        {"xｶﾞy", "ｶ", {}},         // ｶﾞ folds to ガ, which holds no カ
        {"ＡＢ ab", "ab", {{0, 6}, {7, 9}}},
        {"a㈱b", "株", {{1, 4}}},
        {"abcabc", "bca", {{1, 4}}},
        {"aaa", "aa", {{0, 3}}},  // overlapping matches merge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchRanges(c.text, QueryWords(c.query)), c.ranges) << c.text << " / " << c.query;
    }
    // Undecodable bytes (U+FFFD) match nothing, not even U+FFFD typed in.
    EXPECT_FALSE(
        TextMatches("a\xEF\xBF\xBD"
                    "b",
                    QueryWords("\xEF\xBF\xBD")));
    // The bytes that do not decode spoil only themselves: the readable characters on both sides
    // still match.
    EXPECT_TRUE(
        TextMatches("a\xEF\xBF\xBD"
                    "b",
                    QueryWords("a b")));
}

// ---- qwdtool against the reference ----

using test::ShellQuote;

// qwdtool in `home`; `prefix` goes before the program: more of its
// environment, another user.
test::ToolRun Tool(const std::string& home, const std::string& args,
                   const std::string& prefix = "") {
    // Runs without a prefix unless one is given, as the cache test does to set a variable and
    // change the user.
    return test::RunTool({.args = args, .home = home, .cwd = home, .prefix = prefix});
}

// The reference: ICU's UTF-16 API, whole texts, a plain substring test.
std::string RefFold(const std::string& utf8) {
    // ICU owns this instance and shares it, so it is not deleted here.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
    std::string out;
    n->normalize(icu::UnicodeString::fromUTF8(utf8), status).toUTF8String(out);
    return out;
}

// Splits and folds the query by simpler means than the code under test. Repeated words are kept,
// which changes nothing, since every word has to be found anyway.
std::vector<std::string> RefWords(const std::string& query) {
    std::vector<std::string> words;
    std::string q = query, w;
    for (size_t p; (p = q.find("　")) != std::string::npos;) {
        // The ideographic space is 3 bytes in UTF-8 and becomes one plain space, so a single
        // separator is left to split at.
        q.replace(p, 3, " ");
    }
    for (size_t i = 0; i <= q.size(); ++i) {
        // The step past the end acts as a last separator, so the final word is stored by the same
        // code as the others. Words that fold to nothing are dropped.
        if (i == q.size() || q[i] == ' ') {
            if (!w.empty() && !RefFold(w).empty()) {
                words.push_back(RefFold(w));
            }
            w.clear();
        } else {
            w += q[i];
        }
    }
    return words;
}

enum class Field { Text, Title, Writer, ID };

// The expected output for one log: the article tables are filled, each article's field is folded
// whole, and a line is written when all words are in it. The state is left pointing at this log,
// so a state must not be shared between searches that run at once.
std::string RefSearch(State& st, const std::string& log, const std::string& query, Field field,
                      const std::string& prefix = {}) {
    EXPECT_TRUE(IndexLog(st, log)) << log;
    st.LogFileName = log;
    st.LogOpened = true;
    const std::vector<std::string> words = RefWords(query);
    std::string out;
    auto scan = [&](const ArticleTable& t, const char* kind) {
        for (size_t i = 0; i < t.size(); ++i) {
            std::string text;
            switch (field) {
                case Field::Text:
                    // Only the text is read from the log. The other fields come from the tables
                    // that IndexLog has filled.
                    ReadArticleText(st.LogFileName, st.net, t.Position(i), text, st.fb());
                    break;
                case Field::Title:
                    text = t.Title(i);
                    break;
                case Field::Writer:
                    text = t.Writer(i);
                    break;
                case Field::ID:
                    text = t.WriterID(i);
                    break;
            }
            const std::string folded = RefFold(text);
            bool all = true;
            // A word with U+FFFD never counts as found, even where the folded text holds the same
            // character, because it stands for bytes that could not be read.
            for (const std::string& w : words) {
                all = all && w.find("\xEF\xBF\xBD") == std::string::npos &&
                      folded.find(w) != std::string::npos;
            }
            if (all) {
                // Articles are counted from 1, separately for mail and boards, and the position is
                // where the article starts in the log.
                out += prefix + kind + "\t" + std::to_string(i + 1) + "\t" +
                       std::to_string(t.Position(i)) + "\n";
            }
        }
    };
    // Mail before boards. Outputs are compared as whole strings, so this order is part of what the
    // tests demand.
    scan(st.log.MailArticles, "mail");
    scan(st.log.BBSArticles, "bbs");
    return out;
}

// Indexed by the value of Field, so the two must stay in the same order. Each option carries its
// own leading space, and the text search needs none.
const char* kFieldOption[] = {"", " --title", " --writer", " --id"};

// What `qwdtool search` prints for `query` in `log`, or in the cut files when
// `log` is empty, searched in this process the way the tool searches: with a
// state of its own read from the setup in `home`. `status` is the tool's
// exit status (0 found, 1 not).
struct Found {
    std::string out;
    int status = 1;
};

Found SearchAsTheTool(const std::string& home, const std::string& log, const std::string& query,
                      Field field, ArchivePlan plan = ArchivePlan::Auto) {
    // A new state for each call, as in a new process, so nothing that an earlier search read can
    // help or disturb this one.
    test::RecordingFeedback fb;
    State st(fb);
    st.programDir = home;
    Found found;
    if (!RunStartupReaders(st)) {
        ADD_FAILURE() << "the setup in " << home << " was not read";
        return found;
    }
    // In the order of Field, whose value is the index.
    static const SearchField kFields[] = {SearchField::Text, SearchField::Title,
                                          SearchField::Writer, SearchField::WriterID};
    SearchOptions options;
    options.words = QueryWords(query);
    options.field = kFields[static_cast<int>(field)];
    size_t hits = 0;
    // Writes the same line as RefSearch, so the two outputs can be compared as strings. For the
    // cut files the name and a tab go in front.
    auto print = [&](const std::string& prefix, const SearchHit& h) {
        ++hits;
        found.out += prefix + (h.kind == ArticleKind::Mail ? "mail" : "bbs") + "\t" +
                     std::to_string(h.index) + "\t" + std::to_string(h.position) + "\n";
    };
    SearchResult result = SearchResult::Unreadable;
    if (log.empty()) {
        // The cut folder is recovered before its files are listed. If that fails, the result stays
        // Unreadable and the status 1.
        if (RecoverCutFolder(st.net, home, fb)) {
            result = SearchArchive(
                ListCutFiles(st.net, home), st.net, options, fb,
                [&](const ArchiveHit& h) { print(h.file + "\t", h.hit); }, plan);
        }
    } else if (field == Field::Text) {
        // A text search goes through the log itself and needs only the network data prepared for
        // it, whereas the header fields are searched in the tables that IndexLog fills in the
        // other branch.
        if (PrepareLogNetData(st, log)) {
            result =
                SearchLogFile(log, st.net, options, fb, [&](const SearchHit& h) { print({}, h); });
        }
    } else if (IndexLog(st, log)) {
        result = SearchIndexedLog(log, st.net, st.log, options, fb,
                                  [&](const SearchHit& h) { print({}, h); });
    }
    // Status 0 takes both a finished search and at least one hit, so a failure and an empty result
    // are alike here.
    found.status = result == SearchResult::Done && hits > 0 ? 0 : 1;
    return found;
}

// Raw logs of the sample network with width and case variants, characters
// that fold together, and bytes that do not decode.
class LogMaker {
  public:
    // The same start value repeats a log within one build. Distributions and the order of the
    // picks may differ between compilers and libraries, which does no harm: the expected results
    // are worked out from the log actually made.
    LogMaker(bool utf8, unsigned randomStart) : m_utf8(utf8), m_rng(randomStart) {}

    std::string Make(size_t articles) {
        std::string out = m_utf8 ? "\xEF\xBB\xBF" : "";
        // Stands before the first article header and so belongs to no article.
        out += Line("ログイン: guest");
        for (size_t k = 0; k < articles; ++k) {
            const bool mail = Pick(6) == 0;
            const std::string who = Word();
            // Forty ids, SMP10000 to SMP10039, of which one in three gets a full-width letter
            // added. The query smp1000 matches the ten from SMP10000 to SMP10009, about a quarter
            // of the articles.
            const std::string id = "SMP" + std::to_string(10000 + Pick(40)) + (Pick(3) ? "" : "ａ");
            if (mail) {
                out += Line("■メール 番号:" + std::to_string(k) + " 96/04/01 21:34 差出人:" + id +
                            " " + who);
                out += Line("件名:" + Word() + Word());
            } else {
                static const char* boards[] = {"FREETALK", "SOFTWARE", "MUSICBOX", "NOBOARD"};
                // Pick(k + 1) gives 0 to k, so a reply points to an earlier number or to the
                // article's own.
                out += Line(std::string("◆ボード:") + boards[Pick(4)] +
                            " 番号:" + std::to_string(1000 + k) +
                            " 96/04/01 21:34 返信:" + std::to_string(1000 + Pick(k + 1)));
                out += Line("発言者:" + id + " " + who);
                out += Line("題名:" + std::string(Pick(3) ? "" : "Re:") + Word() + Word());
            }
            const size_t lines = 1 + Pick(5);
            for (size_t l = 0; l < lines; ++l) {
                std::string line;
                for (size_t n = 1 + Pick(6); n > 0; --n) {
                    line += Word();
                    // One word in three is followed by a space, plain or ideographic. The others
                    // run into the next word, so matches can also arise across the seam of two
                    // words.
                    if (Pick(3) == 0) {
                        line += Pick(2) ? " " : "　";
                    }
                }
                out += RawLine(line);
            }
            // One article in three closes with an end mark and a prompt, text that follows an
            // article without being a new one.
            if (Pick(3) == 0) {
                out += Line("＊＊＊ 以上 ＊＊＊");
                out += Line("コマンド>");
            }
        }
        return out;
    }

  private:
    // From 0 to n - 1. n must be at least 1, as 0 would wrap round to the largest size_t.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    std::string Enc(const std::string& utf8) const { return m_utf8 ? utf8 : Sjis(utf8); }
    std::string Line(const std::string& utf8) const { return Enc(utf8) + "\r\n"; }
    // Body lines also get bytes that do not decode, as raw bytes.
    std::string RawLine(const std::string& utf8) {
        std::string bytes = Enc(utf8);
        // One body line in four gets such bytes. They differ by charset, since what is broken in
        // one can be valid in the other.
        if (Pick(4) == 0) {
            static const char* cp932Bad[] = {"\x81", "\xFF", "\x85\x40", "\x81\x20"};
            static const char* utf8Bad[] = {"\xC3", "\xFF", "\xE3\x81", "\xED\xA0\x80"};
            const char* bad = m_utf8 ? utf8Bad[Pick(4)] : cp932Bad[Pick(4)];
            // Any byte position, the end included. It may fall inside a two-byte or longer
            // character and break that one as well.
            bytes.insert(Pick(bytes.size() + 1), bad);
        }
        // One line in ten ends in a bare line feed, so both kinds of line end occur within a log.
        return bytes + (Pick(10) == 0 ? "\n" : "\r\n");
    }
    std::string Word() {
        // Mostly groups that fold to the same text, such as ＡＢＣ, abc and AbC, beside near misses
        // such as かたかな, which must not match カタカナ.
        static const char* common[] = {
            "カタカナ", "ｶﾀｶﾅ", "かたかな", "ＡＢＣ", "abc",  "AbC",        "①",     "1",
            "㈱",       "(株)", "ガギ",     "ｶﾞｷﾞ",   "表示", "\\",         "~",     "ﾊﾟｿｺﾝ",
            "パソコン", "ｘｙ", "XY",       "ﾞ",      "゛",   "ＳＥＴＵＰ", "setup", "㌔",
            "キロ",     "音楽", "Ⅻ",        "xii",    "№",    "no"};
        // Used only in UTF-8 logs, because ß, for one, has no place in CP932. Partners such as
        // Straße and STRASSE stand together here, since folding turns ß into ss.
        static const char* utf8Only[] = {"Straße", "STRASSE", "ǅ", "Å", "Å", "ﬁ", "fi", "😀"};
        if (m_utf8 && Pick(5) == 0) {
            return utf8Only[Pick(std::size(utf8Only))];
        }
        return common[Pick(std::size(common))];
    }

    bool m_utf8;
    std::mt19937 m_rng;
};

// The order matters: the first query is also run through qwdtool, and every third is tried on the
// header fields, so inserting one shifts which queries get that. Several are shorter than three
// characters and hold no full trigram to look up.
const std::vector<std::string> kQueries = {"カタカナ",   "ｶﾀｶﾅ",
                                           "かたかな",   "abc",
                                           "ＡＢＣ abc", "1",
                                           "①",          "(株)",
                                           "㈱",         "株",
                                           "ガギ",       "ｶﾞ",
                                           "ｶ",          "ﾞ",
                                           "゛",         "\\",
                                           "~",          "表示",
                                           "パソコン",   "ﾊﾟｿｺﾝ ｘｙ",
                                           "setup",      "キロ",
                                           "xii",        "ⅻ",
                                           "no",         "strasse",
                                           "ss",         "ǆ",
                                           "å",          "fi",
                                           "😀",          "\xEF\xBF\xBD",
                                           "smp1000",    "ｓｍｐ",
                                           "re:",        "96/04",
                                           "ａ",         "ガギ　abc 1 表示"};

// A sample setup with a state of its own for the reference. The searches under test read the same
// folder with states of their own.
struct SearchSetup {
    TempDir dir;
    std::string home;
    test::RecordingFeedback fb;
    // Refers to fb, so it has to be declared after it: members are made in this order and
    // destroyed in the reverse.
    State state{fb};
    SearchSetup() {
        home = dir.str() + "/s";
        EXPECT_TRUE(test::WriteSample(home));
        state.programDir = home;
        EXPECT_TRUE(RunStartupReaders(state));
    }
    // Puts a raw log beside the sample's and has qwdtool cut it, so the archive grows by the real
    // route. Returns the path of the raw log, for tests that search that one itself.
    std::string Cut(const std::string& name, const std::string& bytes) {
        const std::string path = home + "/log/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(Tool(home, "cut " + ShellQuote(path)).status, 0);
        return path;
    }
    // Finds the files by their ending alone, without the code under test. The index does not end
    // in .LOG and stays out. Folders are listed in no fixed order, so the names are sorted into
    // the order the results must have.
    std::vector<std::string> CutFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home + "/cut")) {
            const std::string n = e.path().filename().string();
            if (n.size() > 4 && n.substr(n.size() - 4) == ".LOG") {
                names.push_back(n);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each file is searched as a log of its own, so the article numbers start again at 1 in every
    // cut file.
    std::string RefArchive(const std::string& query, Field field) {
        std::string out;
        for (const std::string& n : CutFiles()) {
            out += RefSearch(state, home + "/cut/" + n, query, field, n + "\t");
        }
        return out;
    }
    // Every query against the reference in this process; the first (with
    // every field) also through qwdtool itself, before the others.
    void ExpectArchiveAgrees(const std::string& why) {
        // Callers change the archive first and then call this. Its first tool run has to notice
        // the change, and the searches after it work on the updated index.
        for (size_t qi = 0; qi < kQueries.size(); ++qi) {
            const std::string& q = kQueries[qi];
            for (int f = 0; f < 4; ++f) {
                if (f > 0 && qi % 3 != 0) {
                    continue;  // the header items with a third of the queries
                }
                const Field field = static_cast<Field>(f);
                const std::string expected = RefArchive(q, field);
                if (qi == 0) {  // first, so that qwdtool brings the index up to date
                    const test::ToolRun r = Tool(
                        home, "search --cut" + std::string(kFieldOption[f]) + " " + ShellQuote(q));
                    EXPECT_EQ(r.out, expected) << why << ": qwdtool " << q << kFieldOption[f];
                    // The status follows from the expected output, so queries that find nothing
                    // are checked as well.
                    EXPECT_EQ(r.status, expected.empty() ? 1 : 0) << why << ": qwdtool " << q;
                }
                const Found found = SearchAsTheTool(home, "", q, field);
                EXPECT_EQ(found.out, expected) << why << ": " << q << kFieldOption[f];
                EXPECT_EQ(found.status, expected.empty() ? 1 : 0) << why << ": " << q;
                if (f == 0) {
                    // Both ways of finding the articles, whichever the counts choose.
                    for (ArchivePlan plan : {ArchivePlan::Index, ArchivePlan::Scan}) {
                        // Left to itself the search picks one way by its counts, and a fault in
                        // the other could stay hidden. So each plan is forced in turn and held to
                        // the same answer.
                        EXPECT_EQ(SearchAsTheTool(home, "", q, field, plan).out, expected)
                            << why << ": " << q << " plan " << static_cast<int>(plan);
                    }
                }
            }
        }
    }
};

TEST(SearchTool, OneLogAgreesWithTheReference) {
    SearchSetup s;
    const std::string cp932 = s.Cut("A.LOG", LogMaker(false, 7).Make(150));
    // A UTF-8 log cut after it: its articles join the CP932 cut files.
    const std::string utf8 = s.Cut("B.LOG", LogMaker(true, 8).Make(150));
    // Both charsets, a log of the sample itself, and a cut file read as an ordinary log.
    const std::string logs[] = {cp932, utf8, s.home + "/log/VIEW.LOG",
                                s.home + "/cut/SNFREETA.LOG"};
    for (const std::string& log : logs) {
        for (size_t qi = 0; qi < kQueries.size(); ++qi) {
            const std::string& q = kQueries[qi];
            for (int f = 0; f < 4; ++f) {
                if (f > 0 && qi % 3 != 0) {
                    continue;
                }
                const Field field = static_cast<Field>(f);
                // Worked out once per query and field, then held against the search in this
                // process and, for the first query, against the tool.
                const std::string expected = RefSearch(s.state, log, q, field);
                const Found found = SearchAsTheTool(s.home, log, q, field);
                EXPECT_EQ(found.out, expected) << log << ": " << q << kFieldOption[f];
                EXPECT_EQ(found.status, expected.empty() ? 1 : 0) << log << ": " << q;
                if (qi == 0) {  // and as qwdtool prints it
                    const test::ToolRun r = Tool(s.home, "search " + ShellQuote(log) + " " +
                                                             ShellQuote(q) + kFieldOption[f]);
                    EXPECT_EQ(r.out, expected) << log << ": qwdtool " << q << kFieldOption[f];
                    EXPECT_EQ(r.status, expected.empty() ? 1 : 0) << log << ": qwdtool " << q;
                }
            }
        }
    }
}

// A line that holds the word's rarest character but not the word is passed
// over: the word may still be on another line of the article, but never
// across a line end nor after the article's end mark.
TEST(SearchTool, TheWordIsFoundOnAnyLineOfItsArticle) {
    SearchSetup s;
    // Numbers the articles 001001 and up. The title and body are the callers', so the word can be
    // placed in either.
    auto article = [](int n, const std::string& title, const std::string& body) {
        return "◆ボード:FREETALK 番号:00" + std::to_string(1000 + n) +
               " 96/04/01 21:34\r\n発言者:SMP01234 測定\r\n題名:" + title + "\r\n" + body;
    };
    const std::string text =
        "ログイン: guest\r\n" + article(1, "話", "重い話\r\n今日はｳﾅｷﾞ重定食\r\n") +
        article(2, "話", "ウナギ重\r\n定食\r\n") + article(3, "ウナギ重定食", "重\r\n") +
        article(4, "話", "重\r\n＊＊＊ 以上 ＊＊＊\r\nウナギ重定食\r\n") +
        article(5, "話", "ｳﾅｷﾞ重定食と重\r\n");
    // The same text in both charsets, the UTF-8 one marked by its byte order mark, so the results
    // must not depend on how the characters are stored.
    const std::string logs[] = {s.Cut("A.LOG", Sjis(text)), s.Cut("B.LOG", "\xEF\xBB\xBF" + text)};
    for (const std::string& log : logs) {
        // The last query is two words that article 1 holds on different lines: the words of a
        // query need not share a line, but each must lie within one.
        for (const std::string q : {"ウナギ重定食", "重定食", "ｳﾅｷﾞ重", "定食 重い"}) {
            const std::string expected = RefSearch(s.state, log, q, Field::Text);
            EXPECT_EQ(SearchAsTheTool(s.home, log, q, Field::Text).out, expected)
                << log << ": " << q;
        }
        const std::string hits = RefSearch(s.state, log, "ウナギ重定食", Field::Text);
        // Three of the five: article 1 on its second body line, article 3 in the title, and
        // article 5. Article 2 has the word broken over two lines, and article 4 has it only after
        // the end mark. This count also guards the reference itself.
        EXPECT_EQ(std::count(hits.begin(), hits.end(), '\n'), 3) << hits;
    }
}

// A log searched in pieces on several threads finds what one scan from
// its start finds, numbered and ordered the same, wherever the pieces fall.
TEST(SearchTool, PiecesOnThreadsFindWhatOneScanFinds) {
    SearchSetup s;
    // All articles get the same number and date, so nothing but their position tells them apart.
    auto article = [](const std::string& head, const std::string& rest) {
        return head + " 番号:001000 96/04/01 21:34\r\n" + rest;
    };
    const std::string board = "◆ボード:FREETALK";
    const std::string mail = "■メール";
    // Texts end at an end mark or at a line that starts a header, also
    // inside a header block; a word after either is in no article.
    const std::string ends =
        "ログイン: guest\r\n" +
        article(board,
                "発言者:SMP01234 測定\r\n題名:鰻\r\n本文\r\n＊＊＊ 以上 ＊＊＊\r\n鰻丼\r\n") +
        article(board, "＊＊＊ 以上 ＊＊＊\r\n題名:鰻丼\r\n本文\r\n") +
        article(board, "■メール 番号:1\r\n題名:鰻丼\r\n") + article(mail, "件名:鰻丼\r\n本文\r\n") +
        article(board,
                "発言者:SMP01234 測定\r\n題名:話\r\n" + std::string(70000, 'x') + "鰻丼\r\n") +
        article(board, "発言者:SMP01234 測定\r\n題名:話\r\nうなぎ\r\n\r\n丼\r\n鰻丼\r\n");
    const std::string logs[] = {s.Cut("A.LOG", LogMaker(false, 11).Make(120)),
                                s.Cut("B.LOG", LogMaker(true, 12).Make(120)),
                                s.Cut("C.LOG", Sjis(ends)), s.Cut("D.LOG", "\xEF\xBB\xBF" + ends)};
    const std::vector<std::string> queries = {
        "鰻丼", "うなぎ 丼", "カタカナ",         "ｶﾞ",        "表示", "1",
        "re:",  "ａ",        "ガギ　abc 1 表示", "鰻\r\n本文"};  // a word across a line end
    // With 300 or 2048 bytes many pieces fall wholly inside the line of 70000, where no article
    // starts, and others cut through headers. A piece of 1 MiB takes in each of these logs whole.
    // One thread with small pieces tells errors of cutting from errors of threading.
    struct Row {
        int64_t pieceBytes;
        unsigned threads;
    } rows[] = {{300, 1}, {300, 4}, {2048, 3}, {1 << 20, 2}};
    for (const std::string& log : logs) {
        for (const std::string& q : queries) {
            // Worked out once and used for every row, since neither the size of the pieces nor the
            // number of threads may change the result.
            const std::string expected = RefSearch(s.state, log, q, Field::Text);
            for (const Row& row : rows) {
                SearchOptions options;
                options.words = QueryWords(q);
                options.scan.pieceBytes = row.pieceBytes;
                options.scan.threads = row.threads;
                std::string out;
                const SearchResult r =
                    SearchLogFile(log, s.state.net, options, s.fb, [&](const SearchHit& h) {
                        out += std::string(h.kind == ArticleKind::Mail ? "mail" : "bbs") + "\t" +
                               std::to_string(h.index) + "\t" + std::to_string(h.position) + "\n";
                    });
                // Finding nothing is still Done; only the output is then empty.
                EXPECT_EQ(r, SearchResult::Done);
                EXPECT_EQ(out, expected) << log << ": " << q << " in pieces of " << row.pieceBytes
                                         << " on " << row.threads;
            }
        }
    }
}

// A cancel stops the hits of a log that is already searched too: few more
// come after it, and the search says it was cancelled.
TEST(SearchTool, CancelStopsTheHitsOfASearchedLog) {
    SearchSetup s;
    std::string log;
    for (int i = 0; i < 5000; ++i) {
        // Room for six digits and the terminating zero.
        char number[8];
        std::snprintf(number, sizeof number, "%06d", i);
        // Each of the 5000 articles holds the word, so a search that ignored the cancel would
        // report them all.
        log += "◆ボード:FREETALK 番号:" + std::string(number) +
               " 96/04/01 21:34\r\n発言者:SMP01234 測定\r\n題名:話\r\n鰻\r\n";
    }
    const std::string path = s.Cut("E.LOG", Sjis(log));
    // Atomic, because it is set in the callback while the search may look at it from its threads.
    // The options hold only its address, so it has to outlive the call.
    std::atomic<bool> cancel{false};
    SearchOptions options;
    options.words = QueryWords("鰻");
    options.cancel = &cancel;
    size_t hits = 0;
    // The very first hit cancels, as when someone stops a search once results appear.
    const SearchResult r = SearchLogFile(path, s.state.net, options, s.fb, [&](const SearchHit&) {
        ++hits;
        cancel = true;
    });
    EXPECT_EQ(r, SearchResult::Cancelled);
    // The flag need not be checked at each hit, so some more may follow. The limit lies far enough
    // below 5000 to tell a late stop from none.
    EXPECT_LE(hits, 1024u);
}

// The cut files scanned in pieces give the hits and header items that the
// index's candidates give.
TEST(SearchTool, ArchiveScannedInPiecesAgreesWithTheIndex) {
    SearchSetup s;
    // Enough articles that the index's candidates of a common word come in
    // several blocks, read back on several threads.
    s.Cut("A.LOG", LogMaker(false, 13).Make(1500));
    s.Cut("B.LOG", LogMaker(true, 14).Make(100));
    const ArchiveFiles files = ListCutFiles(s.state.net, s.home);
    // Writes the header items as well as the place of each hit, so the two plans must agree on the
    // board, number, writer and title they read back, and not just on which articles match.
    auto run = [&](const std::string& q, ArchivePlan plan, int64_t pieceBytes) {
        SearchOptions options;
        options.words = QueryWords(q);
        options.scan.pieceBytes = pieceBytes;
        options.scan.threads = 3;
        std::string out;
        SearchArchive(
            files, s.state.net, options, s.fb,
            [&](const ArchiveHit& h) {
                out += h.file + "\t" + std::to_string(h.hit.index) + "\t" +
                       std::to_string(h.hit.position) + "\t" + h.BoardID + "\t" +
                       std::to_string(h.Number) + "\t" + h.Writer + "\t" + h.WriterID + "\t" +
                       h.Title + "\n";
            },
            plan);
        return out;
    };
    const std::string common =
        SearchAsTheTool(s.home, "", "smp1000", Field::Text, ArchivePlan::Index).out;
    // Makes sure the word really is common. It matches ten of the forty ids, so about 400 of the
    // 1600 generated articles are to be expected.
    EXPECT_GT(std::count(common.begin(), common.end(), '\n'), 300);
    for (const std::string q : {"カタカナ", "smp1000", "re:", "表示", "1", "ｶﾞ"}) {
        const std::string expected = run(q, ArchivePlan::Index, 0);
        EXPECT_NE(expected, "") << q;
        // Ties the index plan to the reference. The scans below are compared with the index plan
        // only, and so agree with the reference through it.
        EXPECT_EQ(SearchAsTheTool(s.home, "", q, Field::Text, ArchivePlan::Index).out,
                  s.RefArchive(q, Field::Text))
            << q;
        // From pieces shorter than many articles up to 8 MiB.
        for (int64_t pieceBytes : {int64_t{400}, int64_t{5000}, int64_t{8} << 20}) {
            EXPECT_EQ(run(q, ArchivePlan::Scan, pieceBytes), expected) << q << " " << pieceBytes;
        }
    }
}

// Status 2 is for a command line that makes no sense: no words, only spaces of either kind, two
// fields at once, an unknown option. Status 1 is for a search that could be asked for but gave
// nothing, be it a missing log or a word that is not there.
TEST(SearchTool, UsageAndFailures) {
    SearchSetup s;
    const std::string log = s.home + "/log/RAW.LOG";
    EXPECT_EQ(Tool(s.home, "search " + ShellQuote(log) + " ' '").status, 2);
    EXPECT_EQ(Tool(s.home, "search " + ShellQuote(log) + " '　 '").status, 2);
    EXPECT_EQ(Tool(s.home, "search " + ShellQuote(log)).status, 2);
    EXPECT_EQ(Tool(s.home, "search").status, 2);
    EXPECT_EQ(Tool(s.home, "search " + ShellQuote(log) + " x --title --id").status, 2);
    EXPECT_EQ(Tool(s.home, "search " + ShellQuote(log) + " x --bogus").status, 2);
    EXPECT_EQ(Tool(s.home, "search --cut").status, 2);
    EXPECT_EQ(Tool(s.home, "search " + ShellQuote(s.home + "/log/NONE.LOG") + " x").status, 1);
    EXPECT_EQ(Tool(s.home, "search " + ShellQuote(log) + " 存在しない語").status, 1);
}

// Size and modification time down to the nanosecond, so even a rewrite with the same bytes would
// show.
std::string Stamp(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

TEST(SearchTool, ArchiveFollowsTheCutFilesAndNeverChangesThem) {
    SearchSetup s;
    s.Cut("A.LOG", LogMaker(false, 11).Make(120));
    // No index exists yet, so this round covers building it from nothing.
    s.ExpectArchiveAgrees("first index");
    const std::string db = s.home + "/cut/" + kArchiveIndexName;
    ASSERT_TRUE(fs::exists(db));

    // New bytes, and a UTF-8 log whose boards add files of their own.
    s.Cut("B.LOG", LogMaker(true, 12).Make(80));
    s.Cut("C.LOG", LogMaker(false, 13).Make(40));
    // Stamped after the cuts, which do write to these files, and before the searches, which must
    // not.
    std::map<std::string, std::string> stamps;
    for (const std::string& n : s.CutFiles()) {
        stamps[n] = Stamp(s.home + "/cut/" + n);
    }
    s.ExpectArchiveAgrees("after more cuts");
    for (const std::string& n : s.CutFiles()) {
        EXPECT_EQ(Stamp(s.home + "/cut/" + n), stamps[n]) << n;
    }

    // A file changed before its indexed end (same size), one that shrank,
    // one that is gone.
    const std::vector<std::string> files = s.CutFiles();
    // Each of the three changes below needs a file of its own.
    ASSERT_GE(files.size(), 3u);
    {
        std::string bytes = test::ReadFile(s.home + "/cut/" + files[0]);
        const std::string from = Sjis("カタカナ"), to = Sjis("ＡＢＣＤ");
        // Four two-byte characters for four, so the size stays the same. The new text does not
        // contain the old, so the loop ends.
        for (size_t p; (p = bytes.find(from)) != std::string::npos;) {
            bytes.replace(p, from.size(), to);
        }
        std::ofstream(s.home + "/cut/" + files[0], std::ios::binary) << bytes;
        // Half the size may fall in the middle of an article or a character. The expected output
        // is read from the same shortened file, so whatever is left there has to be found.
        fs::resize_file(s.home + "/cut/" + files[1],
                        fs::file_size(s.home + "/cut/" + files[1]) / 2);
        fs::remove(s.home + "/cut/" + files[2]);
    }
    s.ExpectArchiveAgrees("after changes");

    // A damaged database is rebuilt.
    std::ofstream(db, std::ios::binary) << "not a database at all";
    // The text does not begin as an SQLite file does. All that can be known has to come from the
    // cut files again, and the same checks must pass.
    s.ExpectArchiveAgrees("after damage");
    // The database is never taken for a cut file.
    EXPECT_EQ(std::count(files.begin(), files.end(), kArchiveIndexName), 0);
}

// An archive whose folder cannot be written (read-only media, someone
// else's folder) is searched all the same: its index goes to the user's
// cache, and the folder is left as it was. Run as another user when the
// tests run as root, whom no permission stops.
TEST(SearchTool, AnArchiveThatCannotBeWrittenIsSearchedFromTheCache) {
    SearchSetup s;
    s.Cut("A.LOG", LogMaker(false, 21).Make(60));
    const std::string cut = s.home + "/cut";
    const std::string cache = s.dir.str() + "/cache";
    fs::create_directories(cache);
    if (geteuid() == 0) {
        // The other user reaches the setup through the scratch folder.
        fs::permissions(s.dir.path(), fs::perms::owner_all | fs::perms::group_exec |
                                          fs::perms::others_exec | fs::perms::group_read |
                                          fs::perms::others_read);
        // The cache was made by root, so the other user needs leave to write there.
        fs::permissions(cache, fs::perms::all);
    }
    std::string user, why;
    // Fills in the prefix that runs the tool as the other user, or the reason it cannot be done.
    // The test is then skipped, because root could write to the folder after all.
    if (!test::RunAsNobody(s.home + "/QWD.INI", user, why)) {
        GTEST_SKIP() << why;
    }
    const std::vector<std::string> before = s.CutFiles();
    // Everyone may list the folder and open its files, and nobody may write: without write
    // permission no file can be created, renamed or removed in it.
    fs::permissions(cut, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    for (const std::string& q : {std::string("ハードディスク"), std::string("zz存在しない")}) {
        // The reference reads the cut files in this process and needs no index, so the closed
        // folder does not trouble it.
        const std::string expected = s.RefArchive(q, Field::Text);
        // Points the cache into the scratch folder, so that the run leaves nothing in a real
        // user's cache and the index can be counted there afterwards.
        const test::ToolRun r = Tool(s.home, "search --cut " + ShellQuote(q),
                                     "XDG_CACHE_HOME=" + ShellQuote(cache) + " " + user);
        EXPECT_EQ(r.out, expected) << q;
        EXPECT_EQ(r.status, expected.empty() ? 1 : 0) << q;
    }
    // Adds the write permission back; without it the files in the folder could not be deleted when
    // the test cleans up.
    fs::permissions(cut, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_FALSE(fs::exists(cut + "/" + kArchiveIndexName));
    EXPECT_EQ(s.CutFiles(), before);
    size_t indexes = 0;
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
        indexes += e.path().extension() == ".db" ? 1 : 0;
    }
    // Exactly one after two searches, so the second used the index that the first had made. Side
    // files such as those ending in .db-wal have another extension and are not counted.
    EXPECT_EQ(indexes, 1u);
}

TEST(SearchTool, KilledIndexingIsRepairedByTheNextSearch) {
    SearchSetup s;
    // A second, larger sample is cut into the same archive, so that indexing takes longer and a
    // kill is more likely to strike during it.
    EXPECT_TRUE(test::WriteSample(s.dir.str() + "/big", 6000));
    EXPECT_EQ(Tool(s.home, "cut " + ShellQuote(s.dir.str() + "/big/log/RAW.LOG")).status, 0);
    // The cut files do not change in the loop, so one expected output serves every round.
    const std::string expected = s.RefArchive("ハードディスク", Field::Text);
    // Different delays, to stop the child at different stages. How far it gets depends on the
    // machine, and the outcome must be the same even if it had already finished.
    for (int delay : {30, 120, 300}) {
        // Each round starts without the index file, so that the child has to build it.
        fs::remove(s.home + "/cut/" + std::string(kArchiveIndexName));
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("QWD_HOME", s.home.c_str(), 1);
            if (chdir(s.home.c_str()) == 0) {
                execl(QWDTOOL_PATH, "qwdtool", "search", "--cut", "ハードディスク",
                      static_cast<char*>(nullptr));
            }
            // Reached only when the program could not be started. _exit skips the exit handlers
            // and buffered output that the child has copied from the test process.
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // SIGKILL cannot be caught, so the tool gets no chance to clean up. A child that has
        // already ended keeps its process number until it is waited for, so no other process can
        // be hit.
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, and with it the file locks it held. Otherwise the
        // next search could find the index in use.
        waitpid(pid, &status, 0);
        // No repair in between: an ordinary search has to cope with whatever the killed one left
        // behind and give the full result.
        EXPECT_EQ(Tool(s.home, "search --cut ハードディスク").out, expected) << delay << " ms";
    }
}

}  // namespace
}  // namespace qwd
