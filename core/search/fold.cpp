/*
 * Folds text and query words with ICU and finds the words as plain substrings of the folded text.
 * A query goes through QueryWords once, and its folded words then serve the match tests and
 * MatchRanges. MatchRanges also has ICU record its edits, so that hits in the folded text can be
 * traced back to bytes of the original.
 */
#include "core/search/fold.h"

#include <unicode/bytestream.h>
#include <unicode/edits.h>
#include <unicode/normalizer2.h>

#include <algorithm>

namespace qwd {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// ICU owns this shared instance, so it is never deleted here; the static fetches it once, even
// with several threads.
const icu::Normalizer2& Folder() {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFKCCasefoldInstance(status);
    }();
    return *n;
}

std::string Fold(std::string_view utf8, icu::Edits* edits) {
    std::string out;
    out.reserve(utf8.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    Folder().normalizeUTF8(0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                           sink, edits, status);
    // On failure the text stays unfolded, and `edits` then cannot be relied on to describe it.
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    return out;
}

}  // namespace

std::string FoldText(std::string_view utf8) {
    return Fold(utf8, nullptr);
}

std::vector<std::string> QueryWords(std::string_view query) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < query.size()) {
        size_t end = i;
        // Splitting comes before folding because NFKC turns other spaces, such as U+00A0, into an
        // ASCII space: those stay inside their word.
        while (end < query.size() && query[end] != ' ' &&
               query.substr(end, kIdeographicSpace.size()) != kIdeographicSpace) {
            ++end;
        }
        if (end > i) {
            std::string w = FoldText(query.substr(i, end - i));
            if (!w.empty()) {
                words.push_back(std::move(w));
            }
        }
        if (end < query.size()) {
            end += query[end] == ' ' ? 1 : kIdeographicSpace.size();
        }
        i = end;
    }
    return words;
}

bool WordCanMatch(std::string_view foldedWord) {
    return foldedWord.find(kReplacement) == std::string_view::npos;
}

// The words must be folded already. They may occur in any order and overlap, and an empty list
// matches every text.
bool FoldedTextMatches(std::string_view foldedText, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (!WordCanMatch(w) || foldedText.find(w) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool TextMatches(std::string_view utf8, const std::vector<std::string>& words) {
    return FoldedTextMatches(FoldText(utf8), words);
}

std::vector<std::pair<size_t, size_t>> MatchRanges(std::string_view utf8,
                                                   const std::vector<std::string>& words) {
    icu::Edits edits;
    const std::string folded = Fold(utf8, &edits);
    std::vector<std::pair<size_t, size_t>> folds;  // ranges in the folded text
    for (const std::string& w : words) {
        if (w.empty() || !WordCanMatch(w)) {
            continue;
        }
        // Advancing by one byte keeps overlapping hits: "aa" in "aaa" gives [0, 2) and [1, 3).
        for (size_t at = folded.find(w); at != std::string::npos; at = folded.find(w, at + 1)) {
            folds.emplace_back(at, at + w.size());
        }
    }
    std::vector<std::pair<size_t, size_t>> ranges;
    // The fine iterator keeps neighbouring changes apart, so a hit in one changed character does
    // not spread over those beside it.
    icu::Edits::Iterator it = edits.getFineIterator();
    // A source offset for a folded offset; `roundUp` takes the end of a
    // change that the offset falls inside (a match ending in the middle of
    // "ｶﾞ" folded to "ガ" covers both source characters).
    auto source = [&](size_t d, bool roundUp) -> size_t {
        if (d >= folded.size()) {
            return utf8.size();
        }
        UErrorCode status = U_ZERO_ERROR;
        if (!it.findDestinationIndex(static_cast<int32_t>(d), status) || U_FAILURE(status)) {
            return utf8.size();
        }
        const size_t offset = d - static_cast<size_t>(it.destinationIndex());
        // Unchanged stretches map byte for byte; inside a change there is no such mapping, so the
        // whole source character is taken. "㌔" (3 bytes) folds to "キロ" (6): a hit on "キ" ends at
        // folded offset 3, inside the change, and is rounded up to source offset 3.
        if (!it.hasChange()) {
            return static_cast<size_t>(it.sourceIndex()) + offset;
        }
        if (offset == 0) {
            return static_cast<size_t>(it.sourceIndex());
        }
        return static_cast<size_t>(it.sourceIndex() + (roundUp ? it.oldLength() : 0));
    };
    for (auto [b, e] : folds) {
        ranges.emplace_back(source(b, false), source(e, true));
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (auto r : ranges) {
        // Needs the sorted order, since hits of different words interleave. Touching ranges join
        // too, [0, 2) and [2, 5) into [0, 5), and the maximum keeps a contained range from
        // shortening the one around it.
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

}  // namespace qwd
