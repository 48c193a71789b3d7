#include "core/text/line_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "core/text/charset.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qwd {
namespace {

constexpr size_t kBufferSize = 1 << 18;

int SeekFile(std::FILE* f, int64_t offset) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
}

int64_t TellFile(std::FILE* f) {
    return ftello(f);
}

int64_t FileSize(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0)
        return 0;
    int64_t n = ftello(f);
    SeekFile(f, 0);
    return n < 0 ? 0 : n;
}

// The prefixes of a skip, by their first two bytes (the first again for a
// prefix of one byte, `oneByte` set), and their first bytes told apart
// (none when there are more than kMostFirsts: each place is then tested).
struct PrefixStarts {
    const std::vector<char>& firsts;
    const std::vector<char>& seconds;
    const std::vector<char>& oneByte;
    const std::vector<char>& distinct;
};
constexpr size_t kMostFirsts = 4;

std::vector<char> DistinctFirsts(const std::vector<char>& firsts) {
    std::vector<char> distinct;
    for (char f : firsts) {
        if (std::find(distinct.begin(), distinct.end(), f) == distinct.end()) {
            distinct.push_back(f);
        }
    }
    return distinct.size() <= kMostFirsts ? distinct : std::vector<char>{};
}

// Whether a line starts at `p` of `base` (at `begin`, or after a CR or LF)
// whose first two bytes may begin a prefix. The byte after `p` is in the
// buffer.
bool IsCandidate(const char* base, size_t begin, size_t p, const PrefixStarts& ps) {
    if (p != begin && base[p - 1] != '\n' && base[p - 1] != '\r') {
        return false;
    }
    for (size_t k = 0; k < ps.firsts.size(); ++k) {
        if (base[p] == ps.firsts[k] && (ps.oneByte[k] || base[p + 1] == ps.seconds[k])) {
            return true;
        }
    }
    return false;
}

#ifdef __SSE2__

// From `i` (after `begin`) on, sixteen places at a time, the line starts
// whose first byte begins a prefix (few lines begin with one), each then
// tested whole: the first candidate, or npos with `i` where the places
// that are left begin.
size_t CandidateSse2(const char* base, size_t begin, size_t& i, size_t end, const char* unique,
                     size_t n, const PrefixStarts& ps) {
    __m128i first[kMostFirsts];
    for (size_t k = 0; k < n; ++k) {
        first[k] = _mm_set1_epi8(unique[k]);
    }
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= end; i += 16) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i - 1));
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        __m128i begins = _mm_cmpeq_epi8(here, first[0]);
        for (size_t k = 1; k < n; ++k) {
            begins = _mm_or_si128(begins, _mm_cmpeq_epi8(here, first[k]));
        }
        const __m128i starts = _mm_or_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(before, lf));
        for (auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(starts, begins)));
             hits != 0; hits &= hits - 1) {
            if (const size_t p = i + static_cast<size_t>(__builtin_ctz(hits));
                IsCandidate(base, begin, p, ps)) {
                return p;
            }
        }
    }
    return std::string_view::npos;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QWD_LINE_STARTS_AVX2 1
// The candidates of thirty-two places at `at`, as bits.
__attribute__((target("avx2"))) inline uint32_t PlacesAvx2(const char* base, size_t at,
                                                           const __m256i* first, size_t n) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at - 1));
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at));
    __m256i begins = _mm256_cmpeq_epi8(here, first[0]);
    for (size_t k = 1; k < n; ++k) {
        begins = _mm256_or_si256(begins, _mm256_cmpeq_epi8(here, first[k]));
    }
    const __m256i starts = _mm256_or_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8('\r')),
                                           _mm256_cmpeq_epi8(before, _mm256_set1_epi8('\n')));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(starts, begins)));
}

// The same as CandidateSse2, sixty-four places a turn where the CPU has AVX2.
__attribute__((target("avx2"))) size_t CandidateAvx2(const char* base, size_t begin, size_t& i,
                                                     size_t end, const char* unique, size_t n,
                                                     const PrefixStarts& ps) {
    __m256i first[kMostFirsts];
    for (size_t k = 0; k < n; ++k) {
        first[k] = _mm256_set1_epi8(unique[k]);
    }
    for (; i + 64 <= end; i += 64) {
        uint64_t hits = PlacesAvx2(base, i, first, n);
        hits |= uint64_t{PlacesAvx2(base, i + 32, first, n)} << 32;
        for (; hits != 0; hits &= hits - 1) {
            if (const size_t p = i + static_cast<size_t>(__builtin_ctzll(hits));
                IsCandidate(base, begin, p, ps)) {
                return p;
            }
        }
    }
    return std::string_view::npos;
}
#endif

