// Every reader of a file named by the user, QWD.INI or a net data file
// refuses what is not a regular file, without blocking on a FIFO or reading
// an endless device, and says what the name is. Those that read a file whole
// refuse one over the size limit, also one that does not tell its size.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/app/log_commands.h"
#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/network/board_data.h"
#include "core/network/facemarks.h"
#include "core/network/id_list.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"
#include "core/settings/settings.h"
#include "core/text/durable_file.h"
#include "core/text/line_reader.h"
#include "core/text/text_file.h"
#include "core/writing/compose.h"
#include "core/writing/edit_file.h"
#include "log_fixture.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;

struct Reader {
    const char* name;
    // Reads the file at `path` (which is also the program folder's QWD.INI
    // and the open log); true when it read it.
    std::function<bool(State&, const std::string&)> read;
    // The reader's words for a missing file; empty when it says nothing.
    std::function<std::string(const std::string&)> missing;
    // Whether it reads the file whole, and so has a size limit (logs have none).
    bool whole = true;
    // The title of its messages, and whether a failure also beeps.
    const char* title = kErrorTitle;
    bool beeps = true;
};

std::string Missing(const std::string& path) {
    return path + "がありません";
}

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        {"QWD.INI",
         [](State& s, const std::string&) { return ReadIni(s.programDir, s.settings, s.fb()); },
         Missing, true, kAppTitle, false},
        {"net data", [](State& s, const std::string& p) { return ReadNetData(p, s.net, s.fb()); },
         [](const std::string&) { return std::string("ネットデータが存在しません"); }},
        {"board data",
         [](State& s, const std::string& p) {
             return ReadBoardData(p, s.net.charset, s.log.Boards, s.fb());
         },
         Missing},
        {"signatures",
         [](State& s, const std::string& p) {
             return ReadSignatures(p, s.net.charset, s.Signatures, s.fb());
         },
         Missing},
        {"signature text",
         [](State& s, const std::string& p) {
             s.Signatures = {SignatureRec{"A", 1, false}};
             return !GetSignature(p, s.net.charset, s.Signatures, "A", s.fb()).empty();
         },
         Missing},
        {"facemarks",
         [](State& s, const std::string& p) {
             return ReadFacemarks(p, s.net.charset, s.facemarks, s.fb());
         },
         [](const std::string& p) { return p + " が存在しません"; }},
        {"ID list",
         [](State& s, const std::string& p) {
             return ReadIDList(p, s.net.charset, s.IDListItems, s.fb());
         },
         Missing},
        {"log index", [](State& s, const std::string& p) { return IndexLog(s, p); }, Missing,
         false},
        {"article text",
         [](State& s, const std::string& p) {
             s.LogFileName = p;
             s.LogOpened = true;
             std::string text;
             return ReadArticleText(s.LogFileName, s.net, 1, text, s.fb());
         },
         [](const std::string&) { return std::string("ファイルが見つかりません"); }, false},
        {"quotation",
         [](State& s, const std::string& p) {
             s.LogFileName = p;
             std::string q;
             return QuoteFromLog(WritingSourcesOf(s), 1, &q);
         },
         [](const std::string& p) { return p + " が見つかりません"; }, false},
        {"raw log", [](State& s, const std::string& p) { return CutLog(s, p, true); }, Missing,
         false, kAppTitle, false},
        {"upload file",
         [](State& s, const std::string& p) {
             const LoadStatus status = LoadEditFile(p, s.net.charset, s.fb()).status;
             return status != LoadStatus::CannotOpen && status != LoadStatus::TooLarge;
         },
         nullptr},  // the caller's silent "cannot open"
        {"quoted file",
         [](State& s, const std::string& p) {
             std::string text;
             const FileResult read = ReadEditText(p, s.net.charset, text);
             if (read.problem == OpenProblem::TooLarge) {
                 s.fb().Message(OpenProblemText(p, read.problem, {}), Icon::Stop, kAppTitle);
             }
             return read.ok;
         },
         nullptr},  // the editor words the other failures itself
    };
    return readers;
}

enum class Expect { NotAFile, Missing, Reads, TooLarge };

struct Input {
    const char* name;
    // Makes the thing at `path` (in the test's folder `dir`).
    std::function<void(const fs::path& dir, const fs::path& path)> make;
    Expect expect;  // for the readers of whole files; logs are read whatever their size
    int64_t limit = kMaxWholeFileBytes;  // the size limit while it is read
};

// A file of `size` bytes without a line end that takes no room on disk.
void MakeSparse(const fs::path& path, int64_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    fs::resize_file(path, static_cast<uintmax_t>(size));
}

