// The external editor hand-over on a recording window
// system and process starter.

#include <QFile>
#include <QtTest>
#include <filesystem>

#include "core/app/state.h"
#include "fake_window_system.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/editor/external_editor.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/process.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/window_system.h"

using namespace qwd;

namespace {

struct Setup {
    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    test::FakeWindowSystem ws;
    UiServices services;
    QList<QStringList> started;  // the words of each started program
    long long nextPid = 100;
    bool startFails = false;
    // A started editor shows one window, numbered after its process.
    bool startedShowsWindow = true;

    Setup() {
        state.programDir = dir.str();
        state.net.editor = "myeditor -n";
        state.net.upfilename = (dir.path() / "BBSUP.TXT").string();
        state.net.mailfilename = (dir.path() / "MAIL UP.TXT").string();
        services.windows = &ws;
        services.startProgram = [this](const QStringList& argv) -> long long {
            started << argv;
            if (startFails) {
                return 0;
            }
            const long long pid = nextPid++;
            if (startedShowsWindow) {
                ws.windows[pid] = {WindowHandle(pid * 10)};
            }
            return pid;
        };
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
    void otherNetworksEditorIsNotTypedInto();
    void otherProcessesWindowsAreNotTaken();
    void withoutX11TheBlockWaitsOnClipboard();
    void missingProgramGivesMessage();
    void editorKeysFromNetData();
    void pathReachesRealProgramAsOneArgument();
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
    // What a terminal editor needs: Escape, Ctrl+End, "o", Shift+Insert.
    const std::vector<KeyStroke> vim = {
        {.key = KeyStroke::Key::Escape},
        {.key = KeyStroke::Key::End, .ctrl = true},
        {.key = KeyStroke::Key::Char, .ch = U'o'},
        {.key = KeyStroke::Key::Insert, .shift = true},
    };
    QCOMPARE(ParseKeys("{ESC}^{END}o+{INSERT}"), vim);
    QCOMPARE(ParseKeys("{esc}^{end}o+{ins}"), vim);
    // Characters are typed as written: upper case stays upper case, and
    // only a chord with Ctrl or Alt names its letter key in lower case.
    const std::vector<KeyStroke> typed = {
        {.key = KeyStroke::Key::Char, .ch = U':'},
        {.key = KeyStroke::Key::Char, .ch = U'$'},
        {.key = KeyStroke::Key::Char, .ch = U'R'},
        {.key = KeyStroke::Key::Char, .ch = U'O'},
        {.key = KeyStroke::Key::Char, .ch = U'v', .ctrl = true},
        {.key = KeyStroke::Key::Char, .ch = U'f', .alt = true},
        {.key = KeyStroke::Key::Char, .ch = U'+'},
        {.key = KeyStroke::Key::Char, .ch = U'é'},
    };
    QCOMPARE(ParseKeys(":$RO^V%F{+}é"), typed);
}

void TestExternalEditor::firstHandOverStartsEditor() {
    Setup s;
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "code\r\nbottom\r\n");
    QCOMPARE(
        s.started,
        (QList<QStringList>{{"myeditor", "-n", QString::fromStdString(s.state.net.upfilename)}}));
    QCOMPARE(s.state.TaskIDs[0], 100);
    QCOMPARE(s.ws.raised, std::vector<WindowHandle>{1000});
    QCOMPARE(s.ws.keys, kEndPaste);
    QCOMPARE(ClipboardText(), QStringLiteral("code\nbottom\n"));
    QCOMPARE(s.state.EditFileName, s.state.net.upfilename);
    QVERIFY(s.feedback.asked.empty());
}

void TestExternalEditor::secondHandOverRaisesSameEditor() {
    Setup s;
    HandOverToExternalEditor(s.state, s.services, TextKind::Mail, "first");
    // A path with a space stays one argument.
    QCOMPARE(
        s.started,
        (QList<QStringList>{{"myeditor", "-n", QString::fromStdString(s.state.net.mailfilename)}}));
    HandOverToExternalEditor(s.state, s.services, TextKind::Mail, "second");
    QCOMPARE(s.started.size(), 1);
    QCOMPARE(s.ws.raised, (std::vector<WindowHandle>{1000, 1000}));
    QCOMPARE(s.ws.keys.size(), size_t(4));
    QCOMPARE(ClipboardText(), QStringLiteral("second"));
}

void TestExternalEditor::closedEditorIsStartedAgain() {
    Setup s;
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "a");
    s.ws.windows.clear();  // the user closed it
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "b");
    QCOMPARE(s.started.size(), 2);
    QCOMPARE(s.state.TaskIDs[0], 101);
    QCOMPARE(s.ws.raised, (std::vector<WindowHandle>{1000, 1010}));
}

