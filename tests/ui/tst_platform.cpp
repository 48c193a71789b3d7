// The Qt platform layer: twips, colours, the font stand-in, message boxes,
// busy cursor and starting programs.

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <cstdio>

#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/platform/colors.h"
#include "ui/platform/fonts.h"
#include "ui/platform/process.h"
#include "ui/platform/qt_feedback.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/units.h"

using namespace qwd;

// Exercises the layer between the program and Qt against a live application: unit and colour
// conversion, font choice, message boxes, the wait cursor and process start. QTest runs the
// private slots in the order they are declared, and the slot ending in _data feeds its rows to the
// slot of the same name. The font tests depend on what the machine has installed, so they skip or
// take another branch when a family is absent. The class holds no fields, but the override cursor
// belongs to the whole application, so a test that sets it has to clear it again.
class TstPlatform : public QObject {
    Q_OBJECT

  private slots:
    void twipsFollowTheLogicalDpi();
    void colorValuesHaveRedInTheLowestByte();
    void systemColorsFollowThePalette();
    void fontStandInIsAnInstalledFixedPitchJapaneseFamily();
    void installedFontIsKept();
    void storedJapaneseNamesGetColumnFonts_data();
    void storedJapaneseNamesGetColumnFonts();
    void proportionalFamiliesAreNoColumnFonts();
    void missingJapaneseFontIsSaidInLatinLetters();
    void queuedAnswersShowNothingAndRecordTheQuestion();
    void messageBoxShowsTheExactQuestion();
    void busyCursorNests();
    void startDetachedSplitsLikeAShell();
};

void TstPlatform::twipsFollowTheLogicalDpi() {
    // Expected values come from the screen's own DPI, so the test holds on any display. At 96 dpi,
    // 1440 twips (one inch) give 96 pixels and 720 give 48.
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    QCOMPARE(TwipsToPx(1440), qRound(dpi));
    QCOMPARE(TwipsToPx(720), qRound(dpi / 2));
    QCOMPARE(TwipsToPx(0), 0);
    QCOMPARE(PxToTwips(qRound(dpi)), 1440);
    // The arguments are x, y, width and height, not two corners. At 96 dpi this is QRect(96, 48,
    // 192, 96).
    QCOMPARE(TwipsRect(1440, 720, 2880, 1440),
             QRect(qRound(dpi), qRound(dpi / 2), qRound(2 * dpi), qRound(dpi)));
}

void TstPlatform::colorValuesHaveRedInTheLowestByte() {
    QPalette palette;
    struct Row {
        uint32_t value;
        QColor color;
    };
    // Row 0x0A80FF has three different bytes: 0xFF is red 255, 0x80 is green 128, 0x0A is blue 10.
    // Swapped red and blue would show there, while the grey and black rows would pass either way.
    const Row rows[] = {
        {0x0000FF, QColor(255, 0, 0)},    {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},    {0xC0C0C0, QColor(192, 192, 192)},
        {0x0A80FF, QColor(255, 128, 10)}, {0x000000, QColor(0, 0, 0)},
    };
    for (const Row& row : rows) {
        QCOMPARE(ToQColor(row.value, palette), row.color);
        QCOMPARE(FromQColor(row.color), row.value);
    }
}

