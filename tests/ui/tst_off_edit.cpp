// The built-in editor driven through its menus, keys and events.

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "core/app/state.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"
#include "core/text/text_file.h"
#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/dialogs/filer.h"
#include "ui/dialogs/qwd_cust_dialog.h"
#include "ui/editor/off_edit.h"
#include "ui/editor/ruler_label.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/units.h"

using namespace qwd;
namespace fs = std::filesystem;

namespace {

// Drives a real OffEdit through window events, menu actions, keys and direct calls, then checks
// its two texts, the files on disk and the messages it raised. Each test builds its own Setup,
// whose State points the upload files, tmpdir and BackUpDir into a temporary folder. Answers have
// to be queued in ScriptedFeedback before the step that asks, in the order of the questions. Most
// tests call Activate first, because the first activation loads the upload files. The board text
// is in box 0 and the mail text in box 1; which one is current is read from State::EditIndex.
const std::string kCrLf = "\r\n";

// One editor on a temporary setup: upload files, tmpdir and BackUpDir.
struct Setup {
    // The order of these members matters. state is initialised with feedback, and editor is built
    // from state and services, so it is declared after them and destroyed before them.
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    std::unique_ptr<OffEdit> editor;
    QWidget viewer;

    // Fills the state before the editor is built on it. Tests still change state.net or
    // state.settings afterwards, since the editor reads many of them only on activation or when it
    // needs them. Each facemark spells its own place, so a test sees which one was used: k = 0, m
    // = 2 gives "F1/2", the Ctrl set of F1; m = 0 is the plain set and m = 1 the Shift set.
    Setup() {
        fs::create_directories(dir.path() / "tmp");
        fs::create_directories(dir.path() / "backup");
        state.programDir = dir.str();
        state.net.upfilename = (dir.path() / "BBSUP.TXT").string();
        state.net.mailfilename = (dir.path() / "MAILUP.TXT").string();
        state.net.tmpdir = (dir.path() / "tmp").string();
        state.settings.BackUpDir = (dir.path() / "backup").string();
        state.net.referenceletter = "> ";
        for (int k = 0; k < 10; ++k) {
            for (int m = 0; m < 3; ++m) {
                state.facemarks[k][m] = "F" + std::to_string(k + 1) + "/" + std::to_string(m);
            }
        }
        editor = std::make_unique<OffEdit>(state, services);
        editor->SetViewer(&viewer);
    }

