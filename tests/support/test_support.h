#pragma once
// Shared helpers for the tests: a recording Feedback, temporary folders and
// CP932 conversion of fixture texts.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/log/log_model.h"
#include "core/text/feedback.h"

namespace qwd::test {

struct RecordedMessage {
    std::string text;
    Icon icon;
    std::string title;
    Buttons buttons;
    Answer defaultButton;
};

// Records every message; answers from a queue (then the default button).
class RecordingFeedback : public Feedback {
  public:
    void Beep() override { ++beeps; }
    Answer Message(const std::string& text, Icon icon, const std::string& title, Buttons buttons,
                   Answer defaultButton) override;
    void BeginBusy() override {
        ++busyDepth;
        ++busyCount;
    }
    void EndBusy() override { --busyDepth; }

    std::vector<RecordedMessage> messages;
    std::vector<Answer> answers;  // consumed front first
    int beeps = 0;
    int busyDepth = 0;
    int busyCount = 0;
};

// A fresh folder under the system temp folder, removed at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Writes raw bytes to a file below the folder; returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

  private:
    std::filesystem::path m_path;
};

// UTF-8 to CP932 bytes (for fixtures written in the source as UTF-8).
std::string Sjis(const std::string& utf8);
// Joins lines with CR LF, each line followed by one.
std::string CrLfLines(const std::vector<std::string>& lines);

std::string ReadFile(const std::string& path);

}  // namespace qwd::test

namespace qwd {
void PrintTo(const ArticleRec& a, std::ostream* os);
void PrintTo(const BoardRec& b, std::ostream* os);
}  // namespace qwd
