/*
 * Gives callers the clipboard as plain text without exposing QClipboard to them.
 */
#pragma once

#include <QString>

namespace qwd {

void ClipboardClear();
void ClipboardSetText(const QString& text);
QString ClipboardText();

}  // namespace qwd