    void Activate() { Send(QEvent::WindowActivate); }
    void Deactivate() { Send(QEvent::WindowDeactivate); }
    // sendEvent delivers at once and does not take the event over, so the event can live on the
    // stack and its effects are complete when the call returns. No window has to be shown for
    // this.
    void Send(QEvent::Type type) {
        QEvent e(type);
        QApplication::sendEvent(editor.get(), &e);
    }
    // Looks the box up by object name: 0 is the board text, 1 the mail text.
    QPlainTextEdit* Box(int i) {
        return editor->findChild<QPlainTextEdit*>(QStringLiteral("EditBox_%1").arg(i));
    }
    QAction* Action(const char* name) { return editor->findChild<QAction*>(QLatin1String(name)); }
    // Gives the file's content undecoded, which is why Japanese content is compared with
    // test::Sjis(...), while the editor's Text() is compared with plain UTF-8 literals.
    std::string File(const std::string& name) {
        return test::ReadFile((dir.path() / name).string());
    }
    bool Exists(const std::string& name) { return fs::exists(dir.path() / name); }
    // The texts of all messages so far in the order raised, error boxes as well as questions.
    // Tests that care only about later ones clear feedback.asked first.
    std::vector<std::string> Asked() {
        std::vector<std::string> out;
        for (const auto& a : feedback.asked) {
            out.push_back(a.text);
        }
        return out;
    }
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself but
// supplies the rows for the slot of the same name, which then runs once for each row with a new
// Setup.
class TestOffEdit : public QObject {
    Q_OBJECT
  private slots:
    void namesAndLayout();
    void firstActivation_data();
    void firstActivation();
    void backupNumbering();
    void safetyCopies();
    void closeQuestions_data();
    void closeQuestions();
    void functionKeys_data();
    void functionKeys();
    void functionBarFollowsModifiers();
    void ctrlTabShowsViewer();
    void toggleThenSaveWritesMailFile();
    void foldSelection();
    void foldCaretLineByCtrlA();
    void handOver();
    void copyWithoutSelectionTakesLine();
    void referencePaste();
    void timeStampTakenWhenOpened();
    void signatureItems();
    void unreadableFileInsertsNothing();
    void tooLargeFilesAreNeitherLoadedNorDiscarded();
    void clearEmptiesBoth();
    void handOverBeforeActivationKeepsBlock();
    void settingsDialogColoursReachBoxes();
    void readColoursReachRulerLabel();
    void exitKeepsTextThatCouldNotBeSaved();
    void menuItemsInOrder();
    void pickerTitlesFoldersAndNames();
    void untouchedTextsAreNeverAskedAbout();
    void newUploadFileFollowsNetData();
    void rulerStandsOverTheTextColumns_data();
    void rulerStandsOverTheTextColumns();
    void textsStayWithTheirNetwork_data();
    void textsStayWithTheirNetwork();
    void fileChangedOutsideIsKept_data();
    void fileChangedOutsideIsKept();
    void activationFollowsFileChangedOutside();
    void postsSavedBeforeClosingStay();
};

// A block can arrive before the upload files were ever loaded. The file's content then has to go
// in front of the block, not replace it, and the text counts as modified because the block is not
// in the file yet. The answer is queued ahead of HandOver so that it is ready whichever of the two
// calls brings up the question.
void TestOffEdit::handOverBeforeActivationKeepsBlock() {
    Setup s;
    s.dir.Write("BBSUP.TXT", "saved\r\n");
    s.feedback.QueueAnswer(Answer::No);  // keep the upload file
    s.editor->HandOver(TextKind::Board, "block\r\n");
    s.Activate();
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("saved\r\nblock\r\n"));
    QVERIFY(s.editor->IsModified(TextKind::Board));
}

void TestOffEdit::namesAndLayout() {
    Setup s;
    // Set before the activation so that the ruler shows it. The mark for 64 is the "|" at index
    // 63, the 64th column, which is the fourth of the five characters taken from index 60 below.
    s.state.net.FixedLocation = 64;
    s.Activate();
    QCOMPARE(s.editor->objectName(), QStringLiteral("OffEdit"));
    QCOMPARE(s.editor->windowTitle(), QStringLiteral("ＱＷＤ内蔵オフ書きエディタ"));
    const QString ruler = s.editor->findChild<QLabel*>("Label1")->text();
    QCOMPARE(ruler.size(), 100);
    QCOMPARE(ruler.mid(60, 5), QStringLiteral("---|+"));
    // Other code and tests reach these children by object name, so a renamed one would be lost
    // without a compile error. The name is passed as the message to show which one is missing.
    for (const char* name :
         {"Ruler",         "FunctionBar",    "cmdFunc_0",         "cmdFunc_9",
          "EditBox_0",     "EditBox_1",      "mnuClear",          "mnuOpen",
          "mnuSave",       "mnuRenameSave",  "mnuExit",           "mnuClipCut",
          "mnuClipCopy",   "mnuClipPaste",   "mnuReferencePaste", "mnuReferFileValue",
          "mnuTimeStamps", "mnuTimeStamp_0", "mnuTimeStamp_6",    "mnuSignature_0",
          "mnuTglValue",   "mnuFixForm",     "mnuIDListShow",     "mnuHelpContents",
          "mnuAbout"}) {
        QVERIFY2(s.editor->findChild<QObject*>(QLatin1String(name)), name);
    }
    // Entry 0 is disabled, and the signatures that are read get the entries from 1 on.
    QVERIFY(!s.Action("mnuSignature_0")->isEnabled());
    QCOMPARE(s.Action("mnuFixForm")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    // The bar's groups: F4 and F5, F8 and F9 stand apart.
    auto left = [&](int i) {
        return s.editor->findChild<QPushButton*>(QStringLiteral("cmdFunc_%1").arg(i))->x();
    };
    // Compares the step between neighbours across a group border with a step inside a group. In
    // twips that is 3240 - 2340 = 900 against 780, and the same again at F8 and F9.
    QVERIFY(left(4) - left(3) > left(3) - left(2));
    QVERIFY(left(8) - left(7) > left(7) - left(6));
    const int twipsLeft[10] = {0, 780, 1560, 2340, 3240, 4020, 4800, 5580, 6480, 7260};
    for (int i = 0; i < 10; ++i) {
        const QRect g =
            s.editor->findChild<QPushButton*>(QStringLiteral("cmdFunc_%1").arg(i))->geometry();
        // Buttons are 795 twips wide but stand 780 apart, so neighbours in a group overlap by 15
        // twips. At a group border the step of 900 leaves a gap of 105.
        QCOMPARE(g, QRect(TwipsToPx(twipsLeft[i]), 0, TwipsToPx(795), TwipsToPx(315)));
    }
    QCOMPARE(s.editor->findChild<QWidget*>("FunctionBar")->height(), TwipsToPx(315));
    auto* label = s.editor->findChild<QLabel*>("Label1");
    QCOMPARE(label->x(), TwipsToPx(60));
    const int rulerHeight = label->height() + TwipsToPx(15);
    QCOMPARE(s.editor->findChild<QWidget*>("Ruler")->height(), rulerHeight);
    // The text has to begin right below the ruler, with no gap or overlap. The box's position is
    // mapped to the central widget because its own y is relative to its direct parent.
    QCOMPARE(s.Box(0)->mapTo(s.editor->centralWidget(), QPoint(0, 0)).y(), rulerHeight);
}

// The last row has one file missing: that file must bring no question and leave no backup, while
// the other one is handled as usual.
void TestOffEdit::firstActivation_data() {
    QTest::addColumn<bool>("mailPresent");
    QTest::addColumn<bool>("boardPresent");
    QTest::addColumn<bool>("discard");
    QTest::addRow("none") << false << false << false;
    QTest::addRow("both kept") << true << true << false;
    QTest::addRow("both discarded") << true << true << true;
    QTest::addRow("board only, discarded") << false << true << true;
}

// The first activation asks about each upload file that exists, mail before board. No loads the
// file into its text; Yes moves its content to a numbered file in tmpdir and leaves the text
// empty.
void TestOffEdit::firstActivation() {
    QFETCH(bool, mailPresent);
    QFETCH(bool, boardPresent);
    QFETCH(bool, discard);
    Setup s;
    if (mailPresent) {
        s.dir.Write("MAILUP.TXT", test::Sjis("メール本文"));  // no final line break
    }
    if (boardPresent) {
        s.dir.Write("BBSUP.TXT", test::Sjis("ボード\r\n二行目\r\n"));
    }
    // One answer for each file that exists, because a missing file is not asked about.
    for (int i = 0; i < int(mailPresent) + int(boardPresent); ++i) {
        s.feedback.QueueAnswer(discard ? Answer::Yes : Answer::No);
    }
    s.Activate();

    std::vector<std::string> expected;
    if (mailPresent) {
        expected.push_back("ﾒｰﾙｱｯﾌﾟﾌｧｲﾙ " + s.state.net.mailfilename + " の内容を破棄しますか？");
    }
    if (boardPresent) {
        expected.push_back("ｱｯﾌﾟﾌｧｲﾙ " + s.state.net.upfilename + " の内容を破棄しますか？");
    }
    QCOMPARE(s.Asked(), expected);
    for (const auto& a : s.feedback.asked) {
        QCOMPARE(a.icon, Icon::Information);
        QCOMPARE(a.buttons, Buttons::YesNo);
        // No is the default, so confirming the box without reading it keeps the posts.
        QCOMPARE(a.defaultButton, Answer::No);
        QCOMPARE(a.title, std::string(kAppTitle));
    }
    // The loader completes a last line that has no line break: the mail file ends without one and
    // the text gets CR LF. The board file already ends with one and gets no second.
    const std::string mailText = mailPresent && !discard ? "メール本文\r\n" : "";
    const std::string boardText = boardPresent && !discard ? "ボード\r\n二行目\r\n" : "";
    QCOMPARE(s.editor->Text(TextKind::Mail), mailText);
    QCOMPARE(s.editor->Text(TextKind::Board), boardText);
    // Loading is not an edit. If it counted as one, closing right after the activation would ask
    // to save texts nobody had touched.
    QVERIFY(!s.editor->IsModified(TextKind::Board));
    QVERIFY(!s.editor->IsModified(TextKind::Mail));
    QCOMPARE(s.Exists("MAILUP.TXT"), mailPresent && !discard);
    QCOMPARE(s.Exists("BBSUP.TXT"), boardPresent && !discard);
    QCOMPARE(s.Exists("tmp/MAILS000.TMP"), mailPresent && discard);
    QCOMPARE(s.Exists("tmp/BBSUP000.TMP"), boardPresent && discard);
    if (boardPresent && discard) {
        QCOMPARE(s.File("tmp/BBSUP000.TMP"), test::Sjis("ボード\r\n二行目\r\n"));
    }
    // The board text is the current one after the first activation, even when only the mail file
    // was there.
    QCOMPARE(s.state.EditIndex, TextKind::Board);
    QCOMPARE(s.state.EditFileName, s.state.net.upfilename);

    // Later activations load nothing again.
    s.feedback.asked.clear();
    s.Activate();
    QVERIFY(s.feedback.asked.empty());
}

// The new backup takes the number after the highest one present, not the first gap: with 000, 001
// and 007 in tmpdir it becomes 008, and 002 stays unused. That way no older backup is overwritten
// and the numbers keep the order in which the files were discarded.
void TestOffEdit::backupNumbering() {
    Setup s;
    s.dir.Write("tmp/MAILS000.TMP", "a\r\n");
    s.dir.Write("tmp/MAILS001.TMP", "b\r\n");
    s.dir.Write("tmp/MAILS007.TMP", "c\r\n");
    s.dir.Write("MAILUP.TXT", "mail\r\n");
    s.feedback.QueueAnswer(Answer::Yes);
    s.Activate();
    QCOMPARE(s.File("tmp/MAILS008.TMP"), std::string("mail\r\n"));
    QCOMPARE(s.File("tmp/MAILS007.TMP"), std::string("c\r\n"));
    QVERIFY(!s.Exists("MAILUP.TXT"));

    // Without tmpdir the file is still deleted, with no backup and no message.
    Setup t;
    t.state.net.tmpdir.clear();
    t.dir.Write("BBSUP.TXT", "board\r\n");
    t.feedback.QueueAnswer(Answer::Yes);
    t.Activate();
    QCOMPARE(t.feedback.asked.size(), size_t(1));
    QVERIFY(!t.Exists("BBSUP.TXT"));
    // Setup always creates the tmp folder, so an empty folder here shows that no backup was
    // written, not that there was no place for one.
    QVERIFY(fs::is_empty(t.dir.path() / "tmp"));
}

// Leaving the window writes both texts to BackUpDir without asking. The fixed CR LF added to each
// gives "board" a blank line at its end but only completes "mail", which had no line break of its
// own.
void TestOffEdit::safetyCopies() {
    Setup s;
    s.Activate();
    s.editor->HandOver(TextKind::Board, "board\r\n");
    s.editor->HandOver(TextKind::Mail, "mail");
    s.Deactivate();
    // Each text and one CR LF, a final line break not removed.
    QCOMPARE(s.File("backup/TMP$BBS$.QWD"), std::string("board\r\n\r\n"));
    QCOMPARE(s.File("backup/TMP$MAIL.QWD"), std::string("mail\r\n"));

    Setup t;
    // An empty BackUpDir turns the copies off. The folder itself still exists, so the check below
    // would see a stray copy.
    t.state.settings.BackUpDir.clear();
    t.Activate();
    t.Deactivate();
    QVERIFY(fs::is_empty(t.dir.path() / "backup"));
}

// The answers are listed in the order asked: mail, then board. A Cancel for the mail does not stop
// the board question, and a Cancel to either question keeps the window and both texts. Answers
// travel as int because a data column needs a type known to Qt's meta-type system.
void TestOffEdit::closeQuestions_data() {
    QTest::addColumn<bool>("userClose");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<bool>("mailSaved");
    QTest::addColumn<bool>("boardSaved");
    const int yes = int(Answer::Yes), no = int(Answer::No), cancel = int(Answer::Cancel);
    QTest::addRow("user: cancel, then no")
        << true << QList<int>{cancel, no} << true << false << false;
    QTest::addRow("user: no, cancel") << true << QList<int>{no, cancel} << true << false << false;
    QTest::addRow("user: yes, yes") << true << QList<int>{yes, yes} << false << true << true;
    QTest::addRow("program: no, yes") << false << QList<int>{no, yes} << false << false << true;
}

// close() stands for the user closing the window and offers Cancel; Exit() asks the same two
// questions with only Yes and No. Either way each modified text is asked about once.
void TestOffEdit::closeQuestions() {
    QFETCH(bool, userClose);
    QFETCH(QList<int>, answers);
    QFETCH(bool, stays);
    QFETCH(bool, mailSaved);
    QFETCH(bool, boardSaved);
    Setup s;
    s.Activate();
    s.editor->show();
    s.editor->HandOver(TextKind::Mail, "mail\r\n");
    s.editor->HandOver(TextKind::Board, "board\r\n");
    s.feedback.asked.clear();
    for (int a : answers) {
        s.feedback.QueueAnswer(Answer(a));
    }
    if (userClose) {
        s.editor->close();
    } else {
        s.editor->Exit();
    }
    // The two questions differ in one detail: a space stands before を after the board file's name,
    // but none after the mail file's name.
    QCOMPARE(s.Asked(), (std::vector<std::string>{s.state.net.mailfilename + "を保存しますか？",
                                                  s.state.net.upfilename + " を保存しますか？"}));
    for (const auto& a : s.feedback.asked) {
        QCOMPARE(a.buttons, userClose ? Buttons::YesNoCancel : Buttons::YesNo);
        QCOMPARE(a.title, std::string("QwdWin 内蔵エディタ"));
        QCOMPARE(a.icon, Icon::Information);
    }
    QCOMPARE(s.editor->isVisible(), stays);
    QCOMPARE(s.Exists("MAILUP.TXT"), mailSaved);
    QCOMPARE(s.Exists("BBSUP.TXT"), boardSaved);
    if (mailSaved) {
        QCOMPARE(s.File("MAILUP.TXT"), std::string("mail\r\n"));
    }
    // Closing empties both texts, also one that was answered with No, so a later post does not
    // start behind old text.
    QCOMPARE(s.editor->Text(TextKind::Mail), stays ? std::string("mail\r\n") : std::string());
    QCOMPARE(s.editor->Text(TextKind::Board), stays ? std::string("board\r\n") : std::string());
}

// An empty "inserted" column means the key must change nothing. Ctrl and Shift together, and Alt,
// have no set of facemarks, and F11 lies beyond the ten keys that have them.
void TestOffEdit::functionKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("inserted");
    QTest::addRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << "F1/0";
    QTest::addRow("Shift+F1") << int(Qt::Key_F1) << int(Qt::ShiftModifier) << "F1/1";
    QTest::addRow("Ctrl+F1") << int(Qt::Key_F1) << int(Qt::ControlModifier) << "F1/2";
    QTest::addRow("Ctrl+F10") << int(Qt::Key_F10) << int(Qt::ControlModifier) << "F10/2";
    QTest::addRow("Ctrl+Shift+F1")
        << int(Qt::Key_F1) << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
    QTest::addRow("Alt+F1") << int(Qt::Key_F1) << int(Qt::AltModifier) << "";
    QTest::addRow("F11") << int(Qt::Key_F11) << int(Qt::NoModifier) << "";
}

void TestOffEdit::functionKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, inserted);
    Setup s;
    s.Activate();
    s.editor->HandOver(TextKind::Board, "ab");
    QTextCursor c = s.Box(0)->textCursor();
    c.setPosition(1);
    // Positions 1 to 2 cover "b", so F1 turns "ab" into "aF1/0". Where nothing is inserted the
    // selected "b" has to survive, so the box still reads "ab".
    c.setPosition(2, QTextCursor::KeepAnchor);  // "b" selected: it is replaced
    s.Box(0)->setTextCursor(c);
    QTest::keyClick(s.Box(0), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const QString expected = inserted.isEmpty() ? QStringLiteral("ab") : "a" + inserted;
    QCOMPARE(s.Box(0)->toPlainText(), expected);
}

