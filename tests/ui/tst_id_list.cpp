// The IDList window: its list, memo, clipboard and the registering paths.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "core/app/state.h"
#include "helpers/modal.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/editor/id_list_window.h"
#include "ui/platform/clipboard.h"

using namespace qwd;

namespace {

// Gives each test its own folder, list file and in-memory list. Members are built in declaration
// order, so the feedback object exists before the State that is constructed with it.
struct Setup {
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    std::string listFile;

    Setup() {
        state.programDir = dir.str();
        listFile = dir.Write("IDLIST.TXT", "A123=Taro\r\nfriend\r\n");
        state.net.idlistfile = listFile;
        // B456 is in memory but not in the file. That lets registerPaths see that registering
        // appends to the file: a file written out anew from this list would gain a B456 entry as
        // well.
        state.IDListItems = {{"A123", "Taro", "friend"}, {"B456", "Hanako", ""}};
    }
    // The tests keep the result in a QPointer because the window destroys itself on closing, and
    // the QPointer then turns null. A test that leaves the window open deletes it at the end.
    QWidget* Open(bool canRegister, const QString& writer = "Jiro", const QString& id = "C789") {
        return OpenIDList(state, nullptr, canRegister, writer, id);
    }
};

// Returns null when there is no child of that type and name. The callers use the result unchecked,
// so a renamed control ends the test run with a crash rather than a failed comparison.
template <class T>
T* Child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

// Returns the row texts in list order. A row is the ID, a tab and the writer's name; the memo is
// not part of it.
QStringList Lines(QWidget* w) {
    QStringList out;
    auto* list = Child<QListWidget>(w, "WriterIDList");
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

// Answers the memo prompt with `memo`, or cancels it when `memo` is null.
void AnswerMemo(const QString& memo) {
    // Has to run before the click that opens the prompt, since that click does not return until
    // the modal box is gone. The memo is captured by value because the handler outlives this call.
    test::WhenModal([memo](QWidget* box) {
        if (memo.isNull()) {
            QTest::mouseClick(Child<QPushButton>(box, "cmdCancel"), Qt::LeftButton);
            return;
        }
        Child<QLineEdit>(box, "Answer")->setText(memo);
        QTest::mouseClick(Child<QPushButton>(box, "cmdOK"), Qt::LeftButton);
    });
}

// Answers the prompts that follow one another with `answers`, in order.
void AnswerPrompts(QStringList answers) {
    // Ends the chain: after the last answer no further handler is set, so no unexpected prompt
    // gets answered.
    if (answers.isEmpty()) {
        return;
    }
    // The lambda is mutable because takeFirst shortens its own copy of the list. With A124, Taro
    // and best friend, the first box gets A124 and the other two answers are passed on.
    test::WhenModal([answers](QWidget* box) mutable {
        Child<QLineEdit>(box, "Answer")->setText(answers.takeFirst());
        // The handler for the next prompt is set before OK is clicked, because the program may
        // open that prompt before the click returns.
        AnswerPrompts(answers);
        QTest::mouseClick(Child<QPushButton>(box, "cmdOK"), Qt::LeftButton);
    });
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and registerPaths once per row of
// registerPaths_data. No state is shared between the slots, as each builds its own Setup.
class TestIDList : public QObject {
    Q_OBJECT
  private slots:
    void controlsAndList();
    void clickShowsMemoDoubleClickCopies();
    void registerPaths_data();
    void registerPaths();
    void alreadyListed();
    void fromEditorCannotRegister();
    void unwritableFileAddsNothing();
    void closesWhenAnotherWindowIsActivated();
    void changeAndRemoveKeepEntriesWrittenOutside();
};

void TestIDList::closesWhenAnotherWindowIsActivated() {
    Setup s;
    QPointer<QWidget> w = s.Open(true);
    // The window must have been active first; otherwise activating the other one takes no focus
    // from it and nothing would close it.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QWidget other;
    other.show();
    other.activateWindow();
    // Destruction goes through the event loop, so the check is repeated until the QPointer is null
    // or the time runs out.
    QTRY_VERIFY(w.isNull());
}

void TestIDList::controlsAndList() {
    Setup s;
    QPointer<QWidget> w = s.Open(true, "Jiro", "C789");
    QCOMPARE(w->objectName(), QStringLiteral("IDList"));
    QCOMPARE(w->windowTitle(), QStringLiteral("ＱＷＤ ＩＤリスト"));
    QCOMPARE(Lines(w), (QStringList{"A123\tTaro", "B456\tHanako"}));
    QCOMPARE(Child<QLineEdit>(w, "NOWWriter")->text(), QStringLiteral("Jiro"));
    QCOMPARE(Child<QLineEdit>(w, "NOWID")->text(), QStringLiteral("C789"));
    QVERIFY(Child<QLineEdit>(w, "NOWID")->isReadOnly());
    QCOMPARE(Child<QPushButton>(w, "cmdAddID")->text(), QStringLiteral("↓追加"));
    delete w;
}

void TestIDList::clickShowsMemoDoubleClickCopies() {
    Setup s;
    QPointer<QWidget> w = s.Open(true);
    auto* list = Child<QListWidget>(w, "WriterIDList");
    // visualItemRect gives viewport coordinates, so the clicks below go to the viewport and not to
    // the list widget itself.
    const QPoint first = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(Child<QLineEdit>(w, "MemoBox")->text(), QStringLiteral("friend"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(ClipboardText(), QStringLiteral("A123 Taro"));
    QTRY_VERIFY(w.isNull());  // closed and destroyed
}

// The memo column tells two cases apart: a null string cancels the prompt, while an empty one is
// accepted and still registers the writer.
void TestIDList::registerPaths_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("memo");  // null: the prompt is cancelled
    QTest::addColumn<bool>("registered");
    QTest::addRow("registered") << true << QStringLiteral("from the club") << true;
    QTest::addRow("empty memo") << true << QStringLiteral("") << true;
    QTest::addRow("declined") << false << QString() << false;
    QTest::addRow("memo cancelled") << true << QString() << false;
}

void TestIDList::registerPaths() {
    QFETCH(bool, yes);
    QFETCH(QString, memo);
    QFETCH(bool, registered);
    Setup s;
    QPointer<QWidget> w = s.Open(true);
    // The question is asked while the click below is being handled, so its answer has to be queued
    // beforehand.
    s.feedback.QueueAnswer(yes ? Answer::Yes : Answer::No);
    // After a No the memo prompt does not come up, and a handler set here would be left waiting
    // for a later dialog.
    if (yes) {
        AnswerMemo(memo);
    }
    QTest::mouseClick(Child<QPushButton>(w, "cmdAddID"), Qt::LeftButton);
    QVERIFY(!w.isNull());  // its own question and prompt do not close it
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].text, std::string("登録しますか？"));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Question);
    const std::string before = "A123=Taro\r\nfriend\r\n";
    if (registered) {
        QCOMPARE(Lines(w).last(), QStringLiteral("C789\tJiro"));
        QCOMPARE(s.state.IDListItems.size(), size_t(3));
        QCOMPARE(s.state.IDListItems.back().Memo, memo.toStdString());
        // An entry is appended as an empty line, ID=name and the memo line. With an empty memo the
        // file therefore ends in C789=Jiro followed by one empty line.
        QCOMPARE(test::ReadFile(s.listFile),
                 before + "\r\nC789=Jiro\r\n" + memo.toStdString() + "\r\n");
        auto* list = Child<QListWidget>(w, "WriterIDList");
        // Row 2 is the new entry. Clicking it shows that the memo reached the window's list too,
        // not just the file.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(2)).center());
        QCOMPARE(Child<QLineEdit>(w, "MemoBox")->text(), memo);
    } else {
        QCOMPARE(Lines(w).size(), 2);
        QCOMPARE(s.state.IDListItems.size(), size_t(2));
        QCOMPARE(test::ReadFile(s.listFile), before);
    }
    delete w;
}

void TestIDList::alreadyListed() {
    Setup s;
    // Spaces at the outer ends do not count.
    QPointer<QWidget> w = s.Open(true, "Taro ", "A123");
    // The notice is a message box, which takes one answer. No memo handler is set, since the
    // attempt ends there.
    s.feedback.QueueAnswer(Answer::Ok);
    QTest::mouseClick(Child<QPushButton>(w, "cmdAddID"), Qt::LeftButton);
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].text, std::string("すでに登録されています"));
    QCOMPARE(Lines(w).size(), 2);
    delete w;
}

