#include "core/search/raw_filter.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "core/search/article_access.h"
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
// the decoding side: several codes decode to one character.
std::vector<Source> BuildCp932Sources() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::vector<Source> out;
    auto add = [&](std::string bytes) {
        std::string c = Decode(bytes, Charset::Cp932);
        std::u32string u = ToU32(c);
        if (u.size() != 1 || u[0] == 0xFFFD) {
            return;
        }
        // Most characters (the kanji) fold and decompose to themselves.
        const UChar32 c32 = static_cast<UChar32>(u[0]);
        const bool self =
            !u_hasBinaryProperty(c32, UCHAR_CHANGES_WHEN_NFKC_CASEFOLDED) && nfd->isInert(c32);
        out.push_back({std::move(bytes), self ? u : DecomposedFold(u)});
    };
    for (int b = 0; b < 256; ++b) {
        add(std::string(1, static_cast<char>(b)));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    return out;
}

// Unicode characters whose decomposed folded form is not the character
// itself; every other character is its own only source.
std::vector<Source> BuildUnicodeSources() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeSet changing(
        icu::UnicodeString::fromUTF8("[[:Changes_When_NFKC_Casefolded:][:^NFD_Quick_Check=Yes:]]"),
        status);
    std::vector<Source> out;
    if (U_FAILURE(status)) {
        return out;
    }
    for (int32_t r = 0; r < changing.getRangeCount(); ++r) {
        for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            std::u32string one(1, static_cast<char32_t>(c));
            std::string bytes;
            AppendUtf8(bytes, static_cast<char32_t>(c));
            out.push_back({std::move(bytes), DecomposedFold(one)});
        }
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

bool IsCp932Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Whether a character of CP932 text starts at `at`: a byte that cannot
// follow a lead byte starts one whatever stands before it (the lead byte
// then stands alone); else the bytes before it that can be lead bytes pair
// off, since any other byte ends a character.
bool Cp932CharStart(std::string_view raw, size_t at) {
    const unsigned char b = static_cast<unsigned char>(raw[at]);
    if (b < 0x40 || b == 0x7F || b > 0xFC) {
        return true;
    }
    size_t n = 0;
    while (n < at && IsCp932Lead(static_cast<unsigned char>(raw[at - 1 - n]))) {
        ++n;
    }
    return n % 2 == 0;
}

}  // namespace