void MakeText(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// 64 bytes that every reader takes.
const std::string kAtSmallLimit = "@A\r\nx=1\r\n" + std::string(64 - 9, 'z');

const Input kInputs[] = {
    {"a folder", [](const fs::path&, const fs::path& p) { fs::create_directory(p); },
     Expect::NotAFile},
    {"a FIFO", [](const fs::path&, const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
     Expect::NotAFile},
    {"an endless device (/dev/zero)",
     [](const fs::path&, const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     Expect::NotAFile},
    {"a link to a folder",
     [](const fs::path& d, const fs::path& p) {
         fs::create_directory(d / "sub");
         fs::create_symlink(d / "sub", p);
     },
     Expect::NotAFile},
    {"a dangling link",
     [](const fs::path& d, const fs::path& p) { fs::create_symlink(d / "nowhere", p); },
     Expect::Missing},
    {"a link to a regular file",
     [](const fs::path& d, const fs::path& p) {
         std::FILE* f = std::fopen((d / "real.txt").c_str(), "wb");
         std::fputs("@A\r\nx=1\r\n", f);
         std::fclose(f);
         fs::create_symlink(d / "real.txt", p);
     },
     Expect::Reads},
    {"a file one byte over the limit",
     [](const fs::path&, const fs::path& p) { MakeSparse(p, kMaxWholeFileBytes + 1); },
     Expect::TooLarge},
    {"a file of 1 GiB", [](const fs::path&, const fs::path& p) { MakeSparse(p, int64_t{1} << 30); },
     Expect::TooLarge},
    {"a file at a lowered limit",
     [](const fs::path&, const fs::path& p) { MakeText(p, kAtSmallLimit); }, Expect::Reads, 64},
    {"a file one byte over a lowered limit",
     [](const fs::path&, const fs::path& p) { MakeText(p, kAtSmallLimit + "z"); }, Expect::TooLarge,
     64},
    {"a link to a file that does not tell its size (/proc/self/maps)",
     [](const fs::path&, const fs::path& p) { fs::create_symlink("/proc/self/maps", p); },
     Expect::TooLarge, 64},
};

TEST(HostileInput, EveryReaderRefusesWhatIsNoFile) {
    alarm(120);  // a reader that blocks on the FIFO fails the test instead of hanging it
    for (const Input& input : kInputs) {
        for (const Reader& reader : Readers()) {
            test::LogFixture f;
            const fs::path path = f.dir.path() / "QWD.INI";
            input.make(f.dir.path(), path);
            const std::string p = path.string();
            const std::string where = std::string(reader.name) + " of " + input.name;
            if (!reader.whole &&
                (input.expect == Expect::TooLarge || input.limit != kMaxWholeFileBytes)) {
                continue;  // logs have no size limit
            }
            const ScopedWholeFileLimit limit(input.limit);
            const Expect expect = input.expect;
            const bool read = reader.read(f.state, p);
            std::vector<std::string> texts;
            for (const auto& m : f.feedback.messages) {
                texts.push_back(m.text);
            }
            switch (expect) {
                case Expect::TooLarge:
                    EXPECT_FALSE(read) << where;
                    EXPECT_EQ(texts, std::vector<std::string>{p + kTooLargeSuffix}) << where;
                    break;
                case Expect::NotAFile:
                    EXPECT_FALSE(read) << where;
                    if (reader.missing) {
                        EXPECT_EQ(texts, std::vector<std::string>{p + kNotAFileSuffix}) << where;
                    }
                    break;
                case Expect::Missing:
                    EXPECT_FALSE(read) << where;
                    if (reader.missing) {
                        EXPECT_EQ(texts, std::vector<std::string>{reader.missing(p)}) << where;
                    }
                    break;
                case Expect::Reads:
                    for (const std::string& t : texts) {
                        EXPECT_EQ(t.find(kNotAFileSuffix), std::string::npos) << where << ": " << t;
                        EXPECT_EQ(t.find(kUnreadableSuffix), std::string::npos)
                            << where << ": " << t;
                        EXPECT_EQ(t.find(kTooLargeSuffix), std::string::npos) << where << ": " << t;
                    }
                    break;
            }
            // Cutting never replaced the view log with a banner for what it could not read.
            EXPECT_FALSE(fs::exists(f.dir.path() / "log" / "VIEW.LOG") && expect != Expect::Reads)
                << where;
        }
    }
    alarm(0);
}

// A missing file is said once, as a stop (with a beep where the reader beeps).
TEST(HostileInput, AMissingFileIsSaidOnce) {
    for (const Reader& reader : Readers()) {
        if (!reader.missing) {
            continue;
        }
        test::LogFixture f;
        const std::string p = (f.dir.path() / "QWD.INI").string();
        EXPECT_FALSE(reader.read(f.state, p)) << reader.name;
        EXPECT_EQ(test::Told(f.feedback), test::Told(Icon::Stop, reader.title, reader.missing(p)))
            << reader.name;
        EXPECT_EQ(f.feedback.beeps, reader.beeps ? 1 : 0) << reader.name;
        EXPECT_EQ(f.feedback.busyDepth, 0) << reader.name;
    }
}

// Whether this process is refused the file (as nobody is, one without permissions).
bool CannotRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd < 0;
}

// What a reader did, as the child process that ran it reports it.
struct ReaderResult {
    bool read = false;
    size_t messages = 0;
    std::string firstMessage;
};

// A file that exists but cannot be read says so, not that it is missing.
TEST(HostileInput, AnUnreadableFileIsNotCalledMissing) {
    std::vector<std::unique_ptr<test::LogFixture>> fixtures;
    std::vector<std::string> paths;
    for (size_t i = 0; i < Readers().size(); ++i) {
        fixtures.push_back(std::make_unique<test::LogFixture>());
        paths.push_back(fixtures.back()->dir.Write("QWD.INI", "x=1\r\n"));
        ::chmod(paths.back().c_str(), 0);
    }
    // Each reader's result as "read\0messages\0first message\0".
    const test::UnprivilegedRun run = test::RunUnprivileged(
        [&] { return CannotRead(paths[0]); },
        [&] {
            std::string out;
            for (size_t i = 0; i < Readers().size(); ++i) {
                test::LogFixture& f = *fixtures[i];
                const bool read = Readers()[i].read(f.state, paths[i]);
                const auto& messages = f.feedback.messages;
                out += std::string(read ? "1" : "0") + '\0' + std::to_string(messages.size()) +
                       '\0' + (messages.empty() ? std::string() : messages[0].text) + '\0';
            }
            return out;
        });
    ASSERT_NE(run.result, test::UnprivilegedRun::Result::Failed) << "the child process failed";
    if (run.result == test::UnprivilegedRun::Result::NotBound) {
        GTEST_SKIP() << "cannot give up root to make a file unreadable";
    }
    std::vector<std::string> fields;
    for (size_t at = 0, end; (end = run.out.find('\0', at)) != std::string::npos; at = end + 1) {
        fields.push_back(run.out.substr(at, end - at));
    }
    ASSERT_EQ(fields.size(), 3 * Readers().size());
    for (size_t i = 0; i < Readers().size(); ++i) {
        const Reader& reader = Readers()[i];
        const ReaderResult r{fields[3 * i] == "1", std::stoul(fields[3 * i + 1]),
                             fields[3 * i + 2]};
        EXPECT_FALSE(r.read) << reader.name;
        if (reader.missing) {
            ASSERT_EQ(r.messages, 1u) << reader.name;
            EXPECT_EQ(r.firstMessage, paths[i] + kUnreadableSuffix) << reader.name;
        }
    }
}

// A rewritten file is in place only once its folder is synced: a folder
// that cannot be synced (here one that may be written but not read) makes
// the rewrite fail, naming the file, as it makes a cut fail.
TEST(HostileInput, ARewriteWhoseFolderCannotBeSyncedFails) {
    test::TempDir dir;
    const std::string probe = dir.Write("probe", "x");
    ::chmod(probe.c_str(), 0);
    fs::create_directory(dir.path() / "d");
    ::chmod((dir.path() / "d").c_str(), 0773);
    const std::string path = (dir.path() / "d" / "f").string();
    const test::UnprivilegedRun run = test::RunUnprivileged(
        [&] { return CannotRead(probe); },
        [&] {
            const FileResult r = WriteFileAtomic(path, "new");
            return std::string(r.ok ? "1" : "0") + " " + std::to_string(r.err) + " " + r.path;
        });
    ASSERT_NE(run.result, test::UnprivilegedRun::Result::Failed) << "the child process failed";
    if (run.result == test::UnprivilegedRun::Result::NotBound) {
        GTEST_SKIP() << "cannot give up root to make a folder unreadable";
    }
    EXPECT_EQ(run.out, "0 " + std::to_string(EACCES) + " " + path);
    EXPECT_EQ(test::ReadFile(path), "new");
}

TEST(HostileInput, OpenRegularFileSaysWhatTheNameIs) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "d");
    const std::string file = dir.Write("f.txt", "x");
    OpenProblem problem;
    EXPECT_EQ(OpenRegularFile((dir.path() / "d").string(), problem), -1);
    EXPECT_EQ(problem, OpenProblem::NotAFile);
    EXPECT_EQ(OpenRegularFile((dir.path() / "none").string(), problem), -1);
    EXPECT_EQ(problem, OpenProblem::Missing);
    EXPECT_EQ(OpenRegularFile(file + "/below", problem), -1);  // a file used as a folder
    EXPECT_EQ(problem, OpenProblem::Missing);
    int fd = OpenRegularFile(file, problem);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(problem, OpenProblem::None);
    ::close(fd);
}