// The first line start in [from, end) of `base` (a line starts at `begin`
// and after each CR or LF) whose first two bytes may begin one of the
// prefixes. Every place needs its second byte in the buffer: the caller
// keeps `end` one short of the buffer's end. `end` when there is none.
size_t NextCandidate(const char* base, size_t begin, size_t from, size_t end,
                     const PrefixStarts& ps) {
    size_t i = from;
    if (i < end && i == begin) {
        if (IsCandidate(base, begin, i, ps)) {
            return i;
        }
        ++i;
    }
#ifdef __SSE2__
    const char* unique = ps.distinct.data();
    if (const size_t n = ps.distinct.size(); n > 0) {
#ifdef QWD_LINE_STARTS_AVX2
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) {
            if (const size_t p = CandidateAvx2(base, begin, i, end, unique, n, ps);
                p != std::string_view::npos) {
                return p;
            }
        }
#endif
        if (const size_t p = CandidateSse2(base, begin, i, end, unique, n, ps);
            p != std::string_view::npos) {
            return p;
        }
    }
#endif
    for (; i < end; ++i) {
        if (IsCandidate(base, begin, i, ps)) {
            return i;
        }
    }
    return end;
}

// The first CR or LF in [from, end), or `end`: one pass, as pieces are
// mostly short header lines.
size_t FirstLineEnd(const char* base, size_t from, size_t end) {
    size_t i = from;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (hits != 0) {
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        }
    }
#endif
    while (i < end && base[i] != '\r' && base[i] != '\n') {
        ++i;
    }
    return i;
}

bool SameViews(std::span<const std::string_view> a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string LongLinesText(const std::string& path) {
    return path + "には" + std::to_string(kMaxLineLength >> 20) +
           "MiBを超える行があり、そこで切って読みました";
}

LineReader::~LineReader() {
    Close();
}

bool LineReader::OpenFile(const std::string& path, int64_t maxSize) {
    Close();
    int fd = OpenRegularFile(path, m_problem, maxSize);
    if (fd < 0) {
        return false;
    }
    m_file = ::fdopen(fd, "rb");
    if (m_file == nullptr) {
        ::close(fd);
        m_problem = OpenProblem::Unreadable;
        return false;
    }
    m_size = FileSize(m_file);
    m_maxSize = maxSize;
    m_buf.resize(kBufferSize);
    m_begin = m_end = 0;
    m_pos = 1;
    return true;
}

bool LineReader::Open(const std::string& path, int64_t maxSize) {
    if (!OpenFile(path, maxSize)) {
        return false;
    }
    Fill();
    m_bom = m_end - m_begin >= 3 && std::memcmp(m_buf.data(), kUtf8Bom.data(), 3) == 0;
    return m_problem == OpenProblem::None;
}

bool LineReader::OpenAt(const std::string& path, int64_t position) {
    if (!OpenFile(path, kNoSizeLimit)) {
        return false;
    }
    char head[3];
    m_bom =
        ::pread(::fileno(m_file), head, 3, 0) == 3 && std::memcmp(head, kUtf8Bom.data(), 3) == 0;
    if (position > 1 && (position > m_size + 1 || SeekFile(m_file, position - 1) != 0)) {
        Close();
        m_problem = OpenProblem::Unreadable;
        return false;
    }
    m_pos = std::max<int64_t>(position, 1);
    return true;
}

void LineReader::Close() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_begin = m_end = 0;
    m_pos = 1;
    m_size = 0;
    m_maxSize = kNoSizeLimit;
    m_bom = false;
    m_longLines = 0;
    m_longLine.clear();
    m_longLine.shrink_to_fit();
    m_twoBuffers = false;
    m_spare = ReadBuffer();
    m_nextLf = m_nextCr = kUnknown;
    m_skip.clear();
    m_activeSets.clear();
}

