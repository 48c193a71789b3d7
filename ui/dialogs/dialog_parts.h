#pragma once
// Pieces the small dialogs share: their window flags, grey backgrounds,
// drawn lines and sunken frames, engraved (doubled) labels and placement on
// the program's active window. All geometry arguments are in twips.

#include <QColor>
#include <QString>
#include <Qt>

class QFont;
class QKeyEvent;
class QLabel;
class QWidget;

namespace qwd {

// Fixed border with a caption but no system menu, minimise or maximise box.
inline constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;

inline constexpr QRgb kGrey = 0xC0C0C0;
inline constexpr QRgb kDarkGrey = 0x808080;

// A grey of our own, with a text colour that reads on it.
void SetBackground(QWidget* w, QRgb color);

// A straight line from (x1, y1) to (x2, y2), `widthPx` pixels thick.
QWidget* AddLine(QWidget* parent, const QString& name, int x1, int y1, int x2, int y2, QRgb color,
                 int widthPx);

// Line1..Line4: grey left and top edges, white bottom and right edges.
void AddSunkenFrame(QWidget* parent, int left, int top, int right, int bottom);

// The two copies name_0 (black, on top) and name_1 (white, 15 twips right and
// down) of an engraved text. Returns the black copy.
QLabel* AddEngravedLabel(QWidget* parent, const QString& name, const QString& text, int left,
                         int top, int width, int height, Qt::Alignment align, const QFont& font);

// Enter on a focused button presses it, as on the classic desktop (our
// buttons are not auto-default, so Qt would not). True when it did.
bool ClickFocusedButton(QWidget* dialog, QKeyEvent* e);

// The window a dialog is placed on: the window of `given`, else the
// program's window that has the focus (may be null).
QWidget* ProgramActiveWindow(QWidget* given);

// Left = active Left + (active inner width - own width) / 2, and Top:
enum class Placement {
    CentredByInnerHeight,   // active Top + (active inner height - own height) / 2
    HalfOwnHeightBelowTop,  // active Top + own height / 2
    OwnHeightBelowTop,      // active Top + own height
};
// Without an active window the dialog is centred on the screen; the result
// is kept on the screen.
void PlaceOn(QWidget* dialog, QWidget* active, Placement placement);

}  // namespace qwd
