#pragma once
// The colour picker ColorSel: three scroll bars set the red, green and blue
// parts of the colour a sample square shows; OK hands the colour back.

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

class QCloseEvent;
class QLabel;
class QScrollBar;

namespace qwd {

class ColorSel : public QDialog {
    Q_OBJECT

  public:
    explicit ColorSel(QWidget* parent = nullptr);

    // The caller sets the start colour first, then the three parts (0 red,
    // 1 green, 2 blue) in that order. Setting a part to its current value
    // changes nothing.
    void SetSampleColor(uint32_t value);
    void SetPart(int index, int value);

    // The fill colour of the sample square (red in the lowest byte).
    uint32_t SampleColor() const { return m_color; }
    // True after OK; false after Cancel, Esc or the refused close.
    bool Accepted() const { return m_accepted; }

    void done(int r) override;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void PartChanged(int index);

    std::array<QLabel*, 3> m_labels{};
    std::array<QScrollBar*, 3> m_bars{};
    QLabel* m_sample = nullptr;
    uint32_t m_color = 0;
    bool m_accepted = false;
};

}  // namespace qwd
