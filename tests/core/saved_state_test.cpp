#include "core/app/saved_state.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/app/commands.h"
#include "core/app/state.h"
#include "log_fixture.h"
#include "support/test_support.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// What a SavedState said on its error stream.
class ErrText {
  public:
    ErrText() : m_file(std::tmpfile()) {}
    ~ErrText() { std::fclose(m_file); }
    std::FILE* get() { return m_file; }
    std::string Text() {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string out;
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, m_file)) {
            out.append(buf, n);
        }
        return out;
    }

  private:
    std::FILE* m_file;
};

ArticleRec Board(int64_t position, int32_t number, const std::string& title, int32_t resFrom = 0) {
    return {position, "AB12", number, "太郎", "SMP00001", title, resFrom};
}

std::vector<MarkRow> Marks(const ArticleTable& t) {
    std::vector<MarkRow> marks;
    for (size_t i = 0; i < t.size(); ++i) {
        marks.push_back({t.Position(i), HeaderHash(t, i)});
    }
    return marks;
}

TEST(SavedState, RecentLogsNewestFirstWithTheirPlacesAfterARestart) {
    TempDir dir;
    {
        ErrText err;
        auto s = SavedState::Open(dir.str(), err.get());
        EXPECT_FALSE(s->InMemory());
        for (int i = 1; i <= 10; ++i) {
            s->NoteShown(dir.str() + "/LOG" + std::to_string(i), "SAMPLE.NET",
                         {i % 3, "B" + std::to_string(i), 100 * i});
        }
        // Shown again: it becomes the newest, keeping one entry.
        s->NoteShown(dir.str() + "/LOG4", "OTHER.NET", {2, "FREETALK", 4321});
        EXPECT_EQ(err.Text(), "");
    }
    ErrText err;
    auto s = SavedState::Open(dir.str(), err.get());
    const std::vector<RecentLog> recent = s->RecentLogs(8);
    std::vector<std::string> names;
    for (const RecentLog& r : recent) {
        names.push_back(fs::path(r.path).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"LOG4", "LOG10", "LOG9", "LOG8", "LOG7", "LOG6",
                                               "LOG5", "LOG3"}));
    EXPECT_EQ(recent[0].network, "OTHER.NET");
    EXPECT_EQ(recent[1].network, "SAMPLE.NET");
    // The same file by another name is the same log.
    const std::optional<LogPlace> place = s->PlaceOf(dir.str() + "/x/../LOG4");
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->entry, 2);
    EXPECT_EQ(place->boardID, "FREETALK");
    EXPECT_EQ(place->position, 4321);
    EXPECT_FALSE(s->PlaceOf(dir.str() + "/LOG11").has_value());
    EXPECT_EQ(err.Text(), "");
}

// A mark names an article by its position and its header: a grown cut file
// keeps its marks, a rewritten view log loses those of the articles that changed.
TEST(SavedState, ReadMarksFollowPositionAndHeader) {
    const ArticleTable marked = {Board(1, 10, "A"), Board(200, 11, "B", 10), Board(400, 12, "C")};
    struct Case {
        const char* what;
        ArticleTable now;
        std::vector<uint8_t> read;
    };
    const Case cases[] = {
        {"unchanged", marked, {1, 1, 1}},
        {"grown",
         {Board(1, 10, "A"), Board(200, 11, "B", 10), Board(400, 12, "C"), Board(600, 13, "D")},
         {1, 1, 1, 0}},
        {"rewritten",
         {Board(1, 10, "A"), Board(200, 21, "B", 10), Board(400, 12, "C2")},
         {1, 0, 0}},
        {"moved", {Board(1, 10, "A"), Board(250, 11, "B", 10), Board(400, 12, "C")}, {1, 0, 1}},
        {"answers another",
         {Board(1, 10, "A"), Board(200, 11, "B", 9), Board(400, 12, "C")},
         {1, 0, 1}},
    };
    TempDir dir;
    const std::string log = dir.str() + "/T_AB12.LOG";
    {
        auto s = SavedState::Open(dir.str());
        s->MarkRead(log, Marks(marked));
        s->MarkRead(log, Marks(marked));  // twice changes nothing
    }
    auto s = SavedState::Open(dir.str());
    const auto marks = s->MarksOf(log);
    EXPECT_EQ(marks.size(), 3u);
    EXPECT_TRUE(s->MarksOf(dir.str() + "/OTHER.LOG").empty());
    for (const Case& c : cases) {
        LogModel model;
        model.Boards = {{"AB12", "雑談", 0, 0}, {"CD34", "空", 0, 0}};
        model.BBSArticles = c.now;
        const ReadFlags f = ComputeReadFlags(model, marks);
        EXPECT_EQ(f.bbs, c.read) << c.what;
        size_t unread = 0;
        for (uint8_t r : c.read) {
            unread += r ? 0 : 1;
        }
        EXPECT_EQ(f.Unread(1), unread) << c.what;
        EXPECT_EQ(f.Unread(2), 0u) << c.what;
        EXPECT_EQ(f.TotalUnread(), unread) << c.what;
    }
}

