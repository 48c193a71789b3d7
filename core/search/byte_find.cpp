#include "core/search/byte_find.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qwd {
namespace {

constexpr size_t npos = std::string_view::npos;

// Places tested at a time are tested on at most this many probes; with more,
// the vectors would cost more than the places they let through.
constexpr size_t kMaxProbes = 16;
// A literal's second probe byte stands at most this far from its first.
constexpr size_t kMaxReach = 3;
// FindAvx2's count for places tested on the nibble tables, whatever the probes.
constexpr size_t kNibbles = 100;

bool IsCp932Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Whether a character of CP932 text starts at `at`: a byte that cannot
// follow a lead byte starts one whatever stands before it (the lead byte
// then stands alone); else the bytes before it that can be lead bytes pair
// off, since any other byte ends a character.
bool Cp932CharStart(const unsigned char* p, size_t at) {
    const unsigned char b = p[at];
    if (b < 0x40 || b == 0x7F || b > 0xFC) {
        return true;
    }
    size_t n = 0;
    while (n < at && IsCp932Lead(p[at - 1 - n])) {
        ++n;
    }
    return n % 2 == 0;
}

}  // namespace

ByteFinder::ByteFinder(const std::vector<std::string>& literals, bool cp932,
                       std::string_view sample)
    : m_cp932(cp932) {
    for (const std::string& l : literals) {
        if (l.empty()) {
            continue;
        }
        const auto first = static_cast<unsigned char>(l[0]);
        m_onlyStart = m_literals.empty() || m_onlyStart == first ? first : -1;
        m_starts[first] = true;
        m_literals.push_back(l);
    }
    for (const std::string& l : m_literals) {
        const size_t at = std::min(l.size() - 1, kMaxReach);
        m_keyAt = &l == m_literals.data() || at == m_keyAt ? at : 0;
        m_keys[static_cast<unsigned char>(l[at])] = true;
    }
    // Both ends of each literal where that leaves few probes, else its first byte.
    for (const bool ends : {true, false}) {
        m_probes.clear();
        for (const std::string& l : m_literals) {
            const size_t at = ends ? std::min(l.size() - 1, kMaxReach) : 0;
            Probe probe{static_cast<uint8_t>(l[0]),
                        static_cast<uint8_t>(l[at]),
                        static_cast<uint8_t>(at),
                        {},
                        {}};
            std::memset(probe.firstLanes, probe.first, sizeof probe.firstLanes);
            std::memset(probe.lastLanes, probe.last, sizeof probe.lastLanes);
            const bool known = std::any_of(m_probes.begin(), m_probes.end(), [&](const Probe& q) {
                return q.first == probe.first && q.last == probe.last && q.lastAt == probe.lastAt;
            });
            if (!known) {
                m_probes.push_back(probe);
            }
        }
        if (m_probes.size() <= kMaxProbes) {
            break;
        }
    }
    if (m_probes.size() > kMaxProbes) {
        m_probes.clear();
    }
    // Literals in byte order, so that a group's share first bytes.
    std::vector<std::string> sorted = m_literals;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k) {
        const auto bit = static_cast<uint8_t>(1u << (k * 8 / sorted.size()));
        const auto b0 = static_cast<unsigned char>(sorted[k][0]);
        for (size_t half = 0; half < 32; half += 16) {
            m_nibbles.low0[half + (b0 & 15)] |= bit;
            m_nibbles.high0[half + (b0 >> 4)] |= bit;
            for (size_t x = 0; x < 16; ++x) {
                // A literal of one byte takes any byte after it.
                const bool one = sorted[k].size() == 1;
                const size_t b1 = one ? 0 : static_cast<unsigned char>(sorted[k][1]);
                if (one || (b1 & 15) == x) {
                    m_nibbles.low1[half + x] |= bit;
                }
                if (one || (b1 >> 4) == x) {
                    m_nibbles.high1[half + x] |= bit;
                }
            }
        }
    }
    if (m_probes.size() == 1) {
        const Probe& probe = m_probes[0];
        const auto first = std::count(sample.begin(), sample.end(), static_cast<char>(probe.first));
        const auto last = std::count(sample.begin(), sample.end(), static_cast<char>(probe.last));
        m_rareFirst = first < last;
        // Less than once in 128 bytes: a byte search stops seldom enough.
        m_rareByte = !sample.empty() && std::min(first, last) * 128 < std::ssize(sample);
    }
    m_best = Choose(Best());
}

