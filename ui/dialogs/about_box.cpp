#include "ui/dialogs/about_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "core/app/version.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/units.h"

namespace qwd {

AboutBox::AboutBox(QWidget* parent) : QWidget(parent, kFixedDialogFlags) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("ヴァージョン情報"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(TwipsSize(5820, 1560));
    setFocusPolicy(Qt::StrongFocus);
    SetBackground(this, kDarkGrey);

    QFont font = QApplication::font();
    font.setPointSizeF(13.5);
    font.setBold(true);
    AddEngravedLabel(this, QStringLiteral("Label1"),
                     QStringLiteral("オフ書きツール  ＱＷＤ  Version x.xx"), 120, 120, 4410, 270,
                     Qt::AlignLeft, font);
    AddLine(this, QStringLiteral("Line1_0"), 120, 480, 5680, 480, 0x000000, 1);
    AddLine(this, QStringLiteral("Line1_1"), 135, 495, 5700, 495, kGrey, 1);
    AddEngravedLabel(this, QStringLiteral("Label2"),
                     QStringLiteral("パソコン通信のオフライン読み書きツール"), 120, 660, 5520, 270,
                     Qt::AlignHCenter, font);
    // The build's own version; the title line keeps the program's "Version" text.
    AddEngravedLabel(this, QStringLiteral("Label3"),
                     QStringLiteral("Linux 版 ") + QString::fromLatin1(ProgramVersion()), 1620,
                     1140, 2460, 270, Qt::AlignHCenter, font);
}

void AboutBox::ShowTitle() {
    const QString title =
        QString::fromUtf8(kAboutTitle) + QStringLiteral("  ") + QString::fromUtf8(kAboutVersion);
    for (const char* name : {"Label1_0", "Label1_1"}) {
        if (auto* label = findChild<QLabel*>(QLatin1String(name))) {
            label->setText(title);
            // Sized to its text: the left edge stays.
            label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
        }
    }
}

void AboutBox::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Also here, not only at activation: a window that is never activated
    // (no window manager) must not show the design text.
    ShowTitle();
}

void AboutBox::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isVisible()) {
        return;
    }
    if (isActiveWindow()) {
        ShowTitle();
        return;
    }
    QWidget* now = QApplication::activeWindow();
    if (now && now != this) {
        close();
    }
}

void AboutBox::mousePressEvent(QMouseEvent*) {
    close();
}

void AboutBox::keyPressEvent(QKeyEvent* e) {
    // Character keys only: Shift or an arrow key alone leaves it open.
    if (!e->text().isEmpty()) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ShowAbout(QWidget* parent) {
    QWidget* owner = ProgramActiveWindow(parent);
    auto* box = new AboutBox(owner);
    PlaceOn(box, owner, Placement::OwnHeightBelowTop);
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace qwd
