/*
 * Supplies the shared pieces the dialogs are built from: coloured lines, frames and engraved
 * labels, Enter handling for buttons, and window placement. Coordinates for the drawn pieces are
 * twips and become pixels here, while line widths are given in pixels. The pieces are child
 * widgets owned by the parent, and they let mouse events through to it.
 */
#include "ui/dialogs/dialog_parts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "ui/platform/colors.h"
#include "ui/platform/units.h"

namespace qwd {

void SetBackground(QWidget* w, QRgb color) {
    PaintBackground(w, QColor(color));
}

QWidget* AddLine(QWidget* parent, const QString& name, int x1, int y1, int x2, int y2, QRgb color,
                 int widthPx) {
    // Ends may come in either order. Each is converted by itself, so lines sharing a twip
    // coordinate also share the pixel.
    const int left = TwipsToPx(std::min(x1, x2));
    const int top = TwipsToPx(std::min(y1, y2));
    const int right = TwipsToPx(std::max(x1, x2));
    const int bottom = TwipsToPx(std::max(y1, y2));
    auto* line = new QWidget(parent);
    line->setObjectName(name);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetBackground(line, color);
    // A horizontal line has no height of its own and gets `widthPx` instead, a vertical one
    // likewise for its width.
    line->setGeometry(left, top, std::max(right - left, widthPx), std::max(bottom - top, widthPx));
    return line;
}

void AddSunkenFrame(QWidget* parent, int left, int top, int right, int bottom) {
    AddLine(parent, QStringLiteral("Line1"), left, top, left, bottom, kDarkGrey, 2);
    AddLine(parent, QStringLiteral("Line2"), left, top, right, top, kDarkGrey, 2);
    AddLine(parent, QStringLiteral("Line3"), left, bottom, right, bottom, 0xFFFFFF, 2);
    AddLine(parent, QStringLiteral("Line4"), right, bottom, right, top, 0xFFFFFF, 2);
}

// Makes a black copy named with "_0" and a white one with "_1", shifted 15 twips (one pixel at 96
// dpi) right and down. AboutBox::ShowTitle finds both by these names, so the suffixes must stay.
QLabel* AddEngravedLabel(QWidget* parent, const QString& name, const QString& text, int left,
                         int top, int width, int height, Qt::Alignment align, const QFont& font) {
    QLabel* copies[2] = {};
    const QRgb colors[2] = {0x000000, 0xFFFFFF};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        label->setFont(font);
        label->setAlignment(align | Qt::AlignVCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(colors[i]));
        label->setPalette(p);
        label->setGeometry(TwipsRect(left + 15 * i, top + 15 * i, width, height));
        copies[i] = label;
    }
    // The white copy was made later and would otherwise cover the black one.
    copies[0]->raise();
    return copies[0];
}

// False means the key was not used and the caller still has to handle it.
bool ClickFocusedButton(QWidget* dialog, QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
        return false;
    }
    auto* button = qobject_cast<QPushButton*>(dialog->focusWidget());
    if (!button) {
        return false;
    }
    button->click();
    return true;
}

QWidget* ProgramActiveWindow(QWidget* given) {
    if (given) {
        return given->window();
    }
    return QApplication::activeWindow();
}

// Reads the dialog's size, so that must be set before the call.
void PlaceOn(QWidget* dialog, QWidget* active, Placement placement) {
    const QSize own = dialog->size();
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint pos;
    if (!active) {
        pos = avail.center() - QPoint(own.width() / 2, own.height() / 2);
    } else {
        const QRect outer = active->frameGeometry();
        const QSize inner = active->size();
        // Frame position is combined with inner size: left 100, inner width 800 and own width 400
        // give x = 300.
        pos.setX(outer.left() + (inner.width() - own.width()) / 2);
        switch (placement) {
            case Placement::CentredByInnerHeight:
                pos.setY(outer.top() + (inner.height() - own.height()) / 2);
                break;
            case Placement::HalfOwnHeightBelowTop:
                pos.setY(outer.top() + own.height() / 2);
                break;
            case Placement::OwnHeightBelowTop:
                pos.setY(outer.top() + own.height());
                break;
        }
    }
    // A window partly off the screen cannot be reached with the mouse.
    pos.setX(
        std::clamp(pos.x(), avail.left(), std::max(avail.left(), avail.right() - own.width())));
    // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow. A dialog taller than the screen lands at its top edge.
    pos.setY(
        std::clamp(pos.y(), avail.top(), std::max(avail.top(), avail.bottom() - own.height())));
    dialog->move(pos);
}

}  // namespace qwd
