#pragma once
// Shared pieces of the qwdtool commands.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/state.h"
#include "core/text/charset.h"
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

// Prints a message to standard error, led by "qwdtool: " as every message of
// the tool is, so that a script's log tells whose it is.
void PrintMessage(const std::string& text);

// Prints a usage error and returns kUsage.
int UsageError(const std::string& message);

// The options a command takes.
struct OptionRules {
    std::vector<std::string> flags = {};   // stand alone
    std::vector<std::string> valued = {};  // take the next argument as their value
    // "-x" is an operand and only "--x" (and -h) an option: search words may start with "-".
    bool dashWords = false;
};

// A command's arguments split by its options; "--" ends the options, and "-"
// alone is an operand (a file of that name).
struct Arguments {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;  // in the order given
    bool help = false;                                         // --help or -h before "--"

    bool Has(const std::string& option) const;
    // The value given last, if the option was given.
    std::optional<std::string> Value(const std::string& option) const;
};

// Splits `args` of `command`; returns the usage error, empty when none.
std::string SplitArguments(const std::string& command, const std::vector<std::string>& args,
                           const OptionRules& rules, Arguments& out);

// Standard input as UTF-8 text, read as `from`. UTF-8 input that is not valid
// UTF-8 is refused: nullopt after a message, as when it cannot be read.
std::optional<std::string> ReadInputText(Charset from);

using Command = int (*)(const Arguments& args, const char* argv0);

// Log commands (cutting, indexing, showing, the sample setup).
int CmdCut(const Arguments& args, const char* argv0);
int CmdIndex(const Arguments& args, const char* argv0);
int CmdUnread(const Arguments& args, const char* argv0);
int CmdShow(const Arguments& args, const char* argv0);
int CmdSample(const Arguments& args, const char* argv0);
// Writing commands (article rows, composing, folding, quoting).
int CmdList(const Arguments& args, const char* argv0);
int CmdCompose(const Arguments& args, const char* argv0);
int CmdFold(const Arguments& args, const char* argv0);
int CmdQuote(const Arguments& args, const char* argv0);
// Searching a log or the cut files.
int CmdSearch(const Arguments& args, const char* argv0);

}  // namespace qwd::tool
