#pragma once
// The Japanese input-method state of a text box while it has the focus.

class QWidget;

namespace qwd {

enum class InputMethodMode { LeaveAlone = 0, On = 1, Off = 2 };

// 0 leaves the box alone, 1 lets the input method work in it, 2 keeps it out
// (plain keys only). Qt cannot switch the input method itself on, so 1 only
// allows it.
void SetInputMethodMode(QWidget* box, int mode);

}  // namespace qwd
