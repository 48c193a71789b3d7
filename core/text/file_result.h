#pragma once
// The outcome of a file operation at the file boundary: done, or which file
// failed, its errno and why in the user's words. Readers and writers of the
// program's files return it; what the user is told is the caller's choice.

#include <string>

namespace qwd {

// Why a file could not be opened for reading.
enum class OpenProblem { None, Missing, NotAFile, Unreadable, TooLarge };

struct [[nodiscard]] FileResult {
    bool ok = true;
    std::string path;                         // the file that failed
    int err = 0;                              // its errno, 0 when the reason is not one
    std::string reason;                       // ErrnoText(err), or what was found instead
    OpenProblem problem = OpenProblem::None;  // when reading it failed: why

    explicit operator bool() const { return ok; }
    // "path（reason）", as messages name a failed file.
    std::string Text() const;
};

inline FileResult FileDone() {
    return {};
}
// Failed with `err`; the reason is ErrnoText(err).
FileResult FileFailed(std::string path, int err);
// Failed for a reason that is no errno (or says more than ErrnoText).
FileResult FileFailed(std::string path, int err, std::string reason);
// Could not be read whole.
FileResult FileUnread(std::string path, OpenProblem problem);

}  // namespace qwd
