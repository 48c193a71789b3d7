/*
 * Forwards text reads, writes and clears to Qt's application-wide clipboard, so a QGuiApplication
 * must exist before the first call.
 */
#include "ui/platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qwd {

void ClipboardClear() {
    QGuiApplication::clipboard()->clear();
}

void ClipboardSetText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

}  // namespace qwd