// The labels on the bar follow the modifier keys as they are pressed and released in the text box,
// without any function key being hit.
void TestOffEdit::functionBarFollowsModifiers() {
    Setup s;
    s.Activate();
    auto* f1 = s.editor->findChild<QPushButton*>("cmdFunc_0");
    QCOMPARE(f1->text(), QStringLiteral("F1/0"));
    QTest::keyPress(s.Box(0), Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(f1->text(), QStringLiteral("F1/1"));
    // Clicking while Shift is held inserts the Shift facemark.
    f1->click();
    QCOMPARE(s.Box(0)->toPlainText(), QStringLiteral("F1/1"));
    QTest::keyRelease(s.Box(0), Qt::Key_Shift, Qt::NoModifier);
    QCOMPARE(f1->text(), QStringLiteral("F1/0"));
    QTest::keyPress(s.Box(0), Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(f1->text(), QStringLiteral("F1/2"));
    // Ctrl and Alt together have no set either, and the bar goes back to the plain labels.
    QTest::keyPress(s.Box(0), Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(f1->text(), QStringLiteral("F1/0"));
}

void TestOffEdit::ctrlTabShowsViewer() {
    Setup s;
    s.Activate();
    // Hidden again here, since otherwise the check below would pass without the key doing
    // anything.
    s.viewer.hide();  // the first activation brought it to the front
    QTest::keyClick(s.Box(0), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(s.viewer.isVisible());
    QCOMPARE(s.Box(0)->toPlainText(), QString());  // the key is swallowed
}

// Saving writes only the current text. After the switch that is the mail text, so no board file
// may appear, and the saved file gets the final CR LF that was not typed.
void TestOffEdit::toggleThenSaveWritesMailFile() {
    Setup s;
    s.Activate();
    s.Action("mnuTglValue")->trigger();
    QCOMPARE(s.state.EditIndex, TextKind::Mail);
    QCOMPARE(s.state.EditFileName, s.state.net.mailfilename);
    QTest::keyClicks(s.Box(1), "mail text");
    QVERIFY(s.editor->IsModified(TextKind::Mail));
    s.Action("mnuSave")->trigger();
    QCOMPARE(s.File("MAILUP.TXT"), std::string("mail text\r\n"));
    QVERIFY(!s.Exists("BBSUP.TXT"));
    QVERIFY(!s.editor->IsModified(TextKind::Mail));
}

// Folds only the selected part. With a width of 10, "0123456789abc" becomes "0123456789" and
// "abc", and the lines around it stay as they are.
void TestOffEdit::foldSelection() {
    Setup s;
    s.state.net.FixedLocation = 10;
    s.Activate();
    s.editor->HandOver(TextKind::Board, "keep\r\n0123456789abc\r\nnext\r\n");
    QTextCursor c = s.Box(0)->textCursor();
    // The document counts a line break as one position, not two as in CR LF: "keep" and its break
    // take 0 to 4, so the long line starts at 5 and its 13 characters end at 18.
    c.setPosition(5);
    c.setPosition(5 + 13, QTextCursor::KeepAnchor);  // the long line, without its break
    s.Box(0)->setTextCursor(c);
    s.Action("mnuFixForm")->trigger();
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("keep\r\n0123456789\r\nabc\r\nnext\r\n"));
    QVERIFY(!s.Box(0)->textCursor().hasSelection());
}

void TestOffEdit::foldCaretLineByCtrlA() {
    Setup s;
    s.state.net.FixedLocation = 10;
    s.Activate();
    s.editor->HandOver(TextKind::Board, "0123456789。x");
    // Shortcuts work only in the active window, so the key must not be sent before the window has
    // become active.
    QVERIFY(QTest::qWaitForWindowActive(s.editor.get()));
    s.Box(0)->setFocus();
    // QPlainTextEdit takes Ctrl+A as "select all" by itself, so the editor's shortcut has to win
    // over it. With nothing selected the caret's line is folded. The ten digits fill the width of
    // 10, yet 。 must not begin a line, so it stays as an eleventh character and only "x" moves
    // down.
    QTest::keyClick(s.Box(0), Qt::Key_A, Qt::ControlModifier);
    // The fold, not "select all": 。 stays at the end of the first line.
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("0123456789。\r\nx"));
}

// A handed-over block is added behind the existing text, blank lines included, and its text
// becomes the current one with the caret at the end. It reaches the upload file only by a later
// save.
void TestOffEdit::handOver() {
    Setup s;
    s.Activate();
    s.editor->HandOver(TextKind::Mail, "old\r\n");
    // The other text is made current first, so that the checks below show HandOver switching back
    // to the mail.
    s.editor->BringToFront(TextKind::Board);
    s.editor->HandOver(TextKind::Mail, "code\r\n\r\nbottom\r\n");
    QCOMPARE(s.editor->Text(TextKind::Mail), std::string("old\r\ncode\r\n\r\nbottom\r\n"));
    QVERIFY(s.editor->IsModified(TextKind::Mail));
    QVERIFY(s.editor->isVisible());
    QCOMPARE(s.state.EditIndex, TextKind::Mail);
    QCOMPARE(s.state.EditFileName, s.state.net.mailfilename);
    QVERIFY(s.Box(1)->textCursor().atEnd());
    QVERIFY(!s.Exists("MAILUP.TXT"));
}

// With nothing selected, cutting takes the whole line the caret is in, together with its line
// break. The clipboard holds the break as LF, while Text() gives CR LF.
void TestOffEdit::copyWithoutSelectionTakesLine() {
    Setup s;
    s.Activate();
    s.editor->HandOver(TextKind::Board, "one\r\ntwo\r\n");
    QTextCursor c = s.Box(0)->textCursor();
    c.setPosition(1);
    s.Box(0)->setTextCursor(c);
    s.editor->ClipCut();
    QCOMPARE(ClipboardText(), QStringLiteral("one\n"));
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("two\r\n"));
}

void TestOffEdit::referencePaste() {
    Setup s;
    s.Activate();
    ClipboardSetText(QStringLiteral("a\nb\nc"));
    s.editor->ReferencePaste();
    // The reference letter goes in front of each line that ends with a line break. "c" is the
    // unfinished last line and stays without it.
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("> a\r\n> b\r\nc"));
    // An empty clipboard removes the selection and inserts nothing.
    s.Box(0)->selectAll();
    ClipboardClear();
    s.editor->ReferencePaste();
    QCOMPARE(s.editor->Text(TextKind::Board), std::string());
}

