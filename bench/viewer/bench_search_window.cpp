// The viewer's search window, offscreen: from Enter in the word box until
// the first result row is in the list (and painted), and until the search
// has ended and every row is in.
//
//   QWD_HOME=SETUP QT_QPA_PLATFORM=offscreen bench_search_window WORD [options]
//     --log LOG    search LOG (opened in the viewer first), not the cut files
//     --runs N     timed searches after one untimed (default 3)
//     --behind RAW after the untimed search, cut RAW as the viewer's cut
//                  command does (the index then catches up in the background)
//                  and time one search
//     --cancel     中止 is clicked as soon as the first row is shown
//
// Prints one line:
//   first_s all_s rows start_s stop_s
// the medians of the runs: the first row shown, every row in (or the search
// ended by 中止), Enter handled (the window answers input again), and from
// 中止 to the end of the search (0 without --cancel).

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/log_commands.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/settings/paths.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"
#include "ui/viewer/search_window.h"

namespace {

struct Timing {
    double start = 0;  // Enter handled: the window answers again
    double first = 0;
    double all = 0;
    double stop = 0;
    int rows = 0;
};

// Enter in the word box, then the event loop until the search ends.
Timing TimeSearch(qwd::SearchWindow& w, bool cancel) {
    auto* words = w.findChild<QLineEdit*>("txtSearchWords");
    auto* search = w.findChild<QPushButton*>("cmdSearch");
    auto* list = w.findChild<QTreeView*>("lstSearchResults");
    Timing t;
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(words, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(words, &release);
    t.start = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    bool shown = false;
    while (!search->isEnabled()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!shown && list->model()->rowCount() > 0) {
            list->viewport()->repaint();
            t.first = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            shown = true;
            if (cancel) {
                w.findChild<QPushButton*>("cmdSearchCancel")->click();
            }
        }
    }
    t.all = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (cancel && shown) {
        t.stop = t.all - t.first;
    }
    t.rows = list->model()->rowCount();
    if (!shown) {
        t.first = t.all;  // nothing found: the end is what the user sees
    }
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: bench_search_window WORD [--log LOG] [--runs N] [--behind RAW] [--cancel]\n");
        return 2;
    }
    const QString word = QString::fromLocal8Bit(argv[1]);
    QString log;
    std::string behind;
    int runs = 3;
    bool cancel = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--cancel") {
            cancel = true;
            continue;
        }
        if (i + 1 == argc) {
            break;
        }
        ++i;
        if (option == "--log") {
            log = QString::fromLocal8Bit(argv[i]);
        } else if (option == "--runs") {
            runs = std::max(1, std::atoi(argv[i]));
        } else if (option == "--behind") {
            behind = argv[i];
        }
    }
    qwd::SilentFeedback feedback;
    qwd::State state(feedback);
    state.programDir = qwd::ProgramFolder(argv[0]);
    qwd::UiServices services;
    if (!qwd::RunStartupReaders(state)) {
        return 1;
    }
    qwd::LogView view(state, services, nullptr);
    view.ApplyReadSettings();
    view.FillBoardList();
    view.show();
    view.Activate();
    QApplication::processEvents();
    if (!log.isEmpty() && !view.OpenLog(log)) {
        return 1;
    }
    view.ShowSearch();  // as Ctrl+F: the index is brought up to date meanwhile
    qwd::SearchWindow& w = *view.CurrentSearchWindow();
    w.findChild<QLineEdit*>("txtSearchWords")->setText(word);
    w.findChild<QRadioButton*>(log.isEmpty() ? "optScopeArchive" : "optScopeLog")->setChecked(true);
    QApplication::processEvents();
    TimeSearch(w, false);  // the files in the page cache, the index up to date

    std::vector<double> start, first, all, stop;
    int rows = 0;
    if (!behind.empty()) {
        if (!qwd::CutLog(state, behind, false)) {
            return 1;
        }
        view.UpdateSearchIndex();
        runs = 1;
    }
    for (int run = 0; run < runs; ++run) {
        const Timing t = TimeSearch(w, cancel);
        start.push_back(t.start);
        first.push_back(t.first);
        all.push_back(t.all);
        stop.push_back(t.stop);
        rows = t.rows;
    }
    std::printf("%.3f %.3f %d %.3f %.3f\n", Median(first), Median(all), rows, Median(start),
                Median(stop));
    std::fflush(stdout);
    return 0;
}
