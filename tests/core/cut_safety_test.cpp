// A cut is all or nothing whatever stops it: SIGKILL at any moment, a full
// disk, a second cut at the same time; and it writes only to the regular
// cut files inside the cut folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "core/log/cut_log.h"
#include "core/log/view_log.h"
#include "core/network/net_data.h"
#include "core/settings/paths.h"
#include "log_fixture.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::Sjis;

// A raw log of a few megabytes: mail and board articles of several boards
// (one of them new to the archive), prompts, cut-out stretches and a few LF
// line ends.
std::string BigRawLog(size_t articles) {
    const char* boards[] = {"AB12", "CD34", "表ソ01", "NEW1"};
    std::mt19937 rng(7);
    std::string log;
    for (size_t i = 0; i < articles; ++i) {
        const std::string n = std::to_string(i);
        if (i % 5 == 0) {
            log += "■M No:" + n + " ID:M" + n + "\r\n名前:山田" + n + "\r\n件名:件" + n + "\r\n";
        } else {
            log += "◆B:" + std::string(boards[i % 4]) + " No:" + n + "\r\nID:W" + n +
                   "\r\n名前:書き手\r\n題:題" + n + "\r\n";
        }
        const size_t lines = 4 + rng() % 20;
        for (size_t k = 0; k < lines; ++k) {
            log += "本文の行です、表示と予定 " + n + "-" + std::to_string(k) +
                   (k % 7 == 3 ? "\n" : "\r\n");
        }
        log += i % 3 == 0 ? "--END\r\n次へ?\r\n" : (i % 3 == 1 ? "＊以上\r\n" : "");
        if (i % 97 == 0) {
            log += ">>MENU\r\n◆B:AB12 メニューの中\r\n<<MENU\r\n";
        }
    }
    return Sjis(log);
}

// A program folder for the log tests' network, anywhere.
struct CutFolder {
    explicit CutFolder(const fs::path& root) : dir(root) {
        fs::create_directories(dir / "cut");
        fs::create_directories(dir / "log");
        WriteBytes("TEST.NET", Sjis(test::kLogNetData));
        WriteBytes("BOARD.DAT", Sjis(test::kLogBoards));
        State state(fb);
        state.programDir = dir.string();
        EXPECT_TRUE(ReadNetData((dir / "TEST.NET").string(), state.net, state.fb()));
        net = state.net;
    }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string Read(const std::string& name) const {
        return test::ReadFile((dir / name).string());
    }
    bool Exists(const std::string& name) const { return fs::exists(dir / name); }
    CutResult Cut(const std::string& raw, CutOptions options = {}) {
        return CutRawLog(net, dir.string(), fb, raw, options);
    }
    std::vector<std::string> Names(const std::string& sub) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / sub)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    test::RecordingFeedback fb;
    NetData net;
};

// Kill loops run on a memory file system where there is one: a sync there
// costs nothing, so more kills fit in the time.
fs::path FastTempRoot() {
    std::error_code ec;
    fs::path shm = "/dev/shm";
    if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) {
        return shm;
    }
    return fs::temp_directory_path();
}

