// Bringing the archive index up to date as cut files change: files read
// again leave no garbage that grows, and the index then finds what one made
// anew finds.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/app/sample_setup.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
#include "core/search/search_log.h"
#include "core/text/chars.h"
#include "support/test_support.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::Sjis;
using test::TempDir;

// A sample setup whose cut folder holds only the files written by the test.
struct Folder {
    TempDir dir;
    test::RecordingFeedback fb;
    State state{fb};
    std::string cut;
    Folder() {
        EXPECT_EQ(WriteSampleSetup(dir.str(), {}).status, SampleResult::Status::Written);
        state.programDir = dir.str();
        EXPECT_TRUE(RunStartupReaders(state));
        cut = dir.str() + "/cut";
        fs::create_directories(cut);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(cut + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    bool Update() { return UpdateArchiveIndex(ListCutFiles(state.net, dir.str()), state.net, fb); }
    int64_t DatabaseBytes() const {
        struct stat st {};
        return ::stat((cut + "/" + kArchiveIndexName).c_str(), &st) == 0 ? st.st_size : -1;
    }
    std::string Db() const { return cut + "/" + kArchiveIndexName; }
    // Every hit with its numbering, by the index's candidates or by scanning.
    std::string Hits(const std::string& words, ArchivePlan plan) {
        SearchOptions options;
        options.words = QueryWords(words);
        std::string out;
        const SearchResult r = SearchArchive(
            ListCutFiles(state.net, dir.str()), state.net, options, fb,
            [&](const ArchiveHit& h) { out += Line(h.file, h.hit); }, plan);
        return r == SearchResult::Done ? out : "not done";
    }
    // The same, each cut file searched as one log.
    std::string OneLogHits(const std::string& words) {
        SearchOptions options;
        options.words = QueryWords(words);
        std::string out;
        for (const std::string& name : ListCutFiles(state.net, dir.str()).names) {
            SearchLogFile(cut + "/" + name, state.net, options, fb,
                          [&](const SearchHit& h) { out += Line(name, h); });
        }
        return out;
    }
    static std::string Line(const std::string& file, const SearchHit& h) {
        return file + (h.kind == ArticleKind::Mail ? " mail " : " board ") +
               std::to_string(h.index) + " " + std::to_string(h.position) + "\n";
    }
    std::string Search(const std::string& words) {
        SearchOptions options;
        options.words = QueryWords(words);
        std::string out;
        for (ArchivePlan plan : {ArchivePlan::Index, ArchivePlan::Scan}) {
            SearchArchive(
                ListCutFiles(state.net, dir.str()), state.net, options, fb,
                [&](const ArchiveHit& h) {
                    out += h.file + " " + std::to_string(h.hit.position) + "\n";
                },
                plan);
            out += "--\n";
        }
        return out;
    }
};

void Sql(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err != nullptr ? err : "") << ": " << sql;
    sqlite3_free(err);
    sqlite3_close(h);
}

// The first column of each row, one a line.
std::string Query(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr);
        while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            out += t != nullptr ? reinterpret_cast<const char*>(t) : "NULL";
            out += "\n";
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return out;
}

// Board articles of random kana lines: many trigrams of their own, so the
// full-text rows are most of the index.
std::string Articles(std::mt19937& rng, int count) {
    static const char32_t kKana[] =
        U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわ"
        U"をん";
    std::string out;
    for (int k = 0; k < count; ++k) {
        std::u32string body;
        for (int c = 0; c < 200; ++c) {
            body += kKana[rng() % (std::size(kKana) - 1)];
            if (c % 40 == 39) {
                body += U"\r\n";
            }
        }
        out += Sjis("◆ボード:FREETALK 番号:" + std::to_string(100000 + k) +
                    " 96/04/01 21:34\r\n発言者:SMP09999 測定係\r\n題名:測定\r\n");
        out += Sjis(FromU32(body)) + "\r\n";
    }
    return out;
}