void TstPlatform::systemColorsFollowThePalette() {
    QPalette palette;
    // Colours that differ in every channel, so a mix-up of the two roles cannot pass unnoticed.
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    palette.setColor(QPalette::Base, QColor(4, 5, 6));
    // With the high bit set, the value is a reference into the palette instead of a colour: 8 at
    // the low end picks WindowText, 5 picks Base.
    QCOMPARE(ToQColor(0x80000008, palette), QColor(1, 2, 3));
    QCOMPARE(ToQColor(0x80000005, palette), QColor(4, 5, 6));

    QWidget parent;
    auto* child = new QWidget(&parent);
    ApplyColors(child, 0x0000FF, 0xFFFFFF);
    QCOMPARE(child->palette().color(QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(child->palette().color(QPalette::Base), QColor(255, 255, 255));

    // Back to the two references: the child now takes what its parent has,
    // also after the parent's palette changes.
    ApplyColors(child, 0x80000008, 0x80000005);
    // Only these two roles change on a copy of the parent's palette. Qt passes a parent's role
    // down only where the child has not set that role itself, so the checks below fail if
    // ApplyColors stores looked-up colours in the child instead of clearing its own.
    QPalette changed = parent.palette();
    changed.setColor(QPalette::WindowText, QColor(0, 128, 0));
    changed.setColor(QPalette::Base, QColor(255, 255, 0));
    parent.setPalette(changed);
    QCOMPARE(child->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QCOMPARE(child->palette().color(QPalette::Base), QColor(255, 255, 0));
}

void TstPlatform::fontStandInIsAnInstalledFixedPitchJapaneseFamily() {
    if (QFontDatabase::families().contains(QStringLiteral("ＭＳ 明朝"))) {
        QSKIP("the original font is installed here");
    }
    const QString family = ResolveFontFamily(QStringLiteral("ＭＳ 明朝"));
    QVERIFY(QFontDatabase::families().contains(family));
    QVERIFY(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese));

    const QFont font = DesignTextFont();
    // QFont::family() only repeats the name asked for; QFontInfo tells which family Qt really
    // matched.
    QCOMPARE(QFontInfo(font).family(), family);
    QCOMPARE(font.pointSizeF(), 12.0);
    // The ruler's columns: every half-width character one column, every
    // full-width character exactly two.
    const QFontMetrics m(font);
    // A narrow and a wide letter have equal advances only in a fixed-pitch font.
    const int column = m.horizontalAdvance(QLatin1Char('i'));
    QCOMPARE(m.horizontalAdvance(QLatin1Char('W')), column);
    QCOMPARE(m.horizontalAdvance(QStringLiteral("明")), 2 * column);
    QCOMPARE(m.horizontalAdvance(QStringLiteral("ｱ")), column);
    // Advances may come from a fallback font, so this checks that the chosen font itself has the
    // glyph.
    QVERIFY(m.inFontUcs4(U'明'));
}

void TstPlatform::installedFontIsKept() {
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    const QString installed = families.front();
    QCOMPARE(ResolveFontFamily(installed), installed);
    // Lookup ignores case but returns the installed spelling, not the one passed in.
    QCOMPARE(ResolveFontFamily(installed.toLower()), installed);
    const QFont bold = MakeFont(installed, 9.5, true);
    QCOMPARE(bold.family(), installed);
    QCOMPARE(bold.pointSizeF(), 9.5);
    QVERIFY(bold.bold());
}

void TstPlatform::storedJapaneseNamesGetColumnFonts_data() {
    // Stored names as setups hold them, in either language of the family;
    // each must end in a family that keeps the ruler's columns, in any locale.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("installedOnly");  // a row only where the family exists
    QTest::addRow("ＭＳ 明朝") << QStringLiteral("ＭＳ 明朝") << false;
    QTest::addRow("ＭＳ ゴシック") << QStringLiteral("ＭＳ ゴシック") << false;
    QTest::addRow("ＭＳ Ｐ明朝") << QStringLiteral("ＭＳ Ｐ明朝") << false;
    QTest::addRow("IPAMincho") << QStringLiteral("IPAMincho") << true;
    QTest::addRow("IPA明朝") << QStringLiteral("IPA明朝") << true;
    // Lower case on purpose: a stored name need not match the spelling of the installed family.
    QTest::addRow("ipagothic") << QStringLiteral("ipagothic") << true;
}

void TstPlatform::storedJapaneseNamesGetColumnFonts() {
    QFETCH(QString, stored);
    QFETCH(bool, installedOnly);
    // Without any Japanese family there is nothing a name could resolve to that keeps the columns.
    if (!HasJapaneseFamily()) {
        QSKIP("no Japanese font installed");
    }
    if (installedOnly && !QFontDatabase::hasFamily(stored)) {
        QSKIP("font not installed");
    }
    const QString family = ResolveFontFamily(stored);
    QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
    const QFont font = MakeFont(stored, 12.0, false);
    QCOMPARE(QFontInfo(font).family(), family);
    QVERIFY2(IsColumnFont(font), qPrintable(family));
    // Bold and a fractional size must not upset the columns either, as rounded advances could
    // break the two-to-one ratio.
    QVERIFY(IsColumnFont(MakeFont(stored, 9.75, true)));
}

void TstPlatform::proportionalFamiliesAreNoColumnFonts() {
    struct Row {
        const char* family;
        bool columns;
    };
    const Row rows[] = {{"IPAPGothic", false},
                        {"IPAPMincho", false},
                        {"IPAGothic", true},
                        {"IPAMincho", true},
                        {"DejaVu Sans", false}};
    // Counts the families really tested, so a machine with none of them reports a skip and not an
    // empty pass.
    int checked = 0;
    for (const Row& row : rows) {
        const QString family = QString::fromUtf8(row.family);
        // Qt silently substitutes another font for an unknown family, and the result would then
        // describe the wrong font.
        if (!QFontDatabase::hasFamily(family)) {
            continue;
        }
        // Built directly and not through MakeFont, which resolves the name first and could put a
        // column font in place of the family under test.
        QFont font(family);
        font.setPointSizeF(12.0);
        QVERIFY2(IsColumnFont(font) == row.columns, row.family);
        ++checked;
    }
    if (checked == 0) {
        QSKIP("none of the fonts is installed");
    }
}

void TstPlatform::missingJapaneseFontIsSaidInLatinLetters() {
    test::ScriptedFeedback feedback;
    // Queued before the call so that the report gets its answer without opening a box. With a
    // Japanese font present it stays unused.
    feedback.QueueAnswer(Answer::Ok);
    std::FILE* err = std::tmpfile();
    QVERIFY(err);
    if (HasJapaneseFamily()) {
        // With a Japanese font there is nothing to say.
        QVERIFY(!ReportMissingJapaneseFont(feedback, err));
        QVERIFY(feedback.asked.empty());
        // A file position of zero shows that nothing was written to the stream either.
        QCOMPARE(std::ftell(err), 0L);
        std::fclose(err);
        return;
    }
    QVERIFY(ReportMissingJapaneseFont(feedback, err));
    QCOMPARE(feedback.asked.size(), size_t(1));
    const std::string& text = feedback.asked[0].text;
    // The text has to name the package that supplies the missing font.
    QVERIFY(text.find("fonts-ipafont-mincho") != std::string::npos);
    // Latin letters only: there is no font to show anything else.
    QVERIFY(std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7F; }));
    // The title is held to the same limit. Both bounds matter: bytes of a multi-byte character are
    // negative where char is signed and above 0x7F where it is not.
    QVERIFY(std::all_of(feedback.asked[0].title.begin(), feedback.asked[0].title.end(),
                        [](char c) { return c > 0 && c < 0x7F; }));
    // The stream was just written, and C requires a repositioning call before it is read; this
    // also returns to the start.
    std::rewind(err);
    char line[512] = {};
    QVERIFY(std::fgets(line, sizeof line, err));
    // fgets keeps the newline, so it is part of the comparison. The second read must fail, which
    // proves that exactly one line was written.
    QCOMPARE(std::string(line), "qwd: " + text + "\n");
    QVERIFY(!std::fgets(line, sizeof line, err));
    std::fclose(err);
}

