// Searching the cut files with planted, stale and oversized files around:
// the index is ours or rebuilt, links are never followed, memory stays
// bounded, and each refusal names its file.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/log/cut_files.h"
#include "core/network/net_data.h"
#include "core/search/archive_index.h"
#include "core/search/article_access.h"
#include "core/search/search_fold.h"
#include "core/text/charset.h"
#include "support/test_support.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::Sjis;
using test::TempDir;

using test::ShellQuote;
using test::ToolRun;

// qwdtool in `home`, with its own output, errors and peak memory. A run
// that waits on something is ended after a minute.
ToolRun Tool(const std::string& home, const std::string& args) {
    // The setup is both home and working directory, so each run works on the scratch folder of its
    // own test. The arguments travel as one string, which is why callers put paths through
    // ShellQuote first.
    return test::RunTool({.args = args, .home = home, .cwd = home, .timeoutSeconds = 60});
}

// The sample setup with its raw log cut.
struct Archive {
    // Every Archive has a scratch folder of its own, so what one case plants cannot reach the
    // next.
    TempDir dir;
    std::string home, cut, db;
    Archive() {
        home = dir.str() + "/s";
        cut = home + "/cut";
        // Only the path is set here. Cutting makes no index, and the tests that plant something
        // under this name rely on that: create_symlink throws when the name is taken.
        db = cut + "/" + kArchiveIndexName;
        // EXPECT and not ASSERT, since a fatal assertion returns from the function it stands in
        // and gtest does not allow that in a constructor. After a failure here the test goes on
        // with an incomplete setup.
        EXPECT_TRUE(test::WriteSample(home));
        EXPECT_EQ(Tool(home, "cut " + ShellQuote(home + "/log/RAW.LOG")).status, 0);
    }
    // The words go into the command line unquoted, so a caller can add options or more words, as
    // in "追加 --title". Anything with a meaning to the shell has to be quoted by the caller.
    ToolRun Search(const std::string& words) const { return Tool(home, "search --cut " + words); }
    // A new article in a board's cut file, so that the next search writes.
    void AddArticle(const std::string& title) const {
        // Appends, so the articles already cut keep their place and bytes. The body holds モデム, so
        // the search the tests repeat finds this article as well, while the title is free for a
        // --title search.
        std::ofstream(cut + "/SNFREETA.LOG", std::ios::binary | std::ios::app) << Sjis(
            "◆ボード:FREETALK 番号:009999 96/04/01 21:34\r\n発言者:SMP09999 追加\r\n"
            "題名:" +
            title + "\r\nモデムの話の続きです。\r\n");
    }
};

// One "type name" line per object in the database, sorted so that two databases compare as plain
// strings. The SQL behind an object is not part of it. Opening read-only keeps a missing database
// from being created, and the result is then empty.
std::string Schema(const std::string& db) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // When the statement cannot be prepared SQLite sets it to null, so the loop is skipped and
        // finalizing does nothing.
        sqlite3_prepare_v2(h, "SELECT type, name FROM sqlite_schema ORDER BY type, name", -1, &s,
                           nullptr);
        while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
            out += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            out += " ";
            out += reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            out += "\n";
        }
        sqlite3_finalize(s);
    }
    // Closed after a failed open too, because SQLite usually hands out a handle even then. Closing
    // null does nothing.
    sqlite3_close(h);
    return out;
}

// Changes a database behind the tool's back, with one or more statements separated by semicolons.
// The ASSERT leaves only this function: the calling test goes on.
void Sql(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    // SQLite allocates the message, so it is released with sqlite3_free, which accepts the null
    // left by a success.
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err != nullptr ? err : "") << ": " << sql;
    sqlite3_free(err);
    sqlite3_close(h);
}

