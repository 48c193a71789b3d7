// Folding benchmark: CP932 lines folded for searching by the table
// (Cp932LineFolder, as the index build folds article texts) against the
// plain way in the same run (Decode, FoldForSearch, then the code points);
// and the same lines in UTF-8 by Utf8LineFolder against LineFolder's parts
// read as code points.
//
//   bench_fold [FILE]
//
// FILE: CP932 text (a cut file, a view log) read line by line; without it, a
// text of its own: bulletin-board lines of kanji and kana, ASCII headers and
// numbers, half-width kana with voiced marks. Prints the medians of
// alternating runs and their ratio (BENCH lines for bench/run_all.sh).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/search/cp932_fold.h"
#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"

namespace {

using namespace qwd;

std::string OwnText() {
    const char* const lines[] = {
        "0000123 SAMPLE001 山田太郎 Re:明日の会合について 2026/12/31 01:23",
        "昨日の件ですが、皆さんの意見を伺ってから決めたいと思います。",
        "ﾊﾟｿｺﾝ通信のﾃﾞｰﾀを整理しました。ｶﾞｲﾄﾞも添付します。",
        "> 表示がおかしいときは、設定を見直してください。",
        "The quick brown fox jumps over the lazy dog. 0123456789",
        "ＡＢＣ全角の英字と①②③、㈱、㌔も混ざります。",
        "",
    };
    std::mt19937 rng(1996);
    std::string text;
    while (text.size() < (32u << 20)) {
        const char* l = lines[rng() % std::size(lines)];
        text += Encode(l, Charset::Cp932).bytes;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string_view> Lines(const std::string& text) {
    std::vector<std::string_view> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t body = end;
        while (body > from && (text[body - 1] == '\n' || text[body - 1] == '\r')) {
            --body;
        }
        out.push_back(std::string_view(text).substr(from, body - from));
        from = end;
    }
    return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ByTable(const std::vector<std::string_view>& lines, size_t& sum) {
    const auto t0 = std::chrono::steady_clock::now();
    std::u32string out;
    for (std::string_view line : lines) {
        Cp932LineFolder folder;
        out.clear();
        folder.Add(line, out);
        folder.End(out);
        sum += out.size();
    }
    return Seconds(t0);
}

double ByIcu(const std::vector<std::string_view>& lines, size_t& sum) {
    const auto t0 = std::chrono::steady_clock::now();
    for (std::string_view line : lines) {
        sum += ToU32(FoldForSearch(Decode(line, Charset::Cp932))).size();
    }
    return Seconds(t0);
}

double Utf8ByTable(const std::vector<std::string>& lines, size_t& sum) {
    const auto t0 = std::chrono::steady_clock::now();
    std::u32string out;
    for (const std::string& line : lines) {
        Utf8LineFolder folder;
        out.clear();
        folder.Add(line, out);
        folder.End(out);
        sum += out.size();
    }
    return Seconds(t0);
}

double Utf8ByParts(const std::vector<std::string>& lines, size_t& sum) {
    const auto t0 = std::chrono::steady_clock::now();
    std::u32string out;
    for (const std::string& line : lines) {
        out.clear();
        LineFolder folder(Charset::Utf8, [&](std::string_view part) {
            for (size_t i = 0; i < part.size();) {
                out.push_back(NextChar(part, i));
            }
        });
        folder.Add(line);
        folder.End();
        sum += out.size();
    }
    return Seconds(t0);
}

// The whole file, however large (logs are larger than the program reads
// whole).
bool ReadAll(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        text.append(buf, n);
    }
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    if (argc > 1) {
        if (!ReadAll(argv[1], text)) {
            std::fprintf(stderr, "bench_fold: cannot read %s\n", argv[1]);
            return 1;
        }
    } else {
        text = OwnText();
    }
    const std::vector<std::string_view> lines = Lines(text);
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::vector<double> table, icu;
    size_t a = 0, b = 0;
    for (int run = 0; run < 5; ++run) {
        table.push_back(ByTable(lines, a));
        icu.push_back(ByIcu(lines, b));
    }
    if (a != b) {
        std::fprintf(stderr, "bench_fold: the two folds differ\n");
        return 1;
    }
    const double t = Median(table), r = Median(icu);
    std::printf("%.1f MB in %zu lines: %.0f MB/s by the table, %.0f MB/s the plain way\n", mb,
                lines.size(), mb / t, mb / r);
    std::printf(
        "BENCH|fold of %.0f MB of CP932 lines by the table (s)|%.3f|Decode+FoldForSearch "
        "(s)|%.3f|%.2f|<=0.5\n",
        mb, t, r, t / r);

    std::vector<std::string> utf8;
    size_t bytes = 0;
    for (std::string_view line : lines) {
        utf8.push_back(Decode(line, Charset::Cp932));
        bytes += utf8.back().size();
    }
    std::vector<double> fast, parts;
    a = b = 0;
    for (int run = 0; run < 5; ++run) {
        fast.push_back(Utf8ByTable(utf8, a));
        parts.push_back(Utf8ByParts(utf8, b));
    }
    if (a != b) {
        std::fprintf(stderr, "bench_fold: the two UTF-8 folds differ\n");
        return 1;
    }
    const double u = Median(fast), p = Median(parts), umb = static_cast<double>(bytes) / 1e6;
    std::printf("UTF-8, %.1f MB: %.0f MB/s by the table, %.0f MB/s by LineFolder\n", umb, umb / u,
                umb / p);
    std::printf(
        "BENCH|fold of %.0f MB of UTF-8 lines by the table (s)|%.3f|LineFolder "
        "(s)|%.3f|%.2f|<=0.5\n",
        umb, u, p, u / p);
    return 0;
}
