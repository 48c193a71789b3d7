// A raw log for the sample setup (`qwdtool sample`) whose header lines never
// repeat: every writer has an ID and a name of their own, every title differs,
// one article in ten is mail, about a third of the board articles answer a
// recent one, and a few numbers repeat (a second log cut into the same file).
// The bodies are about as long as the sample's.
//
//   make_unique_log SETUP_DIR ARTICLES [BOARDS] [--repeat] [--mail PCT]
//                   [--answers PCT] [--deep]
//
// Writes SETUP_DIR/log/RAW.LOG; the board IDs are read from SETUP_DIR/BOARD.DAT
// (the first BOARDS of them, all by default; with one board every board
// article goes to it). Other logs for the same setup: --repeat takes the
// writers (each with their one ID) and titles from a handful, as a small
// board's regulars write; --mail the share of mail in percent (10);
// --answers the share of board articles that answer one (35); --deep has
// each answer answer the board's latest article, so that threads run deep
// instead of fanning out (0 answers: a flat board).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/text/charset.h"

namespace {

std::string Digits(long long n, int width) {
    std::string s = std::to_string(n);
    return s.size() < static_cast<size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

std::vector<std::string> BoardIDs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> ids;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '[' || line[0] == ';') {
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
            ids.push_back(line.substr(0, eq));
        }
    }
    return ids;
}

const char* kWords[] = {"モデム", "通信", "ソフト", "週末", "映画", "鉄道", "料理", "音楽",
                        "写真",   "天気", "旅行",   "将棋", "読書", "散歩", "猫",   "珈琲"};
const char* kSentences[] = {
    "昨日は久しぶりに早く帰れたので、たまっていたログを読みました。",
    "このボードの皆さんの書き込みはいつも参考になります。",
    "電話代が気になるので、オフラインで読み書きしています。",
    "先週の件ですが、こちらでも同じことが起きました。",
    "設定を見直したら、接続が安定するようになりました。",
    "次のオフ会はいつ頃になりそうでしょうか。",
    "詳しい方がいらっしゃったら教えてください。",
    "Thanks for the reply. I will try it tonight.",
};

// The shape of the log; the defaults give the log this program has always written.
struct Shape {
    bool repeat = false;
    int mailPercent = -1;  // -1: one article in ten, the third of each ten
    int answerPercent = 35;
    bool deep = false;
};

const char* kWriters[] = {"山田太郎", "鈴木花子", "ソフト屋", "夜更かし猫"};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    Shape shape;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--repeat") {
            shape.repeat = true;
        } else if (a == "--deep") {
            shape.deep = true;
        } else if ((a == "--mail" || a == "--answers") && k + 1 < argc) {
            (a == "--mail" ? shape.mailPercent : shape.answerPercent) = std::atoi(argv[++k]);
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() < 2 || operands.size() > 3) {
        std::fprintf(stderr,
                     "usage: make_unique_log SETUP_DIR ARTICLES [BOARDS] [--repeat] [--mail PCT] "
                     "[--answers PCT] [--deep]\n");
        return 2;
    }
    const std::string dir = operands[0];
    const size_t articles = std::strtoull(operands[1].c_str(), nullptr, 10);
    std::vector<std::string> boards = BoardIDs(dir + "/BOARD.DAT");
    if (operands.size() > 2) {
        boards.resize(
            std::min<size_t>(boards.size(), std::strtoull(operands[2].c_str(), nullptr, 10)));
    }
    if (boards.empty()) {
        std::fprintf(stderr, "make_unique_log: no boards in %s/BOARD.DAT\n", dir.c_str());
        return 1;
    }
    std::FILE* f = std::fopen((dir + "/log/RAW.LOG").c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "make_unique_log: cannot write %s/log/RAW.LOG\n", dir.c_str());
        return 1;
    }
    std::mt19937_64 rng(20261220);
    auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<long long> next(boards.size());
    std::vector<std::vector<long long>> recent(boards.size());
    // Each board numbers its articles in a range of its own within six digits.
    const long long range = 999000 / static_cast<long long>(boards.size());
    for (size_t b = 0; b < boards.size(); ++b) {
        next[b] = 1000 + static_cast<long long>(b) * range;
    }
    std::string text;  // UTF-8, encoded per article
    auto line = [&](const std::string& s) {
        text += s;
        text += "\r\n";
    };
    line("ATDT 03-1234-5678");
    line("CONNECT 9600");
    long long mailNumber = 0;
    for (size_t k = 0; k < articles; ++k) {
        if (k % 25 == 0) {
            line("=== メニュー ===");
            line(" B. ボードを読む");
            line("=== メニュー終わり ===");
        }
        const std::string stamp = "96/" + Digits(1 + k / 50000 % 12, 2) + "/" +
                                  Digits(1 + k / 2000 % 28, 2) + " " + Digits(k / 60 % 24, 2) +
                                  ":" + Digits(k % 60, 2);
        std::string writerID = "U" + Digits(static_cast<long long>(k), 7);
        // About 55 bytes of header field text, as in a log of real people.
        std::string writer = "会員" + std::to_string(k) + "さん";
        std::string title = std::string(kWords[below(16)]) + "の話 その" + std::to_string(k);
        if (shape.repeat) {
            const size_t w = below(4);
            writerID = "U" + Digits(static_cast<long long>(w), 7);
            writer = kWriters[w];
            title = std::string(kWords[below(4)]) + "の話";
        }
        const bool mail =
            shape.mailPercent < 0 ? k % 10 == 3 : static_cast<int>(k % 100) < shape.mailPercent;
        if (mail) {
            line("■メール 番号:" + Digits(++mailNumber, 6) + " " + stamp + " 差出人:" + writerID +
                 " " + writer);
            line("件名:" + title);
        } else {
            const size_t b = below(boards.size());
            long long number = next[b]++;
            if (below(200) == 0 && !recent[b].empty()) {
                number = recent[b][below(recent[b].size())];  // a repeated number
            }
            std::string header =
                "◆ボード:" + boards[b] + " 番号:" + Digits(number, 6) + " " + stamp;
            bool answer = !recent[b].empty() && static_cast<int>(below(100)) < shape.answerPercent;
            if (answer) {
                const size_t back = shape.deep ? 0 : below(recent[b].size());
                header += " 返信:" + Digits(recent[b][recent[b].size() - 1 - back], 6);
            }
            line(header);
            line("発言者:" + writerID + " " + writer);
            line("題名:" + std::string(answer ? "Re:" : "") + title);
            recent[b].push_back(number);
            if (recent[b].size() > 64) {
                recent[b].erase(recent[b].begin());
            }
        }
        const size_t lines = 9 + below(10);
        for (size_t i = 0; i < lines; ++i) {
            line(kSentences[below(8)]);
        }
        const size_t ending = below(100);
        if (ending < 60) {
            line("＊＊＊ 以上 ＊＊＊");
            line("次の記事 (Enter:次 R:返信 Q:終了)? ");
        } else if (ending < 85) {
            line("―― 記事の終わり ――");
        }
        if (text.size() > (1 << 20)) {
            const std::string bytes = qwd::EncodeLossy(text, qwd::Charset::Cp932);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            text.clear();
        }
    }
    line("NO CARRIER");
    const std::string bytes = qwd::EncodeLossy(text, qwd::Charset::Cp932);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}
