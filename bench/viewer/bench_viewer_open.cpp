// Opening a log in the viewer, offscreen: from OpenLog until the first
// entry's list and article are shown (and painted), then switching to the
// largest board, then ending.
//
//   QWD_HOME=SETUP QT_QPA_PLATFORM=offscreen bench_viewer_open LOG [RUNS] [--marks]
//
// With --marks the viewer keeps its saved state in SETUP, and every article
// of LOG is marked read before the openings are timed, so that each opening
// loads and matches them all.
//
// Prints one line:
//   open_s mail_rows articles board_s board_rows base_kib open_peak_kib board_peak_kib end_ns
// open_s: the median of RUNS openings (default 3); base_kib: resident before
// the first opening; the peaks after the openings and after the board was
// shown; end_ns: the clock (CLOCK_REALTIME, ns) when main returns, so that
// the caller can time the ending (windows, model and Qt torn down) up to the
// end of the process.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app/saved_state.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/settings/paths.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"

namespace {

// "VmHWM:" (peak) or "VmRSS:" (now) of this process, in KiB.
long long MemoryKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(key.size()));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_viewer_open LOG [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool marks = argc > 3 && std::string(argv[3]) == "--marks";
    qwd::SilentFeedback feedback;
    qwd::State state(feedback);
    state.programDir = qwd::ProgramFolder(argv[0]);
    qwd::UiServices services;
    std::unique_ptr<qwd::SavedState> saved;
    qwd::LogView view(state, services, nullptr);
    if (!qwd::RunStartupReaders(state)) {
        return 1;
    }
    if (marks) {
        saved = qwd::SavedState::Open(state.programDir);
        state.saved = saved.get();
    }
    view.ApplyReadSettings();
    view.FillBoardList();
    view.show();
    view.Activate();
    QApplication::processEvents();
    if (marks) {
        if (!view.OpenLog(QString::fromLocal8Bit(argv[1]))) {
            return 1;
        }
        view.MarkAllRead();
    }
    const long long baseKiB = MemoryKiB("VmRSS:");

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (!view.OpenLog(QString::fromLocal8Bit(argv[1]))) {
            return 1;
        }
        view.repaint();
        QApplication::processEvents();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    const double open = times[times.size() / 2];
    const long long openPeak = MemoryKiB("VmHWM:");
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
    const long long boardPeak = MemoryKiB("VmHWM:");
    const long long endNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    std::printf("%.3f %zu %zu %.3f %zu %lld %lld %lld %lld\n", open, mailRows,
                state.log.MailCount() + state.log.BBSCount(), board, view.RowCount(), baseKiB,
                openPeak, boardPeak, endNs);
    std::fflush(stdout);
    return 0;
}
