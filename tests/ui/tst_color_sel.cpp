// The colour picker: start values, the update rule of its bars and the
// outcome of each way of closing it.

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <functional>

#include "ui/dialogs/color_sel.h"
#include "ui/platform/units.h"

using namespace qwd;

namespace {

// Null if there is no such bar; layout() checks this for all three.
QScrollBar* Bar(ColorSel& d, int i) {
    return d.findChild<QScrollBar*>(QStringLiteral("RGBScroll_%1").arg(i));
}

QString Caption(ColorSel& d, int i) {
    return d.findChild<QLabel*>(QStringLiteral("lblRGB_%1").arg(i))->text();
}

// The caller's contract: start colour first, then red, green, blue.
void Start(ColorSel& d, uint32_t c) {
    // The sample must come first. A part that moves its bar recomputes the sample from the bars,
    // so 0x80000008 ends as 8, while 0x80000000 moves nothing and stays as set here.
    d.SetSampleColor(c);
    // Red is the low byte: 0x0080FF splits into 0xFF = 255 red, 0x80 = 128 green and 0 blue.
    d.SetPart(0, c & 0xFF);
    d.SetPart(1, (c >> 8) & 0xFF);
    d.SetPart(2, (c >> 16) & 0xFF);
}

}  // namespace

// Each test slot builds its own dialog, so no colour or focus carries over from one case to the
// next. The slots ending in _data supply the rows for the slot of the same name.
class TestColorSel : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        ColorSel d;
        QCOMPARE(d.objectName(), QStringLiteral("ColorSel"));
        QCOMPARE(d.windowTitle(), QStringLiteral("色指定"));
        // Expected sizes and places are given in twips and converted by the helpers of units.h, so
        // no pixel counts are fixed here.
        QCOMPARE(d.size(), TwipsSize(4815, 1575));
        const int tops[3] = {120, 420, 720};
        for (int i = 0; i < 3; ++i) {
            QScrollBar* bar = Bar(d, i);
            QVERIFY(bar);
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 255);
            QCOMPARE(bar->singleStep(), 1);
            QCOMPARE(bar->pageStep(), 10);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(bar->geometry(), TwipsRect(1020, tops[i], 2775, 270));
        }
        QCOMPARE(Caption(d, 0), QStringLiteral("Ｒ: 0"));
        QCOMPARE(Caption(d, 1), QStringLiteral("Ｇ: 0"));
        QCOMPARE(Caption(d, 2), QStringLiteral("Ｂ: 0"));
        QCOMPARE(d.findChild<QWidget*>("lblSample")->geometry(), TwipsRect(3840, 120, 855, 855));
        auto* ok = d.findChild<QPushButton*>("cmdOK");
        auto* cancel = d.findChild<QPushButton*>("cmdCancel");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(ok->geometry(), TwipsRect(120, 1080, 2235, 375));
        QCOMPARE(cancel->geometry(), TwipsRect(2460, 1080, 2235, 375));
        QCOMPARE(d.SampleColor(), 0u);

        d.show();
        // Focus is settled only when the window is active, so the focus checks have to wait for
        // that.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(QApplication::focusWidget(), Bar(d, 0));
        QStringList order;
        QWidget* w = Bar(d, 0);
        for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
            // The focus chain is a ring through all child widgets, labels included. Those that Tab
            // does not stop at are skipped, which leaves the order a user meets.
            while (!(w->focusPolicy() & Qt::TabFocus)) {
                w = w->nextInFocusChain();
            }
            order << w->objectName();
        }
        QCOMPARE(order,
                 QStringList({"RGBScroll_0", "RGBScroll_1", "RGBScroll_2", "cmdOK", "cmdCancel"}));
    }

    // The sample column is the colour expected right after Start and again after the dialog has
    // been accepted.
    void startValues_data() {
        QTest::addColumn<uint>("start");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<uint>("sample");
        QTest::addRow("orange") << 0x0080FFu << QStringList{"Ｒ: 255", "Ｇ: 128", "Ｂ: 0"}
                                << 0x0080FFu;
        QTest::addRow("black changes no caption")
            << 0u << QStringList{"Ｒ: 0", "Ｇ: 0", "Ｂ: 0"} << 0u;
        // The reference's low byte moves the red bar, which recomputes the sample.
        QTest::addRow("window text reference")
            << 0x80000008u << QStringList{"Ｒ: 8", "Ｇ: 0", "Ｂ: 0"} << 8u;
        // All parts zero: nothing moves, the sample keeps the caller's colour.
        QTest::addRow("reference with zero parts")
            << 0x80000000u << QStringList{"Ｒ: 0", "Ｇ: 0", "Ｂ: 0"} << 0x80000000u;
    }
    void startValues() {
        QFETCH(uint, start);
        QFETCH(QStringList, captions);
        QFETCH(uint, sample);
        ColorSel d;
        Start(d, start);
        QCOMPARE(QStringList({Caption(d, 0), Caption(d, 1), Caption(d, 2)}), captions);
        QCOMPARE(d.SampleColor(), sample);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The key goes to the dialog itself, not to a bar, and must reach the default button.
        // Accepting must not recompute the sample, or 0x80000000 would turn into 0.
        QTest::keyClick(&d, Qt::Key_Return);
        QVERIFY(d.Accepted());
        QCOMPARE(d.SampleColor(), sample);
    }

    // Moving one bar must combine all three again: 255 + 65280 + 655360 = 720895, which is
    // 0x0AFFFF.
    void onlyBlueMoved() {
        ColorSel d;
        Start(d, 0xFFFFFFu);
        Bar(d, 2)->setValue(10);
        QCOMPARE(d.SampleColor(), 255u + 256u * 255u + 65536u * 10u);
        QCOMPARE(Caption(d, 2), QStringLiteral("Ｂ: 10"));
    }

    // Arrows move by the single step of 1 and the page keys by 10, as layout() checks. 250 + 10
    // would be 260 and is held at 255.
    void keysAndSteps_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::addRow("right arrow") << 0 << int(Qt::Key_Right) << 1;
        QTest::addRow("left arrow") << 5 << int(Qt::Key_Left) << 4;
        QTest::addRow("page down") << 0 << int(Qt::Key_PageDown) << 10;
        QTest::addRow("page up") << 100 << int(Qt::Key_PageUp) << 90;
        QTest::addRow("stays in range") << 250 << int(Qt::Key_PageDown) << 255;
        QTest::addRow("end") << 3 << int(Qt::Key_End) << 255;
    }
    void keysAndSteps() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        ColorSel d;
        // Only green is set, so red and blue stay 0 and the sample is the green value shifted by
        // one byte: 10 gives 2560.
        d.SetPart(1, start);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The first bar has the focus after show(), so the green one must take it before the key
        // is sent.
        Bar(d, 1)->setFocus();
        QTest::keyClick(Bar(d, 1), Qt::Key(key));
        QCOMPARE(Bar(d, 1)->value(), expected);
        QCOMPARE(Caption(d, 1), QStringLiteral("Ｇ: %1").arg(expected));
        QCOMPARE(d.SampleColor(), uint32_t(expected) << 8);
    }

    void dragUpdatesOnRelease() {
        ColorSel d;
        QScrollBar* red = Bar(d, 0);
        // Stands for a held mouse button. While it is down, the slider's position may run ahead,
        // but caption and sample must stay at 0; letting go brings both to 200 at once.
        red->setSliderDown(true);
        red->setSliderPosition(200);
        QCOMPARE(Caption(d, 0), QStringLiteral("Ｒ: 0"));
        QCOMPARE(d.SampleColor(), 0u);
        red->setSliderDown(false);
        QCOMPARE(Caption(d, 0), QStringLiteral("Ｒ: 200"));
        QCOMPARE(d.SampleColor(), 200u);
    }

    void outcomes_data() {
        // An index into the ways array of outcomes(); the numbers here and the order of the
        // lambdas there must stay in step.
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("OK") << 0 << true;
        QTest::addRow("Enter") << 1 << true;
        QTest::addRow("Cancel") << 2 << false;
        QTest::addRow("Esc") << 3 << false;
        QTest::addRow("close box") << 4 << false;
    }
    void outcomes() {
        QFETCH(int, way);
        QFETCH(bool, accepted);
        ColorSel d;
        Start(d, 0x102030u);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The close box row expects close() to return false although the dialog is hidden
        // afterwards. A QVERIFY that fails inside a lambda leaves only that lambda, but the
        // failure is still recorded.
        const std::function<void()> ways[] = {
            [&] { QTest::mouseClick(d.findChild<QPushButton*>("cmdOK"), Qt::LeftButton); },
            [&] { QTest::keyClick(Bar(d, 0), Qt::Key_Return); },
            [&] { QTest::mouseClick(d.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton); },
            [&] { QTest::keyClick(Bar(d, 0), Qt::Key_Escape); },
            [&] { QVERIFY(!d.close()); },
        };
        ways[way]();
        QCOMPARE(d.Accepted(), accepted);
        QVERIFY(!d.isVisible());
        // The colour reads the same after OK and after Cancel, so Accepted() is what tells a
        // caller whether to use it.
        QCOMPARE(d.SampleColor(), 0x102030u);
    }
};

// Creates the QApplication and runs the slots. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestColorSel)
#include "tst_color_sel.moc"
