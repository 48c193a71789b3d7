// Tree order benchmark: one board of 100,000 articles (fresh posts and
// responses, some numbers repeated), building its tree rows against building
// the same board's log-order rows in the same run: the row list with every
// row's text made (as `qwdtool list` writes them) and the row list alone
// (what the viewer keeps; it makes a row's text when it is shown).
//
//   bench_tree [ARTICLES] [--unique]
//
// --unique: every writer, writer ID and title differs (else they repeat as in
// the sample). Prints the medians of several alternating runs and the ratios
// (and BENCH lines for bench/run_all.sh); exits 1 when the tree rows take
// more than 1.5 times as long as the log-order rows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/log/article_rows.h"
#include "core/settings/settings.h"

namespace {

using namespace qwd;

LogModel MakeBoard(size_t n, bool unique) {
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
        if (unique) {
            a.Title += "その" + std::to_string(i);
            a.Writer = "会員" + std::to_string(i) + "さん";
            a.WriterID = "U" + std::to_string(1000000 + i);
        }
        log.BBSArticles.push_back(std::move(a));
    }
    return log;
}

// The board's row list and every row's text, one after another.
size_t ListAndTexts(const Settings& s, const LogModel& log, std::string& texts) {
    const RowList list = BoardRowList(s, log, 1);
    texts.clear();
    ForEachRowText(log, list, [&texts](size_t, std::string_view text) {
        texts += text;
        texts += '\n';
    });
    return list.size();
}

template <typename F>
double Seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv) {
    size_t n = 100000;
    bool unique = false;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "--unique") {
            unique = true;
        } else {
            n = std::strtoull(argv[k], nullptr, 10);
        }
    }
    LogModel log = MakeBoard(n, unique);
    Settings s;
    s.ChkArticleNumber = true;
    s.ChkWriterName = true;
    size_t sink = 0;
    const int runs = n > 200000 ? 5 : 15;

    std::vector<size_t> indexes = BoardArticleIndexes(log, "FREETALK");
    // Measured in turn within each round, so that a busy machine slows them
    // alike; the median round of each counts. Freeing the previous list is
    // not part of building one: it happens outside the timed part.
    std::vector<double> logRows, treeRows, logList, treeList, treeOrder;
    std::string texts;
    RowList list;
    std::vector<TreeEntry> order;
    for (int r = 0; r < runs; ++r) {
        s.ChkTreeView = false;
        logRows.push_back(Seconds([&] { sink += ListAndTexts(s, log, texts); }));
        list = {};
        logList.push_back(Seconds([&] { list = BoardRowList(s, log, 1); }));
        sink += list.size();
        s.ChkTreeView = true;
        treeRows.push_back(Seconds([&] { sink += ListAndTexts(s, log, texts); }));
        list = {};
        treeList.push_back(Seconds([&] { list = BoardRowList(s, log, 1); }));
        sink += list.size();
        order = {};
        treeOrder.push_back(Seconds([&] { order = TreeOrder(log, indexes); }));
        sink += order.size();
    }
    const double lr = Median(logRows), tr = Median(treeRows), ll = Median(logList),
                 tl = Median(treeList), to = Median(treeOrder);

    size_t deepest = 0;
    for (const TreeEntry& e : TreeOrder(log, indexes)) {
        deepest = std::max(deepest, e.depth);
    }
    const char* kind = unique ? "unique" : "sample";
    std::printf("articles           %zu, %s header texts (deepest answer: depth %zu)\n", n, kind,
                deepest);
    std::printf("log-order rows     %.2f ms\n", lr * 1e3);
    std::printf("tree rows          %.2f ms  ratio %.2f (target <= 1.50)\n", tr * 1e3, tr / lr);
    std::printf("log-order list     %.2f ms\n", ll * 1e3);
    std::printf("tree list          %.2f ms  ratio %.2f\n", tl * 1e3, tl / ll);
    std::printf("tree order alone   %.2f ms  ratio %.2f\n", to * 1e3, to / lr);
    // For bench/run_all.sh.
    std::printf(
        "BENCH|tree rows of one board, %zu, %s (ms)|%.2f|log-order rows (ms)|%.2f|%.2f|<=1.5\n", n,
        kind, tr * 1e3, lr * 1e3, tr / lr);
    std::printf("TREE %s %zu %.6f %.6f %.6f %.6f\n", kind, n, tr, lr, tl, ll);
    if (sink == 0) {
        return 2;
    }
    return tr / lr <= 1.5 ? 0 : 1;
}
