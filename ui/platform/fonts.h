#pragma once
// The text font of the viewer and the editor. "ＭＳ 明朝" is the stored default;
// where it is not installed a fixed-pitch Japanese font stands in (IPAMincho),
// so that the ruler's columns stand over the text's columns.

#include <QFont>
#include <QString>
#include <cstdio>

class QLineEdit;
class QPushButton;

namespace qwd {

class Feedback;
struct Settings;

// True when the font keeps the ruler's columns: every half-width character
// one column wide, every full-width one exactly two.
bool IsColumnFont(const QFont& font);

// True when an installed family can show Japanese text.
bool HasJapaneseFamily();

// Without any Japanese family: says so on `err` and in a message, naming the
// Debian packages to install (the program asks once, at start). True when it
// said so.
bool ReportMissingJapaneseFont(Feedback& feedback, std::FILE* err);

// The installed family to use for a stored font name, known under any of its
// names; a stored name that is not installed gets a fixed-pitch Japanese
// stand-in (a proportional one only when no other Japanese family exists).
QString ResolveFontFamily(const QString& storedName);

// A font for a stored name, point size and boldness.
QFont MakeFont(const QString& storedName, double pointSize, bool bold);

// The design font of the texts: "ＭＳ 明朝" 12 pt.
QFont DesignTextFont();

// `font`, made smaller in half points (not below `minPointSize`) until `text`
// is at most `width` pixels wide: a caption in a box of fixed size stays
// whole.
QFont FontToFit(const QFont& font, const QString& text, int width, double minPointSize);

// Text room inside a push button and a line edit of their present size.
int ButtonTextRoom(const QPushButton* button);
int LineEditTextRoom(const QLineEdit* edit);

// A caption that fits its button: the button's font made smaller where
// needed; still too long at the smallest readable size, the caption ends in
// "…" and the tooltip shows it whole. `caption` has no access-key "&".
void FitButtonCaption(QPushButton* button, const QString& caption, const QFont& base);

}  // namespace qwd