TEST(ArchiveUpdate, FilesReadAgainLeaveNoGarbageThatGrows) {
    Folder changed;
    std::mt19937 rng(20261231);
    const char* names[] = {"SNFREETA.LOG", "SNSOFTWA.LOG", "SNMUSICB.LOG", "SNTRAVEL.LOG"};
    std::string last[4];
    for (int f = 0; f < 4; ++f) {
        last[f] = Articles(rng, 160);
        changed.Write(names[f], last[f]);
    }
    ASSERT_TRUE(changed.Update());
    // Twenty rounds of one file written anew and indexed again.
    for (int round = 0; round < 20; ++round) {
        const int f = round % 4;
        last[f] = Articles(rng, 160);
        changed.Write(names[f], last[f]);
        ASSERT_TRUE(changed.Update()) << round;
    }
    Folder fresh;
    for (int f = 0; f < 4; ++f) {
        fresh.Write(names[f], last[f]);
    }
    ASSERT_TRUE(fresh.Update());
    EXPECT_LE(changed.DatabaseBytes(), fresh.DatabaseBytes() * 13 / 10)
        << "made anew: " << fresh.DatabaseBytes();
    // And it finds what the new index finds, by its candidates and by scanning.
    for (const char* words : {"あいう", "をんあ", "測定係", "さしす たちつ"}) {
        EXPECT_EQ(changed.Search(words), fresh.Search(words)) << words;
    }
}

// A cut that appends: the last article, read again each time, is one
// row of garbage per update, and the hits are those of an index made anew.
TEST(ArchiveUpdate, AppendedArticlesAreFoundAsInAnIndexMadeAnew) {
    Folder grown;
    std::mt19937 rng(7);
    std::string all;
    for (int round = 0; round < 12; ++round) {
        all += Articles(rng, 1 + round % 5);
        grown.Write("SNFREETA.LOG", all);
        ASSERT_TRUE(grown.Update()) << round;
    }
    Folder fresh;
    fresh.Write("SNFREETA.LOG", all);
    ASSERT_TRUE(fresh.Update());
    for (const char* words : {"あいう", "かきく", "測定係", "ん"}) {
        EXPECT_EQ(grown.Search(words), fresh.Search(words)) << words;
    }
}

// Mail and board articles in one file, short ones and one longer than a
// chunk, each with a word of its own: the stretches the index scans start
// at articles and number them as the whole file does.
std::string MixedArticles(int count, int longAt) {
    std::string out = Sjis("ログの始まりの行\r\n");
    for (int k = 0; k < count; ++k) {
        const std::string word = "語" + std::to_string(10000 + k) + "番";
        if (k % 3 == 1) {
            out += Sjis("■メール 番号:" + std::to_string(k) +
                        " 96/04/01 21:34 差出人:SMP01234 山田太郎\r\n件名:便り\r\n");
        } else {
            out += Sjis("◆ボード:FREETALK 番号:" + std::to_string(100000 + k) +
                        " 96/04/01 21:34\r\n発言者:SMP09999 測定係\r\n題名:測定\r\n");
        }
        if (k == longAt) {
            for (int l = 0; l < 600; ++l) {
                out += Sjis("長い記事のとても長い本文の行がここに続きます。\r\n");
            }
        }
        out += Sjis("本文の" + word + "です。\r\n");
    }
    return out;
}

TEST(ArchiveChunks, StretchesStartAtArticlesAndKeepTheirNumbering) {
    Folder f;
    f.Write("SNFREETA.LOG", MixedArticles(300, 100));
    f.Write("SNSOFTWA.LOG", MixedArticles(70, -1));
    ASSERT_TRUE(f.Update());
    ASSERT_GT(std::stoi(Query(f.Db(), "SELECT count(*) FROM chunks")), 4);
    // The first and last article of a file, each side of a chunk's end, the
    // long article and those after it, a word of every article.
    for (const char* words :
         {"語10000番", "語10063番", "語10064番", "語10065番", "語10099番", "語10100番", "語10101番",
          "語10299番", "語10069番", "本文の", "長い記事 語10100番", "語10001番 便り"}) {
        const std::string expected = f.OneLogHits(words);
        ASSERT_NE(expected, "") << words;
        EXPECT_EQ(f.Hits(words, ArchivePlan::Index), expected) << words;
        EXPECT_EQ(f.Hits(words, ArchivePlan::Scan), expected) << words;
    }
}

