#pragma once
// The text font of the viewer and the editor. "ＭＳ 明朝" is the stored default;
// where it is not installed a fixed-pitch Japanese font stands in (IPAMincho),
// so that the ruler's columns stand over the text's columns.

#include <QFont>
#include <QString>

namespace qwd {

struct Settings;

// The installed family to use for a stored font name.
QString ResolveFontFamily(const QString& storedName);

// A font for a stored name, point size and boldness.
QFont MakeFont(const QString& storedName, double pointSize, bool bold);

// The design font of the texts: "ＭＳ 明朝" 12 pt.
QFont DesignTextFont();

}  // namespace qwd
