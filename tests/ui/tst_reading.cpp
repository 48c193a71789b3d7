// What the viewer remembers between runs (the place in each log, read
// marks, recent logs), the next unread article, and going from a response to
// the article it answers: driven through its controls on a sample setup with
// its QWDSTATE.DB, restarted as the program is.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "core/app/saved_state.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/log/article_rows.h"
#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;

// Two mails; FREETALK as a tree (A, B re A, C, D re A, E re B, F re a number
// not in the log), SOFTWARE and MUSICBOX with one article each.
const std::vector<std::string> kLogLines = {
    "■メール 番号:0001 96/01/01 20:00 差出人:SMP10123 ギター弾き",
    "件名:次回の集まり",
    "本文1",
    "＊＊＊ 以上 ＊＊＊",
    "■メール 番号:0002 96/01/02 20:00 差出人:SMP10456 花子",
    "件名:",
    "本文2",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000010 96/01/01 20:03",
    "発言者:SMP00001 太郎",
    "題名:A",
    "本文A",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000011 96/01/01 20:04 返信:000010",
    "発言者:SMP00002 次郎",
    "題名:B",
    "本文B",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000012 96/01/01 20:05",
    "発言者:SMP00003 三郎",
    "題名:C",
    "本文C",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000013 96/01/01 20:06 返信:000010",
    "発言者:SMP00004 四郎",
    "題名:D",
    "本文D",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000014 96/01/01 20:07 返信:000011",
    "発言者:SMP00005 五郎",
    "題名:E",
    "本文E",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:FREETALK 番号:000015 96/01/01 20:07 返信:000009",
    "発言者:SMP00005 五郎",
    "題名:F",
    "本文F",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:SOFTWARE 番号:000020 96/01/01 20:08",
    "発言者:SMP00006 六郎",
    "題名:ソフト",
    "本文S",
    "＊＊＊ 以上 ＊＊＊",
    "◆ボード:MUSICBOX 番号:000030 96/01/01 20:09",
    "発言者:SMP00007 七郎",
    "題名:音楽",
    "本文M",
    "＊＊＊ 以上 ＊＊＊",
};

