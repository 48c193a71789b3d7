#include "ui/dialogs/color_sel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/colors.h"
#include "ui/platform/units.h"

namespace qwd {

namespace {

constexpr int kRowTop[3] = {120, 420, 720};
const char* const kCaptions[3] = {"Ｒ: 0", "Ｇ: 0", "Ｂ: 0"};
const char* const kPartNames[3] = {"赤", "緑", "青"};

// A colour bar's keys: left/up one less, right/down one more, Page Up/Down
// ten, Home/End the ends. Qt's own scroll bar turns the arrow keys round for
// its inverted controls, which would make Right lower the value.
class ColorBar : public QScrollBar {
  public:
    using QScrollBar::QScrollBar;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        SliderAction action = SliderNoAction;
        switch (e->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                action = SliderSingleStepSub;
                break;
            case Qt::Key_Right:
            case Qt::Key_Down:
                action = SliderSingleStepAdd;
                break;
            case Qt::Key_PageUp:
                action = SliderPageStepSub;
                break;
            case Qt::Key_PageDown:
                action = SliderPageStepAdd;
                break;
            case Qt::Key_Home:
                action = SliderToMinimum;
                break;
            case Qt::Key_End:
                action = SliderToMaximum;
                break;
            default:
                QScrollBar::keyPressEvent(e);
                return;
        }
        triggerAction(action);
        e->accept();
    }
};

}  // namespace

ColorSel::ColorSel(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("ColorSel"));
    setWindowTitle(QStringLiteral("色指定"));
    setFixedSize(TwipsSize(4815, 1575));
    SetBackground(this, kGrey);

    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kCaptions[i]), this);
        label->setObjectName(QStringLiteral("lblRGB_%1").arg(i));
        // Sized to its text, so that "Ｒ: 255" is never cut at a large system font.
        label->setGeometry(TwipsRect(60, kRowTop[i], 615, 270));
        label->setMinimumHeight(label->height());
        label->adjustSize();
        m_labels[i] = label;

        auto* bar = new ColorBar(Qt::Horizontal, this);
        bar->setObjectName(QStringLiteral("RGBScroll_%1").arg(i));
        bar->setGeometry(TwipsRect(1020, kRowTop[i], 2775, 270));
        bar->setRange(0, 255);
        bar->setSingleStep(1);
        bar->setPageStep(10);
        bar->setValue(0);
        // A dragged thumb reports its value only when it is released.
        bar->setTracking(false);
        bar->setFocusPolicy(Qt::StrongFocus);
        bar->setAccessibleName(QString::fromUtf8(kPartNames[i]));
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { PartChanged(i); });
        m_bars[i] = bar;
    }

    m_sample = new QLabel(this);
    m_sample->setObjectName(QStringLiteral("lblSample"));
    m_sample->setGeometry(TwipsRect(3840, 120, 855, 855));
    m_sample->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_sample->setAutoFillBackground(true);
    m_sample->setAccessibleName(QStringLiteral("見本"));
    SetSampleColor(0);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(TwipsRect(120, 1080, 2235, 375));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(TwipsRect(2460, 1080, 2235, 375));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(m_bars[0], m_bars[1]);
    setTabOrder(m_bars[1], m_bars[2]);
    setTabOrder(m_bars[2], ok);
    setTabOrder(ok, cancel);
    m_bars[0]->setFocus();
}

void ColorSel::SetSampleColor(uint32_t value) {
    m_color = value;
    PaintBackground(m_sample, ShownColor(value));
}

void ColorSel::SetPart(int index, int value) {
    if (index >= 0 && index < 3) {
        // QScrollBar emits nothing for an unchanged value.
        m_bars[index]->setValue(value);
    }
}

void ColorSel::PartChanged(int index) {
    const QString caption = m_labels[index]->text().left(2);
    m_labels[index]->setText(caption + QStringLiteral(" %1").arg(m_bars[index]->value()));
    m_labels[index]->adjustSize();
    const uint32_t color = static_cast<uint32_t>(m_bars[0]->value()) |
                           (static_cast<uint32_t>(m_bars[1]->value()) << 8) |
                           (static_cast<uint32_t>(m_bars[2]->value()) << 16);
    SetSampleColor(color);
}

void ColorSel::done(int r) {
    m_accepted = r == QDialog::Accepted;
    QDialog::done(r);
}

void ColorSel::closeEvent(QCloseEvent* e) {
    // The user's close is refused and counts as Cancel; the caller discards
    // the window by deleting it, which sends no close event.
    e->ignore();
    reject();
}

}  // namespace qwd
