#pragma once
// The settings dialog QWDCust.

#include <QString>
#include <array>

class QWidget;

namespace qwd {

struct State;

// Shows QWDCust modally over the viewer. On OK the values are written back to
// state.settings and the function returns true: the caller then applies
// fonts, colours and command captions to its windows. Cancel, Esc and the
// refused close change nothing and return false.
//
// `commandCaptions`, when given, receives after OK the captions of the menu
// items mnuOutSideCommand_1..4 (entry i is item i + 1): the entry's title, or
// "なし" for an unused entry. The captions cannot be told from the settings
// alone (an entry emptied by hand has an empty caption, an unused one "なし").
bool ShowSettingsDialog(State& state, QWidget* viewer,
                        std::array<QString, 4>* commandCaptions = nullptr);

}  // namespace qwd
