#include "ui/platform/fit_label.h"

#include <QPainter>
#include <QStyle>

#include "ui/platform/fonts.h"

namespace qwd {

namespace {
// Below seven points the digits are no longer readable.
constexpr double kMinPointSize = 7.0;
}  // namespace

QFont FitLabel::ShownFont() const {
    return FontToFit(font(), text(), contentsRect().width(), kMinPointSize);
}

void FitLabel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);  // the frame only; the text is drawn here
    QPainter painter(this);
    painter.setFont(ShownFont());
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), text(), foregroundRole());
}

}  // namespace qwd