// The time is taken when the menu opens and is used for whichever entry is chosen afterwards, so
// the entry inserts what its caption showed. Here the clock passes midnight in between, and both
// the inserted text and the other caption still give the 30th.
void TestOffEdit::timeStampTakenWhenOpened() {
    Setup s;
    s.Activate();
    DateTime now{1995, 8, 30, 23, 59, 59};
    // The lambda refers to the local variable, so assigning to now further down moves the editor's
    // clock.
    s.services.clock = [&] { return now; };
    auto* menu = s.editor->findChild<QMenu*>("mnuTimeStamps");
    // Stands for opening the menu, which a test could not do without the popup waiting for input.
    emit menu->aboutToShow();
    now = DateTime{1995, 8, 31, 0, 0, 59};
    s.Action("mnuTimeStamp_2")->trigger();
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("1995/08/30(Wed) 23:59:59"));
    QCOMPARE(s.Action("mnuTimeStamp_3")->text(), QStringLiteral("1995年08月30日(水)"));
}

// A line starting with @ names a signature and the lines up to the next one are its body. The body
// is inserted behind a line break, so "work" gives CR LF, "Taro" and "QWD", and the second one
// follows at the caret.
void TestOffEdit::signatureItems() {
    Setup s;
    s.state.net.signaturefile =
        s.dir.Write("SIGN.TXT", test::Sjis("@work\r\nTaro\r\nQWD\r\n@R&D\r\nx\r\n"));
    QVERIFY(ReadSignatures(s.state.net.signaturefile, s.state.net.charset, s.state.Signatures,
                           s.state.fb()));
    s.Activate();
    QAction* first = s.Action("mnuSignature_1");
    QVERIFY(first && first->isEnabled());
    QCOMPARE(first->text(), QStringLiteral("work"));
    // In a menu caption a single & marks the access key, so the & of a name has to be doubled to
    // be shown.
    QCOMPARE(s.Action("mnuSignature_2")->text(), QStringLiteral("R&&D"));
    first->trigger();
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("\r\nTaro\r\nQWD\r\n"));
    s.Action("mnuSignature_2")->trigger();
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("\r\nTaro\r\nQWD\r\n\r\nx\r\n"));
}

