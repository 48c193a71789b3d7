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

// Applies text and background colour values to a widget's palette.
void ApplyColors(class QWidget* w, uint32_t fore, uint32_t back);

}  // namespace qwd