// The sample setup with its saved state; Restart() ends the viewer and
// starts it again on the same files, without an argument.
struct Setup {
    // programDir has to be set before the start-up readers run, and both come before Start(),
    // which builds the view from the state they filled. Every failure here ends in qFatal, so a
    // test never goes on with half a setup.
    Setup() {
        state.programDir = test::SampleHome(dir.str());
        if (state.programDir.empty()) {
            qFatal("the sample setup was not written");
        }
        raw = dir.Write("log/TEST.LOG", test::Sjis(test::CrLfLines(kLogLines)));
        if (!RunStartupReaders(state)) {
            qFatal("start-up failed");
        }
        // Start() does not activate the view, so a fresh Setup has no log open until the test
        // calls Activate() or Open().
        Start();
    }
    // The view goes first, while the environment and the saved state it was built with still
    // exist. QWD_HOME belongs to the whole process and would otherwise reach the next test in this
    // program.
    ~Setup() {
        view.reset();
        qunsetenv("QWD_HOME");
    }
    // The saved state is opened anew from the program folder and hung on the State before the
    // LogView is made. The State object itself outlives a restart, so the open flag and the log
    // name are cleared by hand, as a new process would find them.
    void Start() {
        saved = SavedState::Open(state.programDir);
        state.saved = saved.get();
        state.LogOpened = false;
        state.LogFileName.clear();
        view = std::make_unique<LogView>(state, services, nullptr);
        view->ApplyReadSettings();
        view->FillBoardList();
    }
    // The order matters: the view is destroyed while its SavedState is still alive, then the plain
    // pointer in the State is cleared, and only then is the object freed, so that nothing holds a
    // dangling pointer. Activate() comes last and is what reopens the last log.
    void Restart() {
        view.reset();
        state.saved = nullptr;
        saved.reset();
        Start();
        view->Activate();
    }
    // Stops the program on failure, because the tests read boards and rows straight after this
    // call.
    void Open(const std::string& path) {
        if (!view->OpenLog(Q(path))) {
            qFatal("OpenLog failed");
        }
    }
    // Simulated shortcut keys reach the actions only in an active window, so tests that press Ctrl
    // keys call this first. The result of the wait is dropped; if activation fails, the checks
    // after the key press fail instead.
    void ShowActive() {
        view->show();
        view->activateWindow();
        (void)QTest::qWaitForWindowActive(view.get());
        LogText()->setFocus();
    }
    // Looks up a child by object name and type. A missing one ends the run through qFatal, which
    // does not return, so callers use the pointer without a check.
    template <typename T>
    T* Find(const char* name) const {
        T* w = view->findChild<T*>(QString::fromLatin1(name));
        if (!w) {
            qFatal("no child %s", name);
        }
        return w;
    }
    QPlainTextEdit* LogText() const { return Find<QPlainTextEdit>("LogText"); }
    QAbstractItemView* ArticleList() const { return Find<QAbstractItemView>("ArticleList"); }
    QAction* Action(const char* name) const { return Find<QAction>(name); }
    // Turns a board ID into the number the view uses: 0 is the mailbox and boards count from 1.
    // Boards[0] is therefore entry 1, and going back from an entry to its record needs
    // Boards[entry - 1].
    int Entry(const std::string& boardID) const {
        for (size_t k = 0; k < state.log.Boards.size(); ++k) {
            if (state.log.Boards[k].BoardID == boardID) {
                return static_cast<int>(k + 1);
            }
        }
        qFatal("no board %s", boardID.c_str());
    }
    // The first line of the article shown.
    QString Shown() const { return LogText()->document()->firstBlock().text(); }
    // A row without a font of its own gives an invalid variant, which counts as not bold, that is,
    // as read.
    bool RowBold(int row) const {
        QAbstractItemModel* m = ArticleList()->model();
        const QVariant font = m->data(m->index(row, 0), Qt::FontRole);
        return font.isValid() && font.value<QFont>().bold();
    }
    // SelectBoard already shows the first row of the board, so this marks two articles read unless
    // row is 0. SelectShown(freetalk, 2) reads A and then E, which leaves 4 of the 6 unread.
    void SelectShown(int entry, long row) {
        view->SelectBoard(entry);
        view->SelectRow(row);
    }
    // The text of the latest question or message put to the scripted feedback, or an empty string
    // when there was none.
    std::string Last() const {
        return feedback.asked.empty() ? std::string() : feedback.asked.back().text;
    }

    // Members are destroyed from the last to the first, so the folder declared first is removed
    // after the view and the saved state that work on files in it. The feedback likewise stands
    // before the State built on it.
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    std::unique_ptr<SavedState> saved;
    std::unique_ptr<LogView> view;
    std::string raw;
};

// The start of a FREETALK header line. The number must be written with its six digits as in
// kLogLines; callers compare with startsWith because the date and time follow it on the same line.
QString Header(const char* number) {
    return QStringLiteral("◆ボード:FREETALK 番号:%1").arg(QString::fromLatin1(number));
}

}  // namespace

// Each test builds its own Setup in a new folder, so marks and places saved by one test cannot
// reach another.
class TestReading : public QObject {
    Q_OBJECT

  private slots:
    void startsWhereItWasLeft();
    void eachLogKeepsItsPlace();
    void readMarksAfterARestart();
    void nextUnreadWalksOnlyUnreadArticles();
    void markBoardAndLogRead();
    void answeredArticleAndBack();
    void recentLogsInTheFileMenu();
    void secondCutAsksBeforeAppending();
};