struct ScratchDir {
    ScratchDir() {
        std::string tmpl = (FastTempRoot() / "qwd-cut-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

const std::vector<std::string> kCutNames = {"T_AB12.LOG", "T_CD34.LOG", "T_Mail.LOG",
                                            "T_表ソ01.LOG", "T_NEW1.LOG"};
const std::string kOldView = "the old view log\r\n";

// The old archive: every board but NEW1 has a history.
void WriteOldArchive(CutFolder& f) {
    for (const std::string& name : kCutNames) {
        fs::remove(f.dir / "cut" / name);
        if (name != "T_NEW1.LOG") {
            f.WriteBytes("cut/" + name,
                         Sjis("古い記事 " + name + "\r\n") + std::string(5000, 'o') + "\r\n");
        }
    }
    f.WriteBytes("log/VIEW.LOG", kOldView);
}

struct Snapshot {
    std::map<std::string, std::optional<std::string>> files;
    std::string view;
};

Snapshot Take(const CutFolder& f) {
    Snapshot s;
    for (const std::string& name : kCutNames) {
        if (f.Exists("cut/" + name)) {
            s.files[name] = f.Read("cut/" + name);
        } else {
            s.files[name] = std::nullopt;
        }
    }
    s.view = f.Read("log/VIEW.LOG");
    return s;
}

// What one whole cut appends to each file, and the view log it writes.
struct CutBytes {
    std::map<std::string, std::string> added;
    std::string view;
};

CutBytes ReferenceCut(const std::string& raw) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    EXPECT_TRUE(f.Cut(raw).ok);
    CutBytes bytes;
    for (const std::string& name : kCutNames) {
        bytes.added[name] = f.Exists("cut/" + name) ? f.Read("cut/" + name) : "";
    }
    bytes.view = f.Read("log/VIEW.LOG");
    return bytes;
}

// The files are `before` plus `times` whole cuts; the view log is either.
::testing::AssertionResult HoldsCuts(const Snapshot& now, const Snapshot& before,
                                     const CutBytes& cut, int times) {
    for (const std::string& name : kCutNames) {
        std::string expected = before.files.at(name).value_or("");
        for (int k = 0; k < times; ++k) {
            expected += cut.added.at(name);
        }
        const bool absentOk = times == 0 && !before.files.at(name).has_value();
        if (absentOk ? now.files.at(name).has_value() : now.files.at(name) != expected) {
            return ::testing::AssertionFailure()
                   << name << " holds " << (now.files.at(name) ? now.files.at(name)->size() : 0)
                   << " bytes, not the archive plus " << times << " cuts";
        }
    }
    return ::testing::AssertionSuccess();
}

// Small read buffers: a kill then finds the cut's threads in the middle of
// writing one buffer while the next is read, as in a large log.
CutOptions KillOptions() {
    CutOptions options;
    options.readBuffer = 64 << 10;
    return options;
}

// Kills to land inside a cut; more by hand with QWD_CUT_KILLS.
int KillTarget() {
    const char* env = std::getenv("QWD_CUT_KILLS");
    return env != nullptr ? std::max(1, std::atoi(env)) : 1000;
}

TEST(CutSafety, KilledAtAnyMomentTheCutIsWholeOrAbsent) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    const std::string rawBytes = BigRawLog(4400);
    ASSERT_GT(rawBytes.size(), 2u << 20);
    f.WriteBytes("RAW.LOG", rawBytes);
    const std::string raw = (f.dir / "RAW.LOG").string();
    const CutBytes cut = ReferenceCut(raw);

    // How long a whole cut takes here, in a child as in the loop: the kills
    // fall inside it.
    WriteOldArchive(f);
    auto t0 = std::chrono::steady_clock::now();
    pid_t timed = fork();
    ASSERT_GE(timed, 0);
    if (timed == 0) {
        SilentFeedback quiet;
        _exit(CutRawLog(f.net, f.dir.string(), quiet, raw, KillOptions()).ok ? 0 : 1);
    }
    int timedStatus = 0;
    waitpid(timed, &timedStatus, 0);
    ASSERT_TRUE(WIFEXITED(timedStatus) && WEXITSTATUS(timedStatus) == 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    std::mt19937 rng(2024);
    // The kills fall anywhere inside a cut; the range follows the machine's
    // load, shrinking when a cut ended before its kill.
    long range = took;

    const int target = KillTarget();
    int killed = 0, wholeCuts = 0, absentCuts = 0, round = 0;
    for (; killed < target && round < 3 * target; ++round) {
        WriteOldArchive(f);
        const Snapshot old = Take(f);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SilentFeedback quiet;
            CutRawLog(f.net, f.dir.string(), quiet, raw, KillOptions());
            _exit(0);
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, range)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) {
            ++killed;
            range = std::min(range + range / 50, 4 * took);
        } else {
            range = std::max(range - range / 5, 1000L);
        }

        SilentFeedback quiet;
        ASSERT_TRUE(RecoverCutFolder(f.net, f.dir.string(), quiet));
        const Snapshot now = Take(f);
        const bool whole = HoldsCuts(now, old, cut, 1);
        ASSERT_TRUE(whole || HoldsCuts(now, old, cut, 0))
            << "round " << round << ": " << HoldsCuts(now, old, cut, 1).message();
        ASSERT_TRUE(now.view == cut.view || now.view == kOldView)
            << "round " << round << ": view log of " << now.view.size() << " bytes";
        (whole ? wholeCuts : absentCuts)++;
        // Nothing of the cut's own is left behind.
        for (const std::string& name : f.Names("log")) {
            ASSERT_TRUE(name == "VIEW.LOG") << "round " << round << ": " << name << " left";
        }
        ASSERT_FALSE(f.Exists(std::string("cut/") + kCutJournalName)) << "round " << round;

        // The next cut appends exactly once.
        if (round % 20 == 0) {
            ASSERT_TRUE(f.Cut(raw).ok);
            EXPECT_TRUE(HoldsCuts(Take(f), now, cut, 1)) << "round " << round;
            EXPECT_TRUE(f.Read("log/VIEW.LOG") == cut.view);
        }
    }
    std::printf(
        "%zu-byte raw log, a cut of %ld us: %d kills in %d rounds; %d cuts whole, %d absent\n",
        rawBytes.size(), static_cast<long>(took), killed, round, wholeCuts, absentCuts);
    EXPECT_EQ(killed, target);
}

