#pragma once
// Feedback on Qt: message boxes with the exact texts, icons, buttons, default
// buttons and titles; the beep; the busy cursor; a progress dialog for long
// work. Tests queue answers so that no box is shown, and read what was asked.

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "core/text/feedback.h"

class QProgressDialog;
class QElapsedTimer;

namespace qwd {

class QtFeedback : public Feedback {
  public:
    QtFeedback();
    ~QtFeedback() override;

    void Beep() override;
    Answer Message(const std::string& text, Icon icon, const std::string& title, Buttons buttons,
                   Answer defaultButton) override;
    void BeginBusy() override;
    void EndBusy() override;
    void Progress(const std::string& what, long long done, long long total) override;

    // Test seam: while answers are queued, Message records and answers
    // without showing anything.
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
    std::deque<Answer> m_answers;
    int m_busy = 0;
    QProgressDialog* m_progress = nullptr;
    QElapsedTimer* m_progressClock = nullptr;
    long long m_lastRepaintMs = 0;
};

}  // namespace qwd
