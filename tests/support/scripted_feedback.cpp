/*
 * Records beeps and messages, then lets a queued answer take the place of the real message box.
 */
#include "support/scripted_feedback.h"

namespace qwd::test {

void ScriptedFeedback::Beep() {
    ++beeps;
    m_real.Beep();
}

Answer ScriptedFeedback::Message(const std::string& text, Icon icon, const std::string& title,
                                 Buttons buttons, Answer defaultButton) {
    asked.push_back({text, icon, title, buttons, defaultButton});
    if (!m_answers.empty()) {
        // Copied before the pop, which destroys the front element.
        const Answer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return m_real.Message(text, icon, title, buttons, defaultButton);
}

}  // namespace qwd::test