// A write seam that makes the disk run full after a number of bytes (the
// cut writes its files on more than one thread).
std::mutex g_diskMutex;
long g_bytesLeft = 0;
ssize_t FullDiskWrite(int fd, const void* data, size_t size) {
    std::lock_guard lock(g_diskMutex);
    if (g_bytesLeft <= 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t n = std::min<size_t>(size, static_cast<size_t>(g_bytesLeft));
    ssize_t w = ::write(fd, data, n);
    g_bytesLeft -= w > 0 ? w : 0;
    return w;
}

TEST(CutSafety, FullDiskRollsTheCutBack) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    const std::string rawBytes = BigRawLog(600);
    f.WriteBytes("RAW.LOG", rawBytes);
    const std::string raw = (f.dir / "RAW.LOG").string();
    const CutBytes cut = ReferenceCut(raw);
    const long total = static_cast<long>(cut.view.size() * 2);
    for (long limit : {0L, 1L, 30L, 5000L, 70000L, 300000L, total / 2, total - 500}) {
        WriteOldArchive(f);
        const Snapshot old = Take(f);
        f.fb.messages.clear();
        g_bytesLeft = limit;
        CutOptions options;
        options.write = FullDiskWrite;
        EXPECT_FALSE(f.Cut(raw, options).ok) << limit;
        EXPECT_TRUE(HoldsCuts(Take(f), old, cut, 0)) << limit;
        EXPECT_EQ(f.Read("log/VIEW.LOG"), kOldView) << limit;
        ASSERT_FALSE(f.fb.messages.empty()) << limit;
        const std::string& text = f.fb.messages.back().text;
        EXPECT_NE(text.find("に書き込めません（ディスクの空きがありません）"), std::string::npos)
            << text;
        EXPECT_EQ(text.find(f.dir.string()), 0u) << "names the file: " << text;
        EXPECT_EQ(f.fb.messages.back().icon, Icon::Stop);
        EXPECT_EQ(f.Names("log"), std::vector<std::string>{"VIEW.LOG"}) << limit;
        EXPECT_FALSE(f.Exists(std::string("cut/") + kCutJournalName)) << limit;
        EXPECT_FALSE(f.Exists(std::string("cut/") + kCutLockName)) << limit;

        // With room again the next cut appends once.
        ASSERT_TRUE(f.Cut(raw).ok) << limit;
        EXPECT_TRUE(HoldsCuts(Take(f), old, cut, 1)) << limit;
    }
}

TEST(CutSafety, TwoCutsAtOnceNeverInterleave) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    const std::string rawBytes = BigRawLog(1500);
    f.WriteBytes("RAW.LOG", rawBytes);
    const std::string raw = (f.dir / "RAW.LOG").string();
    const CutBytes cut = ReferenceCut(raw);
    for (int round = 0; round < 5; ++round) {
        WriteOldArchive(f);
        const Snapshot old = Take(f);
        pid_t children[2];
        for (pid_t& child : children) {
            child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                SilentFeedback quiet;
                CutOptions options;
                options.lockWait = std::chrono::seconds(20);
                _exit(CutRawLog(f.net, f.dir.string(), quiet, raw, options).ok ? 0 : 1);
            }
        }
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_TRUE(HoldsCuts(Take(f), old, cut, 2)) << "round " << round;
        EXPECT_TRUE(f.Read("log/VIEW.LOG") == cut.view);
    }
}

