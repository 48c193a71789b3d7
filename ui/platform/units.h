#pragma once
// Geometry in twips (1/1440 inch) at the screen's logical DPI:
// px = twips * dpi / 1440, rounded to the nearest pixel.

#include <QRect>
#include <QSize>

namespace qwd {

int TwipsToPx(int twips);
int PxToTwips(int px);
QRect TwipsRect(int left, int top, int width, int height);
QSize TwipsSize(int width, int height);

}  // namespace qwd