void TstPlatform::queuedAnswersShowNothingAndRecordTheQuestion() {
    test::ScriptedFeedback feedback;
    // Answers are handed out in the order queued: No to the first question, Cancel to the second.
    feedback.QueueAnswer(Answer::No);
    feedback.QueueAnswer(Answer::Cancel);
    QCOMPARE(
        feedback.Message("終了しますか？", Icon::Question, kAppTitle, Buttons::YesNo, Answer::No),
        Answer::No);
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    // The default here is Ok but the result is Cancel, so the queued answer counts and not the
    // default.
    QCOMPARE(feedback.Message("書けません", Icon::Stop, kErrorTitle, Buttons::OkCancel, Answer::Ok),
             Answer::Cancel);
    QCOMPARE(feedback.asked.size(), size_t(2));
    QCOMPARE(feedback.asked[0].text, std::string("終了しますか？"));
    QCOMPARE(feedback.asked[0].icon, Icon::Question);
    QCOMPARE(feedback.asked[0].title, std::string(kAppTitle));
    QCOMPARE(feedback.asked[0].buttons, Buttons::YesNo);
    QCOMPARE(feedback.asked[0].defaultButton, Answer::No);
    // Spelled out instead of using kErrorTitle, which pins the constant's text including its two
    // spaces.
    QCOMPARE(feedback.asked[1].title, std::string("QwdWin  Error"));
    QCOMPARE(feedback.asked[1].icon, Icon::Stop);
    feedback.Beep();
    QCOMPARE(feedback.beeps, 1);
}

