#pragma once
// How the core talks to the user: the core never shows anything itself. The
// Qt program implements this with message boxes; tests use a recording fake.

#include <cstdint>
#include <string>

namespace qwd {

// The default title of message boxes and the title of several file errors.
inline constexpr const char* kAppTitle = "オフ書きツールＱＷＤ";
inline constexpr const char* kErrorTitle = "QwdWin  Error";

enum class Icon { None, Stop, Question, Information, Exclamation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

class Feedback {
  public:
    virtual ~Feedback() = default;
    virtual void Beep() = 0;
    // Shows `text` and returns the button chosen. `defaultButton` is the
    // button that Enter picks; Answer::Ok for the plain OK box.
    virtual Answer Message(const std::string& text, Icon icon, const std::string& title,
                           Buttons buttons = Buttons::Ok, Answer defaultButton = Answer::Ok) = 0;
    // The hourglass: nested Begin/End pairs.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    // Long work reports how far it has come (0..total); total 0 = unknown.
    // The default shows nothing.
    virtual void Progress(const std::string& /*what*/, long long /*done*/, long long /*total*/) {}
};

// Bytes between two progress reports of long scans.
inline constexpr int64_t kProgressStep = 4 << 20;

// Feedback that shows nothing and answers every question with its default button.
class SilentFeedback : public Feedback {
  public:
    void Beep() override {}
    Answer Message(const std::string&, Icon, const std::string&, Buttons,
                   Answer defaultButton) override {
        return defaultButton;
    }
    void BeginBusy() override {}
    void EndBusy() override {}
};

// Hourglass for the lifetime of the scope.
class BusyScope {
  public:
    explicit BusyScope(Feedback& f) : m_feedback(f) { m_feedback.BeginBusy(); }
    ~BusyScope() { m_feedback.EndBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    Feedback& m_feedback;
};

}  // namespace qwd
