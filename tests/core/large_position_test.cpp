// Positions past 2 GiB and 4 GiB: a sparse log of about 4.3 GiB whose few
// articles stand far apart, with mostly-empty lines (holes) between them.
// The file takes a few MB. It goes to memory (/dev/shm) where there is one:
// reading holes there costs nothing, while a disk file system fills a page
// of zeros for each, which takes seconds for gigabytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/log_commands.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/log/view_log.h"
#include "core/text/feedback.h"
#include "log_fixture.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::LogFixture;
using test::Sjis;

constexpr int64_t kGiB = int64_t{1} << 30;
// Under AddressSanitizer every byte read costs several times as much: the
// file then ends after the article past 2 GiB, which keeps the run short.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPast4GiB = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPast4GiB = false;
#else
constexpr bool kPast4GiB = true;
#endif
#else
constexpr bool kPast4GiB = true;
#endif

// A line break this often between the articles, so that no line is huge.
constexpr int64_t kLineStep = int64_t{2} << 20;

struct FarArticle {
    int64_t offset;  // 0-based offset of the header line
    std::vector<std::string> lines;
    ArticleRec expected;  // Position is offset + 1
};

// The articles, in file order; each ends with an end mark so that the holes
// after it belong to no article.
std::vector<FarArticle> Articles() {
    return {
        {0,
         {"■M No:1 ID:MAIL0001", "名前:山田", "件名:最初のメール", "メールの本文", "＊以上"},
         {0, "Mail", 1, "山田", "MAIL0001", "最初のメール", 0}},
        {kGiB + 1000,
         {"◆B:AB12 No:5", "ID:ABC00001", "名前:鈴木", "題:一ギガの先", "本文", "--END"},
         {0, "AB12", 5, "鈴木", "ABC00001", "一ギガの先", 0}},
        {2 * kGiB + 4000,
         {"◆B:表ソ01 No:40000 Re:5", "ID:ABC00002", "名前:佐藤", "題:Re:二ギガの先", "遠くの本文",
          "二行目", "--END"},
         {0, "表ソ01", 40000, "佐藤", "ABC00002", "二ギガの先", 5}},
        {4 * kGiB + 7000,
         {"◆B:AB12 No:6 Re:40000", "ID:ABC00003", "名前:田中", "題:四ギガの先", "最後の本文",
          "＊以上"},
         {0, "AB12", 6, "田中", "ABC00003", "四ギガの先", 40000}},
    };
}

bool PutAt(int fd, int64_t offset, const std::string& bytes) {
    return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(bytes.size());
}

// Writes the sparse log; an empty string (and why, in `why`) when the file
// system cannot hold it sparsely.
std::string WriteSparseLog(const std::string& path, const std::vector<FarArticle>& articles,
                           int64_t size, std::string& why) {
    std::error_code ec;
    auto space = std::filesystem::space(std::filesystem::path(path).parent_path(), ec);
    if (ec || space.available < (64u << 20)) {
        why = "less than 64 MB free for the sparse log";
        return {};
    }
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) {
        why = "cannot create the log";
        return {};
    }
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (int64_t at = kLineStep; ok && at < size; at += kLineStep) {
        ok = PutAt(fd, at, "\r\n");
    }
    for (const FarArticle& a : articles) {
        // A line break before the header, unless it is the first line.
        std::string bytes = (a.offset == 0 ? "" : "\r\n") + Sjis(CrLfLines(a.lines));
        ok = ok && PutAt(fd, a.offset - (a.offset == 0 ? 0 : 2), bytes);
    }
    struct stat st {};
    ok = ok && fstat(fd, &st) == 0;
    close(fd);
    if (!ok) {
        why = "the file system refuses a file of this size";
        return {};
    }
    // Blocks actually used: a file system without holes would have written
    // gigabytes of zeros.
    if (static_cast<int64_t>(st.st_blocks) * 512 > (256 << 20)) {
        std::filesystem::remove(path, ec);
        why = "the file system does not keep sparse files";
        return {};
    }
    return path;
}

// Counts the progress reports and the largest stretch of bytes between two.
class ProgressFeedback : public test::RecordingFeedback {
  public:
    void Progress(const std::string&, long long done, long long of) override {
        ++reports;
        largestGap = std::max(largestGap, done - last);
        last = done;
        total = of;
    }
    int reports = 0;
    long long last = 0;
    long long largestGap = 0;
    long long total = 0;
};

