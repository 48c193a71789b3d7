/*
 * Gives tests a Feedback that answers without showing anything, a temporary folder tied to an
 * object's lifetime, and helpers for exact bytes. Files are written and read in binary mode, so CR
 * LF and CP932 text come back unchanged. The PrintTo overloads sit outside the test namespace,
 * next to the record types, where GoogleTest finds them by argument lookup.
 */
#include "support/test_support.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "core/text/charset.h"

namespace qwd::test {

Answer RecordingFeedback::Message(const std::string& text, Icon icon, const std::string& title,
                                  Buttons buttons, Answer defaultButton) {
    messages.push_back({text, icon, title, buttons, defaultButton});
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // With no answer queued the test goes on as if the user had taken the default.
    return defaultButton;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The random part separates test processes, the counter the folders within one process.
    m_path = std::filesystem::temp_directory_path() /
             ("qwdtest-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code overload keeps a file-system failure from throwing out of the destructor; the
    // folder is then left behind.
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    auto p = m_path / name;
    // A name such as "qwd/QWD.txt" needs its parent first, as ofstream creates no folders.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return p.string();
}

std::string TempDir::Read(const std::string& name) const {
    return ReadFile((m_path / name).string());
}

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

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace qwd::test

namespace qwd {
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
