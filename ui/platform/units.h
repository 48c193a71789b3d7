#pragma once
// Geometry in twips (1/1440 inch) at the screen's logical DPI.

#include <QRect>

namespace qwd {

int TwipsToPx(int twips);
int PxToTwips(int px);
QRect TwipsRect(int left, int top, int width, int height);

}  // namespace qwd