// A line longer than the limit is cut there, once counted; the lines after
// it and their positions are unchanged.
TEST(HostileInput, ALineBeyondTheLimitIsCut) {
    test::TempDir dir;
    const std::string huge(kMaxLineLength + (3u << 20), 'y');
    const std::string path = dir.Write("L.LOG", "a\r\n" + huge + "\r\nb\rc");
    LineReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::string_view line;
    ASSERT_TRUE(reader.ReadLineView(line));
    EXPECT_EQ(line, "a");
    ASSERT_TRUE(reader.ReadLineView(line));
    EXPECT_EQ(line.size(), kMaxLineLength);
    EXPECT_EQ(reader.Position(), static_cast<int64_t>(3 + huge.size() + 2 + 1));
    ASSERT_TRUE(reader.ReadLineView(line));
    EXPECT_EQ(line, "b");
    ASSERT_TRUE(reader.ReadLineView(line));
    EXPECT_EQ(line, "c");
    EXPECT_FALSE(reader.ReadLineView(line));
    EXPECT_EQ(reader.LongLines(), 1u);
}

// The limit does not move with the buffer: a line just under it whose CR
// ends a full buffer makes the buffer grow, and a longer line after it is
// still cut and counted, whether read line by line or passed over by the
// prefix search (which finds a candidate line after it in the grown buffer).
TEST(HostileInput, TheLimitHoldsAfterTheBufferGrew) {
    test::TempDir dir;
    const std::string under(kMaxLineLength - 1, 'u');
    std::string filler;
    for (size_t k = 0; k < ((16u << 20) - (48u << 10)) / 1024; ++k) {
        filler += std::string(1022, 'f') + "\r\n";
    }
    const std::string over(kMaxLineLength + (1u << 20), 'v');
    const std::string path =
        dir.Write("G.LOG", under + "\r\n" + filler + "b\r\n" + over + "\r\nb\r\n");
    const std::string_view prefixes[] = {"b"};
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipping" : "line by line");
        LineReader reader;
        ASSERT_TRUE(reader.Open(path));
        size_t cut = 0;
        std::vector<int64_t> bs;
        std::string_view line;
        for (;;) {
            if (skip) {
                reader.SkipToCandidateLine(prefixes);
            }
            const int64_t p = reader.Position();
            if (!reader.ReadLineView(line)) {
                break;
            }
            cut += line.size() == kMaxLineLength ? 1 : 0;
            if (line == "b") {
                bs.push_back(p);
            }
        }
        EXPECT_EQ(reader.LongLines(), 1u);
        EXPECT_EQ(cut, 1u);
        const int64_t firstB = static_cast<int64_t>(under.size() + 2 + filler.size()) + 1;
        EXPECT_EQ(
            bs, (std::vector<int64_t>{firstB, firstB + 3 + static_cast<int64_t>(over.size()) + 2}));
    }
}

