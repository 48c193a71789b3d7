#include <cstdlib>
#include <string>
#include <vector>

#include "core/search/cp932_fold.h"
#include "core/search/raw_filter.h"
#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"
#include "fuzz/fuzz_support.h"

// Input: one byte (bit 0: the text is UTF-8; the rest: the size of the
// pieces), the query, "\0\0", the raw bytes of a line of text. The raw test
// lets through every line that matches, what it tells of each word from the
// bytes (the whole line, and the line's start or end in the bytes around it)
// agrees with the folded line, and folding the line in pieces (also by the
// table) gives the folded line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    if (size == 0) {
        return 0;
    }
    const Charset cs = (data[0] & 1) != 0 ? Charset::Utf8 : Charset::Cp932;
    const size_t piece = 1 + (data[0] >> 1);
    auto parts = fuzz::Parts(data + 1, size - 1, 2);
    const std::vector<std::string> words = QueryWords(parts[0].substr(0, 512));
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t k = 0; k < i; ++k) {
            if (words[i].empty() || words[i] == words[k]) {
                std::abort();
            }
        }
    }
    const std::string_view raw = parts[1];
    const std::string folded = FoldForSearch(Decode(raw, cs));

    std::string joined;
    LineFolder folder(cs, [&](std::string_view part) { joined.append(part); });
    for (size_t at = 0; at < raw.size(); at += piece) {
        folder.Add(raw.substr(at, piece));
    }
    folder.End();
    if (joined != folded) {
        std::abort();
    }
    {
        // The table's fold, in the same pieces.
        Cp932LineFolder cp932;
        Utf8LineFolder utf8;
        std::u32string chars;
        for (size_t at = 0; at < raw.size(); at += piece) {
            if (cs == Charset::Cp932) {
                cp932.Add(raw.substr(at, piece), chars);
            } else {
                utf8.Add(raw.substr(at, piece), chars);
            }
        }
        cs == Charset::Cp932 ? cp932.End(chars) : utf8.End(chars);
        if (chars != ToU32(folded)) {
            std::abort();
        }
    }
    const size_t cut = LastCharStart(raw, cs);
    if (cut > raw.size() ||
        Decode(raw.substr(0, cut), cs) + Decode(raw.substr(cut), cs) != Decode(raw, cs)) {
        std::abort();
    }
    if (words.empty()) {
        return 0;
    }
    const bool match = FoldedTextMatches(folded, words);
    WordSearch search(words);
    for (size_t at = 0; at < folded.size(); at += piece) {
        search.Add(std::string_view(folded).substr(at, piece));
    }
    if (search.AllFound() != match) {
        std::abort();
    }
    const RawFilter filter(words, cs, raw);
    if (match && raw.find_first_of("\r\n") == std::string_view::npos && !filter.MayMatch(raw)) {
        std::abort();  // the raw test would have dropped a match
    }
    if (raw.find_first_of("\r\n") == std::string_view::npos) {
        // The line alone, then after a line break and before one, in bytes
        // that go on past it.
        const std::string around = "x\n" + std::string(raw) + "\r\nx";
        const std::string_view line = std::string_view(around).substr(2, raw.size());
        for (size_t w = 0; w < words.size(); ++w) {
            const bool holds = FoldedTextMatches(folded, {words[w]});
            for (int k = 0; k < 3; ++k) {
                const std::string_view buf =
                    k == 0   ? raw
                    : k == 1 ? std::string_view(around).substr(0, 2 + raw.size())
                             : std::string_view(around).substr(2);
                const size_t skip = k == 1 ? 2 : 0;
                RawCheck check;
                size_t at = filter.FindWord(w, buf, skip, k != 1, k != 2, &check);
                // Places in the other line are none of this one's.
                if (at != std::string_view::npos && (at < skip || at >= skip + line.size())) {
                    at = std::string_view::npos;
                }
                if (at == std::string_view::npos ? holds
                                                 : check.verdict == RawVerdict::Hit && !holds) {
                    std::abort();
                }
            }
        }
    }
    for (auto [b, e] : MatchRanges(Decode(raw, cs), words)) {
        if (b > e || e > Decode(raw, cs).size()) {
            std::abort();
        }
    }
    return 0;
}