bool LineReader::Fill() {
    if (m_file == nullptr) {
        return false;
    }
    if (m_beforeMove) {
        m_beforeMove();
    }
    if (m_twoBuffers) {
        return FillOther();
    }
    if (m_begin > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buf.size()) {
        m_buf.resize(m_buf.size() * 2);
    }
    m_nextLf = m_nextCr = kUnknown;
    size_t n = ReadFile(m_buf.data() + m_end, m_buf.size() - m_end);
    m_end += n;
    return n > 0;
}

size_t LineReader::ReadFile(char* to, size_t n) {
    if (m_file == nullptr) {
        return 0;
    }
    const size_t got = std::fread(to, 1, n, m_file);
    if (m_maxSize >= 0 && got > 0 && TellFile(m_file) > m_maxSize) {
        // What was read before stays; the reading ends here.
        std::fclose(m_file);
        m_file = nullptr;
        m_problem = OpenProblem::TooLarge;
        return 0;
    }
    return got;
}

bool LineReader::FillOther() {
    // The unread rest and what follows it go to the other buffer; this one
    // stays as it is until the next fill. At the end of the file nothing
    // changes: callers go on with the bytes where they are.
    const size_t rest = m_end - m_begin;
    const size_t want = rest >= m_chunk ? rest * 2 : m_chunk;
    if (m_spare.size() < want) {
        m_spare.resize(want);
    }
    if (rest > 0) {
        std::memcpy(m_spare.data(), m_buf.data() + m_begin, rest);
    }
    const size_t n = ReadFile(m_spare.data() + rest, m_spare.size() - rest);
    if (n == 0) {
        return false;
    }
    m_buf.swap(m_spare);
    m_begin = 0;
    m_end = rest + n;
    m_nextLf = m_nextCr = kUnknown;
    return true;
}

void LineReader::ShrinkBuffer() {
    // Only an empty buffer, and not one of two that hand out views.
    if (m_begin == m_end && !m_twoBuffers && m_buf.size() > kBufferSize) {
        m_buf = ReadBuffer();
        m_buf.resize(kBufferSize);
        m_begin = m_end = 0;
        m_nextLf = m_nextCr = kUnknown;
    }
}

void ReadBuffer::resize(size_t n) {
    std::unique_ptr<char[]> bytes(new char[n]);
    if (m_size > 0) {
        std::memcpy(bytes.get(), m_data.get(), std::min(n, m_size));
    }
    m_data = std::move(bytes);
    m_size = n;
}

void LineReader::UseTwoBuffers(size_t size) {
    m_twoBuffers = true;
    // No larger than the file needs.
    size = std::min<size_t>(size, static_cast<size_t>(std::max<int64_t>(m_size, 0)) + 1);
    m_chunk = std::max<size_t>(size, 16);
    if (size > m_buf.size()) {
        // The bytes read so far stay at the start of the larger buffer.
        m_buf.resize(size);
        m_nextLf = m_nextCr = kUnknown;
        m_end += ReadFile(m_buf.data() + m_end, m_buf.size() - m_end);
    }
    m_spare.resize(m_chunk);
}

bool LineReader::AtEnd() {
    if (m_file == nullptr) {
        return true;
    }
    if (m_begin < m_end) {
        return false;
    }
    return !Fill();
}

size_t LineReader::NextOf(char c, size_t& cache, size_t from) {
    if (cache != kUnknown && (cache == kNone || cache >= from)) {
        return cache;
    }
    const void* hit = std::memchr(m_buf.data() + from, c, m_end - from);
    cache =
        hit == nullptr ? kNone : static_cast<size_t>(static_cast<const char*>(hit) - m_buf.data());
    return cache;
}

bool LineReader::ReadLine(std::string& line) {
    std::string_view view;
    if (!ReadLineView(view)) {
        line.clear();
        return false;
    }
    line.assign(view);
    return true;
}

