#pragma once
// The writer ID memo list window.

#include <QString>

class QWidget;

namespace qwd {

struct State;

// Creates the IDList window centred over `opener` and shows it modeless.
// With canRegister false (opened from the editor or with an empty article
// list) NOWWriter, NOWID and cmdAddID are disabled.
QWidget* OpenIDList(State& state, QWidget* opener, bool canRegister, const QString& writer,
                    const QString& writerID);

}  // namespace qwd