// The folder for the sparse log, removed at destruction.
class SparseFolder {
  public:
    explicit SparseFolder(const std::string& fallback) {
        std::error_code ec;
        std::filesystem::path shm = "/dev/shm";
        if (std::filesystem::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0) {
            m_own = shm / ("qwdtest-large-" + std::to_string(getpid()));
            if (std::filesystem::create_directory(m_own, ec)) {
                m_path = m_own.string();
                return;
            }
            m_own.clear();
        }
        m_path = fallback;
    }
    ~SparseFolder() {
        std::error_code ec;
        if (!m_own.empty()) {
            std::filesystem::remove_all(m_own, ec);
        }
    }
    const std::string& str() const { return m_path; }

  private:
    std::filesystem::path m_own;
    std::string m_path;
};

TEST(LargePositions, IndexShowAndCutPast4GiB) {
    ProgressFeedback progress;
    LogFixture f(&progress);
    SparseFolder folder(f.dir.str());
    std::vector<FarArticle> articles = Articles();
    if (!kPast4GiB) {
        articles.pop_back();
    }
    const int64_t size = (kPast4GiB ? 4 : 2) * kGiB + (int64_t{3} << 20);
    std::string why;
    const std::string raw = WriteSparseLog(folder.str() + "/RAW.LOG", articles, size, why);
    if (raw.empty()) {
        GTEST_SKIP() << why;
    }

    ASSERT_TRUE(IndexLog(f.state, raw));
    const LogModel& m = f.state.log;
    ASSERT_EQ(m.MailCount(), 1u);
    ASSERT_EQ(m.BBSCount(), articles.size() - 1);
    for (size_t i = 0; i < articles.size(); ++i) {
        const ArticleRec& got = i == 0 ? m.MailArticles[0] : m.BBSArticles[i - 1];
        ArticleRec want = articles[i].expected;
        want.Position = articles[i].offset + 1;
        SCOPED_TRACE(want.Title);
        EXPECT_EQ(got.Position, want.Position);
        EXPECT_EQ(got.BoardID, want.BoardID);
        EXPECT_EQ(got.Number, want.Number);
        EXPECT_EQ(got.Writer, want.Writer);
        EXPECT_EQ(got.WriterID, want.WriterID);
        EXPECT_EQ(got.Title, want.Title);
        EXPECT_EQ(got.ResFrom, want.ResFrom);
    }
    // The scan reported its progress all the way, never leaving a long stretch unreported.
    EXPECT_EQ(progress.total, size);
    EXPECT_GT(progress.last, size - kProgressStep - 2 * kLineStep);
    EXPECT_LE(progress.largestGap, kProgressStep + 2 * kLineStep);

    // The article text read back at the far positions.
    f.state.LogFileName = raw;
    for (size_t i = 2; i < articles.size(); ++i) {
        const FarArticle& a = articles[i];
        std::string text;
        ASSERT_TRUE(
            ReadArticleText(f.state.LogFileName, f.state.net, a.offset + 1, text, f.state.fb()));
        std::vector<std::string> body(a.lines.begin(), a.lines.end() - 1);  // no end mark
        std::string want = CrLfLines(body);
        want.resize(want.size() - 2);
        EXPECT_EQ(text, want);
    }

    // Cutting copies the far articles' bytes exactly, to their cut files and the view log.
    progress.reports = 0;
    progress.last = progress.largestGap = 0;
    ASSERT_TRUE(CutLog(f.state, raw, true));
    EXPECT_TRUE(progress.messages.empty());
    auto bytesOf = [&](size_t i) {
        if (i >= articles.size()) {
            return std::string();
        }
        return Sjis(CrLfLines({articles[i].lines.begin(), articles[i].lines.end() - 1}));
    };
    EXPECT_EQ(f.dir.Read("cut/T_表ソ01.LOG"), bytesOf(2));
    EXPECT_EQ(f.dir.Read("cut/T_AB12.LOG"), bytesOf(1) + bytesOf(3));
    EXPECT_EQ(f.dir.Read("log/VIEW.LOG"),
              Sjis(MakeBanner(raw) + "\r\n") + bytesOf(0) + bytesOf(1) + bytesOf(2) + bytesOf(3));
    EXPECT_LE(progress.largestGap, kProgressStep + 2 * kLineStep);
}

}  // namespace
}  // namespace qwd