bool LineReader::ReadLineView(std::string_view& line) {
    line = {};
    if (AtEnd()) {
        return false;
    }
    bool atFileStart = m_pos == 1;
    size_t scan = m_begin;
    for (;;) {
        size_t lf = NextOf('\n', m_nextLf, scan);
        // A CR can only end the line before the LF (or anywhere if there is none).
        size_t cr = m_nextCr;
        if (cr == kUnknown || (cr != kNone && cr < scan)) {
            size_t limit = lf == kNone ? m_end : lf;
            const void* hit = std::memchr(m_buf.data() + scan, '\r', limit - scan);
            cr = hit == nullptr ? (lf == kNone ? kNone : kUnknown)
                                : static_cast<size_t>(static_cast<const char*>(hit) - m_buf.data());
            m_nextCr = cr;
        }
        size_t at = lf;
        if (cr != kUnknown && cr != kNone && (lf == kNone || cr < lf)) {
            at = cr;
        }
        if (at != kNone) {
            const char* base = m_buf.data();
            if (base[at] == '\r' && at + 1 == m_end) {
                // A CR at the buffer's end: the next byte decides whether it is CR LF.
                size_t keep = at - m_begin;
                if (Fill()) {
                    scan = m_begin + keep;
                    continue;
                }
                base = m_buf.data();
                at = m_begin + keep;
            }
            if (at - m_begin >= kMaxLineLength) {
                // The buffer may have grown past the limit (a CR at its end
                // asks for one more byte): the limit stays the same.
                CutLongLine();
                line = m_longLine;
                break;
            }
            size_t endLen = 1;
            if (base[at] == '\r' && at + 1 < m_end && base[at + 1] == '\n') {
                endLen = 2;
            }
            line = std::string_view(base + m_begin, at - m_begin);
            size_t consumed = at + endLen - m_begin;
            m_begin += consumed;
            m_pos += static_cast<int64_t>(consumed);
            break;
        }
        size_t have = m_end - m_begin;
        if (have >= kMaxLineLength) {
            CutLongLine();
            line = m_longLine;
            break;
        }
        if (!Fill()) {
            // Last line without a line end.
            line = std::string_view(m_buf.data() + m_begin, m_end - m_begin);
            m_pos += static_cast<int64_t>(m_end - m_begin);
            m_begin = m_end;
            break;
        }
        scan = m_begin + have;
    }
    if (atFileStart && m_bom && line.substr(0, 3) == kUtf8Bom) {
        line.remove_prefix(3);
    }
    return true;
}

void LineReader::CutLongLine() {
    // Memory stays bounded however long the line: keep its start.
    m_longLine.assign(m_buf.data() + m_begin, kMaxLineLength);
    m_begin += kMaxLineLength;
    m_pos += static_cast<int64_t>(kMaxLineLength);
    DropRestOfLine();
    ++m_longLines;
}

void LineReader::DropRestOfLine() {
    SkipLineBefore(std::numeric_limits<int64_t>::max());
}

bool LineReader::SkipLineBefore(int64_t limit) {
    m_nextLf = m_nextCr = kUnknown;
    for (;;) {
        if (m_begin == m_end) {
            ShrinkBuffer();
            if (!Fill()) {
                return false;
            }
        }
        const char* base = m_buf.data();
        size_t at = FirstLineEnd(base, m_begin, m_end);
        if (at == m_end) {
            m_pos += static_cast<int64_t>(m_end - m_begin);
            m_begin = m_end;
            if (m_pos >= limit) {
                return false;
            }
            continue;
        }
        if (base[at] == '\r' && at + 1 == m_end) {
            // The next byte decides whether it is CR LF: the CR is read again
            // with it.
            m_pos += static_cast<int64_t>(at - m_begin);
            m_begin = at;
            if (Fill()) {
                continue;
            }
            base = m_buf.data();
            at = m_begin;
        }
        const size_t endLen = base[at] == '\r' && at + 1 < m_end && base[at + 1] == '\n' ? 2 : 1;
        m_pos += static_cast<int64_t>(at + endLen - m_begin);
        m_begin = at + endLen;
        m_nextLf = m_nextCr = kUnknown;
        return m_pos < limit;
    }
}

std::string_view LineReader::LineStart(size_t n) {
    const std::string_view ahead = Peek(n);
    const char* base = ahead.data();
    const size_t len = std::min(ahead.size(), n);
    return ahead.substr(0, FirstLineEnd(base, 0, len));
}

