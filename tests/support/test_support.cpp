/*
 * Gives the tests recorded messages with scripted answers, temporary folders, CP932 text helpers
 * and ways to run qwdtool or a function in a child process. RunTool builds one shell command and
 * collects its status, output and peak memory. Root passes file permission checks, so tests of
 * them must shed it: RunAsNobody supplies a command prefix for that, RunUnprivileged drops the
 * rights in a forked child, and GiveToNobody hands files to the same user. Without root, these
 * three change no user or owner.
 */
#include "support/test_support.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/app/sample_setup.h"
#include "core/settings/paths.h"
#include "core/text/charset.h"
#include "core/text/durable_file.h"

namespace qwd::test {

// The message is recorded first, then answered from the front of the queue, one answer each. With
// the queue empty the default button is returned, so a test never waits for a user.
Answer RecordingFeedback::Message(const std::string& text, Icon icon, const std::string& title,
                                  Buttons buttons, Answer defaultButton) {
    messages.push_back({text, icon, title, buttons, defaultButton});
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    return defaultButton;
}

std::string Told(Icon icon, const std::string& title, const std::string& text) {
    // Indexed by the numeric value of Icon: the order must match the enum, and a new icon needs a
    // name here or the index runs past the array.
    static const char* const kIcons[] = {"none", "stop", "question", "information", "exclamation"};
    return std::string(kIcons[static_cast<int>(icon)]) + " | " + title + " | " + text + "\n";
}

std::string Told(const RecordingFeedback& fb) {
    std::string out;
    for (const RecordedMessage& m : fb.messages) {
        out += Told(m.icon, m.title, m.text);
    }
    return out;
}

TempDir::TempDir() {
    // The counter separates folders made within one process, the random number those of test
    // processes running side by side.
    static std::atomic<int> counter{0};
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("qwdtest-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which in a destructor
    // would end the process.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    auto p = m_path / name;
    // The name may contain subfolders, as in "hk/log/a.txt"; they are made on the way.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return p.string();
}

std::string TempDir::Read(const std::string& name) const {
    return ReadFile((m_path / name).string());
}

// The ok flag is dropped, so a character without a CP932 form silently becomes "?" in the fixture.
std::string Sjis(const std::string& utf8) {
    return Encode(utf8, Charset::Cp932).bytes;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// A file that cannot be opened gives an empty string, just as an empty file does; callers cannot
// tell them apart.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteSample(const std::string& folder, size_t articles) {
    return WriteSampleSetup(folder, {.articles = articles}).status == SampleResult::Status::Written;
}

std::string SampleHome(const std::string& folder, size_t articles) {
    // QWD_HOME stays set after the return, so later code and child processes of this test program
    // see it too.
    if (!WriteSample(folder, articles) || ::setenv("QWD_HOME", folder.c_str(), 1) != 0) {
        return {};
    }
    return ProgramFolder("qwd");
}

std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Inside single quotes the shell takes everything literally except the quote itself, so
        // each one closes the string, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

ToolRun RunTool(const ToolCall& call) {
    TempDir scratch;
    const std::string out = call.output.empty() ? scratch.str() + "/out" : call.output;
    const std::string err = scratch.str() + "/err";
    std::string cmd;
    if (!call.cwd.empty()) {
        // The cd comes first, so relative paths in the arguments and redirections are resolved in
        // that folder.
        cmd += "cd " + ShellQuote(call.cwd) + " && ";
    }
    if (!call.home.empty()) {
        cmd += "QWD_HOME=" + ShellQuote(call.home) + " ";
    }
    // The prefix must bring its own trailing blank. It follows the QWD_HOME assignment, which the
    // shell accepts only ahead of the command word.
    cmd += call.prefix;
    if (call.timeoutSeconds > 0) {
        cmd += "timeout " + std::to_string(call.timeoutSeconds) + " ";
    }
    cmd += ShellQuote(QWDTOOL_PATH) + " " + call.args;
    // The arguments go in unquoted, so callers must quote each word that needs it.
    if (!call.input.empty()) {
        cmd += " <" + ShellQuote(call.input);
    }
    cmd += " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
    ToolRun r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    struct rusage use {};
    // Unlike waitpid, wait4 also returns the resource use of this one child, from which the peak
    // memory comes.
    if (pid < 0 || ::wait4(pid, &raw, 0, &use) != pid) {
        return r;
    }
    // -1 means that a signal ended the shell. Under a time limit, 124 is what timeout returns when
    // it had to stop the tool.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Output sent to a file of the caller's choice is not read back. The scratch files must be
    // read before the return removes their folder.
    r.out = call.output.empty() ? ReadFile(out) : "";
    r.err = ReadFile(err);
    r.maxRssKb = use.ru_maxrss;
    return r;
}

constexpr uid_t kNobody = 65534;

bool RunAsNobody(const std::string& file, std::string& prefix, std::string& why) {
    prefix.clear();
    if (::geteuid() != 0) {
        return true;
    }
    if (std::system("command -v setpriv >/dev/null") != 0) {
        why = "no setpriv to run as another user";
        return false;
    }
    const std::string nobody = std::to_string(kNobody);
    prefix = "setpriv --reuid=" + nobody + " --regid=" + nobody + " --clear-groups ";
    // Tries the access with the same prefix, since the other user also needs search permission on
    // every parent folder. Paths are quoted for the inner sh, then the whole test once more for
    // the shell that std::system starts.
    const std::string reach =
        prefix + "sh -c " +
        ShellQuote("test -x " + ShellQuote(QWDTOOL_PATH) + " && test -r " + ShellQuote(file));
    if (std::system(reach.c_str()) != 0) {
        why = "the other user cannot reach the program or the setup here";
        return false;
    }
    return true;
}

UnprivilegedRun RunUnprivileged(const std::function<bool()>& bound,
                                const std::function<std::string()>& work) {
    UnprivilegedRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Groups and group ID go first, because after setuid the process may no longer change
        // them. If a step fails, bound is not called and the run counts as NotBound.
        const bool dropped = ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 &&
                                                  ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
        const bool holds = dropped && bound();
        ::_exit(WriteAll(fds[1], "pipe", holds ? "1" + work() : "0") ? 0 : 1);
    }
    ::close(fds[1]);
    // The pipe is emptied before waiting for the child: one that writes more than the pipe holds
    // would otherwise block while the parent waits for its exit.
    std::string out;
    char buf[4096];
    for (ssize_t n; pid > 0 && (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // Only a normal exit with status 0 and at least the leading "1" or "0" sets a result; a crash
    // inside work leaves the default one.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || out.empty()) {
        return run;
    }
    run.result = out[0] == '1' ? UnprivilegedRun::Result::Ran : UnprivilegedRun::Result::NotBound;
    run.out = out.substr(1);
    return run;
}

bool GiveToNobody(const std::filesystem::path& path) {
    if (::geteuid() != 0) {
        return true;
    }
    // lchown changes a link itself and not its target, which may lie outside the folder;
    // symlink_status below likewise avoids walking through a link.
    bool given = ::lchown(path.c_str(), kNobody, kNobody) == 0;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(path)) {
            // The call stands before "&& given", so the remaining entries are still handed over
            // after one failure.
            given = ::lchown(e.path().c_str(), kNobody, kNobody) == 0 && given;
        }
    }
    return given;
}

}  // namespace qwd::test

namespace qwd {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of the
// record types, not in qwd::test.
void PrintTo(const ArticleRec& a, std::ostream* os) {
    *os << "{Position=" << a.Position << " BoardID=" << a.BoardID << " Number=" << a.Number
        << " Writer=" << a.Writer << " WriterID=" << a.WriterID << " Title=" << a.Title
        << " ResFrom=" << a.ResFrom << "}";
}
void PrintTo(const BoardRec& b, std::ostream* os) {
    *os << "{BoardID=" << b.BoardID << " BoardName=" << b.BoardName << " Count=" << b.Count
        << " FirstArticle=" << b.FirstArticle << "}";
}
}  // namespace qwd
