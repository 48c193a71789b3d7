// Tree order benchmark: one board of 100,000 articles (fresh posts and
// responses, some numbers repeated), building its tree rows against building
// the same board's log-order rows in the same run.
//
//   bench_tree [ARTICLES]
//
// Prints the best of several runs of each and the ratios (and a BENCH line for
// bench/run_all.sh); exits 1 when the
// tree rows take more than twice as long as the log-order rows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/log/article_rows.h"
#include "core/settings/settings.h"

namespace {

using namespace qwd;

LogModel MakeBoard(size_t n) {
    std::mt19937_64 rng(19960401);
    LogModel log;
    log.Boards.push_back({"FREETALK", "雑談ボード", n, 1});
    log.BBSArticles.reserve(n);
    const char* titles[] = {"今日の出来事", "最近読んだ本", "週末の予定", "新しいモデムの話"};
    const char* writers[] = {"山田太郎", "鈴木花子", "ソフト屋", "夜更かし猫"};
    int32_t next = 1200;
    for (size_t i = 0; i < n; ++i) {
        ArticleRec a;
        a.Position = static_cast<int64_t>(i) * 900 + 1;
        a.BoardID = "FREETALK";
        // One in twenty numbers repeats an earlier one (a second log cut into the file).
        a.Number =
            (i > 0 && rng() % 20 == 0) ? next - 1 - static_cast<int32_t>(rng() % 500) : next++;
        // Two in five answer one of the last few hundred articles; a few answer
        // an article that is not in the log.
        uint64_t kind = rng() % 100;
        if (kind < 40 && next > 1201) {
            a.ResFrom =
                next - 1 - static_cast<int32_t>(rng() % std::min<int32_t>(300, next - 1200));
        } else if (kind < 43) {
            a.ResFrom = 1;
        }
        a.Title = std::string(a.ResFrom != 0 ? "Re:" : "") + titles[rng() % 4];
        a.Writer = writers[rng() % 4];
        a.WriterID = "SMP0" + std::to_string(1000 + rng() % 9000);
        log.BBSArticles.push_back(std::move(a));
    }
    return log;
}

template <typename F>
double Seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    LogModel log = MakeBoard(n);
    Settings s;
    s.ChkArticleNumber = true;
    s.ChkWriterName = true;
    size_t sink = 0;
    const int runs = 15;

    std::vector<size_t> indexes = BoardArticleIndexes(log, "FREETALK");
    // The three are measured in turn within each round, so that a busy machine
    // slows them alike; the best round of each counts.
    double logRows = 1e100, treeRows = 1e100, treeOrder = 1e100;
    // Freeing the previous list is not part of building one: it happens
    // outside the timed part, for both kinds of list alike.
    std::vector<ArticleRow> rows;
    std::vector<TreeEntry> order;
    for (int r = 0; r < runs; ++r) {
        s.ChkTreeView = false;
        rows = {};
        logRows = std::min(logRows, Seconds([&] { rows = BoardRows(s, log, 1); }));
        sink += rows.size();
        s.ChkTreeView = true;
        rows = {};
        treeRows = std::min(treeRows, Seconds([&] { rows = BoardRows(s, log, 1); }));
        sink += rows.size();
        order = {};
        treeOrder = std::min(treeOrder, Seconds([&] { order = TreeOrder(log, indexes); }));
        sink += order.size();
    }

    size_t deepest = 0;
    for (const TreeEntry& e : TreeOrder(log, indexes)) {
        deepest = std::max(deepest, e.depth);
    }
    std::printf("articles           %zu (deepest answer: depth %zu)\n", n, deepest);
    std::printf("log-order rows     %.2f ms\n", logRows * 1e3);
    std::printf("tree rows          %.2f ms  ratio %.2f (target <= 2.00)\n", treeRows * 1e3,
                treeRows / logRows);
    std::printf("tree order alone   %.2f ms  ratio %.2f\n", treeOrder * 1e3, treeOrder / logRows);
    // For bench/run_all.sh.
    std::printf("BENCH|tree rows of one board (ms)|%.2f|log-order rows (ms)|%.2f|%.2f|<=2\n",
                treeRows * 1e3, logRows * 1e3, treeRows / logRows);
    if (sink == 0) {
        return 2;
    }
    return treeRows / logRows <= 2.0 ? 0 : 1;
}
