#pragma once
// A label that draws its text smaller, down to a readable size, when the
// text would not fit its width: a box of fixed size keeps a long count whole.

#include <QFont>
#include <QLabel>

namespace qwd {

class FitLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;

    // The font the present text is drawn in at the present width.
    QFont ShownFont() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace qwd
