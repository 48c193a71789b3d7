/*
 * Reads regular files into memory under a size cap and brings their line ends into one form.
 * OpenRegularFile does the checking for both ReadFileBytes and CanOpenForReading, and
 * ReadTextLines builds on ReadFileBytes before it detects the format and decodes. A failure
 * travels as an OpenProblem code, which OpenProblemText turns into words. The cap is one
 * process-wide atomic that ScopedWholeFileLimit swaps and puts back.
 */
#include "core/text/text_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text/text_format.h"

namespace qwd {

namespace {

std::atomic<int64_t> g_wholeFileLimit{kMaxWholeFileBytes};

}  // namespace

int64_t WholeFileLimit() {
    return g_wholeFileLimit.load(std::memory_order_relaxed);
}

// Swaps in the new limit and fetches the old one in a single atomic step. Nested scopes must end
// in reverse order, or a stale limit stays in force.
ScopedWholeFileLimit::ScopedWholeFileLimit(int64_t bytes)
    : m_old(g_wholeFileLimit.exchange(bytes)) {}

ScopedWholeFileLimit::~ScopedWholeFileLimit() {
    g_wholeFileLimit.store(m_old);
}

// Type and size are checked on the open descriptor, not on the path, so they belong to the very
// file that is read later. Each failure after the open closes the descriptor; on success the
// caller owns it.
int OpenRegularFile(const std::string& path, OpenProblem& problem, int64_t maxSize) {
    problem = OpenProblem::None;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR counts as missing too: a parent in the path is no folder, so the file cannot
        // exist.
        problem = errno == ENOENT || errno == ENOTDIR || path.empty() ? OpenProblem::Missing
                                                                      : OpenProblem::Unreadable;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        problem = OpenProblem::Unreadable;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = OpenProblem::NotAFile;
        return -1;
    }
    // A file that reports size 0 but has content passes here; ReadFileBytes counts the bytes
    // itself.
    if (maxSize >= 0 && st.st_size > maxSize) {
        ::close(fd);
        problem = OpenProblem::TooLarge;
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        problem = OpenProblem::Unreadable;
        return -1;
    }
    return fd;
}

std::string OpenProblemText(const std::string& path, OpenProblem problem,
                            const std::string& missing) {
    // The default branch takes Missing, and None as well.
    switch (problem) {
        case OpenProblem::NotAFile:
            return path + kNotAFileSuffix;
        case OpenProblem::Unreadable:
            return path + kUnreadableSuffix;
        case OpenProblem::TooLarge:
            return path + kTooLargeSuffix;
        default:
            return missing;
    }
}

FileResult ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int64_t limit = WholeFileLimit();
    OpenProblem why;
    int fd = OpenRegularFile(path, why, limit);
    if (fd < 0) {
        return FileUnread(path, why);
    }
    // Not past one byte over the limit, whatever the size said: a file may
    // grow while it is read, or not know its size (as files in /proc).
    char buf[1 << 16];
    // With the limit at 16777216, this is 16777217: a file of exactly the limit still passes, and
    // the one extra byte proves a file too large.
    const size_t most = static_cast<size_t>(limit) + 1;
    for (;;) {
        // Stays at least 1, because the loop ends once `most` is reached; a request for 0 bytes
        // would look like the end of the file.
        const size_t want = std::min(sizeof buf, most - bytes.size());
        ssize_t n = ::read(fd, buf, static_cast<unsigned>(want));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = OpenProblem::Unreadable;
            break;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() >= most) {
            why = OpenProblem::TooLarge;
            break;
        }
    }
    ::close(fd);
    // OpenRegularFile left `why` at None, so another value comes from the loop. What was read so
    // far is dropped, so callers get no partial content.
    if (why != OpenProblem::None) {
        bytes.clear();
        return FileUnread(path, why);
    }
    return FileDone();
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

FileResult CanOpenForReading(const std::string& path) {
    OpenProblem why;
    int fd = OpenRegularFile(path, why);
    if (fd < 0) {
        return FileUnread(path, why);
    }
    ::close(fd);
    return FileDone();
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF is one line end, so "a\r\n\nb" gives "a", "" and "b".
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

FileResult ReadTextLines(const std::string& path, Charset cs, std::vector<std::string>& lines) {
    std::string bytes;
    FileResult read = ReadFileBytes(path, bytes);
    // On failure `lines` keeps what it held.
    if (read) {
        lines = DecodeLines(bytes, DetectTextFormat(bytes, cs));
    }
    return read;
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    ToCrLf(text, out);
    return out;
}

void ToCrLf(std::string_view text, std::string& out) {
    out.clear();
    // Each lone CR or LF adds one byte, so the spare sixteenth covers one per 16 bytes; beyond
    // that the string simply grows.
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace qwd