TEST(CutSafety, ACutWhileAnotherHoldsTheFolderIsRefused) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    f.WriteBytes("RAW.LOG", BigRawLog(20));
    WriteOldArchive(f);
    const Snapshot old = Take(f);
    // Another cut holds the lock.
    const std::string lockPath = (f.dir / "cut" / kCutLockName).string();
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    CutOptions options;
    options.lockWait = std::chrono::milliseconds(300);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.Cut((f.dir / "RAW.LOG").string(), options).ok);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    EXPECT_EQ(test::Told(f.fb),
              test::Told(Icon::Stop, kAppTitle,
                         (f.dir / "cut").string() + "では別のログカットが実行中のため中止します。\n"
                                                    "終わってからやり直してください"));
    EXPECT_TRUE(HoldsCuts(Take(f), old, {}, 0));
    // Recovery leaves a running cut's journal alone.
    f.WriteBytes(std::string("cut/") + kCutJournalName, "QWD cut journal 1\nF 0 T_AB12.LOG\n");
    EXPECT_TRUE(RecoverCutFolder(f.net, f.dir.string(), f.fb));
    EXPECT_EQ(Take(f).files["T_AB12.LOG"], old.files.at("T_AB12.LOG"));
    ::close(fd);
}

// Also a journal of the version before: names and lengths only.
TEST(CutSafety, RecoveryCutsListedFilesBackAndNothingElse) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    f.WriteBytes("cut/T_AB12.LOG", "old\r\nhalf an arti");
    f.WriteBytes("cut/T_NEW1.LOG", "new\r\n");
    f.WriteBytes("outside.txt", "keep me");
    f.WriteBytes("log/VIEW.LOG.77" + std::string(kViewTempSuffix), "partial");
    const std::string temp =
        (f.dir / "log" / ("VIEW.LOG.77" + std::string(kViewTempSuffix))).string();
    f.WriteBytes(std::string("cut/") + kCutJournalName,
                 "QWD cut journal 1\nV " + temp +
                     "\nF 5 T_AB12.LOG\nF -1 T_NEW1.LOG\n"
                     "F 0 T_CD3");  // a torn last line
    ASSERT_TRUE(RecoverCutFolder(f.net, f.dir.string(), f.fb));
    EXPECT_EQ(f.Read("cut/T_AB12.LOG"), "old\r\n");
    EXPECT_FALSE(f.Exists("cut/T_NEW1.LOG"));
    EXPECT_EQ(f.Read("outside.txt"), "keep me");
    EXPECT_EQ(f.Names("log"), std::vector<std::string>{});
    EXPECT_EQ(f.Names("cut"), std::vector<std::string>{"T_AB12.LOG"});
    ASSERT_EQ(f.fb.messages.size(), 1u);
    EXPECT_EQ(f.fb.messages[0].icon, Icon::Information);
}

// The cut's own files can never be a board's cut file: every board's name
// ends in ".LOG".
TEST(CutSafety, NoBoardNamesTheCutsOwnFiles) {
    test::LogFixture f;
    for (const std::string header : {"", "QW", "QWDCUT"}) {
        f.state.net.cutfileheader = header;
        for (const char* id : {"QWDCUT.LCK", "QWDCUT.JNL", "DCUT.LCK", "CUT.JNL", ".qwdcut-tmp",
                               "VIEW.LOG.1.qwdcut-tmp"}) {
            const std::string name =
                fs::path(CutFileName(f.state.net, f.state.programDir, id)).filename().string();
            EXPECT_TRUE(name.ends_with(".LOG")) << name;
            EXPECT_NE(name, kCutLockName);
            EXPECT_NE(name, kCutJournalName);
        }
    }
}