// The first column of each row, each followed by a line end. No row gives "", as does a database
// that cannot be opened or a statement that cannot be prepared, whereas a count of nothing gives
// "0\n".
std::string Query(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr);
        while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
            // The text belongs to the statement and lasts until the next step, so it is copied at
            // once. An SQL NULL comes back as a null pointer and adds an empty line.
            const unsigned char* t = sqlite3_column_text(s, 0);
            out += t != nullptr ? reinterpret_cast<const char*>(t) : "";
            out += "\n";
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return out;
}

// What a file is now: its kind, and a regular file's bytes.
std::string Shape(const std::string& path) {
    // lstat describes the link itself, where stat would describe its target and hide that a link
    // was replaced by a file.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    if (S_ISLNK(st.st_mode)) {
        return "link to " + fs::read_symlink(path).string();
    }
    // Told apart before anything is read: opening a FIFO that has no writer would block the test.
    if (S_ISFIFO(st.st_mode)) {
        return "fifo";
    }
    if (S_ISDIR(st.st_mode)) {
        return "folder";
    }
    // The link count is part of the shape, so a hard link added or dropped shows even when the
    // bytes are the same. A file with two names gives "file 2 " and then its bytes.
    return "file " + std::to_string(st.st_nlink) + " " + test::ReadFile(path);
}

// Each case starts from an archive without an index, plants one thing under the index's name or a
// name beside it, and expects a refusal that names the planted path and leaves both it and its
// target as they were.
TEST(SearchSafety, IndexFilesThatAreNotPlainFilesAreRefusedByName) {
    struct Case {
        std::string suffix;  // of the index's name
        std::string plant;   // link, missing-link, hardlink, folder, fifo
    };
    // SQLite itself opens files named after the database with -wal, -shm and -journal added, so a
    // link planted there would be followed even if the database's own name were checked.
    const Case cases[] = {
        {"", "link"},     {"", "missing-link"}, {"", "hardlink"},     {"", "folder"},
        {"", "fifo"},     {"", "link-to-db"},   {"-wal", "link"},     {"-wal", "fifo"},
        {"-shm", "link"}, {"-shm", "hardlink"}, {"-journal", "link"},
    };
    for (const Case& c : cases) {
        Archive a;
        const std::string outside = a.dir.str() + "/outside.db";
        const std::string planted = a.db + c.suffix;
        if (c.plant == "link-to-db") {
            // Another program's database, in its own journal mode.
            Sql(outside, "CREATE TABLE theirs(x); INSERT INTO theirs VALUES(1);");
        } else if (c.plant != "missing-link") {
            // A missing-link case writes no target, so the link dangles and the target's shape is
            // "missing". If the search created a file through the link, the comparison at the end
            // would show it.
            std::ofstream(outside, std::ios::binary) << "another program's bytes";
        }
        if (c.plant == "link" || c.plant == "missing-link" || c.plant == "link-to-db") {
            fs::create_symlink(outside, planted);
        } else if (c.plant == "hardlink") {
            fs::create_hard_link(outside, planted);
        } else if (c.plant == "folder") {
            fs::create_directory(planted);
        } else {
            // Nothing ever opens the other end, so a search that opened the FIFO for reading would
            // hang until the time limit of Tool ends it.
            ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);
        }
        // Taken after planting, because a hard link raises the target's link count to 2. For
        // link-to-db the bytes matter too: SQLite keeps the switch to WAL mode in the database
        // header, so even a changed journal mode would be seen.
        const std::string before = Shape(outside), plantedBefore = Shape(planted);
        const ToolRun r = a.Search("モデム");
        const std::string why = c.suffix + " " + c.plant;
        EXPECT_EQ(r.status, 1) << why;
        EXPECT_EQ(r.out, "") << why;
        // は follows the path directly, so the message must name exactly the planted file. A
        // complaint about the index does not pass for one about its -wal file, nor the other way
        // round.
        EXPECT_NE(r.err.find(planted + "は"), std::string::npos) << why << ": " << r.err;
        EXPECT_NE(r.err.find("検索用の索引に使えません"), std::string::npos)
            << why << ": " << r.err;
        EXPECT_EQ(Shape(outside), before) << why;
        EXPECT_EQ(Shape(planted), plantedBefore) << why;
    }
}

