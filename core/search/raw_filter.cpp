#include "core/search/raw_filter.h"

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "core/search/article_access.h"
#include "core/search/cp932_fold.h"
#include "core/search/search_fold.h"
#include "core/text/chars.h"

namespace qwd {
namespace {

// A character's folded form, fully decomposed: composition after folding
// only joins these code points, so a text whose folded form holds a code
// point d holds a character whose decomposed folded form holds d.
std::u32string DecomposedFold(std::u32string_view c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const std::string folded = FoldForSearch(FromU32(c));
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(folded);
    icu::UnicodeString d = nfd->normalize(u, status);
    std::string out;
    d.toUTF8String(out);
    return ToU32(out);
}

struct Source {
    std::string bytes;
    std::u32string decomposed;
};

// Every CP932 code that decodes, with its decomposed folded form. Taken from
// the decoding side: several codes decode to one character. The folds come
// from the fold table, which reads the bytes as decoding does.
std::vector<Source> BuildCp932Sources() {
    const Cp932FoldTable& t = Cp932FoldTable::Get();
    std::vector<Source> out;
    for (size_t c = 0; c < Cp932FoldTable::kCount; ++c) {
        if (!t.decodes[c]) {
            continue;
        }
        const size_t k = c - Cp932FoldTable::kPairs;
        out.push_back(
            {c < Cp932FoldTable::kPairs ? std::string(1, static_cast<char>(c))
                                        : std::string{static_cast<char>(0x80 + k / 192),
                                                      static_cast<char>(0x40 + k % 192)},
             std::u32string(t.pool32.substr(t.nfdBegin[c], t.nfdBegin[c + 1] - t.nfdBegin[c]))});
    }
    return out;
}

// Unicode characters whose decomposed folded form is not the character
// itself; every other character is its own only source.
std::vector<Source> BuildUnicodeSources() {
    const Cp932FoldTable& t = Cp932FoldTable::Get();
    std::vector<Source> out;
    out.reserve(t.unicodeChars.size());
    for (size_t i = 0; i < t.unicodeChars.size(); ++i) {
        std::string bytes;
        AppendUtf8(bytes, t.unicodeChars[i]);
        out.push_back(
            {std::move(bytes), std::u32string(t.pool32.substr(
                                   t.unicodeBegin[i], t.unicodeBegin[i + 1] - t.unicodeBegin[i]))});
    }
    return out;
}

const std::vector<Source>& Sources(Charset cs) {
    static std::once_flag once[2];
    static std::vector<Source> tables[2];
    const int k = cs == Charset::Cp932 ? 0 : 1;
    std::call_once(once[k],
                   [&] { tables[k] = k == 0 ? BuildCp932Sources() : BuildUnicodeSources(); });
    return tables[k];
}

std::vector<std::string> PatternsFor(char32_t d, Charset cs) {
    std::vector<std::string> out;
    for (const Source& s : Sources(cs)) {
        if (s.decomposed.find(d) != std::u32string::npos) {
            out.push_back(s.bytes);
        }
    }
    if (cs == Charset::Utf8) {
        // The character itself, when folding leaves it alone.
        std::u32string self = DecomposedFold(std::u32string(1, d));
        if (self.find(d) != std::u32string::npos) {
            std::string bytes;
            AppendUtf8(bytes, d);
            out.push_back(std::move(bytes));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    // A pattern that holds another adds nothing.
    std::vector<std::string> kept;
    for (const std::string& p : out) {
        bool covered = false;
        for (const std::string& q : out) {
            covered = covered || (q != p && p.find(q) != std::string::npos);
        }
        if (!covered) {
            kept.push_back(p);
        }
    }
    return kept;
}

size_t Occurrences(std::string_view text, std::string_view p) {
    size_t n = 0;
    // One or two bytes (most CP932 patterns) are counted in one plain pass:
    // a search stops at every place of the first byte, mostly a common lead.
    if (p.size() == 1) {
        return static_cast<size_t>(std::count(text.begin(), text.end(), p[0]));
    }
    if (p.size() == 2) {
        const auto* d = reinterpret_cast<const unsigned char*>(text.data());
        const auto a = static_cast<unsigned char>(p[0]);
        const auto b = static_cast<unsigned char>(p[1]);
        uint32_t count = 0;  // a sample is far shorter than 4 GB
        for (size_t i = 1; i < text.size(); ++i) {
            count += static_cast<uint32_t>((d[i - 1] == a) & (d[i] == b));
        }
        return count;
    }
    for (size_t at = text.find(p); at != std::string_view::npos; at = text.find(p, at + 1)) {
        ++n;
    }
    return n;
}

// How often the patterns stand in the sample; short patterns match more
// often where there is no sample (a CP932 byte also occurs as a trail byte).
size_t Cost(const std::vector<std::string>& patterns, std::string_view sample) {
    size_t cost = 0;
    for (const std::string& p : patterns) {
        cost += 1 + (sample.empty() ? (p.size() == 1   ? 64
                                       : p.size() == 2 ? 4
                                                       : 1)
                                    : Occurrences(sample, p));
    }
    return cost;
}

bool IsLineBreak(unsigned char b) {
    return b == '\n' || b == '\r';
}

// CP932 characters as decoding reads them, each with its folded form and
// whether folding may join it to the characters before it.
using Cp932Folds = Cp932FoldTable;

const Cp932Folds& Cp932Table() {
    return Cp932FoldTable::Get();
}

// The character at `i` of CP932 bytes that end at `n`, as decoding reads
// it: its index in Cp932Folds and its length.
size_t Cp932At(const Cp932Folds& t, const unsigned char* p, size_t i, size_t n, size_t* len) {
    const unsigned b = p[i];
    if (b >= 0x80 && !t.single[b - 0x80] && i + 1 < n && p[i + 1] >= 0x40 &&
        t.takes[b - 0x80][p[i + 1] - 0x40]) {
        *len = 2;
        return Cp932Folds::kPairs + (b - 0x80) * 192 + (p[i + 1] - 0x40u);
    }
    *len = 1;
    return b;
}

// Whether a character starts at `at` of a line that starts at `lineStart`:
// decoding from the line start and from just after the last byte before `at`
// that never leads a pair agree from there on.
bool StartsCharacter(const Cp932Folds& t, const unsigned char* p, size_t n, size_t at,
                     size_t lineStart) {
    size_t i = at;
    while (i > lineStart && t.mayLead[p[i - 1]]) {
        --i;
    }
    while (i < at) {
        size_t l;
        Cp932At(t, p, i, n, &l);
        i += l;
    }
    return i == at;
}

// Whether `f` placed at byte `j` of `w` (before its start when negative)
// agrees with it where they overlap; both are whole code points in UTF-8,
// so bytes that agree are characters that agree.
bool Agrees(std::string_view w, std::string_view f, ptrdiff_t j) {
    const ptrdiff_t b = std::max<ptrdiff_t>(0, j);
    const ptrdiff_t e =
        std::min(static_cast<ptrdiff_t>(w.size()), j + static_cast<ptrdiff_t>(f.size()));
    if (b >= e) {
        return false;
    }
    // A byte loop: the spans are a character or two, too short for a call.
    for (ptrdiff_t i = b; i < e; ++i) {
        if (w[static_cast<size_t>(i)] != f[static_cast<size_t>(i - j)]) {
            return false;
        }
    }
    return true;
}

std::string_view FoldOf(const Cp932Folds& t, size_t c) {
    return std::string_view(t.pool).substr(t.begin[c], t.begin[c + 1] - t.begin[c]);
}

// What the characters around `at` tell when each of them is a fold
// segment of its own: wherever the folded form of the one at `at` stands
// in the word, the segments after it and before it agree with the word or
// not. Most places of a pattern are decided here; anything unusual (a
// segment of more than one character, the word beginning or ending inside
// one folded form, the bytes running out) is left open for the window.
RawVerdict QuickCheck(const Cp932Folds& t, std::string_view buf, size_t at, size_t lineStart,
                      bool endsLine, std::string_view w) {
    constexpr RawVerdict kOpen = RawVerdict::NeedsCheck;
    const auto* p = reinterpret_cast<const unsigned char*>(buf.data());
    const size_t n = buf.size();
    // Whether a segment starts at i: 1 yes, 0 no, -1 the bytes do not tell.
    auto startsAt = [&](size_t i) -> int {
        if (i == n) {
            return endsLine ? 1 : -1;
        }
        size_t l;
        return IsLineBreak(p[i]) || !t.joins[Cp932At(t, p, i, n, &l)] ? 1 : 0;
    };
    size_t l1;
    const size_t c1 = Cp932At(t, p, at, n, &l1);
    if ((t.joins[c1] && at != lineStart) || startsAt(at + l1) != 1) {
        return kOpen;
    }
    const std::string_view f1 = FoldOf(t, c1);
    const auto size = static_cast<ptrdiff_t>(w.size());
    const auto f1Size = static_cast<ptrdiff_t>(f1.size());
    for (ptrdiff_t j = 1 - f1Size; j < 0; ++j) {
        if (Agrees(w, f1, j)) {
            return kOpen;
        }
    }
    for (ptrdiff_t j = std::max<ptrdiff_t>(0, size - f1Size + 1); j < size; ++j) {
        if (Agrees(w, f1, j)) {
            return kOpen;
        }
    }
    // The characters from a place where one starts up to `at`, looked at
    // only when a placing needs the characters before it.
    constexpr size_t kBack = 32;
    size_t before[kBack];  // the last of them, by their count modulo kBack
    size_t count = 0;
    bool fromLineStart = false;
    bool parsed = false;
    auto parseBack = [&]() {
        parsed = true;
        // A character is at most two bytes and folds to one or more: twice
        // the word's bytes before the last placing of `f1` are enough.
        const size_t need = 2 * w.rfind(f1);
        size_t from = at - std::min({at - lineStart, 2 * kBack - 8, need});
        while (from > lineStart && t.mayLead[p[from - 1]]) {
            --from;
        }
        fromLineStart = from == lineStart;
        size_t i = from;
        while (i < at) {
            before[count++ % kBack] = i;
            size_t l;
            Cp932At(t, p, i, n, &l);
            i += l;
        }
        return i == at;
    };
    bool open = false;
    for (size_t found = w.find(f1); found != std::string_view::npos;
         found = w.find(f1, found + 1)) {
        // Along the segments after it, each one character, while they agree.
        ptrdiff_t next = static_cast<ptrdiff_t>(found) + f1Size;
        for (size_t q = at + l1; next < size;) {
            if (q == n && !endsLine) {
                return kOpen;
            }
            if (q == n || IsLineBreak(p[q])) {
                break;  // the line ends before the word
            }
            size_t l;
            const size_t c = Cp932At(t, p, q, n, &l);
            if (startsAt(q + l) != 1) {
                return kOpen;
            }
            const std::string_view f = FoldOf(t, c);
            if (!Agrees(w, f, next)) {
                break;
            }
            next += static_cast<ptrdiff_t>(f.size());
            q += l;
        }
        if (next < size) {
            continue;
        }
        // Then back from `at`, which must start a character.
        if (found == 0) {
            return StartsCharacter(t, p, n, at, lineStart) ? RawVerdict::Hit : RawVerdict::Miss;
        }
        if (!parsed && !parseBack()) {
            return RawVerdict::Miss;  // the bytes start inside a character
        }
        auto back = static_cast<ptrdiff_t>(found);
        const size_t first = count > kBack ? count - kBack : 0;
        for (size_t k = count; back > 0; --k) {
            if (k == first) {
                // The line begins before the word can, or the look ends.
                open = open || !(fromLineStart && first == 0);
                break;
            }
            const size_t i = before[(k - 1) % kBack];
            size_t l;
            const size_t c = Cp932At(t, p, i, n, &l);
            if (t.joins[c] && i != lineStart) {
                return kOpen;
            }
            const std::string_view f = FoldOf(t, c);
            if (!Agrees(w, f, back - static_cast<ptrdiff_t>(f.size()))) {
                break;
            }
            back -= static_cast<ptrdiff_t>(f.size());
        }
        if (back <= 0) {
            return parsed || parseBack() ? RawVerdict::Hit : RawVerdict::Miss;
        }
    }
    return open ? kOpen : RawVerdict::Miss;
}

// How far back a line start is looked for before the bytes are left to the
// article check: a line is cut at kMaxLineLength when read, so where its
// start is not known neither is whether the text holds the place; and the
// look is bounded, as it is taken for every place of a pattern.
constexpr size_t kLineLook = 4096;

// Just after the last line break in [low, at) of `buf`, or npos when none.
size_t AfterLastBreak(std::string_view buf, size_t low, size_t at) {
    const char* d = buf.data();
    const void* lf = low < at ? memrchr(d + low, '\n', at - low) : nullptr;
    const size_t from =
        lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - d) + 1 : low;
    const void* cr = from < at ? memrchr(d + from, '\r', at - from) : nullptr;
    if (cr != nullptr) {
        return static_cast<size_t>(static_cast<const char*>(cr) - d) + 1;
    }
    return lf != nullptr ? from : std::string_view::npos;
}

// The start of the line holding `at`, or npos when it is not known: not in
// `buf` (which does not start one) or too far back.
size_t LineStartOf(std::string_view buf, size_t at, bool startsLine) {
    const size_t stop = at > kLineLook ? at - kLineLook : 0;
    if (const size_t start = AfterLastBreak(buf, stop, at); start != std::string_view::npos) {
        return start;
    }
    return stop == 0 && startsLine ? 0 : std::string_view::npos;
}

// LineStartOf for places taken in order in one buffer, each line's bytes
// looked at once: `lastAt` and `lastStart` hold the answer before (lastAt
// npos: none yet).
size_t NextLineStart(std::string_view buf, size_t at, bool startsLine, size_t& lastAt,
                     size_t& lastStart) {
    constexpr size_t npos = std::string_view::npos;
    size_t result = npos;
    if (lastAt == npos || at < lastAt) {
        result = LineStartOf(buf, at, startsLine);
    } else {
        const size_t stop = at > kLineLook ? at - kLineLook : 0;
        result = AfterLastBreak(buf, std::max(stop, lastAt), at);
        if (result == npos) {
            // No line break from `low` on: the one before it, if within the look.
            if (lastAt > stop && lastStart != npos && lastStart > stop) {
                result = lastStart;
            } else {
                result = stop == 0 && startsLine ? 0 : npos;
            }
        }
    }
    lastAt = at;
    lastStart = result;
    return result;
}

}  // namespace

RawFilter::RawFilter(const std::vector<std::string>& words, Charset cs, std::string_view sample)
    : m_words(words), m_cs(cs) {
    for (const std::string& w : words) {
        m_wordChars.push_back(ToU32(w).size());
        m_canMatch.push_back(WordCanMatch(w));
    }
    size_t rarestCost = static_cast<size_t>(-1);
    // Per code point: its patterns and their cost, found once for all words.
    std::map<char32_t, std::pair<std::vector<std::string>, size_t>> known;
    for (const std::string& w : words) {
        m_lineBreakInWord = m_lineBreakInWord || w.find_first_of("\r\n") != std::string::npos;
        if (!WordCanMatch(w)) {
            m_never = true;
            m_patterns.emplace_back();
            m_finders.emplace_back();
            continue;
        }
        std::u32string d = DecomposedFold(ToU32(w));
        std::vector<std::string> best;
        size_t bestCost = static_cast<size_t>(-1);
        std::map<char32_t, bool> seen;
        for (char32_t c : d) {
            if (seen[c]) {
                continue;
            }
            seen[c] = true;
            auto at = known.find(c);
            if (at == known.end()) {
                std::vector<std::string> p = PatternsFor(c, cs);
                const size_t cost = Cost(p, sample);
                at = known.emplace(c, std::make_pair(std::move(p), cost)).first;
            }
            const auto& [p, cost] = at->second;
            if (!p.empty() && cost < bestCost) {
                best = p;
                bestCost = cost;
            }
        }
        if (best.empty()) {
            m_never = true;  // no character of the charset folds to it
        }
        if (bestCost < rarestCost) {
            rarestCost = bestCost;
            m_rarest = m_patterns.size();
        }
        m_finders.emplace_back(best, cs == Charset::Cp932, sample);
        m_patterns.push_back(std::move(best));
    }
}

size_t RawFilter::FindPattern(size_t word, std::string_view raw, size_t from) const {
    return m_finders[word].Find(raw, from);
}

RawFilter::Scanner::Scanner(const RawFilter& filter, size_t word, std::string_view buf,
                            bool startsLine, bool endsLine)
    : m_filter(filter), m_word(word), m_buf(buf), m_startsLine(startsLine), m_endsLine(endsLine) {}

size_t RawFilter::Scanner::Next(size_t from) {
    // No place stands between the last search's start and what it found.
    if (m_searched == std::string_view::npos || from < m_searched ||
        (m_found != std::string_view::npos && from > m_found)) {
        m_searched = from;
        m_found = m_filter.FindPattern(m_word, m_buf, from);
    }
    return m_found;
}

size_t RawFilter::Scanner::Next(size_t from, RawCheck* check) {
    for (;;) {
        const size_t at = Next(from);
        if (at == std::string_view::npos) {
            return at;
        }
        const size_t lineStart = NextLineStart(m_buf, at, m_startsLine, m_lineAt, m_lineStart);
        *check = m_filter.CheckAt(m_word, m_buf, at, lineStart, m_endsLine);
        if (check->verdict != RawVerdict::Miss) {
            return at;
        }
        from = check->resume;
    }
}

RawCheck RawFilter::Check(size_t word, std::string_view buf, size_t at, bool startsLine,
                          bool endsLine) const {
    if (at >= buf.size()) {
        return {RawVerdict::Miss, buf.size()};  // no pattern stands outside the bytes
    }
    return CheckAt(word, buf, at, LineStartOf(buf, at, startsLine), endsLine);
}

RawCheck RawFilter::CheckAt(size_t word, std::string_view buf, size_t at, size_t lineStart,
                            bool endsLine) const {
    if (!m_canMatch[word] || at >= buf.size()) {
        return {RawVerdict::Miss, buf.size()};
    }
    if (m_lineBreakInWord || lineStart == std::string_view::npos) {
        return {};
    }
    return m_cs == Charset::Cp932 ? CheckCp932(word, buf, at, lineStart, endsLine)
                                  : CheckLine(word, buf, at, lineStart, endsLine);
}

size_t RawFilter::FindWord(size_t word, std::string_view buf, size_t from, bool startsLine,
                           bool endsLine, RawCheck* check) const {
    size_t lineAt = std::string_view::npos, lineStart = 0;
    while (from < buf.size()) {
        const size_t at = FindPattern(word, buf, from);
        if (at == std::string_view::npos) {
            return at;
        }
        *check =
            CheckAt(word, buf, at, NextLineStart(buf, at, startsLine, lineAt, lineStart), endsLine);
        if (check->verdict != RawVerdict::Miss) {
            return at;
        }
        from = check->resume;
    }
    return std::string_view::npos;
}

// The line around `at`, decoded and folded whole.
RawCheck RawFilter::CheckLine(size_t word, std::string_view buf, size_t at, size_t begin,
                              bool endsLine) const {
    size_t end = at;
    while (end < buf.size() && !IsLineBreak(static_cast<unsigned char>(buf[end]))) {
        ++end;
    }
    if ((end == buf.size() && !endsLine) || end - begin >= kMaxLineLength) {
        return {};
    }
    const std::string folded = FoldForSearch(Decode(buf.substr(begin, end - begin), m_cs));
    if (folded.find(m_words[word]) != std::string::npos) {
        return {RawVerdict::Hit, at};
    }
    return {RawVerdict::Miss, end};
}

// CP932 text folds in segments: a character folding may not join to what
// stands before it, then the characters that it may join. Folding a run of
// whole segments gives the folded line's text there, whatever stands
// around; each segment folds to at least one code point, so a match that
// takes in the segment at `at` lies within the word's length in segments
// on either side, and folding those decides it.
RawCheck RawFilter::CheckCp932(size_t word, std::string_view buf, size_t at, size_t lineStart,
                               bool endsLine) const {
    const Cp932Folds& t = Cp932Table();
    if (!t.sound) {
        return {};
    }
    if (const RawVerdict quick = QuickCheck(t, buf, at, lineStart, endsLine, m_words[word]);
        quick != RawVerdict::NeedsCheck) {
        return {quick, quick == RawVerdict::Miss ? at + 1 : at};
    }
    const auto* p = reinterpret_cast<const unsigned char*>(buf.data());
    const size_t reach = m_wordChars[word];
    // Segment starts from a place where a character starts up to `at`: after
    // a byte that never leads a pair, near enough before `at`, or else the
    // line start (when characters join their segment all the way back).
    // Reused: a check runs for every place a pattern stands.
    thread_local std::vector<size_t> starts;
    size_t len = 0;
    for (bool whole = at - lineStart <= 2 * reach + 16;; whole = true) {
        size_t from = lineStart;
        if (!whole) {
            from = at - 2 * reach - 4;
            while (from > lineStart && t.mayLead[p[from - 1]]) {
                --from;
            }
        }
        starts.clear();
        size_t i = from;
        while (i < at) {
            size_t l;
            const size_t c = Cp932At(t, p, i, buf.size(), &l);
            if (!t.joins[c] || i == lineStart) {
                starts.push_back(i);
            }
            i += l;
        }
        if (i != at) {
            return {RawVerdict::Miss, at + 1};  // the bytes start inside a character
        }
        if (!t.joins[Cp932At(t, p, at, buf.size(), &len)] || at == lineStart) {
            starts.push_back(at);
        }
        if (starts.size() > reach || from == lineStart) {
            break;
        }
    }
    const size_t windowStart = starts[starts.size() > reach ? starts.size() - reach - 1 : 0];
    // On to the end of the reach-th segment after the one at `at`, or the line end.
    size_t end = at + len;
    for (size_t after = 0;;) {
        if (end == buf.size()) {
            if (!endsLine) {
                return {};
            }
            break;
        }
        if (IsLineBreak(p[end])) {
            break;
        }
        size_t l;
        if (!t.joins[Cp932At(t, p, end, buf.size(), &l)] && ++after > reach) {
            break;
        }
        end += l;
    }
    if (end - lineStart >= kMaxLineLength) {
        return {};
    }
    thread_local std::string folded;
    folded.clear();
    for (size_t k = windowStart; k < end;) {
        size_t l;
        const size_t c = Cp932At(t, p, k, end, &l);
        size_t segEnd = k + l;
        while (segEnd < end) {
            size_t m;
            if (!t.joins[Cp932At(t, p, segEnd, end, &m)]) {
                break;
            }
            segEnd += m;
        }
        if (segEnd == k + l) {
            folded.append(t.pool, t.begin[c], t.begin[c + 1] - t.begin[c]);
        } else {
            folded += FoldForSearch(Decode(buf.substr(k, segEnd - k), Charset::Cp932));
        }
        k = segEnd;
    }
    if (folded.find(m_words[word]) != std::string::npos) {
        return {RawVerdict::Hit, at};
    }
    return {RawVerdict::Miss, at + 1};
}

bool RawFilter::ArticleMatches(ArticleTextReader& texts, int64_t position, const LogLayout& layout,
                               const std::vector<std::string>& words) const {
    if (m_never) {
        return false;
    }
    WordSearch search(words);
    LineFolder folder(m_cs, [&](std::string_view part) { search.Add(part); });
    // Words the bytes of a whole line showed, without folding it.
    std::vector<bool> shown(words.size(), false);
    size_t left = words.size();
    auto found = [&](size_t w) { return shown[w] || search.Found(w); };
    auto allFound = [&] {
        for (size_t w = 0; w < words.size() && left > 0; ++w) {
            if (!shown[w] && search.Found(w)) {
                shown[w] = true;
                --left;
            }
        }
        return left == 0;
    };
    // Whether the whole line must be folded for a word not found yet: its
    // bytes show each word there or not, or leave it open.
    auto mustFold = [&](std::string_view line) {
        bool open = false;
        for (size_t w = 0; w < words.size(); ++w) {
            if (found(w)) {
                continue;
            }
            RawCheck check;
            if (FindWord(w, line, 0, true, true, &check) == std::string_view::npos) {
                continue;
            }
            if (check.verdict == RawVerdict::Hit) {
                shown[w] = true;
                --left;
            } else {
                open = true;
            }
        }
        return open;
    };
    bool firstLine = true;
    const bool read =
        texts.Lines(position, layout, [&](std::string_view piece, bool lineStart, bool lineEnd) {
            if (lineStart) {
                if (m_lineBreakInWord) {
                    if (!firstLine) {
                        search.Add("\r\n");  // the text as shown joins its lines so
                    }
                } else {
                    search.Break();
                }
                firstLine = false;
            }
            if (lineStart && lineEnd && !m_lineBreakInWord && !mustFold(piece)) {
                return !allFound();
            }
            folder.Add(piece);
            if (lineEnd) {
                folder.End();
            }
            return !allFound();
        });
    return read && allFound();
}

bool RawFilter::MayMatch(std::string_view raw) const {
    if (m_never) {
        return false;
    }
    for (size_t w = 0; w < m_patterns.size(); ++w) {
        RawCheck check;
        if (FindWord(w, raw, 0, true, true, &check) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace qwd