TEST(ArchiveChunks, TextAddedToTheLastArticleIsFound) {
    Folder f;
    std::string bytes = MixedArticles(100, -1);
    f.Write("SNFREETA.LOG", bytes);
    ASSERT_TRUE(f.Update());
    ASSERT_EQ(f.Hits("追記した言葉", ArchivePlan::Index), "");
    // Lines that go on the last article's text, then a new article.
    bytes += Sjis("最後の記事に追記した言葉です。\r\n");
    f.Write("SNFREETA.LOG", bytes);
    EXPECT_EQ(f.Hits("追記した言葉", ArchivePlan::Index), f.OneLogHits("追記した言葉"));
    EXPECT_NE(f.OneLogHits("追記した言葉"), "");
    bytes += Sjis(
        "◆ボード:FREETALK 番号:200000 96/04/01 21:34\r\n発言者:SMP09999 測定係\r\n"
        "題名:測定\r\n新しい記事の言葉です。\r\n");
    f.Write("SNFREETA.LOG", bytes);
    for (const char* words : {"追記した言葉", "新しい記事の言葉", "語10099番", "本文の"}) {
        EXPECT_EQ(f.Hits(words, ArchivePlan::Index), f.OneLogHits(words)) << words;
    }
}

// Whatever of the database does not add up, the index is made anew and
// finds what an index made anew finds.
TEST(ArchiveChunks, CorruptRowsGetTheIndexMadeAnew) {
    const char* corruptions[] = {
        "UPDATE postings SET data=substr(data, 1, length(data) - 1)",
        "UPDATE postings SET data=x'05'",
        "UPDATE postings SET data=x'01ff'",
        "UPDATE postings SET data=x'0100ffffffffffffff7f'",
        "UPDATE postings SET data=x'0200020200010101'",
        "UPDATE postings SET data=NULL",
        "UPDATE chunks SET end=end+100000000",
        "UPDATE chunks SET start=-5",
        "UPDATE chunks SET mail_before=-1",
        "UPDATE chunks SET file=999",
        "UPDATE segs SET shift=40",
        "UPDATE segs SET base=0",
        "UPDATE segs SET id=id+(1<<40)",
        "UPDATE files SET last_start=indexed_end+10",
    };
    Folder fresh;
    fresh.Write("SNFREETA.LOG", MixedArticles(200, 50));
    ASSERT_TRUE(fresh.Update());
    const std::string rows = Query(fresh.Db(), "SELECT id || ' ' || hex(data) FROM postings");
    const char* words[] = {"語10000番", "語10050番", "語10199番", "本文の"};
    std::string expected;
    for (const char* w : words) {
        expected += fresh.OneLogHits(w) + "--\n";
    }
    for (const char* corrupt : corruptions) {
        Folder f;
        f.Write("SNFREETA.LOG", MixedArticles(200, 50));
        ASSERT_TRUE(f.Update());
        Sql(f.Db(), corrupt);
        std::string found;
        for (const char* w : words) {
            found += f.Hits(w, ArchivePlan::Index) + "--\n";
        }
        EXPECT_EQ(found, expected) << corrupt;
        EXPECT_EQ(Query(f.Db(), "SELECT id || ' ' || hex(data) FROM postings"), rows) << corrupt;
    }
}

// Appends, each indexed, leave a few rows per group of keys at most: the
// segments they make are merged.
TEST(ArchiveChunks, ManyUpdatesKeepTheRowsFew) {
    Folder grown;
    std::mt19937 rng(11);
    std::string all;
    for (int round = 0; round < 30; ++round) {
        all += Articles(rng, 3);
        grown.Write("SNFREETA.LOG", all);
        ASSERT_TRUE(grown.Update()) << round;
    }
    Folder fresh;
    fresh.Write("SNFREETA.LOG", all);
    ASSERT_TRUE(fresh.Update());
    // Kept from update to update, not made anew: chunk numbers went on.
    const std::string last = "SELECT value FROM meta WHERE key='last_chunk'";
    EXPECT_GT(std::stoi(Query(grown.Db(), last)), std::stoi(Query(fresh.Db(), last)) + 20);
    EXPECT_LE(std::stoi(Query(grown.Db(), "SELECT count(*) FROM segs")), 8);
    EXPECT_LE(std::stoi(Query(grown.Db(), "SELECT count(*) FROM postings")),
              2 * std::stoi(Query(fresh.Db(), "SELECT count(*) FROM postings")));
    for (const char* words : {"あいう", "測定係", "かきく けこさ"}) {
        EXPECT_EQ(grown.Hits(words, ArchivePlan::Index), fresh.Hits(words, ArchivePlan::Index))
            << words;
    }
}

}  // namespace
}  // namespace qwd