// Only the index's own name must not be a link: a setup or a cut folder
// reached through one is searched as any other.
TEST(SearchSafety, FoldersReachedThroughLinksAreSearched) {
    Archive a;
    // This search also makes the index, so the runs through links meet an existing one and have an
    // output to be compared with.
    const ToolRun direct = a.Search("モデム");
    ASSERT_EQ(direct.status, 0);
    const std::string linked = a.dir.str() + "/linked";
    fs::create_directory_symlink(a.home, linked);
    const ToolRun viaHome = Tool(linked, "search --cut モデム");
    EXPECT_EQ(viaHome.status, 0) << viaHome.err;
    EXPECT_EQ(viaHome.out, direct.out);
    const std::string moved = a.dir.str() + "/archive";
    // The folder moves with its index inside, and a link takes its old place. The path the setup
    // leads to is unchanged, but its last part is now a link.
    fs::rename(a.cut, moved);
    fs::create_directory_symlink(moved, a.cut);
    const ToolRun viaCut = a.Search("モデム");
    EXPECT_EQ(viaCut.status, 0) << viaCut.err;
    EXPECT_EQ(viaCut.out, direct.out);
}

// Each plant goes into a finished index, and an added article then forces the next search to
// write, which is when a trigger would fire. The results must equal those of an untouched archive
// given the same article.
TEST(SearchSafety, SchemaObjectsWeDidNotMakeGetTheIndexRebuiltBeforeTheyRun) {
    // The triggers leave a row 'ran' in meta if they ever run, so that having run can be told from
    // merely having been there. One waits for inserted chunks and the other for deleted ones, as
    // an update of the index may do either.
    const std::string plants[] = {
        "CREATE TRIGGER t AFTER INSERT ON chunks BEGIN"
        " INSERT OR REPLACE INTO meta VALUES('ran', 'yes'); END;",
        "CREATE TRIGGER t BEFORE DELETE ON chunks BEGIN"
        " INSERT OR REPLACE INTO meta VALUES('ran', 'yes'); END;",
        "CREATE VIEW v AS SELECT * FROM files;",
        "CREATE TABLE extra(x); INSERT INTO extra VALUES(1);",
        "CREATE INDEX extra ON files(layout);",
        // A value past the limit of what a statement may take.
        "UPDATE files SET layout = zeroblob(40000000);",
    };
    Archive fresh;
    ASSERT_EQ(fresh.Search("モデム").status, 0);
    fresh.AddArticle("追加の題名");
    const ToolRun expected = fresh.Search("モデム");
    const ToolRun expectedTitle = fresh.Search("追加 --title");
    // Must not be empty: Schema also returns "" for a database it cannot read, and two such
    // results would compare equal.
    const std::string ourSchema = Schema(fresh.db);
    ASSERT_FALSE(ourSchema.empty());
    for (const std::string& plant : plants) {
        Archive a;
        ASSERT_EQ(a.Search("モデム").status, 0);
        Sql(a.db, plant);
        // After the plant and before the search. With no new article the search might have nothing
        // to insert, and an insert trigger would have no occasion to run.
        a.AddArticle("追加の題名");
        const ToolRun r = a.Search("モデム");
        EXPECT_EQ(r.status, 0) << plant << ": " << r.err;
        EXPECT_EQ(r.out, expected.out) << plant;
        EXPECT_EQ(a.Search("追加 --title").out, expectedTitle.out) << plant;
        // Schema lists every object, so equality means the planted one is gone. The oversized
        // value leaves the schema as it was, and for that plant the search results are what
        // counts.
        EXPECT_EQ(Schema(a.db), ourSchema) << plant;
        EXPECT_EQ(Query(a.db, "SELECT value FROM meta WHERE key='ran'"), "") << plant;
    }
}

