/*
 * Turns a mode into a box's input-method attribute and hints; a null box is ignored.
 */
#include "ui/platform/input_method.h"

#include <QWidget>

namespace qwd {

void SetInputMethodMode(QWidget* box, InputMethodMode mode) {
    if (!box) {
        return;
    }
    switch (mode) {
        case InputMethodMode::On:
            box->setAttribute(Qt::WA_InputMethodEnabled, true);
            box->setInputMethodHints(Qt::ImhNone);
            break;
        // Off sets the same two properties as On, so switching back leaves no old hint behind.
        case InputMethodMode::Off:
            box->setAttribute(Qt::WA_InputMethodEnabled, false);
            box->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
            break;
        case InputMethodMode::LeaveAlone:
            break;
    }
}

}  // namespace qwd
