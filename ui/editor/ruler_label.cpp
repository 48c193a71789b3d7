#include "ui/editor/ruler_label.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace qwd {

namespace {
constexpr int kMeasuredColumns = 100;
}  // namespace

RulerLabel::RulerLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

qreal RulerLabel::HalfWidthAdvance(const QFont& font) {
    // A line of digits laid out as the text box lays out its lines: the
    // advance with its fraction, which integer font metrics round away.
    QTextLayout layout(QString(kMeasuredColumns, QLatin1Char('0')), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.cursorToX(kMeasuredColumns) / kMeasuredColumns;
}

void RulerLabel::AlignWith(const QPlainTextEdit* box) {
    m_advance = HalfWidthAdvance(box->font());
    // The text begins at the document margin inside the box's viewport.
    const QWidget* top = window();
    const int viewport = box->viewport()->mapTo(top, QPoint(0, 0)).x();
    m_left = viewport + box->document()->documentMargin() - mapTo(top, QPoint(0, 0)).x();
    const int width =
        static_cast<int>(std::ceil(m_left + m_advance * static_cast<double>(text().size()))) + 2;
    resize(std::max(width, 1), sizeHint().height());
    update();
}

void RulerLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (autoFillBackground()) {
        p.fillRect(rect(), palette().color(backgroundRole()));
    }
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QFontMetricsF fm(font());
    const qreal baseline = (height() - fm.height()) / 2 + fm.ascent();
    const qreal advance = m_advance > 0 ? m_advance : fm.horizontalAdvance(QLatin1Char('0'));
    const QString t = text();
    for (qsizetype i = 0; i < t.size(); ++i) {
        p.drawText(QPointF(m_left + advance * static_cast<qreal>(i), baseline), QString(t[i]));
    }
}

}  // namespace qwd