TEST(SearchSafety, AnIndexHeldByAnotherProgramIsReportedAsInUse) {
    Archive a;
    ASSERT_EQ(a.Search("モデム").status, 0);
    // Gives the next search something to write, so that it meets the lock.
    a.AddArticle("追加の題名");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(a.db.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once. A plain BEGIN would hold no lock before its first
    // statement.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const ToolRun held = a.Search("モデム");
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.out, "");
    EXPECT_NE(held.err.find(a.db + "はほかのプログラムが使用中です"), std::string::npos)
        << held.err;
    // In use and not writable are different messages: the first goes away by waiting, the second
    // does not.
    EXPECT_EQ(held.err.find("書き込めません"), std::string::npos) << held.err;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing is cleaned up in between: letting go of the lock has to be enough, and the article
    // added while it was held must be found.
    const ToolRun after = a.Search("モデム");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("SNFREETA.LOG"), std::string::npos);
}

// The index only proposes articles. The test changes a cut file in a way the index does not
// notice, and expects the search to go by what the file now holds.
TEST(SearchSafety, HitsAndHeaderItemsComeFromTheCutFile) {
    Archive a;
    // An article between others, far from both ends of its file.
    std::string filler;
    // Adding i to 1000 keeps the numbers at six digits, 001000 to 001039, and so every filler
    // article at the same length.
    for (int i = 0; i < 40; ++i) {
        filler += Sjis("◆ボード:FREETALK 番号:00" + std::to_string(1000 + i) +
                       " 96/01/01 20:15\r\n発言者:SMP01234 山田太郎\r\n題名:埋め草\r\n"
                       "特に何もない本文の行です。特に何もない本文の行です。\r\n");
    }
    const std::string article = Sjis(
        "◆ボード:FREETALK 番号:002000 96/01/01 20:15\r\n発言者:SMP01234 山田太郎\r\n"
        "題名:特集記事の題名\r\n特集記事の本文です。\r\n");
    const std::string path = a.cut + "/SNBIG.LOG";
    std::ofstream(path, std::ios::binary) << filler << article << filler;
    // Both searches must succeed first. They put the title and the text into the index, and
    // without that the later misses would prove nothing.
    ASSERT_NE(a.Search("特集記事 --title").out.find("SNBIG.LOG"), std::string::npos);
    ASSERT_NE(a.Search("特集記事").out.find("SNBIG.LOG"), std::string::npos);
    // The title and text edited in place, the size kept: the index cannot tell.
    std::string bytes = test::ReadFile(path);
    const std::string from = Sjis("特集記事"), to = Sjis("ＸＸＸＸ");
    // Both words are four characters of two bytes in CP932, so 8 bytes replace 8 and each position
    // after them stays valid. The new word does not contain the old one, so the loop ends.
    for (size_t p; (p = bytes.find(from)) != std::string::npos;) {
        bytes.replace(p, from.size(), to);
    }
    // Opening for reading and writing does not truncate, so the bytes are overwritten in place.
    // The stream is a temporary and is closed at the end of the statement, before the next search.
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    EXPECT_EQ(a.Search("特集記事 --title").out.find("SNBIG.LOG"), std::string::npos);
    EXPECT_EQ(a.Search("特集記事").out.find("SNBIG.LOG"), std::string::npos);
}