// A file that can't be read gives a Stop message and false, and the text stays as it was. A
// readable one goes in at the caret with no line break in front, hence "keepl1", and its last line
// gets the break it lacked.
void TestOffEdit::unreadableFileInsertsNothing() {
    Setup s;
    s.Activate();
    s.editor->HandOver(TextKind::Board, "keep");
    s.feedback.QueueAnswer(Answer::Ok);
    QVERIFY(!s.editor->InsertFileContent((s.dir.path() / "missing.txt").string()));
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("keep"));
    QCOMPARE(s.feedback.asked.back().icon, Icon::Stop);
    const std::string two = s.dir.Write("two.txt", "l1\r\nl2");
    QVERIFY(s.editor->InsertFileContent(two));
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("keepl1\r\nl2\r\n"));
}

// An upload file over the size limit is refused by name at the first
// activation: not shown, not offered for discarding, left as it is; a file
// to insert that is too large inserts nothing.
void TestOffEdit::tooLargeFilesAreNeitherLoadedNorDiscarded() {
    Setup s;
    const std::string content = test::Sjis("ボード\r\n二行目\r\n");
    const std::string board = s.dir.Write("BBSUP.TXT", content);
    // One byte below the file's size puts it just over the limit: the content is 16 bytes in
    // Shift_JIS, so the limit is 15. The object lives to the end of the test, so the insertion
    // further down meets the same limit.
    const ScopedWholeFileLimit limit(static_cast<int64_t>(content.size()) - 1);
    s.feedback.QueueAnswer(Answer::Ok);
    s.Activate();
    QCOMPARE(s.Asked(), std::vector<std::string>{board + "が大きすぎます"});
    QCOMPARE(s.feedback.asked.back().icon, Icon::Stop);
    QCOMPARE(s.editor->Text(TextKind::Board), std::string());
    QCOMPARE(s.File("BBSUP.TXT"), content);
    QVERIFY(!s.Exists("tmp/BBSUP000.TMP"));

    s.feedback.QueueAnswer(Answer::Ok);
    QVERIFY(!s.editor->InsertFileContent(board));
    QCOMPARE(s.feedback.asked.back().text, board + "が大きすぎます");
    QCOMPARE(s.editor->Text(TextKind::Board), std::string());
}

// Clearing asks one question for both texts. Cancel leaves both alone; OK empties both, drops
// their modified state and makes the board text current again, although the mail could have been
// current before.
void TestOffEdit::clearEmptiesBoth() {
    Setup s;
    s.Activate();
    s.editor->HandOver(TextKind::Mail, "mail");
    s.editor->HandOver(TextKind::Board, "board");
    s.feedback.QueueAnswer(Answer::Cancel);
    s.editor->Clear();
    QCOMPARE(s.editor->Text(TextKind::Mail), std::string("mail"));
    s.feedback.QueueAnswer(Answer::Ok);
    s.editor->Clear();
    QCOMPARE(s.feedback.asked.back().text, std::string("データを破棄後、新規作成をします"));
    QCOMPARE(s.feedback.asked.back().buttons, Buttons::OkCancel);
    QCOMPARE(s.feedback.asked.back().icon, Icon::Information);
    QCOMPARE(s.feedback.asked.back().title, std::string(kAppTitle));
    QCOMPARE(s.editor->Text(TextKind::Board), std::string());
    QCOMPARE(s.editor->Text(TextKind::Mail), std::string());
    QVERIFY(!s.editor->IsModified(TextKind::Board) && !s.editor->IsModified(TextKind::Mail));
    QCOMPARE(s.state.EditIndex, TextKind::Board);
}

void TestOffEdit::settingsDialogColoursReachBoxes() {
    // QWD.INI gave no colours; the settings dialog's OK must still colour both texts.
    Setup s;
    // Colours are stored with red in the lowest byte, so 0x0000FF has to arrive as QColor(255, 0,
    // 0) and not as blue.
    s.state.settings.ForeColor = 0x0000FF;
    s.state.settings.BackColor = 0xFFFFFF;
    QWDCust dialog(s.feedback);
    dialog.Fill(s.state.settings);
    // WriteBack is the step under test: no colour was marked as applied in this Setup, so
    // ApplySettings can colour the boxes only by what the dialog stored.
    dialog.WriteBack(s.state.settings);
    s.editor->ApplySettings();
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(s.Box(i)->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(s.Box(i)->palette().color(QPalette::Base), QColor(255, 255, 255));
    }
}

void TestOffEdit::readColoursReachRulerLabel() {
    // Colours read from QWD.INI go to the ruler label too; the dialog's do not.
    Setup s;
    auto* label = s.editor->findChild<QLabel*>("Label1");
    s.state.settings.ForeColor = 0x00FF00;
    s.state.settings.ForeColorApplied = true;
    s.editor->ApplySettings();
    // ApplySettings must leave the label's colour alone, and only ApplyReadSettings may change it.
    // The label is therefore checked after each of the two calls.
    QVERIFY(label->palette().color(QPalette::WindowText) != QColor(0, 255, 0));
    s.editor->ApplyReadSettings();
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    QCOMPARE(s.Box(1)->palette().color(QPalette::Text), QColor(0, 255, 0));
}

void TestOffEdit::exitKeepsTextThatCouldNotBeSaved() {
    Setup s;
    s.Activate();
    s.editor->show();
    // The folder "missing" does not exist, so the file cannot be created and saving fails. The
    // name is changed before the block arrives, so the block belongs to this file from the start.
    s.state.net.upfilename = (s.dir.path() / "missing" / "BBSUP.TXT").string();
    s.editor->HandOver(TextKind::Board, "board\r\n");
    s.feedback.QueueAnswer(Answer::Yes);  // save it
    s.feedback.QueueAnswer(Answer::Ok);   // "が開けません。"
    s.editor->Exit();
    QCOMPARE(s.feedback.asked.back().text, s.state.net.upfilename + "が開けません。");
    // After a failed save the window has to stay open with the text still modified, because the
    // text in the box is the only copy.
    QVERIFY(s.editor->isVisible());
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("board\r\n"));
    QVERIFY(s.editor->IsModified(TextKind::Board));
}

