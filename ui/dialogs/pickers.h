#pragma once
// The program's modal pickers and prompts.

#include <QString>
#include <QStringList>

class QWidget;

namespace qwd {

// The file picker Filer. Returns the name box text after OK, empty after
// Cancel, Esc or a refused close. `active` is the window it is placed on.
QString FileSelect(QWidget* active, const QString& title, const QString& startFolder,
                   const QString& pattern, const QString& defaultName);

// The board selection dialog, centred on `viewer` by inner size. Returns
// "Cancel", the 1-based position of the chosen entry, or empty when it lost
// the activation to another window of the program.
QString BoardSelect(QWidget* viewer, const QStringList& entries);

// The one-line prompt InputBox2. inputMethodMode: 0 left alone, 1 on, 2 off.
// Sets *InputCancelled (when given) to whether the user cancelled.
QString InputPrompt(QWidget* active, const QString& title, const QString& prompt,
                    const QString& defaultText, int inputMethodMode, const QString& fontName,
                    bool selectDefault, bool* InputCancelled);

// The about box.
void ShowAbout(QWidget* parent);

}  // namespace qwd
