#pragma once
// Shared helpers for the tests: a recording Feedback, temporary folders,
// CP932 conversion of fixture texts, the sample setup, qwdtool run as a
// program, and work run as another user.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/log/log_model.h"
#include "core/text/feedback.h"

namespace qwd::test {

struct RecordedMessage {
    std::string text;
    Icon icon;
    std::string title;
    Buttons buttons;
    Answer defaultButton;
};

// Records every message; answers from a queue (then the default button).
class RecordingFeedback : public Feedback {
  public:
    void Beep() override { ++beeps; }
    Answer Message(const std::string& text, Icon icon, const std::string& title, Buttons buttons,
                   Answer defaultButton) override;
    void BeginBusy() override {
        ++busyDepth;
        ++busyCount;
    }
    void EndBusy() override { --busyDepth; }

    std::vector<RecordedMessage> messages;
    std::vector<Answer> answers;  // consumed front first
    int beeps = 0;
    int busyDepth = 0;
    int busyCount = 0;
};

// What `fb` was told, a line a message: "icon | title | text".
std::string Told(const RecordingFeedback& fb);
// The line of Told for one message.
std::string Told(Icon icon, const std::string& title, const std::string& text);

// A fresh folder under the system temp folder, removed at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Writes raw bytes to a file below the folder; returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

  private:
    std::filesystem::path m_path;
};

// UTF-8 to CP932 bytes (for fixtures written in the source as UTF-8).
std::string Sjis(const std::string& utf8);
// Joins lines with CR LF, each line followed by one.
std::string CrLfLines(const std::vector<std::string>& lines);

std::string ReadFile(const std::string& path);

// The sample setup in `folder`, as `qwdtool sample` writes it; false when it
// could not be written.
bool WriteSample(const std::string& folder, size_t articles = 40);
// The sample setup in `folder`, named by QWD_HOME as a user names theirs;
// returns the program folder the program finds there, empty when the setup
// could not be written.
std::string SampleHome(const std::string& folder, size_t articles = 40);

// `s` as one word of the shell, in single quotes.
std::string ShellQuote(const std::string& s);

// A run of the qwdtool the tests were built with, through the shell.
struct ToolCall {
    std::string args = {};    // as the shell reads them (ShellQuote each word that needs it)
    std::string home = {};    // QWD_HOME; left as it is when empty
    std::string cwd = {};     // where it runs; the tests' own folder when empty
    std::string prefix = {};  // before the program: more of its environment, another user
    std::string input = {};   // the file on standard input; the tests' own when empty
    std::string output = {};  // the file standard output goes to; kept in ToolRun::out when empty
    int timeoutSeconds = 0;   // ended after this long; 0 never
};
struct ToolRun {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out, err;
    long maxRssKb = 0;  // the peak memory of the run
};
ToolRun RunTool(const ToolCall& call);
// The prefix that runs qwdtool bound by permissions: as nobody when the tests
// run as root, through setpriv. False, with the reason in `why`, when nobody
// cannot run the program or read `file` (the test opens the way to it first).
bool RunAsNobody(const std::string& file, std::string& prefix, std::string& why);

// Runs `work` in a child process that first gives up root (as nobody), so
// that permissions bind it even when the tests run as root; returns what
// `work` wrote. `bound`, asked in the child, tells whether the permissions
// the test set up hold there: when they do not, `work` is not run.
struct UnprivilegedRun {
    enum class Result { Ran, NotBound, Failed } result = Result::Failed;
    std::string out;
};
UnprivilegedRun RunUnprivileged(const std::function<bool()>& bound,
                                const std::function<std::string()>& work);
// Gives `path` and everything below it to nobody when the tests run as root,
// so that a child of RunUnprivileged owns what the test made. False when
// something could not be given.
bool GiveToNobody(const std::filesystem::path& path);

}  // namespace qwd::test

namespace qwd {
void PrintTo(const ArticleRec& a, std::ostream* os);
void PrintTo(const BoardRec& b, std::ostream* os);
}  // namespace qwd