// Compares the whole menu bar with a table, so an item that was added, dropped, moved or given
// another shortcut fails here.
void TestOffEdit::menuItemsInOrder() {
    Setup s;
    // The signature is put into the state directly, without a file, and before the activation, so
    // that mnuSignature_1 is in the menu when it is walked.
    s.state.Signatures = {{"work", 1, false}};
    s.Activate();
    struct Row {
        const char* menu;
        const char* name;  // "-" and its name for a separator
        const char* caption;
        QKeySequence key;
    };
    const Row rows[] = {
        {"ﾌｧｲﾙ(&F)", "mnuClear", "新規作成(&N)", {}},
        {"ﾌｧｲﾙ(&F)", "mnuOpen", "開く(&O)...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"ﾌｧｲﾙ(&F)", "mnuSave", "上書き保存(&S)", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"ﾌｧｲﾙ(&F)", "mnuRenameSave", "名前を付けて保存(&A)...", {}},
        {"ﾌｧｲﾙ(&F)", "-mnuFileSep", "", {}},
        {"ﾌｧｲﾙ(&F)", "mnuExit", "終了(&X)", {}},
        {"編集(&E)", "mnuClipCut", "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"編集(&E)", "mnuClipCopy", "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"編集(&E)", "mnuClipPaste", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"編集(&E)", "mnuReferencePaste", "引用貼り付け(&R)", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"編集(&E)", "mnuReferFileValue", "ﾌｧｲﾙ内容の引用(&F)", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"編集(&E)", "-mnuEditSep", "", {}},
        {"編集(&E)", "mnuTimeStamps", "ﾀｲﾑｽﾀﾝﾌﾟ(&T)", {}},
        {"編集(&E)", "mnuSignature_0", "", {}},
        {"編集(&E)", "mnuSignature_1", "work", {}},
        {"特別(&S)", "mnuTglValue", "内容切換(&T)", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"特別(&S)", "mnuFixForm", "禁則折り返し(&F)", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"特別(&S)", "mnuIDListShow", "IDリスト(&I)", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"ﾍﾙﾌﾟ(&H)", "mnuHelpContents", "目次(&C)", {}},
        {"ﾍﾙﾌﾟ(&H)", "-mnuHelpSep", "", {}},
        {"ﾍﾙﾌﾟ(&H)", "mnuAbout", "ｳﾞｧｰｼﾞｮﾝ情報(&A)...", {}},
    };
    // Flattened one level deep: the time stamp submenu counts as the single item mnuTimeStamps,
    // and its entries are not listed. Its menu and the item opening it share that name, which is
    // why the last check looks for a QMenu.
    QList<std::pair<QString, QAction*>> seen;  // menu title, item
    for (QAction* top : s.editor->menuBar()->actions()) {
        for (QAction* a : top->menu()->actions()) {
            seen.push_back({top->text(), a});
        }
    }
    // Checked before the loop, which indexes "seen" by the rows of the table and relies on both
    // having the same length.
    QCOMPARE(seen.size(), qsizetype(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const auto& [menu, a] = seen[qsizetype(i)];
        QCOMPARE(menu, QString::fromUtf8(r.menu));
        const bool separator = r.name[0] == '-';
        QCOMPARE(a->isSeparator(), separator);
        QCOMPARE(a->objectName(), QLatin1String(separator ? r.name + 1 : r.name));
        QCOMPARE(a->text(), QString::fromUtf8(r.caption));
        QCOMPARE(a->shortcut(), r.key);
    }
    QVERIFY(!s.Action("mnuSignature_0")->isEnabled());
    QCOMPARE(s.Action("mnuTimeStamp_6")->parent(), s.editor->findChild<QMenu*>("mnuTimeStamps"));
}

// Opens the picker of each command and cancels it. Open and save start from the current file's
// folder and propose its full path; quoting a file proposes no name.
void TestOffEdit::pickerTitlesFoldersAndNames() {
    struct Row {
        const char* action;
        const char* title;
        bool fromEditFile;  // start folder and proposed name from EditFileName, else none
    };
    const Row rows[] = {
        {"mnuOpen", "開くファイルを選択してください", true},
        {"mnuRenameSave", "保存するファイルを選択してください", true},
        {"mnuReferFileValue", "引用ﾌｧｲﾙを選択してください", false},
    };
    for (const Row& r : rows) {
        Setup s;
        fs::create_directories(s.dir.path() / "up");
        s.Activate();
        // Set after the activation, which itself puts the board's upload file into EditFileName.
        s.state.EditFileName = (s.dir.path() / "up" / "BBS.TXT").string();
        QString title, folder, name;
        // Has to be set up before the action is triggered, as the trigger does not return until
        // the dialog is closed. The values are copied out while the dialog is still open.
        test::WhenModal([&](QWidget* dialog) {
            auto* filer = qobject_cast<Filer*>(dialog);
            QVERIFY(filer);
            title = filer->windowTitle();
            folder = filer->Folder();
            name = filer->Name();
            filer->reject();
        });
        s.Action(r.action)->trigger();
        QCOMPARE(title, QString::fromUtf8(r.title));
        if (r.fromEditFile) {
            QCOMPARE(QDir::cleanPath(folder), Q((s.dir.path() / "up").string()));
            QCOMPARE(name, Q(s.state.EditFileName));
        } else {
            QCOMPARE(name, QString());
        }
        QCOMPARE(s.editor->Text(TextKind::Board), std::string());  // nothing chosen, nothing done
    }
}

void TestOffEdit::untouchedTextsAreNeverAskedAbout() {
    // With an external editor the built-in one is never shown; at the end
    // its empty texts must not be offered for saving over the files that
    // editor wrote.
    Setup s;
    s.state.net.editor = "mousepad";
    s.state.settings.FontName = "ＭＳ 明朝";
    s.state.settings.FontNameApplied = true;
    s.state.settings.FontPointSize = 12;
    s.state.settings.FontSizeApplied = true;
    s.state.settings.ForeColorApplied = true;
    s.state.settings.BackColorApplied = true;
    s.dir.Write("BBSUP.TXT", "board\r\n");
    s.dir.Write("MAILUP.TXT", "mail\r\n");
    // Puts font and colours into both boxes, which must not count as an edit. There was no
    // activation, so the texts are empty although both files have content, and saving them would
    // wipe out the posts.
    s.editor->ApplyReadSettings();
    // Answered, so that a wrong question cannot wait for a user.
    s.feedback.QueueAnswer(Answer::Yes);
    s.feedback.QueueAnswer(Answer::Yes);
    s.editor->CloseForProgramEnd();
    QCOMPARE(s.Asked(), std::vector<std::string>{});
    QCOMPARE(s.File("BBSUP.TXT"), std::string("board\r\n"));
    QCOMPARE(s.File("MAILUP.TXT"), std::string("mail\r\n"));
}

void TestOffEdit::newUploadFileFollowsNetData() {
    // The editor exists before any net data is read; its new files take the
    // charset of the net data read last.
    Setup s;
    const std::string utf8Net = s.dir.Write("UTF8.NET", "UTF-8 network\r\ncharset=utf-8\r\n");
    // This net data has no charset line, so the utf-8 of the file read before it must not remain
    // in effect: the mail saved further down is expected in CP932.
    const std::string cp932Net = s.dir.Write("SJIS.NET", "CP932 network\r\n");
    QVERIFY(ReadNetData(utf8Net, s.state.net, s.state.fb()));
    s.Activate();
    s.editor->HandOver(TextKind::Board, "\xF0\xA0\xAE\xB7野家\r\n");  // U+20BB7 has no CP932 form
    s.Action("mnuSave")->trigger();
    QCOMPARE(s.Asked(), std::vector<std::string>{});
    QCOMPARE(s.File("BBSUP.TXT"), std::string("\xF0\xA0\xAE\xB7野家\r\n"));

    QVERIFY(ReadNetData(cp932Net, s.state.net, s.state.fb()));
    s.editor->HandOver(TextKind::Mail, "あ\r\n");
    s.Action("mnuSave")->trigger();
    QCOMPARE(s.File("MAILUP.TXT"), test::Sjis("あ\r\n"));

    // A file that came with a byte-order mark keeps it, whatever the network.
    s.dir.Write("BOM.TXT", "\xEF\xBB\xBFい\r\n");
    // Loading notes the byte-order mark and saving writes it again. The net data read last is the
    // CP932 one, so following the network's charset here would change the file.
    QVERIFY(s.editor->LoadEditFile((s.dir.path() / "BOM.TXT").string(), TextKind::Board));
    QVERIFY(s.editor->SaveEditFile((s.dir.path() / "BOM.TXT").string(), TextKind::Board));
    QCOMPARE(s.File("BOM.TXT"), std::string("\xEF\xBB\xBFい\r\n"));
}

void TestOffEdit::rulerStandsOverTheTextColumns_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("doubleWidthGlyphs");  // full-width glyphs two columns wide
    // The stored default, with the stand-in the locale's font names give.
    QTest::addRow("ＭＳ 明朝") << "ＭＳ 明朝" << true;
    QTest::addRow("IPAMincho") << "IPAMincho" << true;
    QTest::addRow("IPAGothic") << "IPAGothic" << true;
    // Its full-width glyphs come from a fallback font of another width.
    QTest::addRow("DejaVu Sans Mono") << "DejaVu Sans Mono" << false;
}

void TestOffEdit::rulerStandsOverTheTextColumns() {
    QFETCH(QString, family);
    QFETCH(bool, doubleWidthGlyphs);
    if (family != QStringLiteral("ＭＳ 明朝") && !QFontDatabase::hasFamily(family)) {
        QSKIP("font not installed");
    }
    Setup s;
    s.state.settings.FontName = S(family);
    s.state.settings.FontNameApplied = true;
    s.state.settings.FontPointSize = 12;
    s.state.settings.FontSizeApplied = true;
    s.editor->ApplyReadSettings();
    s.editor->resize(TwipsToPx(15000), TwipsToPx(6000));
    s.Activate();
    s.editor->show();
    // Positions are measured below, and they are final only once the window has been laid out and
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(s.editor.get()));
    auto* ruler = s.editor->findChild<RulerLabel*>("Label1");
    QVERIFY(ruler);
    // x of a ruler column's left edge and of a caret position, in the window.
    auto column = [&](int c) {
        return ruler->mapTo(s.editor.get(), QPoint(0, 0)).x() + ruler->ColumnLeft() +
               ruler->ColumnWidth() * c;
    };
    // Both lines should end at the same column: 64 digits of one column each, and 32 full-width
    // characters of two columns each.
    const QString digits = QString(64, QLatin1Char('0'));
    const QString wide = QString(32, QChar(0x3042));  // あ
    for (TextKind kind : {TextKind::Board, TextKind::Mail}) {
        s.editor->BringToFront(kind);
        s.editor->SetText(kind, S(digits + "\n" + wide + "\n"));
        QPlainTextEdit* e = s.editor->EditBox(kind);
        // The middle of the caret after "pos" characters of a line, in window coordinates like
        // those of column(). cursorRect is relative to the viewport, so it has to be mapped before
        // the two can be compared.
        auto caret = [&](int block, int pos) {
            QTextCursor c(e->document()->findBlockByNumber(block));
            c.setPosition(c.position() + pos);
            return e->viewport()->mapTo(s.editor.get(), e->cursorRect(c).topLeft()).x() +
                   e->cursorRect(c).width() / 2.0;
        };
        QVERIFY2(qAbs(caret(0, 0) - column(0)) <= 1.0,
                 qPrintable(QStringLiteral("%1 %2").arg(caret(0, 0)).arg(column(0))));
        QVERIFY2(qAbs(caret(0, 64) - column(64)) <= 1.0,
                 qPrintable(QStringLiteral("%1 %2").arg(caret(0, 64)).arg(column(64))));
        // With a fallback font the full-width characters are not two columns wide, so only the
        // digits can be held against the ruler.
        if (doubleWidthGlyphs) {
            QVERIFY2(qAbs(caret(1, 32) - column(64)) <= 1.0,
                     qPrintable(QStringLiteral("%1 %2").arg(caret(1, 32)).arg(column(64))));
        }
    }
}