TEST(CutSafety, WritesOnlyToRegularCutFilesInsideTheFolder) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    // The view log inside the cut folder, named as board VIEW's cut file.
    f.WriteBytes("TEST.NET", Sjis(std::string(test::kLogNetData) +
                                  "cutfileheader=\r\nviewlogfile=cut\\VIEW.LOG\r\n"));
    {
        State state(f.fb);
        state.programDir = f.dir.string();
        ASSERT_TRUE(ReadNetData((f.dir / "TEST.NET").string(), state.net, state.fb()));
        f.net = state.net;
    }
    f.WriteBytes("target.txt", "not an archive");
    fs::create_symlink(f.dir / "target.txt", f.dir / "cut" / "AB12.LOG");
    fs::create_directories(f.dir / "cut" / "CD34.LOG");
    f.WriteBytes(
        "RAW.LOG",
        Sjis(test::CrLfLines(
            {"■M No:5",      "名前:B",       "件名:C",       "mail is fine",
             "◆B:AB12 No:1", "ID:A",         "名前:B",       "題:C",
             "symlinked",    "◆B:CD34 No:2", "ID:A",         "名前:B",
             "題:C",         "a folder",     "◆B:VIEW No:3", "ID:A",
             "名前:B",       "題:C",         "the view log", "◆B:RAWL No:4",
             "ID:A",         "名前:B",       "題:C",         "hard link to the raw log"})));
    fs::create_hard_link(f.dir / "RAW.LOG", f.dir / "cut" / "RAWL.LOG");
    const std::string raw = (f.dir / "RAW.LOG").string();
    const std::string rawBefore = f.Read("RAW.LOG");
    CutResult result = f.Cut(raw);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.unwritten, (std::vector<std::string>{"AB12", "CD34", "VIEW", "RAWL"}));
    EXPECT_EQ(f.Read("target.txt"), "not an archive");
    EXPECT_EQ(f.Read("RAW.LOG"), rawBefore);
    EXPECT_TRUE(fs::is_empty(f.dir / "cut" / "CD34.LOG"));
    EXPECT_EQ(f.Read("cut/VIEW.LOG"), Sjis(MakeBanner(raw) + "\r\n") + rawBefore);
    EXPECT_EQ(f.Read("cut/Mail.LOG"),
              Sjis(test::CrLfLines({"■M No:5", "名前:B", "件名:C", "mail is fine"})));
    ASSERT_EQ(f.fb.messages.size(), 1u);
    const std::string cut = (f.dir / "cut").string();
    EXPECT_EQ(f.fb.messages[0].text,
              "次のボードはカットファイルに書き込めませんでした\n"
              "AB12：" +
                  cut +
                  "/AB12.LOG（ファイルではありません（シンボリックリンク））\n"
                  "CD34：" +
                  cut +
                  "/CD34.LOG（ファイルではありません）\n"
                  "VIEW：" +
                  cut +
                  "/VIEW.LOG（ビューログと同じファイルです）\n"
                  "RAWL：" +
                  cut + "/RAWL.LOG（カットする生ログと同じファイルです）");
    EXPECT_EQ(f.fb.messages[0].icon, Icon::Exclamation);
}

// However small the reader's buffers (so that spans are written while the
// next bytes are read), the cut writes the bytes it writes when the whole
// log fits in one: also for a last line without its line end, long lines
// and lone CR and LF line ends.
TEST(CutSafety, TheReadBufferChangesNoByte) {
    const std::string base = BigRawLog(300);
    const std::string longBody =
        Sjis("◆B:CD34 No:9\r\nID:L\r\n名前:長\r\n題:長い\r\n") + std::string(200000, 'y') + "\r\n";
    const std::vector<std::pair<std::string, std::string>> logs = {
        {"as it is", base},
        {"no last line end", base + Sjis("◆B:AB12 No:1\r\nID:Z\r\n名前:終\r\n題:終\r\n最後の行") +
                                 std::string(3000, 'z')},
        {"a long line", base.substr(0, base.size() / 2) + longBody + base.substr(base.size() / 2)},
        {"lone CRs", base + Sjis("◆B:NEW1 No:2\rID:C\r名前:C\r題:C\r本文\r\r")},
    };
    ScratchDir scratch;
    CutFolder f(scratch.path);
    for (const auto& [what, bytes] : logs) {
        SCOPED_TRACE(what);
        f.WriteBytes("RAW.LOG", bytes);
        // Each cut into an empty archive of the same folder (the view log
        // names the raw log's path).
        auto cutWith = [&f](size_t readBuffer) {
            fs::remove_all(f.dir / "cut");
            fs::create_directory(f.dir / "cut");
            CutOptions options;
            options.readBuffer = readBuffer;
            EXPECT_TRUE(f.Cut((f.dir / "RAW.LOG").string(), options).ok);
            return Take(f);
        };
        const Snapshot whole = cutWith(size_t{64} << 20);
        for (size_t size : {16u, 100u, 4096u, 65536u}) {
            const Snapshot small = cutWith(size);
            EXPECT_TRUE(small.files == whole.files) << "buffers of " << size;
            EXPECT_TRUE(small.view == whole.view) << "buffers of " << size;
        }
    }
}

// A body line of any length is copied whole, and memory stays small.
TEST(CutSafety, AHugeLineIsCopiedWhole) {
    ScratchDir scratch;
    CutFolder f(scratch.path);
    const std::string huge(40u << 20, 'x');
    const std::string head = Sjis(test::CrLfLines({"◆B:AB12 No:1", "ID:A", "名前:B", "題:C"}));
    f.WriteBytes("RAW.LOG", head + huge + "\r\n" + Sjis("--END\r\n"));
    ASSERT_TRUE(f.Cut((f.dir / "RAW.LOG").string()).ok);
    EXPECT_EQ(f.Read("cut/T_AB12.LOG"), head + huge + "\r\n");
}

}  // namespace
}  // namespace qwd