void TestReading::startsWhereItWasLeft() {
    Setup s;
    s.view->Activate();
    QVERIFY(!s.state.LogOpened);  // nothing shown yet: nothing to open
    s.Open(s.raw);
    const int freetalk = s.Entry("FREETALK");
    s.SelectShown(freetalk, 3);  // tree order A B E D C F: D
    QVERIFY(s.Shown().startsWith(Header("000013")));

    s.Restart();
    QVERIFY(s.state.LogOpened);
    // A log reopened from the saved state carries the name in its LogKey form, while one given as
    // an argument below keeps the path as it was passed.
    QCOMPARE(Q(s.state.LogFileName), Q(SavedState::LogKey(s.raw)));
    QCOMPARE(s.view->SelectedBoard(), freetalk);
    QCOMPARE(s.view->SelectedRow(), 3L);
    QVERIFY(s.Shown().startsWith(Header("000013")));

    // Given on the command line, a log opens at its start, as it always did.
    s.view.reset();
    // Restart() is written out here because the argument has to be set between Start() and
    // Activate(); Restart() leaves no gap for it.
    s.state.saved = nullptr;
    s.saved.reset();
    s.Start();
    s.view->SetArgument(Q(s.raw));
    // Opening a raw log by argument brings up a question about making a view log. Answering No
    // keeps the raw log itself as the one opened.
    s.feedback.QueueAnswer(Answer::No);  // からﾋﾞｭｰﾛｸﾞ作成しますか？
    s.view->Activate();
    QCOMPARE(Q(s.state.LogFileName), Q(s.raw));
    QCOMPARE(s.view->SelectedBoard(), 0);
    QCOMPARE(s.view->SelectedRow(), 0L);

    // The log is gone: the viewer starts empty, as without a saved state.
    fs::remove(s.raw);
    s.Restart();
    QVERIFY(!s.state.LogOpened);
    QCOMPARE(s.LogText()->toPlainText(), QString("記事がありません"));
}

void TestReading::eachLogKeepsItsPlace() {
    Setup s;
    // A byte for byte copy under another name: the place must be kept per file, since the contents
    // cannot tell the two logs apart.
    const std::string other = s.dir.Write("log/OTHER.LOG", test::ReadFile(s.raw));
    s.Open(s.raw);
    const int freetalk = s.Entry("FREETALK");
    const int software = s.Entry("SOFTWARE");
    s.SelectShown(freetalk, 2);  // E
    s.Open(other);
    QCOMPARE(s.view->SelectedBoard(), 0);  // a log not shown before starts as always
    s.SelectShown(software, 0);
    s.Open(s.raw);
    QCOMPARE(s.view->SelectedBoard(), freetalk);
    QCOMPARE(s.view->SelectedRow(), 2L);
    s.Open(other);
    QCOMPARE(s.view->SelectedBoard(), software);
    QVERIFY(s.Shown().startsWith("◆ボード:SOFTWARE"));

    // Rewritten (a view log after the next cut), the article left is not
    // there any more: the log opens at its start, as always.
    std::vector<std::string> lines = kLogLines;
    // One letter of a title is replaced by another, so number, date and length of the log stay as
    // they were. Only the title shows that the article at the saved place is a different one.
    for (std::string& line : lines) {
        if (line == "題名:E") {
            line = "題名:X";
        }
    }
    s.dir.Write("log/TEST.LOG", test::Sjis(test::CrLfLines(lines)));
    s.Open(s.raw);
    QCOMPARE(s.view->SelectedBoard(), 0);
    QCOMPARE(s.view->SelectedRow(), 0L);
}

