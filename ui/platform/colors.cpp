/*
 * Converts between 32-bit colour values, red in the low byte, and Qt colours, and puts them on
 * widgets through their palettes. Two values stand for theme colours instead of RGB: ToQColor
 * looks them up in a palette, while ApplyColors leaves their roles to inheritance. ReadableOn,
 * built on ContrastRatio, supplies the counterpart when only one colour of a pair is given.
 */
#include "ui/platform/colors.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace qwd {

namespace {

// The top bit keeps both apart from the results of FromQColor, whose high byte is zero.
constexpr uint32_t kSysWindowText = 0x80000008u;
constexpr uint32_t kSysWindowBack = 0x80000005u;

bool IsSystemColor(uint32_t value) {
    return value == kSysWindowText || value == kSysWindowBack;
}

QColor FromValue(uint32_t value) {
    // 0x00FF8000 gives red 0, green 128, blue 255; the top byte is dropped.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace

QColor ToQColor(uint32_t value, const QPalette& palette) {
    if (value == kSysWindowText) {
        return palette.color(QPalette::WindowText);
    }
    if (value == kSysWindowBack) {
        return palette.color(QPalette::Base);
    }
    return FromValue(value);
}

uint32_t FromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return static_cast<uint32_t>(rgb.red()) | (static_cast<uint32_t>(rgb.green()) << 8) |
           (static_cast<uint32_t>(rgb.blue()) << 16);
}

QColor ShownColor(uint32_t value) {
    return ToQColor(value, QGuiApplication::palette());
}

// A system value becomes the RGB of the current application palette, so the result does not follow
// a later theme change.
uint32_t ShownRgb(uint32_t value) {
    return FromQColor(ShownColor(value));
}

void ApplyColors(QWidget* w, uint32_t fore, uint32_t back) {
    if (!w) {
        return;
    }
    // Start from an empty palette so that only explicit colours are set on the
    // widget; the roles of a system colour stay inherited and follow the
    // palette of the parent or the application when it changes.
    QPalette p;
    p.setResolveMask(0);
    const bool ownFore = !IsSystemColor(fore);
    const bool ownBack = !IsSystemColor(back);
    // Taken from the parent because the widget's own palette may still hold colours of an earlier
    // call.
    const QPalette inherited =
        w->parentWidget() ? w->parentWidget()->palette() : QGuiApplication::palette();
    if (ownFore) {
        p.setColor(QPalette::Text, FromValue(fore));
        p.setColor(QPalette::WindowText, FromValue(fore));
    }
    if (ownBack) {
        p.setColor(QPalette::Base, FromValue(back));
        p.setColor(QPalette::Window, FromValue(back));
    }
    // A colour of our own beside a theme's one: where the theme's (a dark
    // theme's light text on our white) would not read, black or white does.
    auto readable = [&](QPalette::ColorRole role, const QColor& other) {
        const QColor theirs = inherited.color(role);
        // A theme colour that reads well stays unset and so goes on following the theme. White
        // text on a white theme base has ratio 1, so the base becomes black.
        if (ReadableOn(other, theirs) != theirs) {
            p.setColor(role, ReadableOn(other, theirs));
        }
    };
    if (ownFore && !ownBack) {
        readable(QPalette::Base, FromValue(fore));
        readable(QPalette::Window, FromValue(fore));
    } else if (ownBack && !ownFore) {
        readable(QPalette::Text, FromValue(back));
        readable(QPalette::WindowText, FromValue(back));
    }
    w->setPalette(p);
}

double ContrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = c.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
               0.0722 * channel(rgb.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter: 1 for equal colours, 21 for black and white. The
    // 0.05 also keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, const QColor& preferred) {
    constexpr double kReadable = 4.5;
    if (ContrastRatio(background, preferred) >= kReadable) {
        return preferred;
    }
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // The two ratios multiply to 21, so the larger is at least about 4.58 and passes kReadable on
    // any background.
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

void PaintBackground(QWidget* w, const QColor& background) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, ReadableOn(background, QColor(0, 0, 0)));
    w->setPalette(p);
    // Without this a plain child widget would not paint its Window colour.
    w->setAutoFillBackground(true);
}

void PaintBase(QWidget* w, const QColor& base) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, ReadableOn(base, QColor(0, 0, 0)));
    w->setPalette(p);
}

}  // namespace qwd
