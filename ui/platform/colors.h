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

// Applies text and background colour values to a widget's palette. Where
// only one of them is a system colour reference and the palette's colour for
// it would not be readable on the other, black or white stands in.
void ApplyColors(class QWidget* w, uint32_t fore, uint32_t back);

// The contrast of two colours as the accessibility guidelines count it,
// from 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `preferred` when it reads on `background` (contrast 4.5 or more), else
// black or white, whichever reads better.
QColor ReadableOn(const QColor& background, const QColor& preferred);

// A fixed background of our own (the grey strips and dialogs) with a text
// colour that reads on it, so a dark theme's light text is not kept there.
void PaintBackground(class QWidget* w, const QColor& background);

// The same for a text box or list: its base colour and a text colour on it.
void PaintBase(class QWidget* w, const QColor& base);

}  // namespace qwd