bool ByteFinder::Accepts(const unsigned char* p, size_t n, size_t at) const {
    for (const std::string& l : m_literals) {
        const size_t size = l.size();
        if (size <= n - at && p[at] == static_cast<unsigned char>(l[0]) &&
            p[at + size - 1] == static_cast<unsigned char>(l[size - 1]) &&
            (size <= 2 || std::memcmp(p + at + 1, l.data() + 1, size - 2) == 0)) {
            return !m_cp932 || Cp932CharStart(p, at);
        }
    }
    return false;
}

size_t ByteFinder::FindPlain(const unsigned char* p, size_t n, size_t from) const {
    // The bytes after a lead byte vary more than it does.
    if (m_keyAt != 0) {
        for (size_t i = from; i + m_keyAt < n; ++i) {
            if (m_keys[p[i + m_keyAt]] && Accepts(p, n, i)) {
                return i;
            }
        }
        return npos;
    }
    // A call costs more than the few bytes a vector loop leaves.
    if (m_onlyStart >= 0 && n - from >= 16) {
        for (size_t i = from; i < n; ++i) {
            const void* q = std::memchr(p + i, m_onlyStart, n - i);
            if (q == nullptr) {
                return npos;
            }
            i = static_cast<size_t>(static_cast<const unsigned char*>(q) - p);
            if (Accepts(p, n, i)) {
                return i;
            }
        }
        return npos;
    }
    for (size_t i = from; i < n; ++i) {
        if (m_starts[p[i]] && Accepts(p, n, i)) {
            return i;
        }
    }
    return npos;
}

size_t ByteFinder::FindRareByte(const unsigned char* p, size_t n, size_t from) const {
    const Probe& probe = m_probes[0];
    const size_t at = m_rareFirst ? 0 : probe.lastAt;
    const int byte = m_rareFirst ? probe.first : probe.last;
    for (size_t i = from + at; i < n;) {
        const void* q = std::memchr(p + i, byte, n - i);
        if (q == nullptr) {
            return npos;
        }
        const size_t h = static_cast<size_t>(static_cast<const unsigned char*>(q) - p) - at;
        if (Accepts(p, n, h)) {
            return h;
        }
        i = h + at + 1;
    }
    return npos;
}

#if defined(__x86_64__)

// The places of the 16 bytes at `q` where a probe holds (kCount probes, or
// `count` when it is 0).
template <size_t kCount, class P>
inline __attribute__((always_inline)) uint32_t Candidates16(const P* probes, size_t count,
                                                            const unsigned char* q) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i any = _mm_setzero_si128();
    for (size_t k = 0; k < (kCount != 0 ? kCount : count); ++k) {
        const P& probe = probes[k];
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe.firstLanes));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe.lastLanes));
        const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + probe.lastAt));
        any =
            _mm_or_si128(any, _mm_and_si128(_mm_cmpeq_epi8(at, first), _mm_cmpeq_epi8(end, last)));
    }
    return static_cast<uint32_t>(_mm_movemask_epi8(any));
}

// The same for 32 bytes, as lanes of all ones.
template <size_t kCount, class P>
inline __attribute__((always_inline, target("avx2"))) __m256i ProbeLanes32(const P* probes,
                                                                           size_t count,
                                                                           const unsigned char* q) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    __m256i any = _mm256_setzero_si256();
    for (size_t k = 0; k < (kCount != 0 ? kCount : count); ++k) {
        const P& probe = probes[k];
        const __m256i first =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.firstLanes));
        const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.lastLanes));
        const __m256i end = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + probe.lastAt));
        any = _mm256_or_si256(
            any, _mm256_and_si256(_mm256_cmpeq_epi8(at, first), _mm256_cmpeq_epi8(end, last)));
    }
    return any;
}

// The groups the nibbles of the 32 bytes at `q` allow, by the tables of
// their low and high nibbles.
inline __attribute__((always_inline, target("avx2"))) __m256i NibbleGroups(const unsigned char* q,
                                                                           const uint8_t* low,
                                                                           const uint8_t* high) {
    const __m256i mask = _mm256_set1_epi8(0x0f);
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low));
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high));
    return _mm256_and_si256(
        _mm256_shuffle_epi8(l, _mm256_and_si256(b, mask)),
        _mm256_shuffle_epi8(h, _mm256_and_si256(_mm256_srli_epi16(b, 4), mask)));
}