// The editor has to notice the change of network in both ways: when told by NetworkChanged, and by
// itself when the next block arrives with other upload file names in the state.
void TestOffEdit::textsStayWithTheirNetwork_data() {
    QTest::addColumn<bool>("viewerTells");  // the viewer's call, or the editor's own check
    QTest::addColumn<int>("answerValue");   // to the question about the old network's text
    QTest::addRow("told, saved") << true << int(Answer::Yes);
    QTest::addRow("noticed at the next block, saved") << false << int(Answer::Yes);
    QTest::addRow("told, not saved") << true << int(Answer::No);
}

void TestOffEdit::textsStayWithTheirNetwork() {
    // A post written for one network never lands in another's upload file.
    QFETCH(bool, viewerTells);
    QFETCH(int, answerValue);
    const auto answer = static_cast<Answer>(answerValue);
    Setup s;
    fs::create_directories(s.dir.path() / "second");
    s.dir.Write("second/UPLOAD.TXT", "second's post\r\n");
    s.Activate();
    s.editor->HandOver(TextKind::Board, "for the first\r\n");

    // Only the names in the state change here. The editor still holds the first network's text and
    // has to remember the file it came from, since the state no longer names it.
    s.state.net.upfilename = (s.dir.path() / "second/UPLOAD.TXT").string();
    s.state.net.mailfilename = (s.dir.path() / "second/MAIL.TXT").string();
    s.feedback.QueueAnswer(answer);
    if (viewerTells) {
        s.editor->NetworkChanged();
    }
    s.editor->HandOver(TextKind::Board, "for the second\r\n");
    // Exactly one question, and it names the old file. The second network's file is loaded without
    // the discard question of the first activation, and the new block goes behind its content.
    QCOMPARE(s.Asked(), std::vector<std::string>{s.dir.str() + "/BBSUP.TXT を保存しますか？"});
    QCOMPARE(s.editor->UploadFileOf(TextKind::Board), s.state.net.upfilename);
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("second's post\r\nfor the second\r\n"));
    s.Action("mnuSave")->trigger();
    QCOMPARE(s.File("second/UPLOAD.TXT"), std::string("second's post\r\nfor the second\r\n"));
    if (answer == Answer::Yes) {
        QCOMPARE(s.File("BBSUP.TXT"), std::string("for the first\r\n"));
    } else {
        QVERIFY(!s.Exists("BBSUP.TXT"));
    }
    // The mail text was never touched, so the change of network must not create a mail file for
    // it.
    QVERIFY(!s.Exists("second/MAIL.TXT"));
}

