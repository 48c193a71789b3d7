#pragma once
// The help command of both windows.

class QWidget;

namespace qwd {

struct State;

// Shows MiniHelpFile in the help window (the installed help text when the
// default QWD.txt is not in the program folder); "[メモ帳]がありません" when
// there is no file to show.
void ShowMiniHelp(State& state, QWidget* parent);

}  // namespace qwd
