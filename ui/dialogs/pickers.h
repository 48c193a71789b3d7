#pragma once
// The program's modal pickers and prompts.

#include <QString>
#include <QStringList>
#include <optional>

#include "ui/platform/input_method.h"

class QWidget;

namespace qwd {

class Feedback;

// The file picker Filer. Returns the name box text after OK, empty after
// Cancel, Esc or a refused close. `active` is the window it is placed on;
// `feedback` is the program's.
QString FileSelect(QWidget* active, Feedback& feedback, const QString& title,
                   const QString& startFolder, const QString& pattern, const QString& defaultName);

// What the board selection dialog ended with.
struct BoardChoice {
    // None: ended without an entry (none highlighted, or the activation was
    // lost to another window of the program).
    enum class Outcome { Chosen, Cancelled, None };
    Outcome outcome = Outcome::Cancelled;
    int entry = -1;  // the chosen entry (0-based), -1 when none
};

// The board selection dialog, centred on `viewer` by inner size.
BoardChoice BoardSelect(QWidget* viewer, const QStringList& entries);

// How the one-line prompt InputBox2 shows its answer box.
struct PromptOptions {
    InputMethodMode inputMethod = InputMethodMode::LeaveAlone;
    QString fontName;            // font family of the answer box
    bool selectDefault = false;  // the default text starts selected
};

// The one-line prompt InputBox2: the answer, or nothing when the user cancelled.
std::optional<QString> InputPrompt(QWidget* active, const QString& title, const QString& prompt,
                                   const QString& defaultText, const PromptOptions& options);

// The about box.
void ShowAbout(QWidget* parent);

}  // namespace qwd
