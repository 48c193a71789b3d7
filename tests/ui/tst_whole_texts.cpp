// Texts in boxes of fixed size stay whole: the facemark buttons, the row
// count of the settings dialog, a short message's title; the title prompt's
// answer is typed in a readable field.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "core/app/state.h"
#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/dialogs/input_box2.h"
#include "ui/dialogs/qwd_cust_dialog.h"
#include "ui/editor/off_edit.h"
#include "ui/platform/fonts.h"
#include "ui/platform/ui_services.h"

using namespace qwd;

// Text is measured with the font each widget has at that moment and compared with the room inside
// it, so the checks adapt to the fonts of the machine instead of relying on fixed widths.
class TestWholeTexts : public QObject {
    Q_OBJECT
  private slots:
    void facemarkButtons();
    void threeDigitRowCount();
    void shortMessageKeepsItsTitle();
    void answerFieldReadable();
};

void TestWholeTexts::facemarkButtons() {
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state(feedback);
    UiServices services;
    state.programDir = dir.str();
    const char* captions[] = {"(^_^)",    "(^^;",    "(T_T)", "(^o^)/",  "m(_ _)m",
                              "(-_-)zzz", "(*^_^*)", "(@_@)", "(^_-)-☆", "ｍ（＿＿）ｍ"};
    // Caption k goes to the first page of facemarks and is expected on button cmdFunc_k. Text 1 of
    // entry 0 belongs to the same button on the next page, which lets one button be tested with a
    // fitting and an overlong text.
    for (int k = 0; k < 10; ++k) {
        state.facemarks[k][0] = captions[k];
    }
    state.facemarks[0][1] = "よろしくお願いします。とても長い定型文です。";
    OffEdit editor(state, services);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.SetFunctionBar(0);
    for (int k = 0; k < 10; ++k) {
        auto* b = editor.findChild<QPushButton*>(QStringLiteral("cmdFunc_%1").arg(k));
        QCOMPARE(b->text(), QString::fromUtf8(captions[k]));
        QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(b->text()) <= ButtonTextRoom(b),
                 captions[k]);
        // A caption may be shrunk to fit, but not below 7 points: 7.5 passes, 6.5 fails.
        QVERIFY(b->font().pointSizeF() >= 7.0);
    }
    // Too long for any readable size: cut with "…", whole in the tooltip.
    editor.SetFunctionBar(1);
    auto* f1 = editor.findChild<QPushButton*>(QStringLiteral("cmdFunc_0"));
    QVERIFY(f1->text().endsWith(QChar(0x2026)));
    QCOMPARE(f1->toolTip(), QString::fromStdString(state.facemarks[0][1]));
    // Back on the page with short captions the tooltip has to be empty again, or the button would
    // still explain the text of the other page.
    editor.SetFunctionBar(0);
    QCOMPARE(f1->toolTip(), QString());
}

void TestWholeTexts::threeDigitRowCount() {
    test::ScriptedFeedback feedback;
    QWDCust dialog(feedback);
    auto* rows = dialog.findChild<QLineEdit*>(QStringLiteral("txtShowLines"));
    // One field takes all the lengths in turn, and its font and room are read afresh for each, so
    // a size chosen for one text cannot hide a clipped later one.
    for (const char* text : {"1", "12", "107", "999"}) {
        rows->setText(QString::fromLatin1(text));
        QVERIFY2(
            QFontMetrics(rows->font()).horizontalAdvance(rows->text()) <= LineEditTextRoom(rows),
            text);
    }
}

void TestWholeTexts::shortMessageKeepsItsTitle() {
    test::ScriptedFeedback feedback;
    int boxWidth = 0;
    // Has to be set up before the message, which returns only when its box is closed. The width is
    // taken while the box is open; if no box appeared it would stay 0 and fail the check below.
    test::WhenModal([&](QWidget* dialog) {
        boxWidth = dialog->width();
        static_cast<QMessageBox*>(dialog)->accept();
    });
    feedback.Message("現在、未対応です", Icon::None, kAppTitle, Buttons::Ok, Answer::Ok);
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    // The title is measured in bold, its wider form, and 100 pixels are kept beside it: a title of
    // 150 pixels asks for a box of at least 250.
    QVERIFY2(boxWidth >= QFontMetrics(title).horizontalAdvance(QString::fromUtf8(kAppTitle)) + 100,
             qPrintable(QString::number(boxWidth)));
}

void TestWholeTexts::answerFieldReadable() {
    InputBox2 box;
    auto* answer = box.findChild<QLineEdit*>(QStringLiteral("Answer"));
    QCOMPARE(answer->font().pointSizeF(), 12.0);
    QVERIFY(QFontMetrics(answer->font()).height() <= answer->height());
    // Compared with the application's own colour for such a field, not with white, so the test
    // also holds under a dark theme.
    QCOMPARE(answer->palette().color(QPalette::Base),
             QApplication::palette(answer).color(QPalette::Base));
}

QTEST_MAIN(TestWholeTexts)
#include "tst_whole_texts.moc"