RawFilter::RawFilter(const std::vector<std::string>& words, Charset cs, std::string_view sample)
    : m_cs(cs) {
    size_t rarestCost = static_cast<size_t>(-1);
    size_t count[256] = {};
    for (unsigned char c : sample) {
        ++count[c];
    }
    // Per code point: its patterns and their cost, found once for all words.
    std::map<char32_t, std::pair<std::vector<std::string>, size_t>> known;
    for (const std::string& w : words) {
        m_lineBreakInWord = m_lineBreakInWord || w.find_first_of("\r\n") != std::string::npos;
        if (!WordCanMatch(w)) {
            m_never = true;
            m_patterns.emplace_back();
            m_rare.emplace_back();
            m_byteScan.emplace_back();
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
        std::vector<size_t> rare;
        std::vector<bool> byteScan;
        for (const std::string& p : best) {
            size_t r = p.size() - 1;  // a trail byte, when nothing tells
            for (size_t i = 0; i < p.size(); ++i) {
                if (count[static_cast<unsigned char>(p[i])] <
                    count[static_cast<unsigned char>(p[r])]) {
                    r = i;
                }
            }
            rare.push_back(r);
            // A byte that stands less than once in 128 is found fastest by
            // a byte search; a commoner one would stop it all the time.
            byteScan.push_back(p.size() == 1 || sample.empty() ||
                               count[static_cast<unsigned char>(p[r])] * 128 < sample.size());
        }
        m_rare.push_back(std::move(rare));
        m_byteScan.push_back(std::move(byteScan));
        m_patterns.push_back(std::move(best));
    }
}

namespace {

// The first h in [from, end) where bytes a, b stand at h and h + 1. Sixteen
// places at a time (vector extensions of GCC and Clang; SSE2 on x86-64):
// a byte search for either byte alone stops at every CP932 character that
// shares it.
size_t FindPair(std::string_view raw, size_t from, size_t end, char a, char b) {
    using V = char __attribute__((vector_size(16)));
    const char* d = raw.data();
    const size_t n = raw.size();
    end = std::min(end, n > 0 ? n - 1 : 0);
    const V va = V{} + a;
    const V vb = V{} + b;
    size_t h = from;
    while (h + 17 <= n && h < end) {
        V x, y;
        std::memcpy(&x, d + h, 16);
        std::memcpy(&y, d + h + 1, 16);
        const V m = (x == va) & (y == vb);
        uint64_t lanes[2];
        std::memcpy(lanes, &m, 16);
        if ((lanes[0] | lanes[1]) != 0) {
            for (size_t i = 0; i < 16; ++i) {
                if (m[i] != 0) {
                    return h + i < end ? h + i : std::string_view::npos;
                }
            }
        }
        h += 16;
    }
    for (; h < end; ++h) {
        if (d[h] == a && d[h + 1] == b) {
            return h;
        }
    }
    return std::string_view::npos;
}

}  // namespace

size_t RawFilter::FindOne(size_t word, size_t k, std::string_view raw, size_t from,
                          size_t limit) const {
    const std::string& p = m_patterns[word][k];
    // In CP932 the bytes may be the second half of one character and the
    // first of the next.
    auto accept = [&](size_t h) {
        return h + p.size() <= raw.size() && std::memcmp(raw.data() + h, p.data(), p.size()) == 0 &&
               (m_cs == Charset::Utf8 || Cp932CharStart(raw, h));
    };
    if (!m_byteScan[word][k]) {
        for (size_t at = from; at < limit;) {
            const size_t h = FindPair(raw, at, limit, p[0], p[1]);
            if (h == std::string_view::npos) {
                break;
            }
            if (accept(h)) {
                return h;
            }
            at = h + 1;
        }
        return std::string_view::npos;
    }
    const size_t rare = m_rare[word][k];
    for (size_t at = from + rare; at < limit + rare && at < raw.size();) {
        const void* q =
            std::memchr(raw.data() + at, p[rare], std::min(limit + rare, raw.size()) - at);
        if (q == nullptr) {
            break;
        }
        const size_t r = static_cast<size_t>(static_cast<const char*>(q) - raw.data());
        if (accept(r - rare)) {
            return r - rare;
        }
        at = r + 1;
    }
    return std::string_view::npos;
}

size_t RawFilter::FindPattern(size_t word, std::string_view raw, size_t from) const {
    size_t first = std::string_view::npos;
    for (size_t k = 0; k < m_patterns[word].size() && from < raw.size(); ++k) {
        // Only a match that starts before `first` counts.
        const size_t limit = first == std::string_view::npos
                                 ? raw.size()
                                 : std::min(raw.size(), first + m_patterns[word][k].size());
        first = std::min(first, FindOne(word, k, raw, from, limit));
    }
    return first;
}

RawFilter::Scanner::Scanner(const RawFilter& filter, size_t word, std::string_view buf)
    : m_filter(filter),
      m_word(word),
      m_buf(buf),
      m_at(filter.m_patterns[word].size(), 0),
      m_from(filter.m_patterns[word].size(), 0) {
    for (size_t k = 0; k < m_at.size(); ++k) {
        m_at[k] = m_filter.FindOne(m_word, k, m_buf, 0, m_buf.size());
    }
}

size_t RawFilter::Scanner::Next(size_t from) {
    size_t first = std::string_view::npos;
    for (size_t k = 0; k < m_at.size(); ++k) {
        if (m_at[k] != std::string_view::npos && m_at[k] < from) {
            m_at[k] = m_filter.FindOne(m_word, k, m_buf, from, m_buf.size());
        }
        first = std::min(first, m_at[k]);
    }
    return first;
}

bool RawFilter::ArticleMatches(ArticleTextReader& texts, int64_t position, const LogLayout& layout,
                               const std::vector<std::string>& words) const {
    if (m_never) {
        return false;
    }
    WordSearch search(words);
    LineFolder folder(m_cs, [&](std::string_view part) { search.Add(part); });
    // Whether a line may hold a word not found yet.
    auto mayHold = [&](std::string_view line) {
        for (size_t w = 0; w < words.size(); ++w) {
            if (!search.Found(w) && FindPattern(w, line, 0) != std::string_view::npos) {
                return true;
            }
        }
        return false;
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
            if (lineStart && lineEnd && !m_lineBreakInWord && !mayHold(piece)) {
                return true;
            }
            folder.Add(piece);
            if (lineEnd) {
                folder.End();
            }
            return !search.AllFound();
        });
    return read && search.AllFound();
}

bool RawFilter::MayMatch(std::string_view raw) const {
    if (m_never) {
        return false;
    }
    for (size_t w = 0; w < m_patterns.size(); ++w) {
        if (FindPattern(w, raw, 0) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace qwd
