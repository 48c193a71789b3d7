/*
 * Converts line breaks between core texts and text boxes, and widens an empty selection to its
 * line.
 */
#include "ui/platform/text_box.h"

#include <QTextCursor>

#include "core/text/text_file.h"
#include "ui/platform/qstr.h"

namespace qwd {

QString ToBoxText(const QString& crlfText) {
    QString t = crlfText;
    // Pairs go first: replacing lone CRs before them would turn each CR LF into two breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QString ToBoxText(const std::string& crlfText) {
    return ToBoxText(Q(crlfText));
}

QString WithLineBreaks(QString boxText, const QString& lineBreak) {
    boxText.replace(QChar::ParagraphSeparator, lineBreak);
    boxText.replace(QChar::LineSeparator, lineBreak);
    return boxText;
}

std::string ToCoreText(const QString& boxText) {
    return ToCrLf(S(WithLineBreaks(boxText, QStringLiteral("\n"))));
}

void SelectLineIfNoSelection(QTextCursor& cursor) {
    if (cursor.hasSelection()) {
        return;
    }
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // Takes in the line break. On the last line there is none, so this moves nothing, and an empty
    // last line stays unselected.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
}

}  // namespace qwd
