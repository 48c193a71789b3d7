// A process killed with SIGKILL in the middle of saving must leave each file
// with exactly its old or exactly its new content, and an ID list append
// either whole or absent.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "core/app/state.h"
#include "core/network/id_list.h"
#include "core/settings/settings.h"
#include "core/text/charset.h"
#include "core/writing/edit_file.h"
#include "support/test_support.h"

namespace qwd {
namespace {

// Answers Yes to each yes/no question and Ok to the rest, so a save in the child process neither
// waits for a user nor gets turned down.
class YesFeedback : public SilentFeedback {
  public:
    Answer Message(const std::string&, Icon, const std::string&, Buttons buttons, Answer) override {
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes
                                                                            : Answer::Ok;
    }
};

// Runs `work` in a child process that loops forever, kills it after a
// random delay, and calls `check` after each kill.
template <typename Work, typename Check>
void KillRepeatedly(int rounds, Work work, Check check) {
    // The fixed seed repeats the same series of delays on each run. With the 2000 added below, a
    // child lives between 2 and 42 milliseconds before it is killed.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    for (int round = 0; round < rounds; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The loop has no exit on purpose: a child that left it would go on to run the
            // parent's checks and destructors on the shared folder.
            for (unsigned i = 0;; ++i) {
                work(i);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + delayUs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone before check reads the file, and leaves no zombie
        // process behind.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own in round " << round;
        check(round);
    }
}

// 60000 of these lines come to about 5 MB in CP932, which keeps a save busy long enough for a kill
// to land inside it. Different fill characters make any mixture of two versions visible.
std::string BigText(char fill, size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        text += std::string(70, fill) + "表示ソ" + std::to_string(i) + "\r\n";
    }
    return text;
}

Settings ManyNetworks(const std::string& tag) {
    Settings s;
    for (int i = 0; i < 40000; ++i) {
        s.NetDataPattern.push_back("." + tag + std::to_string(i));
        s.NetDataPath.push_back("NET" + tag + std::to_string(i) + ".DAT");
    }
    s.FontName = "ＭＳ 明朝";
    return s;
}

// A file saved whole, over and over with one of two versions: after each
// kill it holds exactly the bytes of one of them.
TEST(CrashSafety, ASavedFileIsOldOrNew) {
    const std::string textA = BigText('a', 60000), textB = BigText('b', 60000);
    const Settings settingsA = ManyNetworks("a"), settingsB = ManyNetworks("b");
    struct Row {
        const char* file;
        std::string bytesA, bytesB;  // the two versions as they are on disk
        std::function<bool(State&, bool b)> save;
    };
    const Row rows[] = {
        {"UPLOAD.TXT", Encode(SavedText(textA), Charset::Cp932).bytes,
         Encode(SavedText(textB), Charset::Cp932).bytes,
         [&](State& st, bool b) {
             return SaveEditFile(st.Path("UPLOAD.TXT"), b ? textB : textA, TextFileFormat{},
                                 st.fb());
         }},
        {"QWD.INI", Encode(IniText(settingsA), Charset::Cp932).bytes,
         Encode(IniText(settingsB), Charset::Cp932).bytes,
         [&](State& st, bool b) {
             st.settings = b ? settingsB : settingsA;
             return WriteIni(st.programDir, st.settings, st.fb());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        test::TempDir dir;
        YesFeedback fb;
        State state(fb);
        state.programDir = dir.str();
        ASSERT_TRUE(row.save(state, false));
        const std::string path = state.Path(row.file);
        KillRepeatedly(
            25, [&](unsigned i) { row.save(state, i % 2 == 0); },
            [&](int round) {
                std::string now = test::ReadFile(path);
                EXPECT_TRUE(now == row.bytesA || now == row.bytesB)
                    << "round " << round << ": " << now.size() << " bytes";
            });
    }
}

TEST(CrashSafety, IdListEntryIsWholeOrAbsent) {
    test::TempDir dir;
    YesFeedback fb;
    State state(fb);
    state.programDir = dir.str();
    state.net.idlistfile = "IDLIST.DAT";
    std::string path = dir.Write("IDLIST.DAT", "");
    const std::string memo(3000, 'm');
    KillRepeatedly(
        20,
        [&](unsigned i) {
            // i starts again at 0 in each child, so the process ID is added to keep the IDs of
            // different rounds apart. The memo comes from a callback in place of a prompt.
            RegisterWriter(state.Path(state.net.idlistfile), state.net.charset, state.IDListItems,
                           state.fb(), "ID" + std::to_string(i) + "-" + std::to_string(getpid()),
                           "Writer", [&] { return std::optional<std::string>(memo); });
        },
        [&](int round) {
            // Every entry is three whole lines: empty, ID=Name, memo.
            std::string now = test::ReadFile(path);
            const std::string tailOfEntry = "=Writer\r\n" + memo + "\r\n";
            size_t pos = 0;
            // pos stands at the start of an entry. The entry must open with an empty line, and the
            // search then finds the end of its memo, where the next entry starts. An empty file
            // passes, since no append may have finished yet.
            while (pos < now.size()) {
                ASSERT_EQ(now.compare(pos, 2, "\r\n"), 0) << "round " << round;
                size_t end = now.find(tailOfEntry, pos);
                ASSERT_NE(end, std::string::npos)
                    << "round " << round << ": torn entry at " << pos << " of " << now.size()
                    << ": " << now.substr(pos, 60);
                pos = end + tailOfEntry.size();
            }
        });
}

}  // namespace
}  // namespace qwd
