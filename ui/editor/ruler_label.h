#pragma once
// The editor's ruler label: its caption drawn one character a column, with
// the columns as wide as the text font's half-width advance really is
// (a fraction of a pixel included) and the first one where the text begins,
// so that the ruler stands over the text's columns in any fixed-pitch font.

#include <QLabel>

class QPlainTextEdit;

namespace qwd {

class RulerLabel : public QLabel {
    Q_OBJECT
  public:
    RulerLabel(const QString& text, QWidget* parent);

    // Columns of `box`'s font, the first one at the left edge of its text.
    void AlignWith(const QPlainTextEdit* box);
    qreal ColumnLeft() const { return m_left; }  // in the label's coordinates
    qreal ColumnWidth() const { return m_advance; }

    // The half-width advance of `font` as a text box lays out a line of it.
    static qreal HalfWidthAdvance(const QFont& font);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    qreal m_left = 0;
    qreal m_advance = 0;
};

}  // namespace qwd