void TstPlatform::messageBoxShowsTheExactQuestion() {
    // The first four fields go into Message, the box fields are what Qt must show for them, and
    // the key leads to the expected answer.
    struct Row {
        Icon icon;
        Buttons buttons;
        Answer defaultButton;
        std::string title;
        QMessageBox::Icon boxIcon;
        QMessageBox::StandardButtons boxButtons;
        QMessageBox::StandardButton boxDefault;
        Qt::Key key;  // pressed in the box: Enter takes the default, Esc the way out
        Answer expected;
    };
    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    const QMessageBox::StandardButtons yesNoCancel = yesNo | QMessageBox::Cancel;
    const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    // The Escape rows for YesNo and YesNoCancel have Yes as default but expect No and Cancel, so
    // returning the default would fail. With Ok as the only button, Escape still gives Ok.
    const Row rows[] = {
        {Icon::Stop, Buttons::Ok, Answer::Ok, kErrorTitle, QMessageBox::Critical, QMessageBox::Ok,
         QMessageBox::Ok, Qt::Key_Return, Answer::Ok},
        {Icon::Question, Buttons::YesNo, Answer::No, kAppTitle, QMessageBox::Question, yesNo,
         QMessageBox::No, Qt::Key_Return, Answer::No},
        {Icon::Question, Buttons::YesNo, Answer::Yes, kAppTitle, QMessageBox::Question, yesNo,
         QMessageBox::Yes, Qt::Key_Escape, Answer::No},
        {Icon::Information, Buttons::YesNoCancel, Answer::Yes, kAppTitle, QMessageBox::Information,
         yesNoCancel, QMessageBox::Yes, Qt::Key_Escape, Answer::Cancel},
        {Icon::Exclamation, Buttons::OkCancel, Answer::Cancel, kAppTitle, QMessageBox::Warning,
         okCancel, QMessageBox::Cancel, Qt::Key_Return, Answer::Cancel},
        {Icon::None, Buttons::Ok, Answer::Ok, "", QMessageBox::NoIcon, QMessageBox::Ok,
         QMessageBox::Ok, Qt::Key_Escape, Answer::Ok},
    };
    for (const Row& row : rows) {
        QtFeedback feedback;
        bool seen = false;
        // Set up before the call, since Message returns only once the box has been answered; the
        // key press at the end of the lambda closes it.
        test::WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->text(), QStringLiteral("ドライブが準備されていません"));
            QCOMPARE(box->icon(), row.boxIcon);
            // An empty title means the program's title.
            QCOMPARE(box->windowTitle(),
                     QString::fromStdString(row.title.empty() ? kAppTitle : row.title));
            QCOMPARE(box->standardButtons(), row.boxButtons);
            QCOMPARE(box->defaultButton(), box->button(row.boxDefault));
            QTest::keyClick(box, row.key);
        });
        const Answer a = feedback.Message("ドライブが準備されていません", row.icon, row.title,
                                          row.buttons, row.defaultButton);
        // Without this, a box that never appeared would leave all the checks in the lambda unrun
        // and unnoticed.
        QVERIFY(seen);
        QCOMPARE(a, row.expected);
    }
}

