#include "ui/platform/fit_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "ui/platform/fonts.h"

namespace qwd {

namespace {
// Below seven points the digits are no longer readable.
constexpr double kMinPointSize = 7.0;
}  // namespace

QFont FitLabel::ShownFont() const {
    return FontToFit(font(), text(), contentsRect().width(), kMinPointSize);
}

QString FitLabel::ShownText() const {
    return QFontMetrics(ShownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool FitLabel::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // Only a cut text has a tooltip: the whole text.
        const QString shown = ShownText();
        if (shown != text()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(e);
}

void FitLabel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);  // the frame only; the text is drawn here
    QPainter painter(this);
    painter.setFont(ShownFont());
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

}  // namespace qwd