// Pieces of lines put back together give the file's lines exactly, whatever
// their line ends and lengths.
TEST(HostileInput, LinePiecesMakeWholeLines) {
    test::TempDir dir;
    const std::string big(700000, 'z');
    const std::string bytes =
        "\xEF\xBB\xBF"
        "first\r\n" +
        big + "\r" + big + "\n\r\n" + "x\r" + std::string(1, '\r') + "\nlast";
    const std::string path = dir.Write("P.LOG", bytes);
    LineReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<std::string> lines;
    std::string_view piece;
    bool ended = true;
    std::string current;
    while (reader.ReadLinePiece(piece, ended)) {
        current += piece;
        if (ended) {
            lines.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) {
        lines.push_back(current);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"first", big, big, "", "x", "", "last"}));
    EXPECT_EQ(reader.Position(), static_cast<int64_t>(bytes.size() + 1));
}

}  // namespace
}  // namespace qwd

namespace qwd {
namespace {

// Indexing says once that it cut lines, however many there were.
TEST(HostileInput, IndexingSaysOnceThatLinesWereCut) {
    test::LogFixture f;
    const std::string huge(kMaxLineLength + 10, 'y');
    const std::string path =
        f.dir.Write("L.LOG", huge + "\r\n" + huge + "\r\n" +
                                 test::Sjis("◆B:AB12 No:1\r\nID:A\r\n名前:B\r\n題:T\r\n"));
    ASSERT_TRUE(IndexLog(f.state, path));
    EXPECT_EQ(f.state.log.BBSCount(), 1u);
    EXPECT_EQ(test::Told(f.feedback),
              test::Told(Icon::Exclamation, kAppTitle, LongLinesText(path)));
}

}  // namespace
}  // namespace qwd
