// A raw log given to the viewer, offscreen, as a user starts it: the question
// is answered Yes, the log is cut, the view log opened and the mailbox's list
// and first article shown. Measures each stretch and how long the event loop
// went without a progress report (the points where the progress dialog
// repaints and the windows stay painted).
//
//   QWD_HOME=SETUP QT_QPA_PLATFORM=offscreen bench_viewer_large RAWLOG
//
// Prints one line:
//   cut_s open_s shown_s total_s reports longest_gap_s gap_from gap_to base_kib peak_kib articles
// (base_kib: resident before the log is given; peak_kib: the peak at the end)
// where gap_from / gap_to name the ends of the longest stretch
// (start, cut, index, open_end = the log indexed, end = list and article shown).

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/settings/paths.h"
#include "support/scripted_feedback.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double>(t - t0).count();
}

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

struct Point {
    Clock::time_point at;
    std::string what;
};

// The real Qt feedback (progress dialog included), with every progress
// report and the end of each outermost piece of busy work noted.
class TimedFeedback : public qwd::test::ScriptedFeedback {
  public:
    void Progress(const std::string& what, long long done, long long total) override {
        points.push_back({Clock::now(), what == "ログをカットしています" ? "cut" : "index"});
        ++reports;
        ScriptedFeedback::Progress(what, done, total);
    }
    void BeginBusy() override {
        if (m_depth++ == 0) {
            m_begin = Clock::now();
        }
        ScriptedFeedback::BeginBusy();
    }
    void EndBusy() override {
        ScriptedFeedback::EndBusy();
        if (--m_depth == 0) {
            busy.push_back({m_begin, Clock::now()});
        }
    }
    struct Stretch {
        Clock::time_point begin, end;
    };
    std::vector<Point> points;
    std::vector<Stretch> busy;  // outermost busy work, in order
    int reports = 0;

  private:
    int m_depth = 0;
    Clock::time_point m_begin;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_viewer_large RAWLOG\n");
        return 2;
    }
    TimedFeedback feedback;
    feedback.QueueAnswer(qwd::Answer::Yes);  // "…からﾋﾞｭｰﾛｸﾞ作成しますか？"
    qwd::State state(feedback);
    state.programDir = qwd::ProgramFolder(argv[0]);
    qwd::UiServices services;
    qwd::LogView view(state, services, nullptr);
    if (!qwd::RunStartupReaders(state)) {
        return 1;
    }
    view.ApplyReadSettings();
    view.FillBoardList();
    view.SetArgument(QString::fromLocal8Bit(argv[1]));
    // Shown without running the event loop: the activation below is the first.
    view.show();
    // Resident now, not the peak: starting Qt peaks higher for a moment.
    const long long baseKiB = MemoryKiB("VmRSS:");

    const Clock::time_point t0 = Clock::now();
    feedback.busy.clear();
    feedback.points.push_back({t0, "start"});
    view.Activate();  // the first activation handles the argument
    view.repaint();
    QApplication::processEvents();
    const Clock::time_point t1 = Clock::now();

    if (feedback.asked.size() != 1 || feedback.busy.size() < 2 ||
        state.log.MailCount() + state.log.BBSCount() == 0) {
        std::fprintf(stderr, "bench_viewer_large: the log was not cut and opened (%zu %zu)\n",
                     feedback.asked.size(), feedback.busy.size());
        return 1;
    }
    // The first busy work is the cut; the longest one after it the indexing
    // (reading the board and net data and the article text are short).
    const Clock::time_point cutEnd = feedback.busy[0].end;
    auto index = std::max_element(
        feedback.busy.begin() + 1, feedback.busy.end(),
        [](const auto& a, const auto& b) { return a.end - a.begin < b.end - b.begin; });
    const Clock::time_point openEnd = index->end;
    feedback.points.push_back({openEnd, "open_end"});
    feedback.points.push_back({t1, "end"});
    std::stable_sort(feedback.points.begin(), feedback.points.end(),
                     [](const Point& a, const Point& b) { return a.at < b.at; });
    double longest = 0;
    std::string from = "start", to = "end";
    for (size_t i = 1; i < feedback.points.size(); ++i) {
        const double gap = Since(feedback.points[i - 1].at, feedback.points[i].at);
        if (gap > longest) {
            longest = gap;
            from = feedback.points[i - 1].what;
            to = feedback.points[i].what;
        }
    }
    std::printf("%.3f %.3f %.3f %.3f %d %.3f %s %s %lld %lld %zu\n", Since(t0, cutEnd),
                Since(cutEnd, openEnd), Since(openEnd, t1), Since(t0, t1), feedback.reports,
                longest, from.c_str(), to.c_str(), baseKiB, MemoryKiB("VmHWM:"),
                state.log.MailCount() + state.log.BBSCount());
    return 0;
}
