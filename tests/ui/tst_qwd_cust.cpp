// The settings dialog: its controls, how it is filled from the settings, its
// editing rules, the colour choice, the page keys and the write-back.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <functional>

#include "core/app/state.h"
#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "ui/dialogs/color_sel.h"
#include "ui/dialogs/qwd_cust.h"
#include "ui/dialogs/qwd_cust_dialog.h"
#include "ui/platform/colors.h"
#include "ui/platform/fonts.h"
#include "ui/platform/units.h"

using namespace qwd;

namespace {

// Looks a control up by object name and type anywhere below root. It returns null after printing a
// warning when nothing matches; many callers dereference the result at once, so that warning is
// what names the control behind a crash. A wrong T gives null just as a wrong name does.
template <class T = QWidget>
T* Child(QWidget* root, const QString& name) {
    T* w = root->findChild<T*>(name);
    if (!w) {
        qWarning() << "no control" << name << "in" << root->objectName();
    }
    return w;
}

// Gives the text a control carries, whatever its kind, so that one table can check them together.
// A widget that is none of the four kinds falls back to its "text" property; a combo box has none,
// and the invalid variant then turns into an empty string.
QString Caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    return w->property("text").toString();
}

QStringList Items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) {
        out << c->itemText(i);
    }
    return out;
}