// Many marks (a board marked read, or a long day's reading) are kept packed;
// however they came, each is there once after a restart.
TEST(SavedState, ManyMarksAreKeptOnceEach) {
    TempDir dir;
    const std::string log = dir.str() + "/VIEW.LOG";
    std::vector<MarkRow> expected;
    {
        auto s = SavedState::Open(dir.str());
        std::vector<MarkRow> many;
        for (int64_t p = 1; p <= 5000; ++p) {
            many.push_back({p * 10, static_cast<uint64_t>(p) * 0x9E3779B97F4A7C15ULL});
        }
        s->MarkRead(log, many);
        expected = many;
        // One at a time afterwards, some of them again.
        for (int64_t b = 0; b < 30; ++b) {
            std::vector<MarkRow> few;
            for (int64_t p = 0; p < 100; ++p) {
                few.push_back({50001 + b * 100 + p, static_cast<uint64_t>(p)});
            }
            few.push_back(many[static_cast<size_t>(b)]);
            s->MarkRead(log, few);
            expected.insert(expected.end(), few.begin(), few.end() - 1);
        }
        s->MarkRead(log, many);  // all again, at once
    }
    for (int run = 0; run < 2; ++run) {  // the second after the rows were packed
        auto s = SavedState::Open(dir.str());
        const std::vector<MarkRow> marks = s->MarksOf(log);
        ASSERT_EQ(marks.size(), expected.size()) << run;
        for (size_t i = 0; i < marks.size(); ++i) {
            ASSERT_EQ(marks[i].position, expected[i].position) << i;
            ASSERT_EQ(marks[i].hash, expected[i].hash) << i;
        }
    }
}

// A view log rewritten by many cuts: the marks of articles it no longer
// holds are dropped once they are most of them; the others stay.
TEST(SavedState, StaleMarksOfARewrittenLogAreDropped) {
    TempDir dir;
    const std::string log = dir.str() + "/VIEW.LOG";
    auto s = SavedState::Open(dir.str());
    LogModel model;
    model.Boards = {{"AB12", "雑談", 0, 0}};
    model.BBSArticles = {Board(1, 10, "A"), Board(200, 11, "B")};
    std::vector<MarkRow> stale;
    for (int64_t p = 1; p <= 5000; ++p) {
        stale.push_back({p * 1000, 7});
    }
    s->MarkRead(log, stale);
    s->MarkRead(log, {{1, HeaderHash(model.BBSArticles, 0)}});
    const std::vector<MarkRow> marks = s->MarksOf(log);
    const ReadFlags flags = ComputeReadFlags(model, marks);
    EXPECT_EQ(flags.bbs, (std::vector<uint8_t>{1, 0}));
    ASSERT_TRUE(ManyStaleMarks(marks.size(), flags));
    s->ReplaceMarks(log, MarksOfRead(model, flags));
    const std::vector<MarkRow> kept = s->MarksOf(log);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ComputeReadFlags(model, kept).bbs, flags.bbs);
    EXPECT_FALSE(ManyStaleMarks(kept.size(), flags));
    // A few stale ones are left alone: the same raw log may be cut again.
    EXPECT_FALSE(ManyStaleMarks(100, flags));
}