bool LineReader::ReadLinePiece(std::string_view& piece, bool& lineEnded) {
    piece = {};
    lineEnded = true;
    m_lastEnd = 0;
    if (AtEnd()) {
        return false;
    }
    const bool atFileStart = m_pos == 1;
    m_nextLf = m_nextCr = kUnknown;
    for (bool filled = false;; filled = true) {
        const char* base = m_buf.data();
        const size_t have = m_end - m_begin;
        size_t at = FirstLineEnd(base, m_begin, m_end);
        if (at < m_end) {
            if (base[at] == '\r' && at + 1 == m_end) {
                // The next byte decides whether it is CR LF.
                size_t keep = at - m_begin;
                if (!(m_begin == 0 && m_end == m_buf.size()) && Fill()) {
                    continue;
                }
                base = m_buf.data();
                at = m_begin + keep;
            }
            size_t endLen = base[at] == '\r' && at + 1 < m_end && base[at + 1] == '\n' ? 2 : 1;
            piece = std::string_view(base + m_begin, at - m_begin);
            m_pos += static_cast<int64_t>(at + endLen - m_begin);
            m_begin = at + endLen;
            lineEnded = true;
            m_lastEnd = endLen;
            break;
        }
        // No line end buffered: read more once, unless the buffer is full;
        // then hand out what there is.
        if (!filled && !(m_begin == 0 && m_end == m_buf.size()) && Fill()) {
            continue;
        }
        piece = std::string_view(base + m_begin, have);
        m_pos += static_cast<int64_t>(have);
        m_begin = m_end;
        lineEnded = false;  // the next call finds out
        m_lastEnd = 0;
        break;
    }
    if (atFileStart && m_bom && piece.substr(0, 3) == kUtf8Bom) {
        piece.remove_prefix(3);
    }
    return true;
}

std::string_view LineReader::Peek(size_t n) {
    if (m_file != nullptr && m_end - m_begin < n) {
        Fill();
    }
    return std::string_view(m_buf.data() + m_begin, m_end - m_begin);
}

