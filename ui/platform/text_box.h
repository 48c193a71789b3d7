#pragma once
// Line breaks between the core's texts (CR LF) and the text boxes, which hold
// one "\n" per line and give selections with U+2029 (and U+2028) between
// lines; and the caret's line as the copy commands take it.

#include <QString>
#include <string>

class QTextCursor;

namespace qwd {

// A core text as a text box holds it: CR LF and lone CR become "\n".
QString ToBoxText(const QString& crlfText);
QString ToBoxText(const std::string& crlfText);

// A text box's text or selection with `lineBreak` between its lines.
QString WithLineBreaks(QString boxText, const QString& lineBreak);

// A text box's text or selection as a core text: every line end CR LF.
std::string ToCoreText(const QString& boxText);

// Without a selection, selects the caret's line together with its line break.
void SelectLineIfNoSelection(QTextCursor& cursor);

}  // namespace qwd
