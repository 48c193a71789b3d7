#pragma once
// Colour values as stored: red in the lowest byte, green, then blue.
// &H80000008 and &H80000005 stand for the palette's window text and window
// background colours and follow them.

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace qwd {

QColor ToQColor(uint32_t value, const QPalette& palette);
uint32_t FromQColor(const QColor& c);

// The colour a stored value shows as: a system colour reference is the
// application palette's colour, whatever a dialog's own palette says.
QColor ShownColor(uint32_t value);

// The RGB value a stored value shows as (a reference resolved).
uint32_t ShownRgb(uint32_t value);

// Applies text and background colour values to a widget's palette.
void ApplyColors(class QWidget* w, uint32_t fore, uint32_t back);

}  // namespace qwd