// Returns the command list row by row as displayed: "2:[]\tgrep x" for an entry with a command,
// "3:-Empty-" for an unused one. The number in the text is the settings index, which is one more
// than the list row.
QStringList Entries(QWidget* d) {
    auto* list = Child<QListWidget>(d, "lstCommands");
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

// The entry a stored name that is not installed selects: its stand-in when
// listed, else the first entry.
QStringList FontEntries();
QString ShownFamily(const QString& storedName) {
    // FontEntries builds a whole dialog for each call, so the list is kept in a local instead of
    // being asked for twice.
    const QStringList entries = FontEntries();
    const QString standIn = qwd::ResolveFontFamily(storedName);
    // first() needs a list that is not empty; fontList checks that separately.
    return entries.contains(standIn) ? standIn : entries.first();
}

// Reads the font names from a dialog that was built but not filled. Expected values thus come from
// the fonts of the machine the tests run on instead of fixed names. It creates widgets, so it can
// be called only once the application object exists.
QStringList FontEntries() {
    test::ScriptedFeedback fb;
    QWDCust d(fb);
    return Items(Child<QComboBox>(&d, "cmbFonts"));
}

// The common starting point of most tests that need filled settings. It mixes set and unset
// options, a command with a title, one without, and two unused entries, so that each of these
// cases shows up in the dialog. Tests rely on the exact values, for example row count 7 and bold
// being on.
Settings Base() {
    Settings s;
    // The three NetData fields have no control checked here; they are set so that Diff can show
    // they come through OK and Cancel untouched.
    s.NetDataPattern = {"*"};
    s.NetDataPath = {"a.net"};
    s.NetDataIndex = 1;
    s.BackUpDir = "bk";
    s.ChkBoardNumber = true;
    s.ChkWriterName = true;
    s.ChkTreeView = true;
    s.TreeViewLoc = 1;
    s.ArticleListRows = 7;
    s.ChkBoardSkip = true;
    // The side key choice is 1 while ChkSideKeyLock is not set here, which lets fillsFromSettings
    // check that a disabled combo box still shows its stored choice.
    s.ChkSideKeyWork = 1;
    // Command slots are used from index 1: Command[1] is list row 0 and is displayed as "1:".
    s.Command[1] = "C:\\TOOLS\\ED.EXE";
    s.CommandName[1] = "エディタ";
    s.Command[2] = "grep x";
    // The last entry is certain to be in the dialog's list, so filling and writing back has to
    // return this name unchanged.
    s.FontName = FontEntries().last().toStdString();
    s.FontSize = "Small";
    s.ChkFontBold = true;
    // The red part sits in the lowest byte: 0x0080FF is red 0xFF, green 0x80, blue 0x00, which the
    // tests expect as QColor(255, 128, 0).
    s.ForeColor = 0x0080FF;
    s.BackColor = kSystemWindow;
    return s;
}

// Names of the settings fields that differ (the point size is derived).
QStringList Diff(const Settings& a, const Settings& b) {
    // Names are appended in the order of the checks below, and the expected lists must use the
    // same order, as in "FontName" before "FontSize". A new settings field needs its own check
    // here, otherwise a change to it goes unnoticed by the OK and Cancel tests.
    QStringList out;
    auto check = [&](const char* name, bool same) {
        if (!same) {
            out << QString::fromLatin1(name);
        }
    };
    // Path, pattern and index are reported under a single name, so a difference in one of them or
    // in several yields one "NetData".
    check("NetData", a.NetDataPath == b.NetDataPath && a.NetDataPattern == b.NetDataPattern &&
                         a.NetDataIndex == b.NetDataIndex);
    check("BackUpDir", a.BackUpDir == b.BackUpDir);
    check("Sizes",
          a.LargeSize == b.LargeSize && a.MiddleSize == b.MiddleSize && a.SmallSize == b.SmallSize);
    check("ChkBoardNumber", a.ChkBoardNumber == b.ChkBoardNumber);
    check("ChkArticleNumber", a.ChkArticleNumber == b.ChkArticleNumber);
    check("ChkWriterID", a.ChkWriterID == b.ChkWriterID);
    check("ChkWriterName", a.ChkWriterName == b.ChkWriterName);
    check("ChkTreeView", a.ChkTreeView == b.ChkTreeView);
    check("TreeViewLoc", a.TreeViewLoc == b.TreeViewLoc);
    check("ArticleListRows", a.ArticleListRows == b.ArticleListRows);
    check("ChkBoardSkip", a.ChkBoardSkip == b.ChkBoardSkip);
    check("ChkNoBoardCut", a.ChkNoBoardCut == b.ChkNoBoardCut);
    check("ChkSideKeyLock", a.ChkSideKeyLock == b.ChkSideKeyLock);
    check("ChkSideKeyWork", a.ChkSideKeyWork == b.ChkSideKeyWork);
    check("Command", a.Command == b.Command);
    check("CommandName", a.CommandName == b.CommandName);
    check("FontName", a.FontName == b.FontName);
    check("FontSize", a.FontSize == b.FontSize);
    check("ChkFontBold", a.ChkFontBold == b.ChkFontBold);
    check("ForeColor", a.ForeColor == b.ForeColor);
    check("BackColor", a.BackColor == b.BackColor);
    return out;
}

// Opens the dialog through its public entry and lets `act` drive it.
bool Run(State& state, std::function<void(QWidget*)> act,
         std::array<QString, 4>* captions = nullptr) {
    // The callback has to be armed first, because ShowSettingsDialog does not return until the
    // dialog has ended. It follows that act must close the dialog itself. The result is true after
    // OK and false after Cancel, Esc or the close box.
    test::WhenModal(std::move(act));
    return ShowSettingsDialog(state, nullptr, captions);
}

// Uses a real mouse click instead of calling click(), so the focus moves to the button and the box
// being edited sees its focus-out first. The colour picker names its button "cmdOK" too, so this
// serves there as well.
void ClickOk(QWidget* d) {
    QTest::mouseClick(Child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
}

// A filled dialog on screen and active, for tests that send keys and clicks or watch the focus.
// The feedback object is declared before the dialog because the dialog is constructed from it, and
// members are destroyed in reverse order, so it also outlives the dialog.
struct Shown {
    test::ScriptedFeedback fb;
    QWDCust d{fb};
    explicit Shown(const Settings& s) {
        d.Fill(s);
        d.show();
        // Focus changes and key events depend on the window being active, hence the wait. The
        // check sits in a constructor: a plain return on failure leaves the constructor and not
        // the test method that declared the object.
        QVERIFY(QTest::qWaitForWindowActive(&d));
    }
};

}  // namespace

// Qt Test runs each private slot as a test; a slot with a partner ending in _data runs once per
// row of that partner. The tests build their own dialog and settings, so their order does not
// matter. The one thing shared between them is the application palette, which colours changes and
// puts back.
class TestQwdCust : public QObject {
    Q_OBJECT

  private slots:
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");  // width 0: sized to its text, position only
        // Names each row after its control, so a failure report says which control is off. The
        // captions go through fromUtf8 because they hold Japanese text, while the names are plain
        // Latin-1.
        auto row = [](const char* name, const char* caption, QRect r) {
            QTest::addRow("%s", name)
                << QString::fromLatin1(name) << QString::fromUtf8(caption) << r;
        };
        // Positions are relative to the control's parent, as geometry() reports them. That is why
        // chkArticleList_0 and lstCommands can both stand at 120, 420: they sit in different
        // frames.
        row("BoxTag_0", "ビューア(&1)", {0, 4020, 1500, 375});
        row("BoxTag_1", "文字表示(&2)", {1500, 4020, 1500, 375});
        row("BoxTag_2", "その他(&3)", {3000, 4020, 1500, 375});
        row("cmdOK", "OK", {5160, 4200, 1500, 435});
        row("cmdCancel", "Cancel", {6900, 4200, 1500, 435});
        row("frmArticleList", "アーティクルリスト関連", {120, 60, 4200, 1935});
        row("chkArticleList_0", "ボードID(&B)", {120, 420, 1755, 270});
        row("chkArticleList_1", "記事番号(&N)", {120, 780, 1755, 315});
        row("chkArticleList_2", "発言者名(&H)", {120, 1140, 1755, 315});
        row("chkArticleList_3", "発言者ID(&I)", {120, 1500, 1755, 315});
        row("chkTreeView", "ツリー表示(&T)", {1980, 420, 2175, 270});
        row("cmbTreeShowLocate", "", {1980, 720, 2055, 390});
        row("Label3", "表示行数:", {1980, 1320, 0, 0});
        row("txtShowLines", "1", {3120, 1260, 375, 405});
        row("Label4", "行", {3540, 1320, 0, 0});
        row("frmExec", "外部起動コマンド", {4500, 60, 4200, 3795});
        row("lstCommands", "", {120, 420, 3915, 1110});
        row("Label1", "メニュー時のタイトル", {120, 1620, 0, 0});
        row("txtComment", "", {120, 1920, 3915, 405});
        row("Label2", "実行コマンド", {120, 2400, 0, 0});
        row("txtCommand", "", {120, 2700, 3915, 405});
        row("cmdReferExec", "参照", {3000, 3180, 1035, 375});
        row("frmOther", "その他、ビューア関連", {120, 2040, 4200, 1815});
        row("chkBoardSkip", "ボードスキップ(&K)", {120, 360, 3915, 315});
        row("chkNoCutting", "カットログ無し(&C)", {120, 660, 3915, 315});
        row("ChkSideKeyLock", "左右カーソルに他機能割当て(&S)", {120, 960, 3975, 315});
        row("cmbSideKeyWork", "", {1200, 1320, 2835, 390});
        row("frmFont", "フォント関連", {180, 60, 4515, 3855});
        row("Label9", "フォント名:", {60, 420, 0, 0});
        row("cmbFonts", "", {1560, 360, 2835, 390});
        row("Label8", "サ　イ　ズ:", {60, 840, 0, 0});
        row("optFontsize_0", " 9.75 pt.(&S)", {1560, 840, 0, 0});
        row("optFontsize_1", "12.00 pt.(&M)", {1560, 1140, 0, 0});
        row("optFontsize_2", "13.50 pt.(&L)", {1560, 1440, 0, 0});
        row("Label10", "そ　の　他:", {60, 1800, 0, 0});
        row("ChkFontBold", "太字表示", {1560, 1800, 1695, 315});
        row("Label5", "表　示　色:", {60, 2220, 0, 0});
        row("lblForeColor", "", {1560, 2220, 435, 435});
        row("cmdSelectColor_0", "←選択(&F)", {2100, 2220, 0, 0});
        row("cmdDefaultColor_0", "標準", {3480, 2220, 0, 0});
        row("Label6", "背　景　色:", {60, 2700, 0, 0});
        row("lblBackColor", "", {1560, 2700, 435, 435});
        row("cmdSelectColor_1", "←選択(&B)", {2100, 2700, 0, 0});
        row("cmdDefaultColor_1", "標準", {3480, 2700, 0, 0});
        row("Label7", " サンプル :", {60, 3360, 0, 0});
        row("txtSample", "A a ｱ ｧ あ ぁ 亜", {1560, 3300, 2775, 435});
    }
    // Checks a dialog that has been built but not filled, so the captions are those set at
    // construction, such as "1" in txtShowLines.
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        test::ScriptedFeedback fb;
        QWDCust d(fb);
        QWidget* w = Child(&d, name);
        // Stops here when the control is missing; Caption would call property() on the null
        // pointer.
        QVERIFY(w);
        QCOMPARE(Caption(w), caption);
        if (twips.width() == 0) {
            // For text-sized controls the width and height depend on the font in use, so just the
            // top left corner is compared. TwipsRect turns the table's twips into pixels, which
            // keeps the table free of the screen's scale.
            QCOMPARE(w->pos(), TwipsRect(twips.x(), twips.y(), 0, 0).topLeft());
        } else {
            QCOMPARE(w->geometry(), TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
        }
    }

    // Covers what holds before Fill: both combo boxes are disabled because their check boxes are
    // off, the middle size is chosen and page 0 is in front. Disabling BoxTag_2 stops clicks on it
    // but not its Alt+3 key, as pageKeys shows.
    void dialogFrame() {
        test::ScriptedFeedback fb;
        QWDCust d(fb);
        QCOMPARE(d.windowTitle(), QStringLiteral("ＱＷＤ設定"));
        QCOMPARE(d.size(), TwipsSize(8910, 4830));
        QVERIFY(Child<QPushButton>(&d, "cmdOK")->isDefault());
        QVERIFY(!Child(&d, "BoxTag_2")->isEnabled());
        QCOMPARE(Items(Child<QComboBox>(&d, "cmbTreeShowLocate")),
                 QStringList({"タイトル直前", "リスト行頭"}));
        QCOMPARE(Items(Child<QComboBox>(&d, "cmbSideKeyWork")),
                 QStringList({"ボード選択", "記事選択"}));
        QVERIFY(!Child(&d, "cmbTreeShowLocate")->isEnabled());
        QVERIFY(!Child(&d, "cmbSideKeyWork")->isEnabled());
        QVERIFY(Child<QRadioButton>(&d, "optFontsize_1")->isChecked());
        QCOMPARE(d.FrontPage(), 0);
    }

    void comboFollowsItsCheckBox() {
        // Default settings matter here: both check boxes have to start unchecked, so that the
        // first click enables the combo box and the second disables it again.
        Shown s(Settings{});
        const std::pair<const char*, const char*> pairs[] = {{"chkTreeView", "cmbTreeShowLocate"},
                                                             {"ChkSideKeyLock", "cmbSideKeyWork"}};
        for (const auto& [check, combo] : pairs) {
            if (std::string(check) == "ChkSideKeyLock") {
                s.d.ShowPage(0);
            }
            auto* box = Child<QCheckBox>(&s.d, check);
            QTest::mouseClick(box, Qt::LeftButton);
            QVERIFY(Child(&s.d, combo)->isEnabled());
            QTest::mouseClick(box, Qt::LeftButton);
            QVERIFY(!Child(&s.d, combo)->isEnabled());
        }
    }

    void fillsFromSettings() {
        Settings in = Base();
        // Entry 4 gets a title with a closing bracket, the very character that ends the title in
        // the displayed text, giving "4:[a]b]\trun".
        in.CommandName[4] = "a]b";
        in.Command[4] = "run";
        test::ScriptedFeedback fb;
        QWDCust d(fb);
        d.Fill(in);
        QVERIFY(Child<QCheckBox>(&d, "chkArticleList_0")->isChecked());
        QVERIFY(!Child<QCheckBox>(&d, "chkArticleList_1")->isChecked());
        QVERIFY(Child<QCheckBox>(&d, "chkArticleList_2")->isChecked());
        QVERIFY(!Child<QCheckBox>(&d, "chkArticleList_3")->isChecked());
        QCOMPARE(Child<QComboBox>(&d, "cmbTreeShowLocate")->currentIndex(), 1);
        QVERIFY(Child(&d, "cmbTreeShowLocate")->isEnabled());
        QCOMPARE(Child<QLineEdit>(&d, "txtShowLines")->text(), QStringLiteral("7"));
        QCOMPARE(Child<QComboBox>(&d, "cmbSideKeyWork")->currentIndex(), 1);
        // The stored choice is selected even though the box is disabled, so switching the check
        // box on later brings back the earlier choice instead of the first item.
        QVERIFY(!Child(&d, "cmbSideKeyWork")->isEnabled());
        // An entry with a command but no title keeps empty brackets; "-Empty-" appears when both
        // are missing. The list has exactly four rows, whether used or not.
        QCOMPARE(Entries(&d), QStringList({"1:[エディタ]\tC:\\TOOLS\\ED.EXE", "2:[]\tgrep x",
                                           "3:-Empty-", "4:[a]b]\trun"}));
        QVERIFY(Child<QRadioButton>(&d, "optFontsize_0")->isChecked());
        QCOMPARE(Child<QComboBox>(&d, "cmbFonts")->currentText(),
                 QString::fromStdString(in.FontName));
        // The swatches hand back the stored number, while the palette checks below look at the
        // colour drawn from it. For the background the number is a reference to a system colour
        // and not a colour value.
        QCOMPARE(d.ForeSwatch(), 0x0080FFu);
        QCOMPARE(d.BackSwatch(), kSystemWindow);
        auto* sample = Child<QLineEdit>(&d, "txtSample");
        QCOMPARE(sample->font().family(), QString::fromStdString(in.FontName));
        QCOMPARE(sample->font().pointSizeF(), 9.75);
        QVERIFY(sample->font().bold());
        QCOMPARE(sample->palette().color(QPalette::Text), QColor(255, 128, 0));
        QCOMPARE(Child(&d, "lblForeColor")->palette().color(QPalette::Window), QColor(255, 128, 0));

        // A title holding "]" stays whole and keeps the command apart from it.
        Settings out = in;
        d.WriteBack(out);
        QCOMPARE(out.CommandName[4], std::string("a]b"));
        QCOMPARE(out.Command[4], std::string("run"));
    }

    void fontList() {
        const QStringList entries = FontEntries();
        QVERIFY(!entries.isEmpty());
        for (int i = 0; i < entries.size(); ++i) {
            const QString& e = entries[i];
            QVERIFY2(!e.startsWith('@') && !e.startsWith('%') && !e.startsWith('&'), qPrintable(e));
            // indexOf finds the first occurrence, so an entry listed twice fails at its second
            // position.
            QVERIFY2(entries.indexOf(e) == i, qPrintable("twice: " + e));
            if (i > 0) {
                // Order is checked without regard to case, matching neighbours pairwise; equal is
                // allowed because two names may differ in case alone.
                QVERIFY2(entries[i - 1].compare(e, Qt::CaseInsensitive) <= 0, qPrintable(e));
            }
        }
        // An exact match is selected; a name that is not installed selects the
        // family shown in its place, else the first entry.
        const QString last = entries.last();
        // The second name must differ from the last entry in a way that tests exact matching.
        // Normally that is its lower-case form; a name already in lower case gets an "x" appended,
        // since lowering it would leave it the same and prove nothing.
        const QString names[] = {last, last.toLower() == last ? last + "x" : last.toLower(),
                                 QStringLiteral("ＭＳ 明朝")};
        const QString expected[] = {last, ShownFamily(names[1]), ShownFamily(names[2])};
        for (int i = 0; i < 3; ++i) {
            Settings s;
            s.FontName = names[i].toStdString();
            test::ScriptedFeedback fb;
            QWDCust d(fb);
            d.Fill(s);
            QCOMPARE(Child<QComboBox>(&d, "cmbFonts")->currentText(), expected[i]);
        }
    }

    // Each row gives the stored font and size, the fields that pressing OK may change, and the
    // values they change to. OK writes back what the dialog shows, so a stored value the dialog
    // cannot show is replaced even though the user touched nothing.
    void okWithoutChanges_data() {
        QTest::addColumn<QString>("fontName");
        QTest::addColumn<QString>("fontSize");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("storedSize");
        const QStringList fonts = FontEntries();
        QTest::addRow("installed font")
            << fonts.last() << "Small" << QStringList{} << fonts.last() << "Small";
        // Holds where this font is not installed: the name is then replaced by the family shown
        // for it. The size "xyz" starts with neither l nor s and becomes "Middle".
        QTest::addRow("unknown font, odd size")
            << "ＭＳ 明朝"
            << "xyz" << QStringList{"FontName", "FontSize"} << ShownFamily("ＭＳ 明朝") << "Middle";
        // "large" selects the right option by its first letter, yet counts as changed because the
        // full word "Large" is written back.
        QTest::addRow("size by its first letter")
            << fonts.last() << "large" << QStringList{"FontSize"} << fonts.last() << "Large";
    }
    void okWithoutChanges() {
        QFETCH(QString, fontName);
        QFETCH(QString, fontSize);
        QFETCH(QStringList, changed);
        QFETCH(QString, storedName);
        QFETCH(QString, storedSize);
        test::ScriptedFeedback fb;
        State state(fb);
        state.settings = Base();
        state.settings.FontName = fontName.toStdString();
        state.settings.FontSize = fontSize.toStdString();
        // Copied before the dialog opens, as ShowSettingsDialog changes state.settings in place on
        // OK.
        const Settings before = state.settings;
        std::array<QString, 4> captions;
        QVERIFY(Run(
            state, [](QWidget* d) { ClickOk(d); }, &captions));
        QCOMPARE(Diff(before, state.settings), changed);
        QCOMPARE(QString::fromStdString(state.settings.FontName), storedName);
        QCOMPARE(QString::fromStdString(state.settings.FontSize), storedSize);
        // captions[i] belongs to entry i + 1. An entry with a command but no title gives an empty
        // caption, which is why the second is "" and not "なし"; that word stands for the unused
        // entries 3 and 4.
        QCOMPARE(captions, (std::array<QString, 4>{"エディタ", "", "なし", "なし"}));
    }

    // Centred on the viewer by outer sizes, with the normal cursor once shown.
    void opensOverTheViewer() {
        QWidget viewer;
        viewer.setGeometry(20, 10, 700, 500);  // inside the 800 x 600 offscreen screen
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        test::ScriptedFeedback fb;
        State state(fb);
        QPoint at, expected;
        // Starts true so that a callback that did not run makes the test fail. The two points
        // would not reveal it, since both begin at 0, 0 and compare equal.
        bool busy = true;
        test::WhenModal([&](QWidget* d) {
            // frameGeometry takes in the window frame and title bar; geometry() would leave them
            // out and shift the expected position wherever the platform draws a frame.
            const QRect outer = viewer.frameGeometry();
            const QSize own = d->frameGeometry().size();
            expected = QPoint(outer.left() + (outer.width() - own.width()) / 2,
                              outer.top() + (outer.height() - own.height()) / 2);
            at = d->frameGeometry().topLeft();
            // Sampled while the dialog is open, because an override cursor still set at this point
            // would be what the user sees over it.
            busy = QApplication::overrideCursor() != nullptr;
            QTest::mouseClick(Child(d, "cmdCancel"), Qt::LeftButton);
        });
        QVERIFY(!ShowSettingsDialog(state, &viewer));
        QCOMPARE(at, expected);
        QVERIFY(!busy);
    }

    void cancelLeavesSettings_data() {
        QTest::addColumn<int>("way");
        QTest::addRow("Cancel") << 0;
        QTest::addRow("Esc") << 1;
        QTest::addRow("close box") << 2;
    }
    // Changes a check box, a number, a command title, the font and a colour, then leaves by one of
    // the three ways. Edits must stay inside the dialog until OK, so the settings have to equal
    // the copy taken before.
    void cancelLeavesSettings() {
        QFETCH(int, way);
        test::ScriptedFeedback fb;
        State state(fb);
        state.settings = Base();
        const Settings before = state.settings;
        const bool ok = Run(state, [way](QWidget* d) {
            QTest::mouseClick(Child<QCheckBox>(d, "chkArticleList_1"), Qt::LeftButton);
            Child<QLineEdit>(d, "txtShowLines")->setText("3");
            // A row has to be selected before the title is changed, so that the edit belongs to
            // entry 1.
            Child<QListWidget>(d, "lstCommands")->setCurrentRow(0);
            Child<QLineEdit>(d, "txtComment")->setText("changed");
            Child<QComboBox>(d, "cmbFonts")->setCurrentIndex(0);
            QTest::mouseClick(Child(d, "cmdDefaultColor_0"), Qt::LeftButton);
            switch (way) {
                case 0:
                    QTest::mouseClick(Child(d, "cmdCancel"), Qt::LeftButton);
                    break;
                case 1:
                    // Sent to whichever control has the focus, as a real key press would be, so it
                    // also proves that control lets Esc through to the dialog.
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    break;
                default:
                    // close() has to report false, meaning the close event was refused, while the
                    // check after the switch wants the dialog hidden all the same. The dialog
                    // therefore ends itself instead of being closed by the event.
                    QVERIFY(!d->close());
                    break;
            }
            QVERIFY(!d->isVisible());
        });
        QVERIFY(!ok);
        QCOMPARE(Diff(before, state.settings), QStringList{});
    }

    // The size columns run large, middle, small, but the expected captions run the other way,
    // following the option buttons 0 to 2.
    void sizeCaptions_data() {
        QTest::addColumn<QString>("large");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("small");
        QTest::addColumn<QStringList>("captions");  // Small, Middle, Large
        QTest::addColumn<double>("largePoints");
        // With all three sizes empty the built-in captions and sizes apply.
        QTest::addRow("built-in") << ""
                                  << ""
                                  << ""
                                  << QStringList{" 9.75 pt.(&S)", "12.00 pt.(&M)", "13.50 pt.(&L)"}
                                  << 13.5;
        // One size being set is enough to drop the built-in captions for the others too: the empty
        // ones read ". pt." and do not fall back to 9.75 or 12.00. A whole number keeps its point,
        // so "16" becomes "16. pt.".
        QTest::addRow("only large")
            << "16"
            << ""
            << "" << QStringList{". pt.(&S)", ". pt.(&M)", "16. pt.(&L)"} << 16.0;
        QTest::addRow("all three")
            << "13.5"
            << "12"
            << "9.75" << QStringList{"9.75 pt.(&S)", "12. pt.(&M)", "13.5 pt.(&L)"} << 13.5;
        // Rounding touches the caption alone: 10.125 is shown as "10.13" but stays 10.125 as the
        // size used and stored. Trailing zeros are dropped, so "9.10" reads "9.1".
        QTest::addRow("rounded to two decimals")
            << "10.125"
            << "9.10"
            << "" << QStringList{". pt.(&S)", "9.1 pt.(&M)", "10.13 pt.(&L)"} << 10.125;
    }
    void sizeCaptions() {
        QFETCH(QString, large);
        QFETCH(QString, middle);
        QFETCH(QString, small);
        QFETCH(QStringList, captions);
        QFETCH(double, largePoints);
        Settings s;
        s.LargeSize = large.toStdString();
        s.MiddleSize = middle.toStdString();
        s.SmallSize = small.toStdString();
        Shown shown(s);
        QWDCust& d = shown.d;
        QStringList got;
        for (int k = 0; k < 3; ++k) {
            got << Child<QRadioButton>(&d, QStringLiteral("optFontsize_%1").arg(k))->text();
        }
        QCOMPARE(got, captions);
        // The size options are on the second page, which must be in front before one of them can
        // be clicked.
        d.ShowPage(1);
        QTest::mouseClick(Child(&d, "optFontsize_2"), Qt::LeftButton);
        QCOMPARE(Child(&d, "txtSample")->font().pointSizeF(), largePoints);
        Settings out = s;
        d.WriteBack(out);
        QCOMPARE(out.FontSize, std::string("Large"));
        // The point size is written along with the word "Large", and unrounded, so it must match
        // the number the user configured and not the caption.
        QCOMPARE(out.FontPointSize, largePoints);
    }

    // The first letter decides, in either case: l gives option 2, s gives option 0, and everything
    // else, the empty string included, falls to the middle option 1.
    void sizeOptionByFirstLetter_data() {
        QTest::addColumn<QString>("fontSize");
        QTest::addColumn<int>("option");
        QTest::addRow("Large") << "Large" << 2;
        QTest::addRow("lower-case l") << "l" << 2;
        QTest::addRow("Middle") << "Middle" << 1;
        QTest::addRow("SMALL") << "SMALL" << 0;
        QTest::addRow("other letter") << "xyz" << 1;
        QTest::addRow("empty") << "" << 1;
    }
    void sizeOptionByFirstLetter() {
        QFETCH(QString, fontSize);
        QFETCH(int, option);
        Settings s;
        s.FontSize = fontSize.toStdString();
        test::ScriptedFeedback fb;
        QWDCust d(fb);
        d.Fill(s);
        QVERIFY(Child<QRadioButton>(&d, QStringLiteral("optFontsize_%1").arg(option))->isChecked());
        // Indexed by option number, so the order is small, middle, large; these are the built-in
        // sizes, as no own sizes are configured.
        const double sizes[] = {9.75, 12, 13.5};
        QCOMPARE(Child(&d, "txtSample")->font().pointSizeF(), sizes[option]);
    }

    // Two separate rules are covered: which keys the box accepts while typing, and what it makes
    // of its content when the focus leaves. A zero or an empty box is tolerated during editing and
    // becomes "1" on leaving.
    void showLines_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("extraKeys");  // 1 Backspace, 2 select all and Delete
        QTest::addColumn<QString>("afterKeys");
        QTest::addColumn<QString>("afterLeaving");
        QTest::addRow("letter") << 5 << "a" << 0 << "5"
                                << "5";
        QTest::addRow("minus") << 5 << "-" << 0 << "5"
                               << "5";
        QTest::addRow("space") << 5 << " " << 0 << "5"
                               << "5";
        // Backspace has no effect in this box, whereas selecting the text and pressing Delete
        // empties it, as the last row shows.
        QTest::addRow("Backspace") << 5 << "" << 1 << "5"
                                   << "5";
        QTest::addRow("digit") << 5 << "7" << 0 << "57"
                               << "57";
        QTest::addRow("zero") << 0 << "" << 0 << "0"
                              << "1";
        // Typed behind the "0" already there, two zeros give "000", which still counts as zero on
        // leaving.
        QTest::addRow("zeros typed") << 0 << "00" << 0 << "000"
                                     << "1";
        QTest::addRow("emptied") << 5 << "" << 2 << ""
                                 << "1";
    }
    void showLines() {
        QFETCH(int, rows);
        QFETCH(QString, typed);
        QFETCH(int, extraKeys);
        QFETCH(QString, afterKeys);
        QFETCH(QString, afterLeaving);
        Settings s;
        s.ArticleListRows = rows;
        Shown shown(s);
        auto* box = Child<QLineEdit>(&shown.d, "txtShowLines");
        box->setFocus();
        // Puts the cursor at the end with nothing selected, so typing "7" after "5" gives "57"
        // instead of replacing it or landing in front.
        box->end(false);
        QTest::keyClicks(box, typed);
        if (extraKeys == 1) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else if (extraKeys == 2) {
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
        }
        QCOMPARE(box->text(), afterKeys);
        // Moving the focus to another control is what sets off the correction of the number;
        // before this line the box must still hold the raw text.
        Child(&shown.d, "chkBoardSkip")->setFocus();
        QCOMPARE(box->text(), afterLeaving);
    }

    // Enter presses OK without leaving the box; the box still hands over its number.
    void okByEnterInShowLines() {
        test::ScriptedFeedback fb;
        State state(fb);
        // Zero is displayed as "0", as showLines establishes, so a result of 1 shows that OK
        // corrects the number even when the box did not lose the focus.
        state.settings.ArticleListRows = 0;
        QVERIFY(Run(state, [](QWidget* d) {
            auto* box = Child<QLineEdit>(d, "txtShowLines");
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
        }));
        QCOMPARE(state.settings.ArticleListRows, 1);
    }

    // Follows a title typed into an unused entry through both Enter keys, OK and a second opening.
    // In these two boxes Enter moves the focus on, title to command to list, and does not press OK
    // as it does in txtShowLines.
    void editEmptyEntry() {
        test::ScriptedFeedback fb;
        State state(fb);
        state.settings = Base();
        std::array<QString, 4> captions;
        QVERIFY(Run(
            state,
            [](QWidget* d) {
                auto* list = Child<QListWidget>(d, "lstCommands");
                auto* title = Child<QLineEdit>(d, "txtComment");
                auto* command = Child<QLineEdit>(d, "txtCommand");
                // A used entry is selected first so the boxes hold text; the empty boxes after
                // selecting row 2 then prove that they were cleared and not merely still blank.
                list->setCurrentRow(0);
                list->setCurrentRow(2);
                QCOMPARE(title->text(), QString());
                QCOMPARE(command->text(), QString());
                title->setFocus();
                QTest::keyClicks(title, "X");
                QTest::keyClick(title, Qt::Key_Return);
                QCOMPARE(QApplication::focusWidget(), command);
                // Enter has already rewritten the entry: with a title it is no longer "-Empty-",
                // though nothing follows the tab yet.
                QCOMPARE(list->item(2)->text(), QStringLiteral("3:[X]\t"));
                QTest::keyClick(command, Qt::Key_Return);
                QCOMPARE(QApplication::focusWidget(), list);
                QCOMPARE(list->item(2)->text(), QStringLiteral("3:[X]\t"));
                ClickOk(d);
            },
            &captions));
        // List row 2 is settings index 3 and caption index 2.
        QCOMPARE(state.settings.CommandName[3], std::string("X"));
        QCOMPARE(state.settings.Command[3], std::string());
        // The caption is the title even though the command is empty; "なし" is for entries that have
        // neither.
        QCOMPARE(captions[2], QStringLiteral("X"));
        // The command stayed empty, so the next opening shows the entry unused.
        QVERIFY(!Run(state, [](QWidget* d) {
            QCOMPARE(Entries(d)[2], QStringLiteral("3:-Empty-"));
            QTest::mouseClick(Child(d, "cmdCancel"), Qt::LeftButton);
        }));
    }

    void emptiedTitleKeepsCommand() {
        test::ScriptedFeedback fb;
        State state(fb);
        state.settings = Base();
        std::array<QString, 4> captions;
        QVERIFY(Run(
            state,
            [](QWidget* d) {
                auto* list = Child<QListWidget>(d, "lstCommands");
                auto* title = Child<QLineEdit>(d, "txtComment");
                list->setCurrentRow(0);
                QCOMPARE(title->text(), QStringLiteral("エディタ"));
                QCOMPARE(Child<QLineEdit>(d, "txtCommand")->text(),
                         QStringLiteral("C:\\TOOLS\\ED.EXE"));
                title->setFocus();
                title->selectAll();
                QTest::keyClick(title, Qt::Key_Delete);
                ClickOk(d);  // the click takes the focus: leaving the box rewrites the entry
            },
            &captions));
        QCOMPARE(state.settings.CommandName[1], std::string());
        QCOMPARE(state.settings.Command[1], std::string("C:\\TOOLS\\ED.EXE"));
        // Still has its command, so the caption is empty and not "なし".
        QCOMPARE(captions[0], QString());
    }

    // Clicking another entry first ends the edit of the one selected.
    void editThenSelectOther() {
        Shown shown(Base());
        auto* list = Child<QListWidget>(&shown.d, "lstCommands");
        auto* command = Child<QLineEdit>(&shown.d, "txtCommand");
        list->setCurrentRow(1);
        command->setFocus();
        command->selectAll();
        QTest::keyClicks(command, "sort -r");
        // The click goes to the viewport because that is the widget of an item view that receives
        // mouse events, and visualItemRect gives its rectangle in viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        // The edit has to reach row 1 before the selection moves. Were it stored afterwards, "sort
        // -r" would end up in entry 1, which the last check guards against.
        QCOMPARE(Entries(&shown.d)[1], QStringLiteral("2:[]\tsort -r"));
        QCOMPARE(command->text(), QStringLiteral("C:\\TOOLS\\ED.EXE"));
        QCOMPARE(Entries(&shown.d)[0], QStringLiteral("1:[エディタ]\tC:\\TOOLS\\ED.EXE"));
    }

    void browseForCommand_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("command");
        QTest::addRow("chosen") << true << "/usr/bin/env";
        QTest::addRow("cancelled") << false << "grep x";
    }
    // Opens the file dialog from the second entry, whose command is "grep x". The path is typed in
    // both rows, so the cancelled one shows that Cancel discards it.
    void browseForCommand() {
        QFETCH(bool, accept);
        QFETCH(QString, command);
        Shown shown(Base());
        auto* list = Child<QListWidget>(&shown.d, "lstCommands");
        list->setCurrentRow(1);
        QString title;
        // Armed before the button is clicked, because that click opens a nested modal dialog and
        // returns when it has been closed.
        test::WhenModal([&title, accept](QWidget* f) {
            title = f->windowTitle();
            Child<QLineEdit>(f, "SFN")->setText("/usr/bin/env");
            QTest::mouseClick(Child(f, accept ? "cmdOK" : "cmdCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(Child(&shown.d, "cmdReferExec"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("外部実行ファイル"));
        // Up to here only the text box is checked; the list entry is a separate step that happens
        // on leaving the box.
        QCOMPARE(Child<QLineEdit>(&shown.d, "txtCommand")->text(), command);
        // The entry takes the new command over when the box is left.
        shown.d
            .activateWindow();  // the offscreen platform gives the activation back only when asked
        QVERIFY(QTest::qWaitForWindowActive(&shown.d));
        // The box must own the focus first, as handing it to the list counts as leaving only then.
        Child(&shown.d, "txtCommand")->setFocus();
        list->setFocus();
        QCOMPARE(Entries(&shown.d)[1], QStringLiteral("2:[]\t") + command);
    }

    void colours() {
        Settings s = Base();
        Shown shown(s);
        QWDCust& d = shown.d;
        d.ShowPage(1);
        // Keeps what the picker showed on opening. The parts start at -1, a value none of the
        // expected colours contains, so a picker that did not open fails the comparison.
        struct Seen {
            int parts[3] = {-1, -1, -1};
            uint32_t sample = 0;
            QPoint pos;
        } seen;
        // Clicks the select button k, 0 for the text and 1 for the background colour, records the
        // picker's starting values and closes it by OK or Cancel without moving a bar. Each call
        // overwrites what the one before it saw.
        auto pick = [&](int k, bool ok) {
            test::WhenModal([&seen, ok](QWidget* w) {
                auto* picker = qobject_cast<ColorSel*>(w);
                QVERIFY(picker);
                for (int i = 0; i < 3; ++i) {
                    seen.parts[i] =
                        Child<QScrollBar>(w, QStringLiteral("RGBScroll_%1").arg(i))->value();
                }
                seen.sample = picker->SampleColor();
                // Read while the picker is still open, for the position check further down.
                seen.pos = w->pos();
                QTest::mouseClick(Child(w, ok ? "cmdOK" : "cmdCancel"), Qt::LeftButton);
            });
            QTest::mouseClick(Child(&d, QStringLiteral("cmdSelectColor_%1").arg(k)),
                              Qt::LeftButton);
        };

        pick(0, false);
        // Bars 0, 1 and 2 are red, green and blue, so 0x0080FF opens the picker at 255, 128, 0.
        QCOMPARE(std::vector<int>(seen.parts, seen.parts + 3), std::vector<int>({255, 128, 0}));
        QCOMPARE(seen.sample, 0x0080FFu);
        const QSize own = TwipsSize(4815, 1575);
        // The origin is the dialog's outer corner, but the sizes are the inner ones, unlike the
        // settings dialog itself, which is centred by outer sizes.
        QCOMPARE(seen.pos, QPoint(d.frameGeometry().left() + (d.width() - own.width()) / 2,
                                  d.frameGeometry().top() + (d.height() - own.height()) / 2));
        QCOMPARE(d.ForeSwatch(), 0x0080FFu);

        // "標準" stores the reference; the picker starts from the colour it
        // stands for (a dark theme's light text here), and OK without a
        // change keeps the reference.
        const QPalette before = QApplication::palette();
        // The palette belongs to the whole application, hence the copy kept in before. WindowText
        // and Text get the same colour, so the result does not depend on which of the two the
        // reference is resolved through.
        QPalette dark = before;
        dark.setColor(QPalette::WindowText, QColor(230, 220, 210));
        dark.setColor(QPalette::Text, QColor(230, 220, 210));
        dark.setColor(QPalette::Base, QColor(30, 40, 50));
        QApplication::setPalette(dark);
        QTest::mouseClick(Child(&d, "cmdDefaultColor_0"), Qt::LeftButton);
        QCOMPARE(d.ForeSwatch(), kSystemWindowText);
        QCOMPARE(Child(&d, "lblForeColor")->palette().color(QPalette::Window),
                 QColor(230, 220, 210));
        pick(0, false);
        QCOMPARE(std::vector<int>(seen.parts, seen.parts + 3), std::vector<int>({230, 220, 210}));
        QCOMPARE(seen.sample, 230u + (220u << 8) + (210u << 16));
        QCOMPARE(d.ForeSwatch(), kSystemWindowText);
        pick(0, true);
        QCOMPARE(d.ForeSwatch(), kSystemWindowText);
        test::WhenModal([](QWidget* w) {
            // Moving a single bar is enough to turn the reference into a fixed colour: red becomes
            // 8 while green 220 and blue 210 stay at the values the picker started from.
            Child<QScrollBar>(w, "RGBScroll_0")->setValue(8);
            ClickOk(w);
        });
        QTest::mouseClick(Child(&d, "cmdSelectColor_0"), Qt::LeftButton);
        QCOMPARE(d.ForeSwatch(), 8u + (220u << 8) + (210u << 16));
        auto* sample = Child(&d, "txtSample");
        QCOMPARE(sample->palette().color(QPalette::Text), QColor(8, 220, 210));
        QTest::mouseClick(Child(&d, "cmdDefaultColor_1"), Qt::LeftButton);
        pick(1, true);
        // The background reference stands for the palette's Base colour, here 30, 40, 50, and
        // survives an OK without a change just as the text one does.
        QCOMPARE(std::vector<int>(seen.parts, seen.parts + 3), std::vector<int>({30, 40, 50}));
        QCOMPARE(d.BackSwatch(), kSystemWindow);
        // Put back before the test goes on, or later tests would see the dark colours.
        QApplication::setPalette(before);

        QTest::mouseClick(Child(&d, "cmdDefaultColor_0"), Qt::LeftButton);
        QTest::mouseClick(Child(&d, "cmdDefaultColor_1"), Qt::LeftButton);
        QCOMPARE(d.BackSwatch(), kSystemWindow);
        Settings out = s;
        // The settings already hold kSystemWindow, so a different colour is put in first;
        // otherwise a WriteBack that skipped the field would pass unnoticed.
        out.BackColor = 0xFFFFFF;
        d.WriteBack(out);
        QCOMPARE(out.ForeColor, kSystemWindowText);
        QCOMPARE(out.BackColor, kSystemWindow);
    }

    // Changes the font, size, weight and background in turn and checks the sample after each step,
    // without OK or a refill in between.
    void sampleFollows() {
        Shown shown(Base());
        QWDCust& d = shown.d;
        d.ShowPage(1);
        auto* sample = Child(&d, "txtSample");
        auto* fonts = Child<QComboBox>(&d, "cmbFonts");
        fonts->setCurrentIndex(0);
        QCOMPARE(sample->font().family(), fonts->itemText(0));
        QTest::mouseClick(Child(&d, "optFontsize_2"), Qt::LeftButton);
        QCOMPARE(sample->font().pointSizeF(), 13.5);
        QTest::mouseClick(Child(&d, "ChkFontBold"), Qt::LeftButton);
        // Base has bold switched on, so a single click turns it off.
        QVERIFY(!sample->font().bold());
        test::WhenModal([](QWidget* w) {
            Child<QScrollBar>(w, "RGBScroll_2")->setValue(200);
            ClickOk(w);
        });
        QTest::mouseClick(Child(&d, "cmdSelectColor_1"), Qt::LeftButton);
        // The background reference started the bars at the palette's base colour.
        const QColor base = QApplication::palette().color(QPalette::Base);
        // Bar 2 is blue, so just that part becomes 200 while red and green keep the base colour's
        // values.
        const QColor chosen(base.red(), base.green(), 200);
        QCOMPARE(d.BackSwatch(), FromQColor(chosen));
        QCOMPARE(sample->palette().color(QPalette::Base), chosen);
        // The text colour is checked again to show that choosing a background leaves it alone.
        QCOMPARE(sample->palette().color(QPalette::Text), QColor(255, 128, 0));
    }

    void pageKeys() {
        Shown shown(Base());
        QWDCust& d = shown.d;
        const std::array<QWidget*, 2> pages{Child(&d, "Page_0"), Child(&d, "Page_1")};
        // Keys go to the control that has the focus, not to the dialog, so the test covers the
        // route a real Alt key takes through the focused control.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
        QCOMPARE(d.FrontPage(), 1);
        QVERIFY(pages[1]->isVisible() && !pages[0]->isVisible());
        // Switching pages also moves the focus, to the font box on this page and to the first
        // check box on the other.
        QCOMPARE(QApplication::focusWidget(), Child(&d, "cmbFonts"));

        // The answer must be waiting before the key is sent, because the message is asked while
        // that key press is being handled.
        shown.fb.QueueAnswer(Answer::Ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::AltModifier);
        QCOMPARE(shown.fb.asked.size(), size_t(1));
        QCOMPARE(QString::fromStdString(shown.fb.asked[0].text),
                 QStringLiteral("現在、未対応です"));
        QCOMPARE(shown.fb.asked[0].icon, Icon::None);
        QCOMPARE(shown.fb.asked[0].title, std::string(kAppTitle));
        QCOMPARE(shown.fb.asked[0].buttons, Buttons::Ok);
        // The third page is not available: its key shows a message and the current page stays in
        // front with its controls visible.
        QCOMPARE(d.FrontPage(), 1);
        QVERIFY(pages[1]->isVisible());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::AltModifier);
        QCOMPARE(d.FrontPage(), 0);
        QCOMPARE(QApplication::focusWidget(), Child(&d, "chkArticleList_0"));

        // The keys work from inside a text box too; the disabled tab ignores clicks.
        Child(&d, "txtComment")->setFocus();
        shown.fb.QueueAnswer(Answer::Ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::AltModifier);
        // The list of asked messages keeps growing over the test, so the second message brings it
        // to 2; the click on the disabled tab below must leave it there.
        QCOMPARE(shown.fb.asked.size(), size_t(2));
        QCOMPARE(d.FrontPage(), 0);
        QTest::mouseClick(Child(&d, "BoxTag_2"), Qt::LeftButton);
        QCOMPARE(shown.fb.asked.size(), size_t(2));
        // An enabled tab reacts to the mouse as well, leading to the same page as Alt+2.
        QTest::mouseClick(Child(&d, "BoxTag_1"), Qt::LeftButton);
        QCOMPARE(d.FrontPage(), 1);
    }
};

// Supplies main() with a QApplication, which must exist before a test creates a widget or reads
// the fonts. The moc output is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestQwdCust)
#include "tst_qwd_cust.moc"
