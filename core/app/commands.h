#pragma once
// The decisions of the viewer's file commands, as functions whose results the
// windows show: which file a name stands for, appending a selection to a
// file, and the cut commands' sequence.

#include <optional>
#include <string>
#include <string_view>

namespace qwd {

class Feedback;
struct NetData;
struct RawLogIdentity;
struct State;

// True when `path` names the file of the net data value `netValue` (relative
// values start at `programDir`): names compare without regard to letter case,
// as written in the net data, as resolved here, and as absolute paths. An
// empty path or value names nothing.
bool IsNetFile(const std::string& path, const std::string& netValue, const std::string& programDir);

// What a file given to the viewer is: one of the two upload files (they go to
// the editor), the view log, or any other file.
enum class OpenTarget { BoardText, MailText, ViewLog, Other };
OpenTarget ClassifyOpenTarget(const NetData& net, const std::string& programDir,
                              const std::string& path);

// Appends a selection of the article view (CR LF line breaks) and one CR LF
// to the file at `path`, in the network's charset. The upload files and the
// view log are refused, as is text the charset cannot hold; every refusal
// and failure shows its message. True when the selection was appended.
bool AppendSelection(const NetData& net, const std::string& programDir, const std::string& path,
                     std::string_view selection, Feedback& fb);

// Notes in the saved state that the raw log at `path` (of identity `raw`)
// has just been cut.
void RememberCut(State& state, const std::string& path, const std::optional<RawLogIdentity>& raw);

// The cut commands on the raw log at `path`: the view log given as the raw
// log is opened instead of cut; otherwise the log is cut, into the view log
// too when `viewAfter` (which is opened then), else into the cut files only.
struct CutCommandResult {
    bool cut = false;                 // a cut was made
    bool beep = false;                // the cut-only command says so with a beep
    std::optional<std::string> open;  // the log to open next
};
CutCommandResult CutRawLog(State& state, const std::string& path, bool viewAfter);

}  // namespace qwd
