// Window geometry as QWD.INI keeps it: what is applied is what is saved,
// missing keys keep the design values, the screen holds every window, and
// message boxes stand centred on their window.

#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

#include "core/app/state.h"
#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/editor/off_edit.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/units.h"
#include "ui/platform/window_geometry.h"
#include "ui/viewer/log_view.h"

using namespace qwd;

namespace {

// Runs real windows through ApplyTwipsGeometry, SavedTwipsGeometry and FitInto and compares frames
// and twips with what was asked for. The tests share no state: each builds its own windows, so
// they can run alone or in any order. The two message box tests arm a WhenModal callback before
// they call Message, because the callback measures the box while it is open and then accepts it.
// Shown only puts a geometry into the text of a failure.
QString Shown(const Geometry& g) {
    return QStringLiteral("%1,%2 %3x%4").arg(g.Left).arg(g.Top).arg(g.Width).arg(g.Height);
}

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

class TestWindowGeometry : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test pairs this by name with fitInto and runs that once for each row added here.
    void fitInto_data();
    void fitInto();
    void savedIsWhatWasApplied();
    void missingKeysKeepDesignValues();
    void fittedOntoTheScreenAndSavedFitted();
    void tallArticleListStaysOnTheScreen();
    void messageBoxCentredOnItsWindow();
    void messageBoxFollowsItsWindowBeingPlaced();
};

void TestWindowGeometry::fitInto_data() {
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<QRect>("fitted");
    const QRect area(0, 0, 800, 600);
    QTest::addRow("inside") << QRect(10, 20, 300, 200) << QRect(10, 20, 300, 200);
    QTest::addRow("off the left and top") << QRect(-50, -30, 300, 200) << QRect(0, 0, 300, 200);
    // The size is kept and only the position changes: 700 + 300 passes the right edge at 800, so
    // left becomes 500, and 500 + 200 passes 600, so top becomes 400.
    QTest::addRow("off the right and bottom")
        << QRect(700, 500, 300, 200) << QRect(500, 400, 300, 200);
    // Only the axis that does not fit is touched: the height is cut to 600 and the top goes to 0,
    // while left 10 and width 300 stay.
    QTest::addRow("taller than the screen") << QRect(10, 100, 300, 4348) << QRect(10, 0, 300, 600);
    QTest::addRow("larger every way") << QRect(-10, -10, 2000, 2000) << area;
}

void TestWindowGeometry::fitInto() {
    QFETCH(QRect, outer);
    QFETCH(QRect, fitted);
    // The area has to be the same 800 by 600 as in fitInto_data, whose expected rectangles were
    // worked out from it.
    QCOMPARE(FitInto(outer, QRect(0, 0, 800, 600)), fitted);
}

void TestWindowGeometry::savedIsWhatWasApplied() {
    // Twips that are no whole number of pixels come back unchanged.
    const Geometry g{1001, 1507, 6001, 4003};
    // Never shown, so it has no placement on the screen to read back; the saved value has to be
    // the one applied.
    QMainWindow hidden;
    ApplyTwipsGeometry(&hidden, g);
    QVERIFY2(SavedTwipsGeometry(&hidden) == g, qPrintable(Shown(SavedTwipsGeometry(&hidden))));

    QMainWindow w;
    ApplyTwipsGeometry(&w, g);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window system places the window some time after show, hence the retry. The frame is
    // compared, not the client area, so the twips describe the window with its border and title.
    QTRY_COMPARE(w.frameGeometry(), TwipsRect(g.Left, g.Top, g.Width, g.Height));
    QVERIFY2(SavedTwipsGeometry(&w) == g, qPrintable(Shown(SavedTwipsGeometry(&w))));

    // Moved by the user: where it stands now.
    w.move(w.frameGeometry().topLeft() + QPoint(7, 3));
    // Waits for the move to arrive before anything is saved; reading at once could still give the
    // old position.
    QTRY_COMPARE(w.frameGeometry().x(), TwipsToPx(g.Left) + 7);
    const Geometry moved = SavedTwipsGeometry(&w);
    // After a move the saved values come from pixels, so the expected ones go through TwipsToPx
    // and back and need not equal the odd twips of g. That holds for the width too, though only
    // the position changed.
    QCOMPARE(moved.Left, PxToTwips(TwipsToPx(g.Left) + 7));
    QCOMPARE(moved.Top, PxToTwips(TwipsToPx(g.Top) + 3));
    QCOMPARE(moved.Width, PxToTwips(TwipsToPx(g.Width)));
}

void TestWindowGeometry::missingKeysKeepDesignValues() {
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state(feedback);
    UiServices services;
    state.programDir = dir.str();
    state.settings.View.Left = 1500;
    // The mask tells which fields were read. With the left bit alone, the view takes 1500 from the
    // settings and its top, width and height from the design: 1800, 9015 and 5385.
    state.settings.ViewGeometryKeys = kGeometryLeft;
    state.settings.Edit.Left = 1500;
    state.settings.Edit.Height = 4500;
    state.settings.EditGeometryKeys = kGeometryLeft | kGeometryHeight;
    // Declared before the view, which holds a pointer to it, so that it is destroyed after the
    // view.
    OffEdit editor(state, services);
    LogView view(state, services, &editor);
    view.ApplyReadSettings();
    editor.ApplyReadSettings();
    const Geometry v = SavedTwipsGeometry(&view);
    QVERIFY2((v == Geometry{1500, 1800, 9015, 5385}), qPrintable(Shown(v)));
    // The editor was never shown: what was applied is kept.
    const Geometry e = SavedTwipsGeometry(&editor);
    QVERIFY2((e == Geometry{1500, 1800, 9000, 4500}), qPrintable(Shown(e)));
    // A set bit takes the field from the second geometry and a clear bit from the first: top 6 and
    // width 7 come from the second, left 1 and height 4 from the first.
    QCOMPARE(WithDesignValues({1, 2, 3, 4}, {5, 6, 7, 8}, kGeometryTop | kGeometryWidth),
             (Geometry{1, 6, 7, 4}));
}

