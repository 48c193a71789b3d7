#pragma once
// The short help text in a read-only window of our own: a desktop's text
// editor would guess the charset of a CP932 file wrongly.

#include <QString>
#include <string>

#include "core/text/charset.h"
#include "core/text/text_file.h"

class QWidget;

namespace qwd {

// The help file to show for `configured` (MiniHelpFile as it resolves): the
// file itself; when it is the default QWD.txt of the program folder and that
// folder has none, the help text installed with the program. Empty when
// neither exists.
std::string HelpFileToShow(const std::string& configured, const std::string& defaultPath);

// Shows the file, decoded in `cs` (UTF-8 when it starts with a byte-order
// mark), in the help window, which is reused while it is open. False when the
// file cannot be read; `problem` (when given) says why.
bool ShowHelpWindow(const std::string& path, Charset cs, QWidget* parent,
                    OpenProblem* problem = nullptr);

}  // namespace qwd