void TestExternalEditor::otherNetworksEditorIsNotTypedInto() {
    // The editor started on the first network's upload file still runs; a
    // block of the second network gets an editor of its own file.
    Setup s;
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "first");
    s.state.net.upfilename = (s.dir.path() / "SECOND.TXT").string();
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "second");
    QCOMPARE(s.started.size(), 2);
    QCOMPARE(s.started[1].last(), QString::fromStdString(s.state.net.upfilename));
    QCOMPARE(s.ws.raised, (std::vector<WindowHandle>{1000, 1010}));
}

void TestExternalEditor::otherProcessesWindowsAreNotTaken() {
    Setup s;
    s.state.TaskIDs[0] = 7;
    s.ws.windows[8] = {WindowHandle(80)};
    ActivateEditor(s.state, s.services, 7, TextKind::Board);
    QCOMPARE(s.started.size(), 1);  // a new editor, not process 8's window
    QCOMPARE(s.ws.raised, std::vector<WindowHandle>{});
    // A handle of 0 (nothing started yet) never matches anything.
    s.ws.windows[0] = {WindowHandle(1)};
    ActivateEditor(s.state, s.services, 0, TextKind::Mail);
    QCOMPARE(s.started.size(), 2);
}

void TestExternalEditor::withoutX11TheBlockWaitsOnClipboard() {
    Setup s;
    s.ws.canDrive = false;
    s.feedback.QueueAnswer(Answer::Ok);
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "block\r\n");
    QCOMPARE(s.started.size(), 1);
    QCOMPARE(ClipboardText(), QStringLiteral("block\n"));
    QVERIFY(s.ws.keys.empty());
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Information);
    // The editor still runs: no second copy.
    s.ws.running[s.state.TaskIDs[0]] = true;
    s.feedback.QueueAnswer(Answer::Ok);
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "again");
    QCOMPARE(s.started.size(), 1);
}

void TestExternalEditor::missingProgramGivesMessage() {
    Setup s;
    s.startFails = true;
    s.feedback.QueueAnswer(Answer::Ok);
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "block");
    QCOMPARE(s.state.TaskIDs[0], 0);
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].text, std::string("外部エディタ myeditor -n を起動できません。"));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Stop);
    QVERIFY(s.ws.keys.empty());
}

void TestExternalEditor::editorKeysFromNetData() {
    Setup s;
    s.state.net.editorkeys = "{ESC}+{INSERT}";
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "block");
    const std::vector<KeyStroke> keys = {
        {.key = KeyStroke::Key::Escape},
        {.key = KeyStroke::Key::Insert, .shift = true},
    };
    QCOMPARE(s.ws.keys, keys);
    QVERIFY(s.feedback.asked.empty());

    // No keystrokes at all: the editor comes to the front and the user is
    // told that the block waits on the clipboard.
    s.state.net.editorkeys.clear();
    s.ws.keys.clear();
    s.feedback.QueueAnswer(Answer::Ok);
    HandOverToExternalEditor(s.state, s.services, TextKind::Board, "block");
    QVERIFY(s.ws.keys.empty());
    QCOMPARE(s.ws.raised.size(), size_t(2));
    QCOMPARE(s.feedback.asked.size(), size_t(1));
    QCOMPARE(s.feedback.asked[0].icon, Icon::Information);
}

void TestExternalEditor::pathReachesRealProgramAsOneArgument() {
    // The real process start: a shell script as the editor writes the
    // argument it was given. The program folder holds the characters that
    // quoting rules treat specially.
    Setup s;
    s.services.startProgram = StartProgram;
    const char* folders[] = {"it's", "say \"hi\"", "back\\slash", "a  b\t$HOME;*"};
    for (const char* folder : folders) {
        const std::filesystem::path home = s.dir.path() / folder;
        std::filesystem::create_directories(home);
        const QString out = QString::fromStdString((s.dir.path() / "argv.out").string());
        QFile::remove(out);
        s.state.programDir = home.string();
        s.state.net.upfilename = "BBSUP.TXT";
        s.state.net.editor = "/bin/sh -c 'printf \"%s|\" \"$@\" > \"$0\"' " + out.toStdString();
        LaunchEditor(s.state, s.services, TextKind::Board);
        QVERIFY(s.state.TaskIDs[0] > 0);
        QTRY_COMPARE(QString::fromUtf8(test::ReadFile(out.toStdString())),
                     QString::fromStdString((home / "BBSUP.TXT").string()) + "|");
    }
    // An editor value of blanks alone starts nothing (not the upload file).
    s.state.net.editor = "   ";
    s.feedback.QueueAnswer(Answer::Ok);
    LaunchEditor(s.state, s.services, TextKind::Board);
    QCOMPARE(s.state.TaskIDs[0], 0);
    QCOMPARE(s.feedback.asked.size(), size_t(1));
}

QTEST_MAIN(TestExternalEditor)
#include "tst_external_editor.moc"