// Three links carry names a cut file could have: a symbolic link to a file, a hard link, and a
// symbolic link to a folder. None may give a result, and none may leave a row in the index.
TEST(SearchSafety, LinkedCutFilesAreInNoResultAndNoIndex) {
    Archive a;
    TempDir elsewhere;
    // A private log elsewhere, with a word and a title of its own.
    const std::string secret = Sjis(
        "◆ボード:PRIVATE 番号:000001 96/04/01 21:34\r\n発言者:SMP00001 秘密\r\n"
        "題名:内緒の題名\r\n内緒の本文です。\r\n");
    // The two links get separate targets, because a hard link raises its target's link count and
    // would otherwise blur the case of the symbolic link.
    const std::string priv = elsewhere.Write("PRIVATE.LOG", secret);
    const std::string hard = elsewhere.Write("HARD.LOG", secret);
    fs::create_symlink(priv, a.cut + "/SNPRIVAT.LOG");
    fs::create_hard_link(hard, a.cut + "/SNHARD.LOG");
    fs::create_symlink(elsewhere.str(), a.cut + "/SNDIR.LOG");
    // One search for each place the private text could show up: its body, title and writer. The
    // short word 内緒 is in both title and body.
    for (const char* words : {"内緒の本文", "内緒", "内緒の題名 --title", "秘密 --writer"}) {
        const ToolRun r = a.Search(words);
        EXPECT_EQ(r.status, 1) << words;
        EXPECT_EQ(r.out, "") << words;
        // Each is named as left out.
        for (const char* name : {"SNPRIVAT.LOG", "SNHARD.LOG", "SNDIR.LOG"}) {
            EXPECT_NE(r.err.find(a.cut + "/" + name), std::string::npos) << name << ": " << r.err;
        }
    }
    // No row may be named after a link, nor have a name outside the SN files, as it would if a
    // link had been stored under its target's name.
    EXPECT_EQ(Query(a.db,
                    "SELECT name FROM files WHERE name NOT LIKE 'SN%' OR name IN"
                    " ('SNPRIVAT.LOG', 'SNHARD.LOG', 'SNDIR.LOG')"),
              "");
    // Chunks without a file row would be left-over text of a file that was dropped. The expected
    // "0\n" also proves that the database could be read, which an empty answer cannot.
    EXPECT_EQ(Query(a.db, "SELECT count(*) FROM chunks WHERE file NOT IN (SELECT id FROM files)"),
              "0\n");
    EXPECT_EQ(test::ReadFile(priv), secret);
}

