/*
 * Folds text with ICU's NFKC_Casefold and looks for folded query words in it, either in a whole
 * text or in one line that comes in pieces. For pieces, LineFolder decodes up to the last sure
 * character start, folds up to the last fold boundary and hands each folded part to its callback,
 * where WordSearch can take it. Both carry the undecided end over to the next piece, so a cut
 * between pieces loses no match. End has to follow the last Add, or the text still held is not
 * handed on.
 */
#include "core/search/search_fold.h"

#include <unicode/bytestream.h>
#include <unicode/edits.h>
#include <unicode/normalizer2.h>

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/charset.h"

namespace qwd {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// ICU owns the instance, so it is not deleted here. The static is set once, even when several
// threads fold for the first time together.
const icu::Normalizer2& Folder() {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFKCCasefoldInstance(status);
    }();
    return *n;
}

// `edits`, when given, records how folded bytes map back to source bytes. On an ICU error the text
// comes back unfolded.
std::string Fold(std::string_view utf8, icu::Edits* edits) {
    std::string out;
    out.reserve(utf8.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    Folder().normalizeUTF8(0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                           sink, edits, status);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    return out;
}

}  // namespace

std::string FoldForSearch(std::string_view utf8) {
    return Fold(utf8, nullptr);
}

std::vector<std::string> QueryWords(std::string_view query) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < query.size()) {
        size_t end = i;
        // Near the end substr gives fewer than three bytes, which compare unequal, so the test
        // needs no length check of its own.
        while (end < query.size() && query[end] != ' ' &&
               query.substr(end, kIdeographicSpace.size()) != kIdeographicSpace) {
            ++end;
        }
        if (end > i) {
            // Bytes that are not UTF-8 are U+FFFD, as in a log: such a word
            // matches nothing. A word given twice is one word.
            std::string w = FoldForSearch(Decode(query.substr(i, end - i), Charset::Utf8));
            if (!w.empty() && std::find(words.begin(), words.end(), w) == words.end()) {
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

bool FoldedTextMatches(std::string_view foldedText, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (!WordCanMatch(w) || foldedText.find(w) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool TextMatches(std::string_view utf8, const std::vector<std::string>& words) {
    return FoldedTextMatches(FoldForSearch(utf8), words);
}

// Matches are found in the folded text, then taken back to source offsets through the recorded
// edits.
std::vector<std::pair<size_t, size_t>> MatchRanges(std::string_view utf8,
                                                   const std::vector<std::string>& words) {
    icu::Edits edits;
    const std::string folded = Fold(utf8, &edits);
    std::vector<std::pair<size_t, size_t>> folds;  // ranges in the folded text
    for (const std::string& w : words) {
        if (w.empty() || !WordCanMatch(w)) {
            continue;
        }
        // Going on one byte later finds overlapping matches too: "aa" in "aaa" gives [0,2) and
        // [1,3), merged below to [0,3).
        for (size_t at = folded.find(w); at != std::string::npos; at = folded.find(w, at + 1)) {
            folds.emplace_back(at, at + w.size());
        }
    }
    std::vector<std::pair<size_t, size_t>> ranges;
    icu::Edits::Iterator it = edits.getFineIterator();
    // A source offset for a folded offset; `roundUp` takes the end of a
    // change that the offset falls inside (a match ending in the middle of
    // "ｶﾞ" folded to "ガ" covers both source characters).
    auto source = [&](size_t d, bool roundUp) -> size_t {
        // A match that reaches the folded end takes the rest of the source, including trailing
        // characters that fold to nothing.
        if (d >= folded.size()) {
            return utf8.size();
        }
        UErrorCode status = U_ZERO_ERROR;
        if (!it.findDestinationIndex(static_cast<int32_t>(d), status) || U_FAILURE(status)) {
            return utf8.size();
        }
        const size_t offset = d - static_cast<size_t>(it.destinationIndex());
        if (!it.hasChange()) {
            return static_cast<size_t>(it.sourceIndex()) + offset;
        }
        // The offset is where the change begins, so a match that ends here leaves the change out,
        // whatever `roundUp` says.
        if (offset == 0) {
            return static_cast<size_t>(it.sourceIndex());
        }
        return static_cast<size_t>(it.sourceIndex() + (roundUp ? it.oldLength() : 0));
    };
    for (auto [b, e] : folds) {
        ranges.emplace_back(source(b, false), source(e, true));
    }
    // The ranges come word by word; the merge looks only at the last one kept and so needs them
    // sorted. Ranges that merely touch are joined as well.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (auto r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

namespace {

// A CP932 byte that is a whole character or the second of two: a
// character always starts after it.
bool EndsCp932Char(unsigned char b) {
    return b < 0x80 || (b >= 0xA1 && b <= 0xDF);
}

// The last place in valid UTF-8 where folding may cut the text, among the
// last characters; 0 when none is known.
size_t LastFoldBoundary(std::string_view utf8) {
    constexpr int kLook = 64;
    int looked = 0;
    // Offset 0 is not tried, as a cut there would split off nothing. The limit counts characters,
    // not bytes.
    for (size_t i = utf8.size(); i-- > 1 && looked < kLook;) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
            continue;
        }
        ++looked;
        const std::u32string c = ToU32(utf8.substr(i, 4));
        if (!c.empty() && Folder().hasBoundaryBefore(static_cast<UChar32>(c.front()))) {
            return i;
        }
    }
    return 0;
}

}  // namespace

size_t LastCharStart(std::string_view bytes, Charset cs) {
    const size_t n = bytes.size();
    if (cs == Charset::Utf8) {
        // Any byte that is not a continuation byte starts a character.
        for (size_t i = n; i-- > 1;) {
            if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
                return i;
            }
        }
        // Continuation bytes beyond the longest sequence stand alone.
        return n > 4 ? n : 0;
    }
    for (size_t i = n; i-- > 0;) {
        if (EndsCp932Char(static_cast<unsigned char>(bytes[i]))) {
            return i + 1;
        }
    }
    // Only bytes that may lead a pair: count the characters from the start.
    size_t at = 0;
    while (at < n) {
        const size_t next = SkipChars(bytes, at, 1, cs);
        if (next >= n) {
            // A pair that ends with the bytes is complete, but a single last byte may lead a pair
            // and is held back: 82 A0 gives 2, and 82 A0 82 gives 2 as well.
            return next == n && at + 1 < n ? n : at;
        }
        at = next;
    }
    return n;
}

void LineFolder::Add(std::string_view raw) {
    if (m_raw.empty()) {
        Decoded(raw);
        return;
    }
    // The held bytes go before the new ones, in a string of their own because Decoded refills
    // m_raw.
    std::string joined = std::move(m_raw);
    m_raw.clear();
    joined.append(raw);
    Decoded(joined);
}

void LineFolder::Decoded(std::string_view raw) {
    const size_t cut = LastCharStart(raw, m_cs);
    DecodeAppend(raw.substr(0, cut), m_cs, m_text);
    m_raw.assign(raw.substr(cut));
    if (m_text.size() < kFoldPart) {
        return;
    }
    // Folding "ｶ" and "ﾞ" apart would not give "ガ", so the text is cut only at a boundary. Without
    // one it stays in m_text and is tried again with the next piece.
    if (const size_t at = LastFoldBoundary(m_text); at > 0) {
        m_out(FoldForSearch(std::string_view(m_text).substr(0, at)));
        m_text.erase(0, at);
    }
}

void LineFolder::End() {
    // No more bytes can complete a held character, so it is decoded as it stands.
    DecodeAppend(m_raw, m_cs, m_text);
    m_raw.clear();
    if (!m_text.empty()) {
        m_out(FoldForSearch(m_text));
    }
    m_text.clear();
}

WordSearch::WordSearch(const std::vector<std::string>& words)
    : m_words(words), m_found(words.size(), false), m_left(words.size()) {
    for (const std::string& w : words) {
        // A match that ends in a later part has at least one byte there, so it reaches back at
        // most its length less one: words of 3 and 6 bytes keep 5.
        m_keep = std::max(m_keep, w.empty() ? 0 : w.size() - 1);
        if (!WordCanMatch(w)) {
            // Each word is counted off at most once, so m_left stays at 1 or more.
            m_left = words.size() + 1;  // never all found
        }
    }
}

void WordSearch::Add(std::string_view part) {
    std::string_view text = part;
    if (!m_tail.empty()) {
        m_window.assign(m_tail);
        m_window.append(part);
        text = m_window;
    }
    for (size_t w = 0; w < m_words.size(); ++w) {
        if (!m_found[w] && text.find(m_words[w]) != std::string_view::npos) {
            m_found[w] = true;
            --m_left;
        }
    }
    // Taken from the joined text, not from `part`, so that short parts add up: with 5 bytes to
    // keep, parts of 2 bytes leave tails of 2, 4 and 5.
    m_tail.assign(text.substr(text.size() - std::min(text.size(), m_keep)));
}

}  // namespace qwd