void TestIDList::fromEditorCannotRegister() {
    Setup s;
    // With canRegister false the button and both fields are disabled, so the empty writer and ID
    // cannot be registered.
    QPointer<QWidget> w = s.Open(false, QString(), QString());
    QVERIFY(!Child<QPushButton>(w, "cmdAddID")->isEnabled());
    QVERIFY(!Child<QLineEdit>(w, "NOWWriter")->isEnabled());
    QVERIFY(!Child<QLineEdit>(w, "NOWID")->isEnabled());
    delete w;
}

void TestIDList::unwritableFileAddsNothing() {
    Setup s;
    // The parent folder does not exist, so the file cannot be created. The change comes before
    // Open, so the window works with this path from the start.
    s.state.net.idlistfile = (s.dir.path() / "no such folder" / "IDLIST.TXT").string();
    QPointer<QWidget> w = s.Open(true);
    s.feedback.QueueAnswer(Answer::Yes);
    s.feedback.QueueAnswer(Answer::Ok);  // the write failure
    AnswerMemo(QStringLiteral("memo"));
    QTest::mouseClick(Child<QPushButton>(w, "cmdAddID"), Qt::LeftButton);
    QCOMPARE(s.feedback.asked.size(), size_t(2));
    QCOMPARE(s.feedback.asked[1].icon, Icon::Stop);
    QCOMPARE(Lines(w).size(), 2);
    // The file is written before the entry is taken into the list: when the write fails, memory
    // and window still hold the two old entries.
    QCOMPARE(s.state.IDListItems.size(), size_t(2));
    delete w;
}

