#pragma once
// The Japanese input-method state of a text box while it has the focus.

class QWidget;

namespace qwd {

enum class InputMethodMode { LeaveAlone, On, Off };

// LeaveAlone leaves the box as it is, On lets the input method work in it,
// Off keeps it out (plain keys only). Qt cannot switch the input method
// itself on, so On only allows it.
void SetInputMethodMode(QWidget* box, InputMethodMode mode);

}  // namespace qwd