void TstPlatform::busyCursorNests() {
    QtFeedback feedback;
    QVERIFY(!QApplication::overrideCursor());
    {
        // Two scopes are open at once, and leaving the block ends both. The cursor must be gone
        // afterwards, so each end has to match one begin.
        BusyScope outer(feedback);
        BusyScope inner(feedback);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(!QApplication::overrideCursor());
    feedback.EndBusy();  // one too many changes nothing
    QVERIFY(!QApplication::overrideCursor());
    feedback.BeginBusy();  // left open: the destructor restores it
    { QtFeedback other; }
    // The other object never began a busy state, so its destruction must leave this one's cursor
    // alone.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    feedback.EndBusy();
    QVERIFY(!QApplication::overrideCursor());
}

void TstPlatform::startDetachedSplitsLikeAShell() {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.str());
    dir.Write("src file", "abc");
    // Quotes keep "a b; c" one argument, and no shell sees the ";".
    const QString line = QStringLiteral("/bin/cp \"%1/src file\" \"%1/a b; c\"").arg(folder);
    QVERIFY(StartProgram(SplitCommandLine(line)) > 0);
    // The copy runs detached, so the test polls. QFile::size() is 0 while the file does not exist
    // and 3 once "abc" has arrived.
    QTRY_VERIFY(QFile(folder + "/a b; c").size() == 3);
    // This name would be left if the quoted target were cut at its first space.
    QVERIFY(!QFile::exists(folder + "/a"));

    // The C++ escapes come off first: the third line reads it\'s 'a"b' and gives it's and a"b.
    // Quoted and bare pieces that touch form one word, '' gives an empty word, and $HOME and *
    // stay as typed because nothing is expanded.
    struct Row {
        const char* line;
        QStringList words;
    } rows[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"'x y' \"p q\"", {"x y", "p q"}},
        {"it\\'s 'a\"b'", {"it's", "a\"b"}},
        {"\"a\\\"b\" ''", {"a\"b", ""}},
        {"pre'mid dle'post", {"premid dlepost"}},
        {"$HOME *", {"$HOME", "*"}},
    };
    for (const Row& r : rows) {
        QCOMPARE(SplitCommandLine(QString::fromUtf8(r.line)), r.words);
    }

    // Zero means that nothing was started, both for a program that does not exist and for a blank
    // line, which has no words.
    QCOMPARE(StartProgram(SplitCommandLine(QStringLiteral("/nonexistent/program arg"))), 0);
    QCOMPARE(StartProgram(SplitCommandLine(QStringLiteral("   "))), 0);

    // The program's services start programs for real unless a test says otherwise.
    UiServices services;
    QCOMPARE(services.startProgram(SplitCommandLine(QStringLiteral("/nonexistent/program"))), 0);
    QStringList seen;
    // Replacing the function lets a test catch the argument list without starting a process; the
    // LL suffix makes the lambda return a long long.
    services.startProgram = [&](const QStringList& argv) {
        seen = argv;
        return 42LL;
    };
    QCOMPARE(services.startProgram(SplitCommandLine(QStringLiteral("editor 'a file'"))), 42);
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    QCOMPARE(seen, (QStringList{"editor", "a file"}));
}

// With Qt Widgets in use, this main creates a QApplication, which the widgets, fonts and cursor
// above need. The moc include follows because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TstPlatform)
#include "tst_platform.moc"