// Whatever is found in place of the file, the program goes on: a damaged or
// foreign file is made anew (said once), a symbolic link is not followed and
// a folder that cannot be written keeps the state in memory.
TEST(SavedState, NeverInTheWay) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> prepare;
        bool inMemory;
        std::string message;  // a part of what stderr says
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, false, ""},
        {"garbage",
         [](const fs::path& d) {
             std::FILE* f = std::fopen((d / kStateFileName).c_str(), "wb");
             std::fputs(
                 "this is not a database at all, but it is long enough to look like one"
                 " to somebody who does not read the header closely............",
                 f);
             std::fclose(f);
         },
         false, "壊れているため作り直します"},
        {"foreign",
         [](const fs::path& d) {
             // Another program's database of the same name.
             sqlite3* db = nullptr;
             sqlite3_open((d / kStateFileName).c_str(), &db);
             sqlite3_exec(db,
                          "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                          "INSERT INTO meta VALUES('format', 'other 9');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         false, "壊れているため作り直します"},
        {"symlink",
         [](const fs::path& d) {
             std::FILE* f = std::fopen((d / "target").c_str(), "wb");
             std::fputs("keep", f);
             std::fclose(f);
             fs::create_symlink(d / "target", d / kStateFileName);
         },
         true, "シンボリックリンク"},
        {"no folder", [](const fs::path& d) { fs::remove_all(d); }, true, "書き込めないため"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path folder = dir.path() / "home";
        fs::create_directories(folder);
        c.prepare(folder);
        ErrText err;
        auto s = SavedState::Open(folder.string(), err.get());
        EXPECT_EQ(s->InMemory(), c.inMemory) << c.what;
        const std::string said = err.Text();
        if (c.message.empty()) {
            EXPECT_EQ(said, "") << c.what;
        } else {
            EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
        }
        // It works all the same, for the run at least.
        s->NoteShown(folder.string() + "/A.LOG", "N", {0, "", 5});
        ASSERT_EQ(s->RecentLogs().size(), 1u) << c.what;
        EXPECT_EQ(s->PlaceOf(folder.string() + "/A.LOG")->position, 5) << c.what;
        if (std::string(c.what) == "symlink") {
            EXPECT_EQ(test::ReadFile((folder / "target").string()), "keep");
            EXPECT_TRUE(fs::is_symlink(folder / kStateFileName));
        }
    }
}

// A program folder reached through a link (a moved home, a portable setup
// on a mounted stick) is an ordinary folder.
TEST(SavedState, FolderBehindALinkIsUsed) {
    TempDir dir;
    fs::create_directories(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    ErrText err;
    {
        auto s = SavedState::Open((dir.path() / "link").string(), err.get());
        EXPECT_FALSE(s->InMemory());
        s->NoteShown((dir.path() / "link" / "A.LOG").string(), "N", {0, "", 9});
    }
    EXPECT_EQ(err.Text(), "");
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "real" / kStateFileName));
    auto s = SavedState::Open((dir.path() / "real").string(), err.get());
    ASSERT_TRUE(s->PlaceOf((dir.path() / "real" / "A.LOG").string()).has_value());
}

// A folder the program may not write (as another user sees it): what the
// file holds is still used, in memory. The superuser writes into any folder,
// so the folder is given to nobody and opened as nobody.
TEST(SavedState, ReadOnlyFolderKeepsWhatTheFileHolds) {
    TempDir dir;
    {
        auto s = SavedState::Open(dir.str());
        s->NoteShown(dir.str() + "/A.LOG", "N", {1, "AB12", 77});
    }
    ASSERT_TRUE(test::GiveToNobody(dir.path()));
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const test::UnprivilegedRun run = test::RunUnprivileged(
        [&] { return ::access(dir.str().c_str(), W_OK) != 0; },
        [&] {
            ErrText err;
            auto s = SavedState::Open(dir.str(), err.get());
            const std::optional<LogPlace> place = s->PlaceOf(dir.str() + "/A.LOG");
            s->NoteShown(dir.str() + "/B.LOG", "N", {});
            return std::string(s->InMemory() ? "in memory" : "on disk") + "\n" +
                   (place ? std::to_string(place->position) : "no place") + "\n" +
                   std::to_string(s->RecentLogs().size()) + "\n" + err.Text();
        });
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_NE(run.result, test::UnprivilegedRun::Result::Failed) << "the child process failed";
    if (run.result == test::UnprivilegedRun::Result::NotBound) {
        GTEST_SKIP() << "cannot give up root to make a folder read-only";
    }
    const std::string held = "in memory\n77\n2\n";
    EXPECT_EQ(run.out.substr(0, held.size()), held);
    EXPECT_NE(run.out.find("書き込めないため", held.size()), std::string::npos) << run.out;
}

