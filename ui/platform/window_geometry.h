#pragma once
// Window geometry in twips as QWD.INI keeps it: the outer frame of the
// window in its normal (not minimised or maximised) state. A window manager
// adds its frame only after the window is shown, so a window is placed
// twice: at once with the frame it has then, and again when the real frame
// is known, fitted onto the available screen area. What is saved is what was
// applied, as long as the window still stands there.

#include <QRect>

#include "core/settings/settings.h"

class QWidget;

namespace qwd {

// The frame now, and the frame of the normal state (also while the window
// is minimised or maximised), in twips.
Geometry TwipsGeometry(const QWidget* window);
Geometry NormalTwipsGeometry(const QWidget* window);

// `read` where `keys` (kGeometryLeft, ...) says QWD.INI gave a value, else
// `design`.
Geometry WithDesignValues(const Geometry& design, const Geometry& read, unsigned keys);

// `outer` moved, and shrunk where it is larger, so that it lies inside `area`.
QRect FitInto(QRect outer, const QRect& area);

// Places the window's frame at `g` (a width or height of 0 or less keeps the
// size), now and once more when its frame is known.
void ApplyTwipsGeometry(QWidget* window, const Geometry& g);
// Runs a placement that still waits for the frame, if the frame is known.
void SettleTwipsGeometry(QWidget* window);
// What QWD.INI keeps for the window: the applied values while the window
// stands where they put it (also when it was never shown), else its normal
// frame.
Geometry SavedTwipsGeometry(const QWidget* window);

// Moves a window, and shrinks it where it is larger, so that its frame lies
// inside the available screen area; once more when its frame is known
// (`owner`'s frame stands in for its own until then).
void FitOnScreen(QWidget* window, const QWidget* owner);

// Centres a dialog's frame on its owner's frame, inside the available screen
// area; once more when the dialog's own frame is known, and again whenever
// the owner moves or changes size while the dialog lives. Call before showing.
void CentreOnOwner(QWidget* dialog, const QWidget* owner);

}  // namespace qwd
