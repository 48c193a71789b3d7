// Drives the external-editor hand-over on a real X display, for the e2e
// script: editor_driver FAKE_EDITOR LOG WORKDIR [KEYS]. Prints what it did.
// With KEYS, one hand-over sends those `editorkeys` and the editor's log
// shows what they typed.

#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <string>

#include "core/app/state.h"
#include "support/scripted_feedback.h"
#include "ui/editor/external_editor.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/window_system.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

using namespace qwd;

namespace {

QByteArray g_logPath;

// Runs the event loop (so the clipboard is served) until `done` or 15 s.
bool Spin(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (done()) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

int CountInLog(const QByteArray& what) {
    QFile f(QString::fromLocal8Bit(g_logPath));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return static_cast<int>(f.readAll().count(what));
}

// The whole keyboard mapping as text, to see that a borrowed key was given back.
std::string KeyboardMapping() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        return {};
    }
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    KeySym* map =
        XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    std::string text;
    for (int i = 0; map && i < (maxCode - minCode + 1) * perCode; ++i) {
        text += std::to_string(map[i]) + " ";
    }
    if (map) {
        XFree(map);
    }
    XCloseDisplay(d);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: editor_driver FAKE_EDITOR LOG WORKDIR [KEYS]\n");
        return 2;
    }
    g_logPath = argv[2];
    test::ScriptedFeedback feedback;
    State state(feedback);
    UiServices services;
    state.programDir = argv[3];
    state.net.editor = std::string(argv[1]) + " " + argv[2];
    state.net.upfilename = std::string(argv[3]) + "/BBSUP.TXT";

    // A window of this program that covers the editor's place.
    QWidget viewer;
    viewer.setWindowTitle("viewer");
    viewer.setGeometry(0, 0, 800, 600);
    viewer.show();
    Spin([&] { return viewer.isActiveWindow() || viewer.windowHandle()->isExposed(); });

    if (argc > 4) {
        const std::string mapping = KeyboardMapping();
        state.net.editorkeys = argv[4];
        HandOverToExternalEditor(state, services, TextKind::Board, QStringLiteral("TYPED\r\n"));
        // The keys were all sent when the hand-over returned; the editor
        // logs them as it reads them.
        const int sent = static_cast<int>(ParseKeys(QString::fromUtf8(argv[4])).size());
        Spin([&] {
            return CountInLog("KEY ") - CountInLog("KEY Shift_L") - CountInLog("KEY Control_L") -
                       CountInLog("KEY Alt_L") >=
                   sent;
        });
        kill(static_cast<pid_t>(state.TaskIDs[0]), SIGTERM);
        std::printf("KEYS SENT MESSAGES %zu\n", feedback.asked.size());
        std::printf("KEYMAP %s\n", KeyboardMapping() == mapping ? "SAME" : "CHANGED");
        return 0;
    }

    const char* blocks[] = {"BLOCK1 line\r\nsecond\r\n", "BLOCK2\r\n", "BLOCK3\r\n"};
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            viewer.raise();
            viewer.activateWindow();
            Spin([&] { return CountInLog("OBSCURED") >= round; });
        }
        if (round == 2) {
            // The user closes the editor; the next hand-over starts a new one.
            kill(static_cast<pid_t>(state.TaskIDs[0]), SIGTERM);
            Spin([&] { return !services.Windows().ProcessRunning(state.TaskIDs[0]); });
        }
        HandOverToExternalEditor(state, services, TextKind::Board,
                                 QString::fromUtf8(blocks[round]));
        const long long pid = state.TaskIDs[0];
        std::printf("ROUND %d PID %lld WINDOWS %zu\n", round + 1, pid,
                    services.Windows().WindowsOfProcess(pid).size());
        std::fflush(stdout);
        if (!Spin([&] { return CountInLog("CLIPBOARD") >= round + 1; })) {
            std::printf("ROUND %d NO PASTE\n", round + 1);
            return 1;
        }
    }
    kill(static_cast<pid_t>(state.TaskIDs[0]), SIGTERM);
    std::printf("MESSAGES %zu\n", feedback.asked.size());
    return 0;
}