std::string_view LineReader::SkipToCandidateLine(std::span<const std::string_view> prefixes) {
    if (m_file == nullptr || m_pos == 1 || prefixes.empty()) {
        return {};  // the first line keeps its byte-order mark handling in ReadLine
    }
    const ActiveSet* found = nullptr;
    for (const ActiveSet& set : m_activeSets) {
        if (SameViews(prefixes, set.prefixes)) {
            found = &set;
            break;
        }
    }
    if (found == nullptr) {
        for (std::string_view p : prefixes) {
            if (p.empty()) {
                return {};  // every line begins with an empty prefix
            }
        }
        ActiveSet set;
        set.prefixes.assign(prefixes.begin(), prefixes.end());
        for (std::string_view p : prefixes) {
            size_t k = 0;
            while (k < m_skip.size() && m_skip[k].prefix != p) {
                ++k;
            }
            if (k == m_skip.size()) {
                m_skip.push_back({std::string(p), m_pos, false});
            }
            set.states.push_back(k);
            set.firsts.push_back(p[0]);
            set.seconds.push_back(p.size() > 1 ? p[1] : p[0]);
            set.oneByte.push_back(p.size() == 1);
        }
        set.distinct = DistinctFirsts(set.firsts);
        constexpr size_t kRecentSets = 8;
        if (m_activeSets.size() == kRecentSets) {
            m_activeSets.erase(m_activeSets.begin());
        }
        m_activeSets.push_back(std::move(set));
        found = &m_activeSets.back();
    }
    const std::vector<size_t>& active = found->states;
    // Refill only when the buffer holds no line found ahead and little
    // else: each refill moves the rest of the buffer.
    bool ahead = false;
    for (size_t k : active) {
        const SkipState& s = m_skip[k];
        ahead = ahead || (s.hit && s.clearTo >= m_pos);
    }
    if (!ahead && m_end - m_begin < kBufferSize / 4) {
        Fill();
    }
    if (m_begin == m_end) {
        return {};
    }
    const char* base = m_buf.data();
    const int64_t bufStart = m_pos - static_cast<int64_t>(m_begin);  // position of base[0]
    const int64_t bufEnd = bufStart + static_cast<int64_t>(m_end);
    // Where each prefix may start last with its bytes in the buffer (and a
    // second byte after it): one looked at up to there waits for the next.
    auto fits = [bufEnd](const SkipState& s) {
        return bufEnd - static_cast<int64_t>(std::max<size_t>(s.prefix.size(), 2)) + 1;
    };
    // The prefixes not found ahead are searched for together, from the
    // first place one of them has not been looked at, up to the first line
    // found ahead: one pass over the bytes however many there are.
    const size_t last = m_end - 1;  // a candidate's second byte is in the buffer
    size_t from = last;
    size_t limit = last;
    for (size_t k : active) {
        SkipState& s = m_skip[k];
        if (s.clearTo < m_pos) {
            s.clearTo = m_pos;  // passed: search on from here
            s.hit = false;
        }
        const size_t at = static_cast<size_t>(s.clearTo - bufStart);
        if (s.hit) {
            limit = std::min(limit, at);
        } else if (s.clearTo < fits(s)) {
            from = std::min(from, at);
        }
    }
    // Up to the first line that begins with one of them: every other is
    // clear up to there (or as far as it was, if further).
    int64_t stop = bufStart + static_cast<int64_t>(limit);
    for (size_t at = from; at < limit; ++at) {
        at = NextCandidate(base, m_begin, at, limit,
                           {found->firsts, found->seconds, found->oneByte, found->distinct});
        if (at >= limit) {
            break;
        }
        const int64_t atPos = bufStart + static_cast<int64_t>(at);
        bool matched = false;
        for (size_t k : active) {
            SkipState& s = m_skip[k];
            const size_t len = s.prefix.size();
            if (!s.hit && s.clearTo <= atPos && at + len <= m_end &&
                std::memcmp(base + at, s.prefix.data(), len) == 0) {
                s.hit = true;
                s.clearTo = atPos;
                matched = true;
            }
        }
        if (matched) {
            stop = atPos;
            break;
        }
    }
    int64_t target = bufEnd;
    bool targetHit = false;
    for (size_t k : active) {
        SkipState& s = m_skip[k];
        if (!s.hit) {
            s.clearTo = std::max(s.clearTo, std::min(stop, fits(s)));
        }
        if (s.clearTo < target || (s.clearTo == target && s.hit)) {
            target = s.clearTo;
            targetHit = s.hit;
        }
    }
    // Never past a line the limit would cut: such a line is read, and
    // counted, whatever the buffer holds.
    if (target - m_pos > static_cast<int64_t>(kMaxLineLength)) {
        target = m_pos + static_cast<int64_t>(kMaxLineLength);
        targetHit = false;
    }
    size_t to = static_cast<size_t>(target - bufStart);
    if (!targetHit) {
        // No such line starts before `to`: go to the last line start at or
        // before it, found from the last line end before it. A CR in the
        // buffer's last byte is left alone: an LF may follow it.
        size_t e = std::min(to, m_end - 1);
        while (e > m_begin && base[e - 1] != '\n' && base[e - 1] != '\r') {
            --e;
        }
        if (e == m_begin) {
            return {};
        }
        to = e;  // just after the line end byte
        if (base[e - 1] == '\r' && base[e] == '\n') {
            ++to;
        }
    }
    const std::string_view passed(base + m_begin, to - m_begin);
    m_pos += static_cast<int64_t>(to - m_begin);
    m_begin = to;
    return passed;
}

bool LineReader::Seek(int64_t position) {
    if (m_file == nullptr || position < 1 || position > m_size + 1) {
        return false;
    }
    for (SkipState& s : m_skip) {
        s.clearTo = 0;  // searched again from the new position
        s.hit = false;
    }
    // Inside the buffer: move without touching the file.
    int64_t bufStart = m_pos - static_cast<int64_t>(m_begin);
    int64_t bufEnd = m_pos + static_cast<int64_t>(m_end - m_begin);
    if (position >= bufStart && position <= bufEnd) {
        m_begin = static_cast<size_t>(position - bufStart);
        m_pos = position;
        m_nextLf = m_nextCr = kUnknown;
        return true;
    }
    if (SeekFile(m_file, position - 1) != 0) {
        return false;
    }
    std::clearerr(m_file);
    m_begin = m_end = 0;
    ShrinkBuffer();
    m_nextLf = m_nextCr = kUnknown;
    m_pos = position;
    return true;
}

}  // namespace qwd
