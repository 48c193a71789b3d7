#pragma once
// Shared pieces of the qwdtool commands.

#include <string>
#include <vector>

#include "core/app/state.h"
#include "core/text/feedback.h"

namespace qwd::tool {

// Messages go to standard error as the program would word them; questions
// take their default button.
class StderrFeedback : public Feedback {
  public:
    void Beep() override {}
    Answer Message(const std::string& text, Icon icon, const std::string& title, Buttons buttons,
                   Answer defaultButton) override;
    void BeginBusy() override {}
    void EndBusy() override {}
};

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// Runs the start-up readers on the program folder (or $QWD_HOME) exactly as
// the program does. False when one of them failed (it printed its message).
bool LoadState(State& state, const char* argv0);
// Makes LoadState read every log (and the commands without one) with the
// net data file at `path` (qwdtool --net).
void SetNetDataFile(const std::string& path);

// Writes UTF-8 text to standard output with each CR LF (or lone CR) as LF.
void PrintText(const std::string& text);

// Prints a usage error and returns kUsage.
int UsageError(const std::string& message);

using Command = int (*)(const std::vector<std::string>& args, const char* argv0);

// Log commands (cutting, indexing, showing, the sample setup).
int CmdCut(const std::vector<std::string>& args, const char* argv0);
int CmdIndex(const std::vector<std::string>& args, const char* argv0);
int CmdUnread(const std::vector<std::string>& args, const char* argv0);
int CmdShow(const std::vector<std::string>& args, const char* argv0);
int CmdSample(const std::vector<std::string>& args, const char* argv0);
// Writing commands (article rows, composing, folding, quoting).
int CmdList(const std::vector<std::string>& args, const char* argv0);
int CmdCompose(const std::vector<std::string>& args, const char* argv0);
int CmdFold(const std::vector<std::string>& args, const char* argv0);
int CmdQuote(const std::vector<std::string>& args, const char* argv0);
// Searching a log or the cut files.
int CmdSearch(const std::vector<std::string>& args, const char* argv0);

}  // namespace qwd::tool
