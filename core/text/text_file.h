#pragma once
// Whole-file helpers at the file boundary: reading whole files and lines.
// Texts are UTF-8 in memory; these functions take and give bytes, or text
// together with the charset to encode it in. Writing is durable_file.h's.

#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"
#include "core/text/file_result.h"

namespace qwd {

// The largest file that is read whole (QWD.INI, net data, board data,
// signatures, facemarks, the ID list, upload files): far beyond any such
// file a person writes, and little enough to hold in memory.
inline constexpr int64_t kMaxWholeFileBytes = int64_t{16} << 20;

// The limit in force: kMaxWholeFileBytes, unless a test lowered it.
int64_t WholeFileLimit();

// Lowers the limit while it lives, so that tests need no large files.
class ScopedWholeFileLimit {
  public:
    explicit ScopedWholeFileLimit(int64_t bytes);
    ~ScopedWholeFileLimit();
    ScopedWholeFileLimit(const ScopedWholeFileLimit&) = delete;
    ScopedWholeFileLimit& operator=(const ScopedWholeFileLimit&) = delete;

  private:
    int64_t m_old;
};

// No size limit for OpenRegularFile: logs are read in pieces.
inline constexpr int64_t kNoSizeLimit = -1;

// Opens `path` for reading, only when it is a regular file (a symbolic link
// to one is fine) of at most `maxSize` bytes. The open does not block, so a
// FIFO or a device named by mistake is refused rather than waited on.
// Returns the descriptor (blocking again) or -1 with `problem` set.
int OpenRegularFile(const std::string& path, OpenProblem& problem, int64_t maxSize = kNoSizeLimit);

// The message for a file that could not be read: `missing` (the reader's
// own words for a missing file) when it does not exist, else the path with
// what it is.
std::string OpenProblemText(const std::string& path, OpenProblem problem,
                            const std::string& missing);
inline constexpr const char* kNotAFileSuffix = "はファイルではありません";
inline constexpr const char* kUnreadableSuffix = "を読み込めません";
inline constexpr const char* kTooLargeSuffix = "が大きすぎます";

// Whole regular files of at most WholeFileLimit() bytes only (a file that
// grows while it is read counts too); a failure's `problem` says why not.
FileResult ReadFileBytes(const std::string& path, std::string& bytes);
bool FileExists(const std::string& path);
FileResult CanOpenForReading(const std::string& path);

// Splits text into lines at CR LF, LF or lone CR. A final line end does not
// start another (empty) line.
std::vector<std::string> SplitLines(std::string_view text);

// Decoded lines of a text file in the format DetectTextFormat finds (`cs`
// unless a byte-order mark says UTF-8), read as ReadFileBytes reads.
FileResult ReadTextLines(const std::string& path, Charset cs, std::vector<std::string>& lines);

// Turns all line ends of a text into CR LF.
std::string ToCrLf(std::string_view text);
// The same into `out` (replacing what it held), which keeps its room.
void ToCrLf(std::string_view text, std::string& out);

}  // namespace qwd
