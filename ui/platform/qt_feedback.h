#pragma once
// Feedback on Qt: message boxes with the exact texts, icons, buttons, default
// buttons and titles; the beep; the busy cursor; a progress dialog for long
// work.

#include <QString>
#include <string>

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

  private:
    int m_busy = 0;
    QProgressDialog* m_progress = nullptr;
    QElapsedTimer* m_progressClock = nullptr;
    long long m_lastRepaintMs = 0;
};

}  // namespace qwd