// The same for 16 bytes (the instructions come with AVX2).
inline __attribute__((always_inline, target("avx2"))) __m128i NibbleGroups16(const unsigned char* q,
                                                                             const uint8_t* low,
                                                                             const uint8_t* high) {
    const __m128i mask = _mm_set1_epi8(0x0f);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
    return _mm_and_si128(_mm_shuffle_epi8(l, _mm_and_si128(b, mask)),
                         _mm_shuffle_epi8(h, _mm_and_si128(_mm_srli_epi16(b, 4), mask)));
}

template <class N>
inline __attribute__((always_inline, target("avx2"))) uint32_t NibbleCandidates16(
    const N& t, const unsigned char* q) {
    const __m128i both =
        _mm_and_si128(NibbleGroups16(q, t.low0, t.high0), NibbleGroups16(q + 1, t.low1, t.high1));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128()))) &
           0xFFFFu;
}

template <size_t kCount>
size_t ByteFinder::FindSse2(const unsigned char* p, size_t n, size_t from) const {
    constexpr size_t kWidth = 16;
    if (n < kWidth + kMaxReach || m_probes.empty()) {
        return FindPlain(p, n, from);
    }
    // The last block ends where the probes' bytes end; the places after it
    // hold only literals shorter than the probes reach.
    const size_t lastBlock = n - kWidth - kMaxReach;
    for (size_t i = from; i < lastBlock + kWidth;) {
        const size_t at = std::min(i, lastBlock);
        uint32_t bits =
            Candidates16<kCount>(m_probes.data(), m_probes.size(), p + at) & (~0u << (i - at));
        for (; bits != 0; bits &= bits - 1) {
            const size_t h = at + static_cast<size_t>(__builtin_ctz(bits));
            if (Accepts(p, n, h)) {
                return h;
            }
        }
        i = at + kWidth;
    }
    return FindPlain(p, n, std::max(from, lastBlock + kWidth));
}

// The places of the 32 bytes at `q` that may hold a literal: lanes not
// zero (by the probes, or the nibble tables).
template <size_t kCount, class P, class N>
inline __attribute__((always_inline, target("avx2"))) __m256i Lanes32(const P* probes, size_t count,
                                                                      const N& nibbles,
                                                                      const unsigned char* q) {
    if constexpr (kCount == kNibbles) {
        return _mm256_and_si256(NibbleGroups(q, nibbles.low0, nibbles.high0),
                                NibbleGroups(q + 1, nibbles.low1, nibbles.high1));
    } else {
        return ProbeLanes32<kCount>(probes, count, q);
    }
}

// Those lanes as bits.
inline __attribute__((always_inline, target("avx2"))) uint32_t Bits32(__m256i lanes) {
    return ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes, _mm256_setzero_si256())));
}

template <size_t kCount>
__attribute__((target("avx2"))) size_t ByteFinder::FindAvx2(const unsigned char* p, size_t n,
                                                            size_t from) const {
    constexpr size_t kWidth = 32;
    if (n < kWidth + kMaxReach) {
        if constexpr (kCount == kNibbles) {
            return FindShortNibbles(p, n, from);
        } else {
            return FindSse2<kCount>(p, n, from);
        }
    }
    const Probe* probes = m_probes.data();
    const size_t count = m_probes.size();
    const size_t lastBlock = n - kWidth - kMaxReach;
    size_t i = from;
    // Two blocks a turn while no place is a candidate.
    for (; i + kWidth <= lastBlock; i += 2 * kWidth) {
        const __m256i low = Lanes32<kCount>(probes, count, m_nibbles, p + i);
        const __m256i high = Lanes32<kCount>(probes, count, m_nibbles, p + i + kWidth);
        if (const __m256i both = _mm256_or_si256(low, high); _mm256_testz_si256(both, both)) {
            continue;
        }
        const uint64_t bits = Bits32(low) | static_cast<uint64_t>(Bits32(high)) << kWidth;
        for (uint64_t b = bits; b != 0; b &= b - 1) {
            const size_t h = i + static_cast<size_t>(__builtin_ctzll(b));
            if (Accepts(p, n, h)) {
                return h;
            }
        }
    }
    for (; i < lastBlock + kWidth;) {
        const size_t at = std::min(i, lastBlock);
        uint32_t bits =
            Bits32(Lanes32<kCount>(probes, count, m_nibbles, p + at)) & (~0u << (i - at));
        for (; bits != 0; bits &= bits - 1) {
            const size_t h = at + static_cast<size_t>(__builtin_ctz(bits));
            if (Accepts(p, n, h)) {
                return h;
            }
        }
        i = at + kWidth;
    }
    return FindPlain(p, n, std::max(from, lastBlock + kWidth));
}

