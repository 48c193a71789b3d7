// Byte finder benchmark: every place of a word's CP932 spellings found in
// one pass (ByteFinder, at each level this CPU has) against a search for
// each spelling on its own, taking the nearest (std::string_view::find per
// spelling, as a finder of one string at a time does), in the same run.
//
//   bench_byte_find [FILE]
//
// FILE: CP932 text (a cut file, a view log), searched in stretches of 700
// bytes (an article's text); without it, a text of its own. Places are
// found without the CP932 character-start rule, as the anchor finds them.
// Prints the
// medians of alternating runs and their ratio (BENCH lines).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/search/byte_find.h"
#include "core/text/charset.h"

namespace {

using namespace qwd;

std::string OwnText() {
    const char* const lines[] = {
        "発言者:U0000025 会員25さん",
        "題名:Re:猫の話 その35",
        "昨日の件ですが、皆さんの意見を伺ってから決めたいと思います。",
        "ﾊﾟｿｺﾝ通信のﾃﾞｰﾀを整理しました。ｶﾞｲﾄﾞも添付します。",
        "Thanks for the reply. I will try it tonight.",
        "ＡＢＣ全角の英字と①②③、㈱、㌔も混ざります。",
    };
    std::mt19937 rng(1996);
    std::string text;
    while (text.size() < (16u << 20)) {
        text += Encode(lines[rng() % std::size(lines)], Charset::Cp932).bytes;
        text += "\r\n";
    }
    return text;
}

struct Word {
    const char* name;
    std::vector<std::string> spellings;  // CP932 bytes
};

constexpr size_t kStretch = 700;

// Places found over the whole text, a stretch at a time.
template <class Find>
size_t CountAll(const std::string& text, const Find& find) {
    size_t hits = 0;
    for (size_t c = 0; c < text.size(); c += kStretch) {
        const std::string_view part = std::string_view(text).substr(c, kStretch);
        for (size_t at = find(part, 0); at != std::string_view::npos; at = find(part, at + 1)) {
            ++hits;
        }
    }
    return hits;
}

volatile size_t g_sink;  // keeps the counts from being left out

template <class Fn>
double Seconds(const Fn& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    g_sink = fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    if (argc > 1) {
        std::FILE* f = std::fopen(argv[1], "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "bench_byte_find: cannot read %s\n", argv[1]);
            return 1;
        }
        char buf[1 << 16];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
            text.append(buf, n);
        }
        std::fclose(f);
    } else {
        text = OwnText();
    }
    const Word words[] = {
        {"one kanji (員)", {"\x88\xf5"}},
        {"two spellings (そ)", {"\x82\xbb", "\x82\xbc"}},
        {"six spellings (e of Re:)", {"E", "e", "\x82\x64", "\x82\x85", "\x87\x84", "\xfa\x5a"}},
    };
    const ByteFinder::Level levels[] = {ByteFinder::Level::Plain, ByteFinder::Level::Sse2,
                                        ByteFinder::Level::Avx2};
    const char* names[] = {"plain", "SSE2", "AVX2"};
    for (const Word& w : words) {
        // The first 64 KB tell which bytes are rare, as a file's start does.
        const ByteFinder finder(w.spellings, false, std::string_view(text).substr(0, 1 << 16));
        auto each = [&](std::string_view part, size_t from) {
            size_t first = std::string_view::npos;
            for (const std::string& s : w.spellings) {
                first = std::min(first, part.find(s, from));
            }
            return first;
        };
        const size_t want = CountAll(text, each);
        for (size_t l = 0; l < std::size(levels); ++l) {
            if (!ByteFinder::Supported(levels[l])) {
                continue;
            }
            auto one = [&](std::string_view part, size_t from) {
                return finder.Find(levels[l], part, from);
            };
            if (CountAll(text, one) != want) {
                std::fprintf(stderr, "%s at %s: the places differ\n", w.name, names[l]);
                return 1;
            }
            std::vector<double> a, b;
            for (int run = 0; run < 7; ++run) {
                a.push_back(Seconds([&] { return CountAll(text, one); }));
                b.push_back(Seconds([&] { return CountAll(text, each); }));
            }
            const double ta = Median(a), tb = Median(b);
            std::printf(
                "BENCH|byte finder, %s, %zu places in %zu MB, %s (s)|%.4f|one search per "
                "spelling (s)|%.4f|%.2f|-\n",
                w.name, want, text.size() >> 20, names[l], ta, tb, ta / tb);
        }
    }
    return 0;
}
