#include "ui/platform/colors.h"

#include <QGuiApplication>
#include <QWidget>

namespace qwd {

namespace {

constexpr uint32_t kSysWindowText = 0x80000008u;
constexpr uint32_t kSysWindowBack = 0x80000005u;

bool IsSystemColor(uint32_t value) {
    return value == kSysWindowText || value == kSysWindowBack;
}

QColor FromValue(uint32_t value) {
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
    if (!IsSystemColor(fore)) {
        p.setColor(QPalette::Text, FromValue(fore));
        p.setColor(QPalette::WindowText, FromValue(fore));
    }
    if (!IsSystemColor(back)) {
        p.setColor(QPalette::Base, FromValue(back));
        p.setColor(QPalette::Window, FromValue(back));
    }
    w->setPalette(p);
}

}  // namespace qwd