TEST(SearchSafety, OneRuleTellsTheArchiveCutFiles) {
    TempDir dir;
    NetData net;
    net.cutfileheader = "SN";
    net.cutlogdir = "cut";
    // The view log has the header and lies in the cut folder, so in the table below only its role
    // keeps it out.
    net.viewlogfile = "cut/SNVIEW.LOG";
    const std::string cut = dir.str() + "/cut";
    fs::create_directories(cut);
    const std::string outside = dir.Write("OUT.LOG", "x");
    struct Case {
        std::string name;
        std::string kind;  // file, link, hardlink, folder, fifo
        bool archive;
    };
    // What the table fixes: the header alone is enough of a name, a base name of eight characters
    // passes and one of ten does not, and case counts in the header and the extension but is free
    // in between. A control character, a folder, a FIFO or either kind of link rules a name out.
    const Case cases[] = {
        {"SNFREETA.LOG", "file", true},  {"SNMail.LOG", "file", true},
        {"SN.LOG", "file", true},        {"SNTOOLONGX.LOG", "file", false},
        {"snfreeta.log", "file", false}, {"SNFREETA.log", "file", false},
        {"XXFREETA.LOG", "file", false}, {"SNVIEW.LOG", "file", false},
        {"SNLINK.LOG", "link", false},   {"SNHARD.LOG", "hardlink", false},
        {"SNDIR.LOG", "folder", false},  {"SNFIFO.LOG", "fifo", false},
        {"QWDSEARCH.DB", "file", false}, {"SNA\x01.LOG", "file", false},
    };
    for (const Case& c : cases) {
        const std::string path = cut + "/" + c.name;
        if (c.kind == "file") {
            std::ofstream(path, std::ios::binary) << "x";
        } else if (c.kind == "link") {
            fs::create_symlink(outside, path);
        } else if (c.kind == "hardlink") {
            fs::create_hard_link(outside, path);
        } else if (c.kind == "folder") {
            fs::create_directory(path);
        } else {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        // Asked for each name as soon as its file exists. The listing of the whole folder
        // afterwards must agree with these single answers.
        EXPECT_EQ(IsArchiveCutFile(net, dir.str(), c.name), c.archive) << c.name;
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (c.archive) {
            expected.push_back(c.name);
        }
    }
    // The listing is expected in plain byte order, which is not the order of the table.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListCutFiles(net, dir.str()).names, expected);
    // A header that naming maps: its files are named with the mapped header.
    net.cutfileheader = "S:";
    // With the header S: the file on disk starts with S_, so the rule has to compare with the
    // mapped form and refuse the unmapped one.
    std::ofstream(cut + "/S_FREETA.LOG", std::ios::binary) << "x";
    EXPECT_TRUE(IsArchiveCutFile(net, dir.str(), "S_FREETA.LOG"));
    EXPECT_FALSE(IsArchiveCutFile(net, dir.str(), "S:FREETA.LOG"));
}

// Files of 128 MB: an endless line after a header, a file with no line end
// and no article, and one article of short lines. Each is searched in far
// less memory than its size.
// AddressSanitizer keeps freed blocks in quarantine and adds its own shadow,
// so a sanitizer build is held to the bound of its allocator, not ours.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKb = 400 * 1024;
#else
// Less than the 128 MB of one file, so a run that held a whole file in memory would fail. The unit
// is KB, as in maxRssKb.
constexpr long kMemoryBoundKb = 100 * 1024;
#endif

TEST(SearchSafety, LargeCutFilesAreSearchedInBoundedMemory) {
    const size_t size = size_t{128} << 20;
    const std::string header = Sjis(
        "◆ボード:FREETALK 番号:001200 96/01/01 20:15\r\n発言者:SMP01234 山田太郎\r\n"
        "題名:週末の予定\r\n");
    struct Case {
        std::string head, repeat;
        int found;
    };
    // What must be found: xyab repeated holds "ab" but never "bcd", the file without a header has
    // no article to report, and the short lines hold both words.
    const Case cases[] = {
        {header, "xyab", 1},
        {"", "ab", 0},
        {header, "abcdefghij\r\n", 1},
    };
    for (const Case& c : cases) {
        Archive a;
        const std::string path = a.cut + "/SNZZZZ.LOG";
        {
            // The inner block closes the stream, so that all bytes are in the file before the
            // first search.
            std::ofstream f(path, std::ios::binary);
            f << c.head;
            std::string block;
            // Whole repeats up to at least 1 MiB: 12 bytes a line give 1048584 bytes. Writing only
            // full blocks keeps the pattern unbroken, so the file may end a little past the size
            // asked for.
            while (block.size() < (1 << 20)) {
                block += c.repeat;
            }
            for (size_t n = c.head.size(); n < size; n += block.size()) {
                f << block;
            }
        }
        // The first word's run also indexes the new file and the second finds it indexed, so the
        // bound is checked for both kinds of run.
        for (const char* words : {"ab", "bcd"}) {
            const ToolRun r = a.Search(words);
            const std::string why = c.repeat + " / " + words;
            EXPECT_EQ(r.out.find("SNZZZZ.LOG") != std::string::npos,
                      c.found == 1 && (c.repeat != "xyab" || std::string(words) == "ab"))
                << why << ": " << r.out;
            EXPECT_LT(r.maxRssKb, kMemoryBoundKb) << why;
        }
    }
}

TEST(SearchSafety, QueryWordsAreDecodedAndGivenOnce) {
    // A word cut off inside a UTF-8 character holds U+FFFD: it matches
    // nothing, in a log as in the archive.
    ASSERT_EQ(QueryWords("\xE3\x83").size(), 1u);
    EXPECT_FALSE(WordCanMatch(QueryWords("\xE3\x83").front()));
    std::string many;
    // Ten bytes a time, about 100 KB of query. It must come down to one word, and ＡＢＣ and abc to
    // one more, in the order they first appear.
    for (int i = 0; i < 10000; ++i) {
        many += "モデム ";
    }
    EXPECT_EQ(QueryWords(many + "ＡＢＣ abc"), (std::vector<std::string>{"モデム", "abc"}));

    Archive a;
    for (const char* field : {"", " --title", " --writer"}) {
        const std::string cutOff = ShellQuote("\xE3\x83") + field;
        // Status 1 means nothing found. The broken word still counts as a word, so this is not the
        // usage error that a query without words gives.
        EXPECT_EQ(a.Search(cutOff).status, 1) << field;
        EXPECT_EQ(
            Tool(a.home, "search " + ShellQuote(a.home + "/log/VIEW.LOG") + " " + cutOff).status, 1)
            << field;
    }
    EXPECT_EQ(a.Search(many).out, a.Search("モデム").out);
}

// Folding a line in pieces of any size gives the folded line.
TEST(SearchSafety, LinesFoldInPiecesAsWhole) {
    // A fixed start value, so a failing round comes back the same on the next run.
    std::mt19937 rng(5);
    // Many of these change with what stands next to them: a voiced mark or combining accent joins
    // the character before it, and a stray byte can swallow the one after. A cut between two such
    // pieces is where folding in parts could go wrong.
    const std::vector<std::string> bits = {
        "a",  "Ａ", "ｶ", "ﾞ", "ｶﾞ", "\xCC\x81", "e\xCC\x81", "㌫",   "\xC2\xAD", "表",
        "亜", " ",  "①", "ß", "ǅ",  "\xE3\x83", "\xFF",      "\x81", "\x81\x20", "\x85\x40"};
    for (Charset cs : {Charset::Cp932, Charset::Utf8}) {
        for (int round = 0; round < 300; ++round) {
            std::string line;
            // About one line in three is 40000 bytes long and the others are 1 to 200, so both
            // long runs and tiny lines are cut up.
            const size_t n = rng() % 3 == 0 ? 40000 : 1 + rng() % 200;
            while (line.size() < n) {
                // In CP932 the characters' own bytes; bytes that are not
                // UTF-8 stand for themselves.
                const std::string& b = bits[rng() % bits.size()];
                const bool text =
                    Decode(b, Charset::Utf8).find("\xEF\xBF\xBD") == std::string::npos;
                line += cs == Charset::Cp932 && text ? Sjis(b) : b;
            }
            std::string folded;
            // The folded text may arrive in any number of parts, so they are joined and only the
            // whole is compared.
            LineFolder folder(cs, [&](std::string_view part) { folded.append(part); });
            for (size_t at = 0; at < line.size();) {
                // Pieces of 1 to 70000 bytes, never more than what is left: some split a character
                // and some take the whole line. At least one byte goes each time, so the loop
                // ends.
                const size_t len = std::min(line.size() - at, size_t{1} + rng() % 70000);
                folder.Add(std::string_view(line).substr(at, len));
                at += len;
            }
            // Has to come before the comparison. Until the line is known to be over, a mark that
            // joins the last character could still follow, so its folded form is not settled.
            folder.End();
            ASSERT_EQ(folded, FoldForSearch(Decode(line, cs))) << round;
            // And a cut where a character starts decodes as the whole.
            const size_t cut = LastCharStart(line, cs);
            // A cut at 0 or at the very end is allowed too: one half is then empty, and the two
            // decoded halves still have to add up to the whole.
            ASSERT_LE(cut, line.size());
            EXPECT_EQ(Decode(line.substr(0, cut), cs) + Decode(line.substr(cut), cs),
                      Decode(line, cs))
                << round;
        }
    }
}

// The line a result shows is the one that holds the first match of the
// article text, as in the text read whole.
TEST(SearchSafety, TheMatchLineIsTheLineOfTheFirstMatch) {
    // MatchLine is compared with a simple way to the same line: take the whole article as shown,
    // find the first match, and cut out the line around it. This is done for every article of one
    // cut file.
    Archive a;
    test::RecordingFeedback fb;
    State state(fb);
    state.programDir = a.home;
    ASSERT_TRUE(RunStartupReaders(state));
    const std::string path = a.cut + "/SNFREETA.LOG";
    LineReader scan;
    ArticleTextReader reader;
    ASSERT_TRUE(scan.Open(path));
    ASSERT_TRUE(reader.Open(path));
    // The layout depends on whether the file starts with a byte order mark, so the reader must be
    // open before it is made.
    const LogLayout layout(state.net, reader.StartsWithBom());
    std::vector<int64_t> starts;
    // Returning true asks for the next article, so all the starts are gathered.
    ScanArticleStarts(scan, layout, 1, [&](ArticleKind, int64_t pos, const auto&) {
        starts.push_back(pos);
        return true;
    });
    // Without articles the loops below would check nothing and still pass.
    ASSERT_GT(starts.size(), 3u);
    // Among them is a word that is nowhere, and a query that an ideographic space splits into two
    // words.
    for (const char* query : {"モデム", "です", "ボード", "存在しない語", "の　こと"}) {
        const std::vector<std::string> words = QueryWords(query);
        for (int64_t pos : starts) {
            std::string raw;
            ASSERT_TRUE(reader.Raw(pos, layout, raw));
            const std::string text = ShownText(raw, layout.cs);
            const auto ranges = MatchRanges(text, words);
            // The earliest match of any of the words. Without one the position is 0, so the first
            // line of the article is expected.
            const size_t at = ranges.empty() ? 0 : ranges.front().first;
            // The line begins after the last line feed at or before the match, or at 0 when there
            // is none. For "ab\r\ncd" with a match at 4, the line feed is at 3 and the line begins
            // at 4.
            const size_t begin =
                text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
            // Stops at either line end character, so the carriage return is not part of the line.
            // The last line may have neither and then runs to the end of the text.
            const size_t end = text.find_first_of("\r\n", at);
            EXPECT_EQ(MatchLine(reader, layout, pos, words),
                      text.substr(begin, end == std::string::npos ? end : end - begin))
                << query << " at " << pos;
        }
    }
}

// An article with more distinct trigrams than a chunk of the index lists is
// a candidate of every search, and found by what it holds.
TEST(SearchSafety, AnArticleWithTooManyTrigramsIsFound) {
    Archive a;
    std::mt19937 rng(9);
    std::string body;
    for (int line = 0; line < 60; ++line) {
        for (int i = 0; i < 6000; ++i) {
            // Lead bytes 0x89 to 0x96 and trail bytes 0x40 to 0x7E give 14 × 63 = 882 two-byte
            // characters, so about 686 million trigrams are possible. The 360000 characters drawn
            // here therefore make almost only distinct ones.
            body += static_cast<char>(0x89 + rng() % 14);
            body += static_cast<char>(0x40 + rng() % 0x3F);
        }
        body += "\r\n";
    }
    std::ofstream(a.cut + "/SNMANY.LOG", std::ios::binary)
        << Sjis(
               "◆ボード:MANY 番号:000001 96/01/01 20:15\r\n発言者:SMP01234 山田太郎\r\n"
               "題名:多すぎる\r\n")
        << body << Sjis("最後の行の言葉です\r\n");
    const ToolRun found = a.Search("最後の行の言葉");
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("SNMANY.LOG"), std::string::npos) << found.out;
    // Being a candidate is not a result: the article is still read, and a word it does not hold
    // leaves it out.
    EXPECT_EQ(a.Search("最後の行のない言葉").out.find("SNMANY.LOG"), std::string::npos);
}

}  // namespace
}  // namespace qwd
