#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/text/durable_file.h"
#include "core/text/errno_text.h"
#include "core/text/text_file.h"
#include "support/test_support.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;

// A disk that takes at most three bytes a call, is interrupted once first,
// and is full after kRoom bytes.
constexpr size_t kRoom = 10;
size_t g_taken = 0;
bool g_interrupted = false;

ssize_t StingyWrite(int fd, const void* data, size_t size) {
    if (!g_interrupted) {
        g_interrupted = true;
        errno = EINTR;
        return -1;
    }
    const size_t n = std::min({size, size_t{3}, kRoom - g_taken});
    g_taken += n;
    return n == 0 ? 0 : ::write(fd, data, n);
}

iovec Piece(const char* text) {
    return {const_cast<char*>(text), std::char_traits<char>::length(text)};
}

// Both ways of writing (writev, and a piece at a time through the seam)
// write every piece whole and in order, empty pieces included, going on
// after short and interrupted writes; a disk that takes nothing is full.
TEST(DurableFile, WriteVecAllWritesEveryPieceInOrder) {
    const std::vector<iovec> pieces = {Piece(""), Piece("ab"), Piece(""), Piece("cdefg"),
                                       Piece("h")};
    struct Row {
        const char* name;
        WriteFn write;
        std::vector<iovec> pieces;
        bool ok;
        std::string written;
    };
    const Row rows[] = {
        {"writev", nullptr, pieces, true, "abcdefgh"},
        {"seam", StingyWrite, pieces, true, "abcdefgh"},
        {"seam, nothing", StingyWrite, {Piece(""), Piece("")}, true, ""},
        {"seam, disk full", StingyWrite, {Piece("0123456"), Piece("789AB")}, false, "0123456789"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        const std::string path = (dir.path() / "f").string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        g_taken = 0;
        g_interrupted = false;
        const FileResult r = WriteVecAll(fd, path, row.pieces.data(), row.pieces.size(), row.write);
        ::close(fd);
        EXPECT_EQ(r.ok, row.ok);
        EXPECT_EQ(test::ReadFile(path), row.written);
        if (!row.ok) {
            EXPECT_EQ(r.path, path);
            EXPECT_EQ(r.err, ENOSPC);
            EXPECT_EQ(r.reason, ErrnoText(ENOSPC));
        }
    }
}

// A failed write or read names the file, its errno and the reason in the
// user's words; a failed read also says why the file could not be read.
TEST(DurableFile, FailuresNameTheFileAndWhy) {
    test::TempDir dir;
    const std::string missing = (dir.path() / "missing" / "x").string();
    const std::string folder = dir.path().string();
    const std::string big = dir.Write("big", std::string(64, 'x'));
    ScopedWholeFileLimit limit(16);
    std::string bytes;
    struct Row {
        const char* name;
        std::function<FileResult()> run;
        std::string path;
        int err;
        std::string reason;
        OpenProblem problem;
    };
    const Row rows[] = {
        {"rewrite in a missing folder", [&] { return WriteFileAtomic(missing, "x"); }, missing,
         ENOENT, ErrnoText(ENOENT), OpenProblem::None},
        {"append in a missing folder", [&] { return AppendToFile(missing, "x"); }, missing, ENOENT,
         ErrnoText(ENOENT), OpenProblem::None},
        {"rewrite over a folder", [&] { return WriteFileAtomic(folder, "x"); }, folder, EISDIR,
         ErrnoText(EISDIR), OpenProblem::None},
        {"whole append to a folder", [&] { return AppendToFileAtomic(folder, "x"); }, folder,
         EISDIR, ErrnoText(EISDIR), OpenProblem::None},
        {"read of a folder", [&] { return ReadFileBytes(folder, bytes); }, folder, 0,
         "ファイルではありません", OpenProblem::NotAFile},
        {"whole append to a large file", [&] { return AppendToFileAtomic(big, "x"); }, big, 0,
         "大きすぎます", OpenProblem::TooLarge},
        {"read of a missing file", [&] { return ReadFileBytes(missing, bytes); }, missing, 0,
         "ありません", OpenProblem::Missing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileResult r = row.run();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.path, row.path);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.reason, row.reason);
        EXPECT_EQ(r.problem, row.problem);
        EXPECT_EQ(r.Text(), row.path + "（" + row.reason + "）");
    }
    EXPECT_EQ(test::ReadFile(big), std::string(64, 'x'));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace qwd