void TestReading::readMarksAfterARestart() {
    Setup s;
    s.Open(s.raw);  // shows the first mail
    const int freetalk = s.Entry("FREETALK");
    s.SelectShown(freetalk, 2);  // shows A (the board's first row), then E
    QVERIFY(s.Shown().startsWith(Header("000014")));
    s.Restart();
    // From here on the checks rest on three articles read before the restart: the first mail, A
    // and E.
    QCOMPARE(s.view->SelectedBoard(), freetalk);
    // Rows keep their texts; only the unread ones are bold.
    const std::vector<bool> bold = {false, true, false, true, true, true};
    // In tree order the rows are A B E D C F, so rows 0 and 2 are the read ones. The cast turns
    // the proxy that vector<bool> returns into a plain bool, which QCOMPARE needs to match types.
    for (int r = 0; r < 6; ++r) {
        QCOMPARE(s.RowBold(r), bool(bold[static_cast<size_t>(r)]));
    }
    QCOMPARE(s.ArticleList()->model()->data(s.ArticleList()->model()->index(1, 0)).toString(),
             Q(RowText(s.state.log, BoardRowList(s.state.settings, s.state.log, freetalk), 1)));
    // Third row of the six on this board, ten articles in the whole log, four on this board still
    // unread.
    QCOMPARE(s.Find<QLabel>("Counter")->text(), QString("3/6 (10) 未読4"));
    QCOMPARE(s.view->readFlags().Unread(0), size_t(1));
    // One mail, four in FREETALK, one in SOFTWARE and one in MUSICBOX: the ten articles less the
    // three read.
    QCOMPARE(s.view->readFlags().TotalUnread(), size_t(1 + 4 + 1 + 1));
    // The board selection lists the unread counts too.
    QStringList listed;
    // The handler is set up before BoardMove(), which runs the dialog. It copies the rows and
    // leaves with Escape, so the board selected must be the same afterwards.
    test::WhenModal([&listed](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("BoardList");
        for (int i = 0; i < list->count(); ++i) {
            listed << list->item(i)->text();
        }
        QTest::keyClick(list, Qt::Key_Escape);
    });
    s.view->BoardMove();
    // Rows of the list match entry numbers, with the mailbox at 0. value() gives an empty string
    // for a missing row, so a short list fails the comparison and does not crash.
    QCOMPARE(listed.value(0), QString("メールボックス（未読1）"));
    QCOMPARE(listed.value(freetalk), Q(s.state.log.Boards[freetalk - 1].BoardName) + "（未読4）");
    // A board without unread articles stands under its bare name, with no count of zero.
    QCOMPARE(listed.value(s.Entry("PCHARDWR")),
             Q(s.state.log.Boards[s.Entry("PCHARDWR") - 1].BoardName));
    QCOMPARE(s.view->SelectedBoard(), freetalk);

    // Going to the mailbox shows its first mail, which was read already, so the second stays the
    // only unread one.
    s.view->SelectBoard(0);
    QVERIFY(!s.RowBold(0));
    QVERIFY(s.RowBold(1));
    QCOMPARE(s.Find<QLabel>("Counter")->text(), QString("1/2 (10) 未読1"));
}

void TestReading::nextUnreadWalksOnlyUnreadArticles() {
    Setup s;
    s.Open(s.raw);
    const int freetalk = s.Entry("FREETALK");
    s.SelectShown(freetalk, 1);  // A and B read
    s.view->SelectBoard(0);
    s.view->SelectRow(0);
    s.ShowActive();
    QCOMPARE(s.Action("mnuNextUnread")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));

    // What is unread now, board by board in row order, from where the user is.
    std::vector<std::pair<int, int64_t>> expected;
    // A reference, not a copy: the same object is read again after the walk to see that nothing is
    // left unread.
    const ReadFlags& flags = s.view->readFlags();
    // The upper bound is included because entry 0 is the mailbox and the boards run from 1 to
    // BoardCount().
    for (int entry = 0; entry <= static_cast<int>(s.state.log.BoardCount()); ++entry) {
        const RowList rows = BoardRowList(s.state.settings, s.state.log, entry);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (!flags.IsRead(rows.mail, rows.rows[r].article)) {
                expected.emplace_back(entry, RowPosition(s.state.log, rows, r));
            }
        }
    }
    QCOMPARE(expected.size(), size_t(1 + 4 + 1 + 1));
    std::vector<std::pair<int, int64_t>> walked;
    // One key press for each unread article. Every press marks the article it shows as read, so
    // the list had to be collected before the walk; both lists name an article by its entry and
    // its RowPosition.
    for (size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(s.LogText(), Qt::Key_U, Qt::ControlModifier);
        const int entry = s.view->SelectedBoard();
        const RowList rows = BoardRowList(s.state.settings, s.state.log, entry);
        walked.emplace_back(
            entry, RowPosition(s.state.log, rows, static_cast<size_t>(s.view->SelectedRow())));
    }
    QVERIFY(walked == expected);
    QCOMPARE(flags.TotalUnread(), size_t(0));
    // With nothing unread left, one more press gives a message, which needs an answer queued
    // beforehand.
    s.feedback.QueueAnswer(Answer::Ok);
    QTest::keyClick(s.LogText(), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(Q(s.Last()), QString("未読の記事はありません"));
}

