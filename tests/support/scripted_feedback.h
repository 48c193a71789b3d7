#pragma once
// Feedback for widget tests: the program's QtFeedback behind a script. Every
// message is recorded; while answers are queued, a message is answered from
// the queue and nothing is shown, else the real message box appears.

#include <deque>
#include <string>
#include <vector>

#include "ui/platform/qt_feedback.h"

namespace qwd::test {

class ScriptedFeedback : public Feedback {
  public:
    void Beep() override;
    Answer Message(const std::string& text, Icon icon, const std::string& title, Buttons buttons,
                   Answer defaultButton) override;
    void BeginBusy() override { m_real.BeginBusy(); }
    void EndBusy() override { m_real.EndBusy(); }
    void Progress(const std::string& what, long long done, long long total) override {
        m_real.Progress(what, done, total);
    }

    struct Asked {
        std::string text;
        Icon icon;
        std::string title;
        Buttons buttons;
        Answer defaultButton;
    };
    void QueueAnswer(Answer a) { m_answers.push_back(a); }
    std::vector<Asked> asked;  // every message, shown or answered from the queue
    int beeps = 0;

  private:
    QtFeedback m_real;
    std::deque<Answer> m_answers;
};

}  // namespace qwd::test
