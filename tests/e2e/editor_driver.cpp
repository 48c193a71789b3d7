// Drives the external-editor hand-over on a real X display, for the e2e
// script: editor_driver FAKE_EDITOR LOG WORKDIR. Prints what it did.

#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "core/app/state.h"
#include "support/scripted_feedback.h"
#include "ui/editor/external_editor.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/window_system.h"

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
    return f.readAll().count(what);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: editor_driver FAKE_EDITOR LOG WORKDIR\n");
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
