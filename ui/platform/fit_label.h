#pragma once
// A label that draws its text smaller, down to a readable size, when the
// text would not fit its width: a box of fixed size keeps a long count whole.
// Still too long at that size, the text ends in "…" and its tooltip shows it
// whole.

#include <QFont>
#include <QLabel>

namespace qwd {

class FitLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;

    // The font the present text is drawn in at the present width.
    QFont ShownFont() const;
    // The text as drawn: whole, or cut with "…" where even the smallest
    // font is too wide.
    QString ShownText() const;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace qwd