// In each row the text is "old" from the file plus, if typed, "mine". Yes puts only the unsaved
// part behind what the file now holds, so an emptied file ends up with "mine" alone and "old" is
// not sent twice. No writes the editor's whole text over the file, and Cancel leaves file and text
// apart as they were. "(removed)" is a marker for deleting the file, not content.
void TestOffEdit::fileChangedOutsideIsKept_data() {
    QTest::addColumn<QByteArray>("outsideBytes");  // what another program leaves in the file
    QTest::addColumn<bool>("typed");               // a block added here before saving
    QTest::addColumn<int>("answerValue");          // to the question (the default: Yes)
    QTest::addColumn<QByteArray>("savedBytes");
    QTest::addRow("post added outside, default")
        << QByteArray("old\r\nexternal\r\n") << true << int(Answer::Yes)
        << QByteArray("old\r\nexternal\r\nmine\r\n");
    QTest::addRow("emptied after sending, default")
        << QByteArray() << true << int(Answer::Yes) << QByteArray("mine\r\n");
    QTest::addRow("removed after sending, default")
        << QByteArray("(removed)") << true << int(Answer::Yes) << QByteArray("mine\r\n");
    QTest::addRow("replaced by own text") << QByteArray("old\r\nexternal\r\n") << true
                                          << int(Answer::No) << QByteArray("old\r\nmine\r\n");
    QTest::addRow("cancelled") << QByteArray("old\r\nexternal\r\n") << true << int(Answer::Cancel)
                               << QByteArray("old\r\nexternal\r\n");
    QTest::addRow("nothing typed: read again")
        << QByteArray("old\r\nexternal\r\n") << false << int(Answer::Yes)
        << QByteArray("old\r\nexternal\r\n");
}

void TestOffEdit::fileChangedOutsideIsKept() {
    QFETCH(QByteArray, outsideBytes);
    const std::string outside = outsideBytes.toStdString();
    QFETCH(bool, typed);
    QFETCH(int, answerValue);
    const auto answer = static_cast<Answer>(answerValue);
    QFETCH(QByteArray, savedBytes);
    const std::string saved = savedBytes.toStdString();
    Setup s;
    s.dir.Write("BBSUP.TXT", "old\r\n");
    s.feedback.QueueAnswer(Answer::No);  // keep the upload file at the first activation
    s.Activate();
    if (typed) {
        s.editor->HandOver(TextKind::Board, "mine\r\n");
    }
    if (outside == "(removed)") {
        fs::remove(s.dir.path() / "BBSUP.TXT");
    } else {
        s.dir.Write("BBSUP.TXT", outside);
    }
    s.feedback.asked.clear();
    // Queued in the untyped row too, where no question is expected; the count below would show one
    // that came anyway.
    s.feedback.QueueAnswer(answer);
    s.Action("mnuSave")->trigger();
    QCOMPARE(s.feedback.asked.size(), size_t(typed ? 1 : 0));
    if (typed) {
        QCOMPARE(s.feedback.asked[0].buttons, Buttons::YesNoCancel);
        QCOMPARE(s.feedback.asked[0].defaultButton, Answer::Yes);
    }
    QCOMPARE(s.File("BBSUP.TXT"), saved);
    // After Yes or No the text and the file agree and nothing is left to save. Cancel keeps the
    // editor's own version, still modified, so it can be saved later.
    QCOMPARE(s.editor->Text(TextKind::Board),
             answer == Answer::Cancel ? std::string("old\r\nmine\r\n") : saved);
    QCOMPARE(s.editor->IsModified(TextKind::Board), answer == Answer::Cancel);
}

void TestOffEdit::activationFollowsFileChangedOutside() {
    // Back in the editor: an untouched text shows the file as it now is; a
    // text with changes gets the file's new content in front of them.
    Setup s;
    s.dir.Write("BBSUP.TXT", "old\r\n");
    s.dir.Write("MAILUP.TXT", "mail\r\n");
    s.feedback.QueueAnswer(Answer::No);
    s.feedback.QueueAnswer(Answer::No);
    s.Activate();
    // Only the board text gets a change of its own. The mail text stays as loaded, so both cases
    // are covered by one activation.
    s.editor->HandOver(TextKind::Board, "mine\r\n");
    s.Deactivate();
    s.dir.Write("BBSUP.TXT", "old\r\nexternal\r\n");
    s.dir.Write("MAILUP.TXT", "mail sent elsewhere\r\n");
    s.feedback.asked.clear();
    s.feedback.QueueAnswer(Answer::Yes);  // the default
    s.Activate();
    // One question for two changed files: the untouched mail text is simply read again, and only
    // the board text needs a decision.
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].defaultButton, Answer::Yes);
    QCOMPARE(s.editor->Text(TextKind::Mail), std::string("mail sent elsewhere\r\n"));
    QVERIFY(!s.editor->IsModified(TextKind::Mail));
    QCOMPARE(s.editor->Text(TextKind::Board), std::string("old\r\nexternal\r\nmine\r\n"));
    QVERIFY(s.editor->IsModified(TextKind::Board));
    // Joining the two changes only the text in the editor. The file keeps the other program's
    // content until the save, and that save asks nothing, because the file is as the editor last
    // saw it.
    QCOMPARE(s.File("BBSUP.TXT"), std::string("old\r\nexternal\r\n"));
    s.Action("mnuSave")->trigger();
    QCOMPARE(s.feedback.asked.size(), size_t(1));  // nothing more to ask
    QCOMPARE(s.File("BBSUP.TXT"), std::string("old\r\nexternal\r\nmine\r\n"));
}

void TestOffEdit::postsSavedBeforeClosingStay() {
    // Closed after saving, shown again for the next response: saving that
    // one keeps the first in the upload file.
    Setup s;
    s.Activate();
    s.editor->HandOver(TextKind::Board, "first post\r\n");
    s.feedback.QueueAnswer(Answer::Yes);
    s.editor->Exit();
    QVERIFY(!s.editor->isVisible());
    QCOMPARE(s.File("BBSUP.TXT"), std::string("first post\r\n"));
    // Exit emptied the text, so the saved file has to be read again before this block is added.
    // Otherwise the save below would replace the first post with the second alone.
    s.editor->HandOver(TextKind::Board, "second post\r\n");
    s.Action("mnuSave")->trigger();
    QCOMPARE(s.File("BBSUP.TXT"), std::string("first post\r\nsecond post\r\n"));
    // The only question is the one at closing: reading the file again must not offer to discard
    // it.
    QCOMPARE(s.Asked(), std::vector<std::string>{s.dir.str() + "/BBSUP.TXT を保存しますか？"});
}

QTEST_MAIN(TestOffEdit)
#include "tst_off_edit.moc"
