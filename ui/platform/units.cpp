/*
 * Converts twips and pixels, reading the primary screen's DPI anew on each call.
 */
#include "ui/platform/units.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace qwd {

namespace {

constexpr double kTwipsPerInch = 1440.0;

double LogicalDpi() {
    // Without a screen (or before the application exists) the common desktop value.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace

int TwipsToPx(int twips) {
    return static_cast<int>(std::lround(twips * LogicalDpi() / kTwipsPerInch));
}

// Rounding makes a round trip inexact: at 96 DPI, 100 twips give 7 px, which give 105 twips.
int PxToTwips(int px) {
    return static_cast<int>(std::lround(px * kTwipsPerInch / LogicalDpi()));
}

// Each value is rounded by itself, so the right edge may differ by a pixel from left + width
// converted together.
QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}

QSize TwipsSize(int width, int height) {
    return QSize(TwipsToPx(width), TwipsToPx(height));
}

}  // namespace qwd
