// The cut's own files (journal, lock, temporary view log) and what may
// stand where they go: a planted or stale file is reported by name and set
// aside, and nothing outside the cut files this setup names is touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/app/log_commands.h"
#include "core/log/cut_log.h"
#include "core/log/view_log.h"
#include "core/settings/paths.h"
#include "log_fixture.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::LogFixture;
using test::Sjis;

// Five bytes. The journals planted below give this 5 as the length that T_AB12.LOG had before the
// cut, so putting that file back must leave exactly this text.
const char kOld[] = "old\r\n";

// A setup with an archive and files around it that no cut may touch.
struct Planted {
    // The archive holds the 5 bytes of kOld and 9 bytes "cut bytes", 14 in all, so it looks like a
    // file that a cut has grown from 5 to 14. The journals use these two numbers; changing either
    // text means changing them too. The snapshot in `before` comes last, once every watched file
    // has been written.
    Planted() {
        cut = (f.dir.path() / "cut").string();
        journal = AddPath(cut, kCutJournalName);
        f.dir.Write("cut/T_AB12.LOG", std::string(kOld) + "cut bytes");
        f.dir.Write("cut/NOTES.TXT", "my notes");
        f.dir.Write("outside.txt", "keep me");
        f.dir.Write("victim.qwdcut-tmp", "a file of someone else");
        f.dir.Write("log/VIEW.LOG", Sjis(MakeBanner("OLD.LOG") + "\r\n"));
        raw = f.Log("RAW.LOG", {"◆B:AB12 No:1", "ID:A", "名前:B", "題:C", "本文"});
        for (const char* name : kWatched) {
            before[name] = f.dir.Read(name);
        }
    }
    std::string Path(const std::string& name) const { return (f.dir.path() / name).string(); }
    bool Recover() { return RecoverCutFolder(f.state.net, f.state.programDir, f.feedback); }
    CutResult Cut() { return CutRawLog(f.state.net, f.state.programDir, f.feedback, raw, {}); }
    // The identity fields of a journal line: device, inode and a link count of 1, separated by
    // spaces. lstat does not follow a link, so the numbers belong to the name itself. The count is
    // written as a constant, not read from the file, and a case below changes that last digit to
    // 2.
    std::string Id(const std::string& name) const {
        struct stat st;
        EXPECT_EQ(::lstat(Path(name).c_str(), &st), 0) << name;
        return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 1";
    }
    // Every watched file as it was; `except` (and the view log after a
    // cut) may have changed.
    ::testing::AssertionResult Untouched(const std::string& except = "",
                                         bool afterCut = false) const {
        // The existence test comes before the read, so a removed file is reported as changed and
        // never opened. Comparing with std::string compares the letters of the names, not the
        // pointers. With `afterCut` the view log is skipped, because a cut that succeeds replaces
        // it.
        for (const char* name : kWatched) {
            if (name != except && !(afterCut && name == std::string("log/VIEW.LOG")) &&
                (!fs::exists(Path(name)) || f.dir.Read(name) != before.at(name))) {
                return ::testing::AssertionFailure() << name << " changed";
            }
        }
        return ::testing::AssertionSuccess();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : f.feedback.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

    // Relative to the temporary folder. The constructor must write each of these before it takes
    // the snapshot; a file that a case plants later belongs in `kept` instead.
    static constexpr const char* kWatched[] = {"cut/T_AB12.LOG",    "cut/NOTES.TXT", "outside.txt",
                                               "victim.qwdcut-tmp", "log/VIEW.LOG",  "RAW.LOG"};
    // Declared first, so the temporary folder exists before the constructor body builds the paths
    // and files in it.
    LogFixture f;
    std::string cut, journal, raw;
    std::string kept;  // one more file that must stay as it is
    std::map<std::string, std::string> before;
};

// A journal that is not one a cut wrote (planted, torn apart, another kind
// of file) is moved aside whole: not one of its lines is acted on.
TEST(CutJournal, APlantedJournalIsSetAsideUntouched) {
    // The reason expected when the journal can be read but its lines are not acceptable. The cases
    // about the kind, size or owner of the file expect reasons of their own.
    const std::string kNoJournal = "ログカットの記録ではありません";
    struct Case {
        const char* what;
        std::function<void(Planted&)> plant;
        std::string reason;
    };
    // Turns a function that makes journal text into one that plants it. The text is made when the
    // case runs, because paths and inode numbers exist only once that case has its own Planted.
    // `text` is captured by value since the returned lambda outlives this call.
    auto write = [](std::function<std::string(Planted&)> text) {
        return [text](Planted& p) { p.f.dir.Write("cut/QWDCUT.JNL", text(p)); };
    };
    std::vector<Case> cases = {
        {"a temporary view log outside", write([](Planted& p) {
             return "QWD cut journal 1\nV " + p.Path("victim.qwdcut-tmp") + "\n";
         }),
         kNoJournal},
        {"a path out of the folder",
         write([](Planted&) { return std::string("QWD cut journal 1\nF 0 ../outside.txt\n"); }),
         kNoJournal},
        {"a file that is no cut file",
         write([](Planted&) { return std::string("QWD cut journal 1\nF 0 NOTES.TXT\n"); }),
         kNoJournal},
        {"a file that is no cut file to delete",
         write([](Planted&) { return std::string("QWD cut journal 1\nF -1 NOTES.TXT\n"); }),
         kNoJournal},
        {"the view log",
         write([](Planted&) { return std::string("QWD cut journal 1\nF -1 ../log/VIEW.LOG\n"); }),
         kNoJournal},
        {"the view log in the cut folder, named as a cut file",
         [](Planted& p) {
             // The configured view log now lies in the cut folder under a name shaped like that of
             // a cut file, so the name alone cannot tell them apart. The journal line asks for it
             // to be deleted (-1), and recovery has to compare with the setup to refuse.
             p.f.state.net.viewlogfile = "cut\\T_VIEW.LOG";
             p.f.dir.Write("cut/T_VIEW.LOG", "the view log");
             // Planted after the snapshot in `before`, so Untouched() does not cover it and the
             // loop checks it separately.
             p.kept = "cut/T_VIEW.LOG";
             p.f.dir.Write("cut/QWDCUT.JNL", "QWD cut journal 1\nF -1 T_VIEW.LOG\n");
         },
         kNoJournal},
        {"a sound line beside a bad one", write([](Planted& p) {
             // The first two lines are well formed: the file's identity, its length of 5 before
             // the cut, and the 14 bytes it reached. If lines were acted on one by one, T_AB12.LOG
             // would be cut back to 5 bytes before the bad third line was met. Untouched()
             // therefore proves that the whole journal is checked first.
             return "QWD cut journal 2\nF " + p.Id("cut/T_AB12.LOG") +
                    " 5 T_AB12.LOG\nW 14 T_AB12.LOG\nF 1 2 1 0 ../outside.txt\n";
         }),
         kNoJournal},
        {"a file that is no cut file, with its id", write([](Planted& p) {
             return "QWD cut journal 2\nF " + p.Id("cut/NOTES.TXT") + " 0 NOTES.TXT\n";
         }),
         kNoJournal},
        {"a temporary view log by path", write([](Planted& p) {
             return "QWD cut journal 2\nV " + p.Path("victim.qwdcut-tmp") + "\n";
         }),
         kNoJournal},
        {"a file with two names", write([](Planted& p) {
             // Takes the right identity and turns its last field, the link count, from 1 into 2. A
             // journal that claims a cut file with two names is refused, even though the real file
             // has one.
             std::string id = p.Id("cut/T_AB12.LOG");
             id.back() = '2';
             return "QWD cut journal 2\nF " + id + " 5 T_AB12.LOG\nW 14 T_AB12.LOG\n";
         }),
         kNoJournal},
        {"a write to a file it does not list",
         write([](Planted&) { return std::string("QWD cut journal 2\nW 5 T_AB12.LOG\n"); }),
         kNoJournal},
        {"not a journal", write([](Planted&) { return std::string("hello\n"); }), kNoJournal},
        {"a folder", [](Planted& p) { fs::create_directory(p.journal); }, "ファイルではありません"},
        {"a FIFO", [](Planted& p) { ASSERT_EQ(::mkfifo(p.journal.c_str(), 0644), 0); },
         "ファイルではありません"},
        {"a link to /dev/zero", [](Planted& p) { fs::create_symlink("/dev/zero", p.journal); },
         "シンボリックリンクです"},
        {"a link to a journal elsewhere",
         [](Planted& p) {
             // The target holds lines about a cut file that exists. If the link were followed and
             // the lines acted on, T_AB12.LOG would shrink from 14 to 5 bytes and Untouched()
             // would fail, so the refusal has to come from the link itself.
             p.f.dir.Write("elsewhere.JNL", "QWD cut journal 1\nF 5 T_AB12.LOG\n");
             fs::create_symlink(p.Path("elsewhere.JNL"), p.journal);
         },
         "シンボリックリンクです"},
        {"a hard link",
         [](Planted& p) {
             p.f.dir.Write("linked.JNL", "QWD cut journal 1\nF 5 T_AB12.LOG\n");
             fs::create_hard_link(p.Path("linked.JNL"), p.journal);
         },
         "ほかの名前からもリンクされているファイルです"},
        {"a sparse file of a gigabyte",
         [](Planted& p) {
             p.f.dir.Write("cut/QWDCUT.JNL", "QWD cut journal 1\nF 5 T_AB12.LOG\n");
             // Growing the file this way adds 2^30 bytes less the short text as zeros, without
             // writing them out. The journal still begins with proper lines, so the refusal must
             // come from its size.
             fs::resize_file(p.journal, std::uintmax_t{1} << 30);
         },
         "大きすぎます"},
    };
    if (::geteuid() == 0) {  // only root can give a file away
        cases.push_back({"a journal of another user",
                         [](Planted& p) {
                             p.f.dir.Write("cut/QWDCUT.JNL", "QWD cut journal 1\nF 5 T_AB12.LOG\n");
                             // The lambda returns nothing, as ASSERT_EQ requires of the function
                             // it stands in. The test runs as user 0 here, so the new owner is
                             // certainly someone else.
                             ASSERT_EQ(::chown(p.journal.c_str(), 65534, 65534), 0);
                         },
                         "持ち主がほかのユーザーです"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that the name ending in .1 is free and the expected
        // message can name it. Nothing planted by one case reaches the next.
        Planted p;
        c.plant(p);
        EXPECT_FALSE(p.Recover());
        EXPECT_TRUE(p.Untouched());
        if (!p.kept.empty()) {
            // Checked before the cut further down, because in this case that cut writes its view
            // log to the same path.
            EXPECT_EQ(p.f.dir.Read(p.kept), "the view log");
        }
        // Comparing the whole list also proves that there was exactly one message. It names the
        // journal, its new name and the reason, and says that the cut files were not touched.
        EXPECT_EQ(p.Messages(),
                  std::vector<std::string>{
                      p.journal + "は中断されたログカットの記録として使えないため、" + p.journal +
                      ".1に移しました（" + c.reason + "）。\nカットファイルには触れていません"});
        EXPECT_EQ(p.f.feedback.messages.back().icon, Icon::Exclamation);
        // symlink_status looks at the name itself, where a plain exists would follow a link. For
        // the link cases this shows that the link was moved to the .1 name, whatever it points to.
        EXPECT_FALSE(fs::exists(fs::symlink_status(p.journal)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(p.journal + ".1")));
        // The folder is usable again at once.
        p.f.feedback.messages.clear();
        // With the journal out of the way there is nothing to recover, and that counts as success.
        EXPECT_TRUE(p.Recover());
        const CutResult cut = p.Cut();
        EXPECT_TRUE(cut.ok && cut.unwritten.empty());
        EXPECT_TRUE(p.Untouched("cut/T_AB12.LOG", true));
        // RAW.LOG has one article, for board AB12, so the whole log goes to this one file. It must
        // follow the 14 bytes already there: the refused journal has not shortened the file, not
        // even now.
        EXPECT_EQ(p.f.dir.Read("cut/T_AB12.LOG"),
                  p.before["cut/T_AB12.LOG"] + p.f.dir.Read("RAW.LOG"));
    }
}

// Recovery cuts back only a file that is as the interrupted cut left it;
// one that changed since (a note appended, replaced, linked) is left alone
// and named.
TEST(CutJournal, AFileChangedAfterTheCutIsLeftAlone) {
    struct Case {
        const char* what;
        std::string file;                              // the cut file
        std::function<std::string(Planted&)> journal;  // its lines
        std::function<void(Planted&)> change;          // after the cut
        // Empty when recovery is expected to undo the cut. Otherwise it is the reason the message
        // gives for leaving the file alone, and Recover() must return false.
        std::string found;                             // "": put back
    };
    // Journal lines for a file that was there before the cut: F with its identity and old length
    // 5, then W with the 14 bytes it has now.
    auto existing = [](Planted& p) {
        return "F " + p.Id("cut/T_AB12.LOG") + " 5 T_AB12.LOG\nW 14 T_AB12.LOG\n";
    };
    auto made = [](Planted& p) {
        p.f.dir.Write("cut/T_NEW1.LOG", "new bytes");
        return "N T_NEW1.LOG\nI " + p.Id("cut/T_NEW1.LOG") + " T_NEW1.LOG\nW 9 T_NEW1.LOG\n";
    };
    // Adds 6 bytes at the end, as another program would. T_AB12.LOG grows from the noted 14 to 20
    // bytes and T_NEW1.LOG from 9 to 15, so the length no longer fits the last W line.
    auto append = [](const std::string& name) {
        return [name](Planted& p) {
            std::FILE* out = std::fopen(p.Path(name).c_str(), "ab");
            std::fputs("a note", out);
            std::fclose(out);
        };
    };
    auto nothing = [](Planted&) {};
    std::vector<Case> cases = {
        {"as the cut left it", "cut/T_AB12.LOG", existing, nothing, ""},
        {"a note appended", "cut/T_AB12.LOG", existing, append("cut/T_AB12.LOG"),
         "カットの後に書き足されています"},
        {"replaced by another file", "cut/T_AB12.LOG", existing,
         [](Planted& p) {
             // The bytes and the length stay the same, so the inode is the sign of the change. The
             // copy is made while the original still exists, which guarantees a different inode;
             // removing the file first could let its number be used again.
             p.f.dir.Write("cut/other", p.f.dir.Read("cut/T_AB12.LOG"));
             fs::rename(p.Path("cut/other"), p.Path("cut/T_AB12.LOG"));
         },
         "別のファイルに置き換えられています"},
        {"linked from elsewhere", "cut/T_AB12.LOG", existing,
         [](Planted& p) { fs::create_hard_link(p.Path("cut/T_AB12.LOG"), p.Path("linked")); },
         "ほかの名前からもリンクされているファイルです"},
        {"a symbolic link now", "cut/T_AB12.LOG", existing,
         [](Planted& p) {
             p.f.dir.Write("target", p.f.dir.Read("cut/T_AB12.LOG"));
             fs::remove(p.Path("cut/T_AB12.LOG"));
             fs::create_symlink(p.Path("target"), p.Path("cut/T_AB12.LOG"));
         },
         "シンボリックリンクに置き換えられています"},
        {"shorter than before the cut", "cut/T_AB12.LOG", existing,
         [](Planted& p) { fs::resize_file(p.Path("cut/T_AB12.LOG"), 3); },
         "カットの前より短くなっています"},
        {"a new file as the cut left it", "cut/T_NEW1.LOG", made, nothing, ""},
        {"a new file with a note", "cut/T_NEW1.LOG", made, append("cut/T_NEW1.LOG"),
         "カットの後に書き足されています"},
        {"a new file the cut had just made", "cut/T_NEW1.LOG",
         [](Planted& p) {
             p.f.dir.Write("cut/T_NEW1.LOG", "");
             return std::string("N T_NEW1.LOG\n");
         },
         nothing, ""},
        {"a new file someone else wrote", "cut/T_NEW1.LOG",
         [](Planted& p) {
             // The same journal as in the case above, but with 6 bytes in the file. No W line
             // announces any bytes, so they cannot be the cut's and the file must stay.
             p.f.dir.Write("cut/T_NEW1.LOG", "theirs");
             return std::string("N T_NEW1.LOG\n");
         },
         nothing, "カットの後に書き込まれています"},
    };
    if (::geteuid() == 0) {
        cases.push_back({"given to another user", "cut/T_AB12.LOG", existing,
                         [](Planted& p) {
                             ASSERT_EQ(::chown(p.Path("cut/T_AB12.LOG").c_str(), 65534, 65534), 0);
                         },
                         "持ち主がほかのユーザーです"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planted p;
        // The journal is made before the change is applied, so its identities and lengths describe
        // the file as the cut left it. The other order would note the changed file and hide the
        // change.
        p.f.dir.Write("cut/QWDCUT.JNL", "QWD cut journal 2\n" + c.journal(p));
        c.change(p);
        // What the file holds after the change and before recovery, for the comparison at the end.
        // is_regular_file follows links, so for the symbolic link this is the text of its target.
        const std::string changed =
            fs::is_regular_file(p.Path(c.file)) ? p.f.dir.Read(c.file) : std::string();
        EXPECT_EQ(p.Recover(), c.found.empty());
        EXPECT_TRUE(p.Untouched(c.file));
        ASSERT_EQ(p.f.feedback.messages.size(), 1u);
        if (c.found.empty()) {
            EXPECT_EQ(p.Messages()[0], "中断されたログカットを取り消しました（" + p.cut + "）");
            // Undoing differs by kind: a file that was there before goes back to its 5 old bytes,
            // while one the cut made is removed altogether.
            if (c.file == "cut/T_AB12.LOG") {
                EXPECT_EQ(p.f.dir.Read(c.file), kOld);
            } else {
                EXPECT_FALSE(fs::exists(p.Path(c.file)));
            }
            EXPECT_FALSE(fs::exists(p.journal));
            continue;
        }
        EXPECT_EQ(p.Messages()[0], "中断されたログカットを取り消しました（" + p.cut +
                                       "）。\n次のファイルはカットの後に変わっていたため、"
                                       "そのままにしました：\n" +
                                       p.Path(c.file) + "（" + c.found + "）\nカットの記録は" +
                                       p.journal + ".1に移しました");
        EXPECT_EQ(p.f.feedback.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(p.f.dir.Read(c.file), changed);
        EXPECT_FALSE(fs::exists(p.journal));
        // Some of the cut could not be undone, so the record is kept under another name instead of
        // being deleted as after a full recovery.
        EXPECT_TRUE(fs::exists(p.journal + ".1"));
        EXPECT_EQ(p.f.dir.Read("outside.txt"), "keep me");
    }
}

// A write seam that stops the cut for good at a batch of writes to one
// file, just before it (its size noted in the journal, no byte written) or
// just after it (before the next is noted): the test then kills it, as a
// user or a crash would.
std::string g_stopPath;
bool g_stopAfter = false;
int g_stopped = -1;  // a pipe the seam reports on
// Passes writes through until the chosen point, then reports on the pipe and sleeps for good.
// Notes are "W" lines in the journal that name the watched file. To stop before a write it lets
// two notes through and halts at the next write to the file, so the journal is one batch ahead. To
// stop after a write it halts at the third note, when the second batch is in the file.
ssize_t StoppingWrite(int fd, const void* data, size_t size) {
    // Starts at 0 in each child: the parent never calls this function, so every fork copies an
    // unused counter.
    static int noted = 0;  // sizes noted for the file
    std::error_code ec;
    // Asks the kernel which file the descriptor stands for, since the seam is given no name. On
    // failure the path is empty, matches neither the journal nor the cut file, and the write just
    // goes through.
    const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    const std::string_view bytes(static_cast<const char*>(data), size);
    const bool note = target.filename() == kCutJournalName && bytes.starts_with("W ") &&
                      bytes.ends_with(" " + fs::path(g_stopPath).filename().string() + "\n");
    if ((g_stopAfter && note && noted == 2) ||
        (!g_stopAfter && target == g_stopPath && noted == 2)) {
        (void)!::write(g_stopped, "s", 1);
        // pause returns after a handled signal, so it is called again; the process stays at this
        // exact point until SIGKILL ends it.
        for (;;) {
            ::pause();
        }
    }
    noted += note ? 1 : 0;
    return ::write(fd, data, size);
}

// A cut killed with its journal left; then something appends a note to a
// board's cut file; then recovery. The note stays (so does what the cut
// wrote: the user is told); without the note the file is put back.
TEST(CutJournal, ANoteAppendedAfterAKilledCutSurvives) {
    for (const bool newFile : {false, true}) {
        for (const bool afterWrite : {false, true}) {
            for (const bool note : {false, true}) {
                SCOPED_TRACE(std::string(newFile ? "new file" : "old file") +
                             (afterWrite ? ", killed after a write" : ", killed before a write") +
                             (note ? ", a note" : ""));
                LogFixture f;
                const std::string board = newFile ? "NEW1" : "AB12";
                const std::string name = "cut/T_" + board + ".LOG";
                const std::string path = (f.dir.path() / name).string();
                std::vector<std::string> lines;
                // The 60 filler letters alone make 24,000 bytes over 400 articles, several times
                // the 4096-byte read buffer set below. The log must be this long for the cut to
                // get as far as its third note.
                for (int k = 0; k < 400; ++k) {
                    const std::string n = std::to_string(k);
                    lines.insert(lines.end(), {"◆B:" + board + " No:" + n, "ID:A", "名前:B",
                                               "題:C" + n, "本文の行 " + n + std::string(60, 'x')});
                }
                const std::string raw = f.Log("RAW.LOG", lines);
                // Without this file the cut has to make it, and recovery must then remove it
                // instead of shortening it.
                if (!newFile) {
                    f.dir.Write(name, kOld);
                }
                int report[2];
                ASSERT_EQ(::pipe(report), 0);
                pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    ::close(report[0]);
                    g_stopped = report[1];
                    g_stopPath = path;
                    g_stopAfter = afterWrite;
                    // The child's messages go to a feedback of its own. After the fork its memory
                    // is a copy anyway, so the parent's list will hold just what recovery says.
                    SilentFeedback quiet;
                    CutOptions options;
                    options.readBuffer = 4096;
                    options.write = StoppingWrite;
                    CutRawLog(f.state.net, f.state.programDir, quiet, raw, options);
                    // Reached if the seam never stopped the cut. _exit runs no destructors, so the
                    // child does not tear down its copy of the fixture while the parent still
                    // works in the same folder.
                    _exit(0);
                }
                ::close(report[1]);
                char c = 0;
                // Waits until the child has stopped at the chosen point. The parent has closed its
                // own writing end, so if the child ends without stopping, read returns 0 and the
                // test fails instead of hanging.
                ASSERT_EQ(::read(report[0], &c, 1), 1);
                ::close(report[0]);
                kill(child, SIGKILL);
                int status = 0;
                // Recovery may start only when the child is really gone and its open files are
                // closed; kill alone does not wait for that.
                waitpid(child, &status, 0);
                ASSERT_TRUE(WIFSIGNALED(status));
                ASSERT_TRUE(fs::exists(f.dir.path() / "cut" / kCutJournalName));

                std::string noteText = "a note\r\n";
                // Keeps the length with the note off a multiple of 4096. For example, a file of
                // 4088 bytes and the 8 bytes of the note would make 4096, so the extra "!" brings
                // it to 4097.
                if ((fs::file_size(path) + noteText.size()) % 4096 == 0) {
                    noteText += "!";
                }
                if (note) {
                    std::FILE* out = std::fopen(path.c_str(), "ab");
                    std::fputs(noteText.c_str(), out);
                    std::fclose(out);
                }
                // Read after the note was added, so it holds the old text, what the killed cut had
                // written and the note.
                const std::string before = f.dir.Read(name);
                f.feedback.messages.clear();
                EXPECT_EQ(RecoverCutFolder(f.state.net, f.state.programDir, f.feedback), !note);
                ASSERT_EQ(f.feedback.messages.size(), 1u);
                if (note) {
                    EXPECT_EQ(f.dir.Read(name), before);
                    EXPECT_TRUE(f.dir.Read(name).ends_with(noteText));
                    // For a kill before a write, the journal already gives the length after the
                    // second batch while the file ends after the first. The note must be
                    // recognised there too, although the file can still be shorter than the last
                    // noted length.
                    EXPECT_NE(f.feedback.messages[0].text.find(
                                  "\n" + path + "（カットの後に書き足されています）"),
                              std::string::npos)
                        << f.feedback.messages[0].text;
                } else if (newFile) {
                    EXPECT_FALSE(fs::exists(path));
                } else {
                    EXPECT_EQ(f.dir.Read(name), kOld);
                }
                // The next cut appends the whole log once.
                EXPECT_TRUE(CutLog(f.state, raw, true));
                // After a full recovery the log follows the old text, or stands alone in a new
                // file. With a note, the bytes of the killed cut stay in front, so the articles
                // they hold appear a second time.
                EXPECT_EQ(f.dir.Read(name), (note ? before : std::string(newFile ? "" : kOld)) +
                                                f.dir.Read("RAW.LOG"));
            }
        }
    }
}

// Files planted where the cut makes its temporary view log (the names an
// earlier version used, with the process number) are never written
// through: the temporary name is made new, at random.
TEST(CutJournal, PlantedTemporaryFilesAreNeverWrittenThrough) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a hard link");
        Planted p;
        // The cut runs in this same process, so getpid gives the very number such a name would
        // carry.
        const std::string planted =
            p.Path("log/VIEW.LOG") + "." + std::to_string(::getpid()) + kViewTempSuffix;
        if (fifo) {
            ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
        } else {
            // A second name for outside.txt: writing to the planted file would change that watched
            // file, and Untouched() would notice. In the other case, opening the FIFO to write
            // would wait for a reader that never comes.
            fs::create_hard_link(p.Path("outside.txt"), planted);
        }
        const CutResult cut = p.Cut();
        EXPECT_TRUE(cut.ok && !cut.viewLogRefused);
        EXPECT_TRUE(p.Untouched("cut/T_AB12.LOG", true));
        EXPECT_EQ(p.f.dir.Read("log/VIEW.LOG"),
                  Sjis(MakeBanner(p.raw) + "\r\n") + p.f.dir.Read("RAW.LOG"));
        EXPECT_EQ(fs::status(planted).type(), fifo ? fs::file_type::fifo : fs::file_type::regular);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(p.f.dir.path() / "log")) {
            names.push_back(e.path().filename().string());
        }
        // A third name would be a temporary view log left behind after the cut.
        EXPECT_EQ(names.size(), 2u);  // the view log and the planted file
    }
}

// A cut file that is a FIFO or has another name is refused like a link:
// never opened to wait, never appended to.
TEST(CutJournal, CutFilesThatAreNoPlainFileAreRefused) {
    Planted p;
    ASSERT_EQ(::mkfifo(p.Path("cut/T_CD34.LOG").c_str(), 0644), 0);
    fs::create_hard_link(p.Path("outside.txt"), p.Path("cut/T_EF56.LOG"));
    // Replaces the log with one article for each of the two boards, so both refusals happen in a
    // single cut. RAW.LOG is a watched file and has now changed, so this test checks outside.txt
    // directly instead of calling Untouched().
    p.raw = p.f.Log("RAW.LOG", {"◆B:CD34 No:1", "ID:A", "名前:B", "題:C", "fifo", "◆B:EF56 No:2",
                                "ID:A", "名前:B", "題:C", "linked"});
    const CutResult cut = p.Cut();
    // Refused boards do not make the cut fail as a whole. They are listed in `unwritten`, and one
    // message names them all with their reasons.
    EXPECT_TRUE(cut.ok);
    EXPECT_EQ(cut.unwritten, (std::vector<std::string>{"CD34", "EF56"}));
    EXPECT_EQ(p.f.dir.Read("outside.txt"), "keep me");
    EXPECT_EQ(p.Messages(), std::vector<std::string>{
                                "次のボードはカットファイルに書き込めませんでした\nCD34：" + p.cut +
                                "/T_CD34.LOG（ファイルではありません）\nEF56：" + p.cut +
                                "/T_EF56.LOG（ほかの名前からもリンクされているファイルです）"});
}

// A view log that cannot be replaced is named, and the cut files are
// written all the same. A link is followed only to a view log.
TEST(CutJournal, AViewLogThatCannotBeReplacedIsNamed) {
    struct Case {
        const char* what;
        std::function<void(Planted&)> plant;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a folder", [](Planted& p) { fs::create_directory(p.Path("log/VIEW.LOG")); },
         "ファイルではありません"},
        {"a FIFO", [](Planted& p) { ASSERT_EQ(::mkfifo(p.Path("log/VIEW.LOG").c_str(), 0644), 0); },
         "ファイルではありません"},
        {"a link to a file that is no view log",
         [](Planted& p) { fs::create_symlink(p.Path("outside.txt"), p.Path("log/VIEW.LOG")); },
         "ビューログではないファイルへのシンボリックリンクです"},
        {"a link to /dev/zero",
         [](Planted& p) { fs::create_symlink("/dev/zero", p.Path("log/VIEW.LOG")); },
         "ビューログではないファイルへのシンボリックリンクです"},
        {"a link to nothing",
         [](Planted& p) { fs::create_symlink(p.Path("nowhere/VIEW.LOG"), p.Path("log/VIEW.LOG")); },
         "リンク先がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planted p;
        // Frees the name for the planted thing. The snapshot still holds the old view log, so
        // Untouched() below has to be told to skip it.
        fs::remove(p.Path("log/VIEW.LOG"));
        c.plant(p);
        const CutResult cut = p.Cut();
        EXPECT_TRUE(cut.ok);
        EXPECT_TRUE(cut.viewLogRefused);
        EXPECT_TRUE(p.Untouched("cut/T_AB12.LOG", true));
        EXPECT_EQ(p.f.dir.Read("cut/T_AB12.LOG"),
                  p.before["cut/T_AB12.LOG"] + p.f.dir.Read("RAW.LOG"));
        // For the link to nothing: the cut must not create the missing folder to give the link a
        // target. In the other cases this holds trivially.
        EXPECT_FALSE(fs::exists(p.Path("nowhere")));
        EXPECT_EQ(p.Messages(),
                  std::vector<std::string>{p.Path("log/VIEW.LOG") +
                                           "にビューログを書き込めません（" + c.reason + "）"});
        EXPECT_EQ(p.f.dir.path() / "log" / "VIEW.LOG",
                  *fs::directory_iterator(p.f.dir.path() / "log"));
    }
}

// The lock file is there only while a cut runs. One a killed cut left is
// taken over and removed; anything else under its name stops the cut files
// (never waited on, never removed) and is named.
TEST(CutJournal, TheLockFileIsRemovedAndAPlantedOneNamed) {
    {
        Planted p;
        p.f.dir.Write("cut/QWDCUT.LCK", "");  // left by a killed cut
        EXPECT_TRUE(p.Recover());
        EXPECT_FALSE(fs::exists(p.Path("cut/QWDCUT.LCK")));
        // Recovery removed the first lock file, so a second one is needed to show that a cut takes
        // over a leftover lock as well. Neither says anything to the user.
        p.f.dir.Write("cut/QWDCUT.LCK", "");
        EXPECT_TRUE(p.Cut().ok);
        EXPECT_FALSE(fs::exists(p.Path("cut/QWDCUT.LCK")));
        EXPECT_TRUE(p.f.feedback.messages.empty());
    }
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a folder", [](const std::string& lock) { fs::create_directory(lock); }, "フォルダです"},
        {"a FIFO", [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
         "ファイルではありません"},
        {"a link", [](const std::string& lock) { fs::create_symlink("/dev/null", lock); },
         "シンボリックリンクです"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planted p;
        const std::string lock = p.Path("cut/QWDCUT.LCK");
        c.plant(lock);
        // The same sentence appears in two messages: as the reason a board was not written, and as
        // the reason recovery could not run.
        const std::string problem = lock + "を使えません（" + c.reason + "）";
        const CutResult cut = p.Cut();
        EXPECT_TRUE(cut.ok);
        EXPECT_EQ(cut.unwritten, std::vector<std::string>{"AB12"});
        // The cut files must keep their bytes while the lock cannot be used. The view log is
        // exempt, since the lock problem does not stop it from being written.
        EXPECT_TRUE(p.Untouched("", true));
        EXPECT_EQ(p.Messages(), std::vector<std::string>{
                                    "次のボードはカットファイルに書き込めませんでした\nAB12：" +
                                    p.cut + "/T_AB12.LOG（" + problem + "）"});
        EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
        // With a journal to recover, recovery says it cannot.
        p.f.feedback.messages.clear();
        // The blocked lock is still in place. If recovery went ahead without it, these lines could
        // shorten T_AB12.LOG to 5 bytes, and the last Untouched() would show it.
        p.f.dir.Write("cut/QWDCUT.JNL", "QWD cut journal 1\nF 5 T_AB12.LOG\n");
        EXPECT_FALSE(p.Recover());
        EXPECT_EQ(p.Messages(),
                  std::vector<std::string>{p.cut + "の中断されたログカットを取り消せません（" +
                                           problem + "）"});
        EXPECT_TRUE(p.Untouched("", true));
    }
}

}  // namespace
}  // namespace qwd