void TestWindowGeometry::fittedOntoTheScreenAndSavedFitted() {
    const QRect area = Available();
    QMainWindow w;
    // Too large both ways and starting off the screen, so the fitted frame must be the whole
    // available area. This needs 65220 twips to be at least the height of that area.
    ApplyTwipsGeometry(&w, {-3000, -1500, PxToTwips(area.width() * 2), 65220});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.frameGeometry(), area);
    const Geometry saved = SavedTwipsGeometry(&w);
    // Unlike a window that fitted, this one saves the fitted rectangle and not the twips it was
    // given.
    QVERIFY2((saved == Geometry{PxToTwips(area.x()), PxToTwips(area.y()), PxToTwips(area.width()),
                                PxToTwips(area.height())}),
             qPrintable(Shown(saved)));
}

void TestWindowGeometry::tallArticleListStaysOnTheScreen() {
    // 表示行数 107: the list alone is taller than the screen; the viewer
    // grows to the screen's height and no further.
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state(feedback);
    UiServices services;
    state.programDir = dir.str();
    state.settings.ArticleListRows = 107;
    LogView view(state, services, nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Lays the controls out once more on the visible window, where growing for the list could push
    // the frame past the screen.
    view.LayoutControls();
    QVERIFY2(view.frameGeometry().height() <= Available().height(),
             qPrintable(QString::number(view.frameGeometry().height())));
    // The height is checked at once, but the position may settle later, so this check is retried.
    QTRY_VERIFY(Available().contains(view.frameGeometry()));
}

void TestWindowGeometry::messageBoxCentredOnItsWindow() {
    QMainWindow owner;
    owner.setGeometry(40, 50, 500, 360);
    owner.show();
    // Message is given no parent window, so the owner is made the active one before the box is put
    // up.
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    test::ScriptedFeedback feedback;
    QRect box;
    // Set up before Message, which returns only after the box is answered; accept below is what
    // lets the test go on.
    test::WhenModal([&](QWidget* dialog) {
        QTest::qWait(50);  // its second placement, once its frame is known
        box = dialog->frameGeometry();
        static_cast<QMessageBox*>(dialog)->accept();
    });
    // A short text makes a box much narrower than its window.
    feedback.Message("現在、未対応です", Icon::None, kAppTitle, Buttons::Ok, Answer::Ok);
    // A default QRect is invalid, so this fails if the callback never ran, before the centres are
    // compared.
    QVERIFY(box.isValid());
    const QPoint d = box.center() - owner.frameGeometry().center();
    // One pixel of slack, since QRect::center works in whole pixels: a rectangle at 40 with width
    // 500 ends at 539, and its centre 289.5 becomes 289.
    QVERIFY2(qAbs(d.x()) <= 1 && qAbs(d.y()) <= 1, qPrintable(QStringLiteral("box %1,%2 %3x%4")
                                                                  .arg(box.x())
                                                                  .arg(box.y())
                                                                  .arg(box.width())
                                                                  .arg(box.height())));
}

// A window manager may place or size the window only after its question was
// put: the box stands centred on where the window ends up.
void TestWindowGeometry::messageBoxFollowsItsWindowBeingPlaced() {
    QMainWindow owner;
    owner.setGeometry(40, 50, 500, 360);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    QtFeedback feedback;
    QPoint before, after;
    test::WhenModal([&](QWidget* dialog) {
        QTest::qWait(50);
        // Kept as an offset from the owner's centre, so the same limit serves before and after the
        // owner moves.
        before = dialog->frameGeometry().center() - owner.frameGeometry().center();
        // Changes both position and size while the box is open, so the owner's centre moves and a
        // box that stayed put would be off centre.
        owner.setGeometry(120, 200, 700, 520);
        QTRY_COMPARE(owner.geometry().size(), QSize(700, 520));
        QTest::qWait(50);
        after = dialog->frameGeometry().center() - owner.frameGeometry().center();
        static_cast<QMessageBox*>(dialog)->accept();
    });
    feedback.Message("現在、未対応です", Icon::None, kAppTitle, Buttons::Ok, Answer::Ok);
    // Checked after Message has returned: a failed QVERIFY inside the callback would leave only
    // the callback, with the box still open.
    QVERIFY2(qAbs(before.x()) <= 1 && qAbs(before.y()) <= 1,
             qPrintable(QStringLiteral("before: %1,%2").arg(before.x()).arg(before.y())));
    QVERIFY2(qAbs(after.x()) <= 1 && qAbs(after.y()) <= 1,
             qPrintable(QStringLiteral("after: %1,%2").arg(after.x()).arg(after.y())));
}

QTEST_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"
