// Bringing the archive index up to date as cut files change: files read
// again leave no garbage that grows, and the index then finds what one made
// anew finds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/app/sample_setup.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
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

}  // namespace
}  // namespace qwd
