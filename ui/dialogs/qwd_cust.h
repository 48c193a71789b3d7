#pragma once
// The settings dialog QWDCust.

class QWidget;

namespace qwd {

struct State;

// Shows QWDCust modally over the viewer. On OK the values are written back to
// state.settings and the function returns true: the caller then applies
// fonts, colours and command captions to its windows. Cancel, Esc and the
// refused close change nothing and return false.
bool ShowSettingsDialog(State& state, QWidget* viewer);

}  // namespace qwd