__attribute__((target("avx2"))) size_t ByteFinder::FindShortNibbles(const unsigned char* p,
                                                                    size_t n, size_t from) const {
    constexpr size_t kWidth = 16;
    if (n < kWidth + kMaxReach) {
        return FindPlain(p, n, from);
    }
    const size_t lastBlock = n - kWidth - kMaxReach;
    for (size_t i = from; i < lastBlock + kWidth;) {
        const size_t at = std::min(i, lastBlock);
        uint32_t bits = NibbleCandidates16(m_nibbles, p + at) & (~0u << (i - at));
        for (; bits != 0; bits &= bits - 1) {
            const size_t h = at + static_cast<size_t>(__builtin_ctz(bits));
            if (Accepts(p, n, h)) {
                return h;
            }
        }
        i = at + kWidth;
    }
    return FindPlain(p, n, std::max(from, lastBlock + kWidth));
}

ByteFinder::FindFn ByteFinder::Choose(Level level) const {
    if (m_rareByte) {
        return &ByteFinder::FindRareByte;
    }
    if (level == Level::Plain) {
        return &ByteFinder::FindPlain;
    }
    // Past three probes, the nibble tables test fewer times.
    if (level == Level::Avx2 && (m_probes.empty() || m_probes.size() > 3)) {
        return &ByteFinder::FindAvx2<kNibbles>;
    }
    if (m_probes.empty()) {
        return &ByteFinder::FindPlain;
    }
    // Compares unrolled for up to eight probes (one character's spellings
    // are mostly one or two, and rarely more than eight); the loop beyond.
    static constexpr FindFn kSse2[] = {
        &ByteFinder::FindSse2<0>, &ByteFinder::FindSse2<1>, &ByteFinder::FindSse2<2>,
        &ByteFinder::FindSse2<3>, &ByteFinder::FindSse2<4>, &ByteFinder::FindSse2<5>,
        &ByteFinder::FindSse2<6>, &ByteFinder::FindSse2<7>, &ByteFinder::FindSse2<8>,
    };
    static constexpr FindFn kAvx2[] = {
        &ByteFinder::FindAvx2<0>, &ByteFinder::FindAvx2<1>, &ByteFinder::FindAvx2<2>,
        &ByteFinder::FindAvx2<3>, &ByteFinder::FindAvx2<4>, &ByteFinder::FindAvx2<5>,
        &ByteFinder::FindAvx2<6>, &ByteFinder::FindAvx2<7>, &ByteFinder::FindAvx2<8>,
    };
    const size_t k = m_probes.size() < std::size(kSse2) ? m_probes.size() : 0;
    return level == Level::Avx2 ? kAvx2[k] : kSse2[k];
}

#else

ByteFinder::FindFn ByteFinder::Choose(Level) const {
    return m_rareByte ? &ByteFinder::FindRareByte : &ByteFinder::FindPlain;
}

#endif

size_t ByteFinder::Find(Level level, std::string_view buf, size_t from) const {
    if (from >= buf.size() || m_literals.empty()) {
        return npos;
    }
    return (this->*Choose(level))(reinterpret_cast<const unsigned char*>(buf.data()), buf.size(),
                                  from);
}

bool ByteFinder::Supported(Level level) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return level != Level::Avx2 || avx2;
#else
    return level == Level::Plain;
#endif
}

ByteFinder::Level ByteFinder::Best() {
    static const Level best = Supported(Level::Avx2)   ? Level::Avx2
                              : Supported(Level::Sse2) ? Level::Sse2
                                                       : Level::Plain;
    return best;
}

}  // namespace qwd
