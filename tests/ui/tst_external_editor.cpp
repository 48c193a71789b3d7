// The external editor hand-over and the help viewer on a recording window
// system and process starter.

#include <QDesktopServices>
#include <QUrl>
#include <QtTest>

#include "core/app/state.h"
#include "fake_window_system.h"
#include "support/test_support.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/external_editor.h"
#include "ui/platform/process.h"
#include "ui/platform/qt_feedback.h"
#include "ui/platform/window_system.h"

using namespace qwd;

namespace {

struct Setup {
    test::TempDir dir;
    QtFeedback feedback;
    State state{feedback};
    test::FakeWindowSystem ws;
    QStringList started;
    long long nextPid = 100;
    bool startFails = false;
    // A started editor shows one window, numbered after its process.
    bool startedShowsWindow = true;

    Setup() {
        state.programDir = dir.str();
        state.net.editor = "myeditor -n";
        state.net.upfilename = (dir.path() / "BBSUP.TXT").string();
        state.net.mailfilename = (dir.path() / "MAIL UP.TXT").string();
        SetWindowSystem(&ws);
        SetProcessStarter([this](const QString& commandLine) -> long long {
            started << commandLine;
            if (startFails) {
                return 0;
            }
            const long long pid = nextPid++;
            if (startedShowsWindow) {
                ws.windows[pid] = {WindowHandle(pid * 10)};
            }
            return pid;
        });
    }
    ~Setup() {
        SetWindowSystem(nullptr);
        SetProcessStarter({});
    }
};

const std::vector<KeyStroke> kEndPaste = {
    {.key = KeyStroke::Key::End, .ctrl = true},
    {.key = KeyStroke::Key::Char, .ch = U'v', .ctrl = true},
};

}  // namespace

class TestExternalEditor : public QObject {
    Q_OBJECT
  private slots:
    void parseKeys();
    void firstHandOverStartsEditor();
    void secondHandOverRaisesSameEditor();
    void closedEditorIsStartedAgain();
    void otherProcessesWindowsAreNotTaken();
    void withoutX11TheBlockWaitsOnClipboard();
    void missingProgramGivesMessage();
    void miniHelp();
};

void TestExternalEditor::parseKeys() {
    QCOMPARE(ParseKeys("^{END}^V"), kEndPaste);
    const std::vector<KeyStroke> lineSelect = {
        {.key = KeyStroke::Key::Home},
        {.key = KeyStroke::Key::End, .shift = true},
        {.key = KeyStroke::Key::Right, .shift = true},
    };
    QCOMPARE(ParseKeys("{HOME}+{END}+{RIGHT}"), lineSelect);
    QCOMPARE(ParseKeys("{NOSUCH}"), std::vector<KeyStroke>{});
}

void TestExternalEditor::firstHandOverStartsEditor() {
    Setup s;
    HandOverToExternalEditor(s.state, 0, "code\r\nbottom\r\n");
    QCOMPARE(s.started,
             QStringList{"myeditor -n " + QString::fromStdString(s.state.net.upfilename)});
    QCOMPARE(s.state.TaskIDs[0], 100);
    QCOMPARE(s.ws.raised, std::vector<WindowHandle>{1000});
    QCOMPARE(s.ws.keys, kEndPaste);
    QCOMPARE(ClipboardText(), QStringLiteral("code\nbottom\n"));
    QCOMPARE(s.state.EditFileName, s.state.net.upfilename);
    QVERIFY(s.feedback.asked.empty());
}

void TestExternalEditor::secondHandOverRaisesSameEditor() {
    Setup s;
    HandOverToExternalEditor(s.state, 1, "first");
    // A path with a space stays one argument.
    QCOMPARE(s.started, QStringList{"myeditor -n \"" +
                                    QString::fromStdString(s.state.net.mailfilename) + "\""});
    HandOverToExternalEditor(s.state, 1, "second");
    QCOMPARE(s.started.size(), 1);
    QCOMPARE(s.ws.raised, (std::vector<WindowHandle>{1000, 1000}));
    QCOMPARE(s.ws.keys.size(), size_t(4));
    QCOMPARE(ClipboardText(), QStringLiteral("second"));
}

void TestExternalEditor::closedEditorIsStartedAgain() {
    Setup s;
    HandOverToExternalEditor(s.state, 0, "a");
    s.ws.windows.clear();  // the user closed it
    HandOverToExternalEditor(s.state, 0, "b");
    QCOMPARE(s.started.size(), 2);
    QCOMPARE(s.state.TaskIDs[0], 101);
    QCOMPARE(s.ws.raised, (std::vector<WindowHandle>{1000, 1010}));
}

void TestExternalEditor::otherProcessesWindowsAreNotTaken() {
    Setup s;
    s.state.TaskIDs[0] = 7;
    s.ws.windows[8] = {WindowHandle(80)};
    ActivateEditor(s.state, 7, 0);
    QCOMPARE(s.started.size(), 1);  // a new editor, not process 8's window
    QCOMPARE(s.ws.raised, std::vector<WindowHandle>{});
    // A handle of 0 (nothing started yet) never matches anything.
    s.ws.windows[0] = {WindowHandle(1)};
    ActivateEditor(s.state, 0, 1);
    QCOMPARE(s.started.size(), 2);
}

void TestExternalEditor::withoutX11TheBlockWaitsOnClipboard() {
    Setup s;
    s.ws.canDrive = false;
    s.feedback.QueueAnswer(Answer::Ok);
    HandOverToExternalEditor(s.state, 0, "block\r\n");
    QCOMPARE(s.started.size(), 1);
    QCOMPARE(ClipboardText(), QStringLiteral("block\n"));
    QVERIFY(s.ws.keys.empty());
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Information);
    // The editor still runs: no second copy.
    s.ws.running[s.state.TaskIDs[0]] = true;
    s.feedback.QueueAnswer(Answer::Ok);
    HandOverToExternalEditor(s.state, 0, "again");
    QCOMPARE(s.started.size(), 1);
}

void TestExternalEditor::missingProgramGivesMessage() {
    Setup s;
    s.startFails = true;
    s.feedback.QueueAnswer(Answer::Ok);
    HandOverToExternalEditor(s.state, 0, "block");
    QCOMPARE(s.state.TaskIDs[0], 0);
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].text, std::string("外部エディタ myeditor -n を起動できません。"));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Stop);
    QVERIFY(s.ws.keys.empty());
}

class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls << url; }
};

void TestExternalEditor::miniHelp() {
    Setup s;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    const std::string help = s.dir.Write("QWD.txt", "help\r\n");
    s.state.settings.MiniHelpFile = "QWD.txt";
    ShowMiniHelp(s.state);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(help))});
    QVERIFY(s.feedback.asked.empty());

    s.state.settings.MiniHelpFile = "NONE.txt";
    s.feedback.QueueAnswer(Answer::Ok);
    ShowMiniHelp(s.state);
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].text, std::string("[メモ帳]がありません"));
    QCOMPARE(s.feedback.asked[0].title, std::string(kAppTitle));
    QDesktopServices::unsetUrlHandler("file");
}

QTEST_MAIN(TestExternalEditor)
#include "tst_external_editor.moc"
