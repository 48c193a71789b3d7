// Opening a log in the viewer, offscreen: from OpenLog until the first
// entry's list and article are shown (and painted). Prints the best of
// three runs in seconds.
//
//   QWD_HOME=SETUP QT_QPA_PLATFORM=offscreen bench_viewer_open LOG

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <cstdio>

#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/settings/paths.h"
#include "ui/viewer/log_view.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_viewer_open LOG\n");
        return 2;
    }
    qwd::SilentFeedback feedback;
    qwd::State state(feedback);
    state.programDir = qwd::ProgramFolder(argv[0]);
    qwd::LogView view(state, nullptr);
    if (!qwd::RunStartupReaders(state)) {
        return 1;
    }
    view.ApplyReadSettings();
    view.FillBoardList();
    view.show();
    view.Activate();
    QApplication::processEvents();

    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (!view.OpenLog(QString::fromLocal8Bit(argv[1]))) {
            return 1;
        }
        view.repaint();
        QApplication::processEvents();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (best < 0 || seconds < best) {
            best = seconds;
        }
    }
    const size_t mailRows = view.RowCount();
    // Then the largest board (tree or log order as QWD.INI says).
    size_t largest = 0;
    for (size_t k = 0; k < state.log.BoardCount(); ++k) {
        if (largest == 0 || state.log.Boards[k].Count > state.log.Boards[largest - 1].Count) {
            largest = k + 1;
        }
    }
    QElapsedTimer clock;
    clock.start();
    view.SelectBoard(static_cast<int>(largest));
    view.repaint();
    QApplication::processEvents();
    const double board = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%.3f %zu %zu %.3f %zu\n", best, mailRows,
                state.log.MailCount() + state.log.BBSCount(), board, view.RowCount());
    return 0;
}