void TestReading::markBoardAndLogRead() {
    Setup s;
    s.Open(s.raw);
    const int freetalk = s.Entry("FREETALK");
    s.view->SelectBoard(freetalk);
    // Five and not six, because selecting the board has just shown A.
    QCOMPARE(s.view->readFlags().Unread(freetalk), size_t(5));
    s.Action("mnuMarkBoardRead")->trigger();
    QCOMPARE(s.view->readFlags().Unread(freetalk), size_t(0));
    QCOMPARE(s.view->readFlags().Unread(0), size_t(1));
    // Row 5 is F, which was never shown: its bold face must go by the command alone. The mailbox
    // count above stays at 1, so the command keeps to its board.
    QVERIFY(!s.RowBold(5));
    // The unread part of the counter disappears when the count is zero.
    QCOMPARE(s.Find<QLabel>("Counter")->text(), QString("1/6 (10)"));
    s.Action("mnuMarkAllRead")->trigger();
    QCOMPARE(s.view->readFlags().TotalUnread(), size_t(0));
    // The marks set by the two commands must be saved too, not only those set by showing an
    // article.
    s.Restart();
    QCOMPARE(s.view->readFlags().TotalUnread(), size_t(0));
}

void TestReading::answeredArticleAndBack() {
    Setup s;
    s.Open(s.raw);
    const int freetalk = s.Entry("FREETALK");
    s.SelectShown(freetalk, 2);  // E, which answers B, which answers A
    s.ShowActive();
    QCOMPARE(s.Action("mnuGoResFrom")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QCOMPARE(s.Action("mnuGoBack")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    QTest::keyClick(s.LogText(), Qt::Key_R, Qt::ControlModifier);
    QVERIFY(s.Shown().startsWith(Header("000011")));
    QTest::keyClick(s.LogText(), Qt::Key_R, Qt::ControlModifier);
    QVERIFY(s.Shown().startsWith(Header("000010")));
    // A answers nothing, so the third Ctrl+R only gives a message. It must add no step to the way
    // back: the next Ctrl+B goes to B and the one after it to E.
    s.feedback.QueueAnswer(Answer::Ok);
    QTest::keyClick(s.LogText(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(Q(s.Last()), QString("この記事は返信ではありません"));
    QVERIFY(s.Shown().startsWith(Header("000010")));
    QTest::keyClick(s.LogText(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(s.Shown().startsWith(Header("000011")));
    QTest::keyClick(s.LogText(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(s.Shown().startsWith(Header("000014")));

    // F answers a number this log does not hold.
    s.view->SelectRow(5);
    QVERIFY(s.Shown().startsWith(Header("000015")));
    s.feedback.QueueAnswer(Answer::Ok);
    QTest::keyClick(s.LogText(), Qt::Key_R, Qt::ControlModifier);
    // The log writes the number as 000009, the message as 9. The article shown stays F.
    QCOMPARE(Q(s.Last()), QString("返信先の記事（番号9）はこのログにありません"));
    QVERIFY(s.Shown().startsWith(Header("000015")));

    // Both are in the article text's context menu.
    QStringList names;
    // Set before the menu is asked for, because the names are checked right after the signal
    // returns. The timer fires while the menu is open, collects the object names and closes it,
    // which lets the test go on.
    QTimer::singleShot(100, [&names] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
                for (QAction* a : menu->actions()) {
                    names << a->objectName();
                }
                menu->close();
            }
        }
    });
    emit s.LogText()->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(names.contains("mnuGoResFrom"));
    QVERIFY(names.contains("mnuGoBack"));
}

void TestReading::recentLogsInTheFileMenu() {
    Setup s;
    std::vector<std::string> logs;
    // Nine logs for a menu that lists eight, so the oldest, L1, has to drop out.
    for (int i = 1; i <= 9; ++i) {
        logs.push_back(s.dir.Write("log/L" + std::to_string(i) + ".LOG", test::ReadFile(s.raw)));
        s.Open(logs.back());
    }
    s.Restart();
    QCOMPARE(Q(s.state.LogFileName), Q(SavedState::LogKey(logs[8])));
    auto* file = s.Find<QMenu>("mnuFile");
    // Sends the signal that refreshes the recent entries without putting a menu on the screen. It
    // has to be sent again after another log is opened, as below.
    QMetaObject::invokeMethod(file, "aboutToShow");
    for (int i = 1; i <= 8; ++i) {
        QAction* a = s.Action(QStringLiteral("mnuRecentLog_%1").arg(i).toLatin1().constData());
        QVERIFY(file->actions().contains(a));
        // Newest first: entry 1 is logs[8], entry 8 is logs[1], and logs[0] is no longer listed.
        QCOMPARE(a->text(), QStringLiteral("&%1 %2  [SAMPLE.NET]")
                                .arg(i)
                                .arg(Q(SavedState::LogKey(logs[static_cast<size_t>(9 - i)]))));
    }
    // They stand before the exit command.
    const QList<QAction*> items = file->actions();
    QVERIFY(items.indexOf(s.Action("mnuRecentLog_8")) < items.indexOf(s.Action("mnuExit")));
    // Entry 3 is logs[6]. Opening it moves it to the top, so logs[8], which was first, becomes
    // entry 2; the removal below relies on that.
    s.Action("mnuRecentLog_3")->trigger();
    QCOMPARE(Q(s.state.LogFileName), Q(SavedState::LogKey(logs[6])));
    QMetaObject::invokeMethod(file, "aboutToShow");
    QVERIFY(s.Action("mnuRecentLog_1")->text().contains(Q(SavedState::LogKey(logs[6]))));

    // A log that is gone says so.
    fs::remove(logs[8]);
    s.feedback.QueueAnswer(Answer::Ok);
    s.Action("mnuRecentLog_2")->trigger();
    QCOMPARE(Q(s.Last()), Q(SavedState::LogKey(logs[8]) + "がありません"));
}

void TestReading::secondCutAsksBeforeAppending() {
    Setup s;
    const std::string cutFile = s.state.Path(s.state.net.cutlogdir) + "/SNFREETA.LOG";
    // Runs the cut command once on the raw log. The dialog handler and any answer must be in place
    // before trigger(), since the dialog and the question come up inside that call. Without a
    // question expected, the answer passed is not used.
    auto cutOpen = [&s](bool expectQuestion, Answer answer) {
        test::WhenModal([&s](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("SFN")->setText(Q(s.raw));
            QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        });
        if (expectQuestion) {
            s.feedback.QueueAnswer(answer);
        }
        s.Action("mnuAutoCutOpen")->trigger();
    };
    cutOpen(false, Answer::Ok);
    const std::string once = test::ReadFile(cutFile);
    QVERIFY(!once.empty());
    const std::string view = test::ReadFile(s.state.Path(s.state.net.viewlogfile));
    // Counted after the first cut, so that the check below sees exactly the one question the
    // second cut adds.
    const size_t asked = s.feedback.asked.size();

    cutOpen(true, Answer::No);
    QCOMPARE(s.feedback.asked.size(), asked + 1);
    const auto& q = s.feedback.asked.back();
    QCOMPARE(q.buttons, Buttons::YesNo);
    QCOMPARE(q.defaultButton, Answer::No);
    QVERIFY(Q(q.text).startsWith(Q(s.raw) + "は"));
    QVERIFY(Q(q.text).endsWith("にカットしました。もう一度カットしますか？"));
    // After No, neither the cut file nor the view log may have changed by a byte.
    QVERIFY(test::ReadFile(cutFile) == once);
    QVERIFY(test::ReadFile(s.state.Path(s.state.net.viewlogfile)) == view);

    cutOpen(true, Answer::Yes);
    // Yes appends the same articles again, so the cut file holds its first contents twice over.
    QVERIFY(test::ReadFile(cutFile) == once + once);
}

}  // namespace qwd

QTEST_MAIN(qwd::TestReading)
#include "tst_reading.moc"