// A raw log is known by its content: the same bytes under any name are the
// same raw log, one byte changed or added is another; only regular files are
// read (a FIFO would never end).
TEST(SavedState, RawLogIdentity) {
    TempDir dir;
    std::string big(100000, 'a');
    for (size_t i = 0; i < big.size(); i += 7) {
        big[i] = static_cast<char>('0' + i % 10);
    }
    const std::string a = dir.Write("A.LOG", big);
    const std::string same = dir.Write("B.LOG", big);
    std::string changed = big;
    changed[51234] = 'x';
    const auto idA = IdentifyRawLog(a);
    ASSERT_TRUE(idA.has_value());
    EXPECT_EQ(idA->size, 100000);
    EXPECT_EQ(IdentifyRawLog(same)->hash, idA->hash);
    EXPECT_NE(IdentifyRawLog(dir.Write("C.LOG", changed))->hash, idA->hash);
    EXPECT_NE(IdentifyRawLog(dir.Write("D.LOG", big + "\n"))->hash, idA->hash);
    EXPECT_NE(IdentifyRawLog(dir.Write("E.LOG", big.substr(1)))->hash, idA->hash);
    EXPECT_NE(IdentifyRawLog(dir.Write("F.LOG", ""))->hash, idA->hash);
    EXPECT_FALSE(IdentifyRawLog(dir.str() + "/NONE.LOG").has_value());
    EXPECT_FALSE(IdentifyRawLog(dir.str()).has_value());
    const std::string fifo = dir.str() + "/FIFO.LOG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(IdentifyRawLog(fifo).has_value());
}

// A second cut of the same raw log asks first (default No), naming the
// earlier cut; No leaves every file as it was.
TEST(SavedState, SecondCutOfARawLogAsksFirst) {
    test::LogFixture f;
    const std::string raw =
        f.Log("RAW.LOG", {"◆B:AB12 No:1", "ID:X1", "名前:太郎", "題:一", "本文", "＊以上"});
    auto saved = SavedState::Open(f.dir.str());
    f.state.saved = saved.get();
    const std::string cutFile = f.dir.str() + "/cut/T_AB12.LOG";

    CutCommandResult r = CutRawLog(f.state, raw, /*viewAfter=*/false);
    ASSERT_TRUE(r.cut);
    EXPECT_TRUE(f.feedback.messages.empty());
    const std::string once = test::ReadFile(cutFile);

    // The same content under another name is the same raw log.
    const std::string copy = f.dir.Write("COPY.LOG", test::ReadFile(raw));
    f.feedback.answers = {Answer::No};
    r = CutRawLog(f.state, copy, /*viewAfter=*/true);
    EXPECT_FALSE(r.cut);
    EXPECT_FALSE(r.open.has_value());
    ASSERT_EQ(f.feedback.messages.size(), 1u);
    const test::RecordedMessage& asked = f.feedback.messages[0];
    EXPECT_EQ(asked.buttons, Buttons::YesNo);
    EXPECT_EQ(asked.defaultButton, Answer::No);
    EXPECT_EQ(asked.icon, Icon::Question);
    EXPECT_EQ(asked.text.rfind(copy + "と同じ生ログを", 0), 0u) << asked.text;
    EXPECT_NE(asked.text.find("に" + raw + "としてカットしました。もう一度カットしますか？"),
              std::string::npos)
        << asked.text;
    EXPECT_EQ(test::ReadFile(cutFile), once);

    f.feedback.messages.clear();
    f.feedback.answers = {Answer::Yes};
    r = CutRawLog(f.state, raw, /*viewAfter=*/false);
    EXPECT_TRUE(r.cut);
    ASSERT_EQ(f.feedback.messages.size(), 1u);
    EXPECT_NE(f.feedback.messages[0].text.find(raw + "は"), std::string::npos);
    EXPECT_EQ(test::ReadFile(cutFile), once + once);

    // Another raw log is cut without a question.
    f.feedback.messages.clear();
    const std::string other =
        f.Log("RAW2.LOG", {"◆B:AB12 No:2", "ID:X1", "名前:太郎", "題:二", "本文", "＊以上"});
    EXPECT_TRUE(CutRawLog(f.state, other, false).cut);
    EXPECT_TRUE(f.feedback.messages.empty());
}

}  // namespace
}  // namespace qwd