void TestIDList::changeAndRemoveKeepEntriesWrittenOutside() {
    Setup s;
    s.dir.Write("IDLIST.TXT", "A123=Taro\r\nfriend\r\n\r\nB456=Hanako\r\n\r\n");
    // The stamp is taken after the file is written, so it matches the content above, and the
    // outside write further down makes the file differ from it.
    s.state.IDListStamp = StampFile(s.listFile);
    QPointer<QWidget> w = s.Open(true);
    // Another program adds a writer while the window is open.
    s.dir.Write("IDLIST.TXT",
                "A123=Taro\r\nfriend\r\n\r\nB456=Hanako\r\n\r\n\r\nD1=Outside\r\nadded\r\n");
    auto* list = Child<QListWidget>(w, "WriterIDList");

    list->setCurrentRow(0);
    // Changing an entry asks for ID, name and memo in that order. All three handlers chain from
    // this one call.
    AnswerPrompts({"A124", "Taro", "best friend"});
    Child<QAction>(w, "mnuChangeID")->trigger();
    QVERIFY(!w.isNull());
    // Just the first entry's two lines differ. The rest, including the doubled empty line before
    // D1, is kept as the other program wrote it.
    QCOMPARE(test::ReadFile(s.listFile),
             std::string(
                 "A124=Taro\r\nbest friend\r\n\r\nB456=Hanako\r\n\r\n\r\nD1=Outside\r\nadded\r\n"));
    QCOMPARE(Lines(w), (QStringList{"A124\tTaro", "B456\tHanako", "D1\tOutside"}));

    list->setCurrentRow(1);
    // The first removal is declined to show that the list stays at three rows; the same action is
    // then confirmed.
    s.feedback.QueueAnswer(Answer::No);
    Child<QAction>(w, "mnuRemoveID")->trigger();
    QCOMPARE(s.feedback.asked.back().text, std::string("B456 Hanako を削除しますか？"));
    QCOMPARE(s.feedback.asked.back().defaultButton, Answer::No);
    QCOMPARE(Lines(w).size(), 3);
    s.feedback.QueueAnswer(Answer::Yes);
    Child<QAction>(w, "mnuRemoveID")->trigger();
    // B456 goes together with its empty memo line and one separating line, which leaves a single
    // empty line between the two remaining entries.
    QCOMPARE(test::ReadFile(s.listFile),
             std::string("A124=Taro\r\nbest friend\r\n\r\nD1=Outside\r\nadded\r\n"));
    QCOMPARE(Lines(w), (QStringList{"A124\tTaro", "D1\tOutside"}));
    QCOMPARE(s.state.IDListItems.size(), size_t(2));

    // Registering after another program's entry keeps it and shows it.
    const std::string before = test::ReadFile(s.listFile) + "\r\nE5=Later\r\n\r\n";
    // E5 has an empty memo, so the outside entry ends in an empty line that the append must leave
    // in place.
    s.dir.Write("IDLIST.TXT", before);
    s.feedback.QueueAnswer(Answer::Yes);
    AnswerMemo(QStringLiteral("memo"));
    QTest::mouseClick(Child<QPushButton>(w, "cmdAddID"), Qt::LeftButton);
    QCOMPARE(test::ReadFile(s.listFile), before + "\r\nC789=Jiro\r\nmemo\r\n");
    QCOMPARE(Lines(w), (QStringList{"A124\tTaro", "D1\tOutside", "E5\tLater", "C789\tJiro"}));
    delete w;
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it for the test to link.
QTEST_MAIN(TestIDList)
#include "tst_id_list.moc"
