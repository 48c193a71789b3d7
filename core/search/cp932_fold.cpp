#include "core/search/cp932_fold.h"

#include <unicode/normalizer2.h>

#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"

namespace qwd {
namespace {

using Table = Cp932FoldTable;

// The bytes of a code.
std::string BytesOf(uint32_t code) {
    if (code < Table::kPairs) {
        return std::string(1, static_cast<char>(code));
    }
    const uint32_t k = code - static_cast<uint32_t>(Table::kPairs);
    return std::string{static_cast<char>(0x80 + k / 192), static_cast<char>(0x40 + k % 192)};
}

std::u32string_view FoldOf(const Table& t, uint32_t code) {
    return t.pool32.substr(t.begin32[code], t.begin32[code + 1] - t.begin32[code]);
}

// Code points folded ahead of `out`, so that the usual character is one
// store into a buffer of our own.
constexpr size_t kBuffer = 512;

// Whether folding has a boundary before the character at the start of
// `bytes` (UTF-8, the character's bytes up to the next one's start).
bool BoundaryBefore(std::string_view bytes) {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFKCCasefoldInstance(status);
    }();
    const std::u32string c = ToU32(Decode(bytes, Charset::Utf8));
    return n != nullptr && !c.empty() && n->hasBoundaryBefore(static_cast<UChar32>(c[0]));
}

// A place in UTF-8 bytes (which begin at a character) before which they
// may be decoded and folded apart from what follows: a character starts
// there whatever follows, and folding has a boundary before it. Looked for
// among the last characters; 0 when none is found.
size_t FoldCut(std::string_view run) {
    constexpr int kLook = 64;
    size_t next = LastCharStart(run, Charset::Utf8);
    int looked = 0;
    for (size_t q = next; q-- > 1 && looked < kLook;) {
        if ((static_cast<unsigned char>(run[q]) & 0xC0) == 0x80) {
            continue;
        }
        ++looked;
        if (BoundaryBefore(run.substr(q, next - q))) {
            return q;
        }
        next = q;
    }
    return 0;
}

}  // namespace

void Cp932LineFolder::Add(std::string_view raw, std::u32string& out) {
    const Table& t = Table::Get();
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const size_t n = raw.size();
    size_t i = 0;
    if (m_tail != 0) {
        if (n == 0) {
            return;
        }
        const unsigned lead = m_tail;
        m_tail = 0;
        if (p[0] >= 0x40 && t.takes[lead - 0x80][p[0] - 0x40]) {
            Char(Table::PairCode(lead, p[0]), out);
            i = 1;
        } else {
            Char(lead, out);
        }
    }
    char32_t buf[kBuffer];
    while (i < n) {
        // A run that folding joins goes on character by character.
        while (i < n && !m_run.empty()) {
            i = Step(p, i, n, out);
        }
        if (i >= n) {
            break;
        }
        // The usual case: each character's fold is given out at once and
        // taken back when the next one joins it.
        size_t k = 0;
        uint32_t last = m_held;  // the code + 1 of the character given last
        size_t lastSize = 0;     // how many code points it gave
        if (m_held != 0) {
            const std::u32string_view f = FoldOf(t, m_held - 1);
            out += f;
            lastSize = f.size();
            m_held = 0;
        }
        bool joined = false;
        while (i < n) {
            if (k == kBuffer) {
                out.append(buf, k);
                k = 0;
            }
            const unsigned b = p[i];
            uint32_t c = b;
            size_t len = 1;
            if (t.mayLead[b]) {
                if (i + 1 == n) {
                    break;  // its trail byte may come in the next piece
                }
                if (const unsigned trail = p[i + 1]; t.Takes(b, trail)) {
                    c = Table::PairCode(b, trail);
                    len = 2;
                }
            }
            if (const char32_t one = t.one[c]; one != Table::kNotOne) {
                buf[k++] = one;
                last = c + 1;
                lastSize = 1;
                i += len;
                continue;
            }
            if (t.joins[c]) {
                joined = true;
                break;
            }
            // A fold of several code points, or of none.
            const std::u32string_view f = FoldOf(t, c);
            out.append(buf, k);
            k = 0;
            out += f;
            last = c + 1;
            lastSize = f.size();
            i += len;
        }
        out.append(buf, k);
        // The last character is held back: what follows may join it.
        out.resize(out.size() - lastSize);
        m_held = last;
        if (joined) {
            i = Step(p, i, n, out);
        } else if (i + 1 == n) {
            m_tail = p[i];
            return;
        }
    }
}

// One character at `i` through the general path; the place after it.
size_t Cp932LineFolder::Step(const unsigned char* p, size_t i, size_t n, std::u32string& out) {
    const Table& t = Table::Get();
    const unsigned b = p[i];
    uint32_t code = b;
    if (b < 0x80 || t.single[b - 0x80]) {
        ++i;
    } else if (i + 1 == n) {
        m_tail = b;  // its trail byte may come in the next piece
        return n;
    } else if (const unsigned trail = p[i + 1]; trail >= 0x40 && t.takes[b - 0x80][trail - 0x40]) {
        code = Table::PairCode(b, trail);
        i += 2;
    } else {
        ++i;
    }
    Char(code, out);
    return i;
}

void Cp932LineFolder::End(std::u32string& out) {
    if (m_tail != 0) {
        Char(m_tail, out);
        m_tail = 0;
    }
    Flush(out);
}

void Cp932LineFolder::Char(uint32_t code, std::u32string& out) {
    if (Table::Get().joins[code]) {
        if (m_run.empty() && m_held != 0) {
            m_run = BytesOf(m_held - 1);
            m_held = 0;
        }
        m_run += BytesOf(code);
        return;
    }
    Flush(out);
    m_held = code + 1;
}

void Cp932LineFolder::Flush(std::u32string& out) {
    const Table& t = Table::Get();
    if (const auto mark = m_run.size() == 2 ? static_cast<unsigned char>(m_run[1]) - 0xDEu : 2u;
        mark < 2) {
        const size_t k = mark * 256 + static_cast<unsigned char>(m_run[0]);
        out += t.pool32.substr(t.markBegin[k], t.markBegin[k + 1] - t.markBegin[k]);
        m_run.clear();
    } else if (!m_run.empty()) {
        out += ToU32(FoldForSearch(Decode(m_run, Charset::Cp932)));
        m_run.clear();
    } else if (m_held != 0) {
        out += FoldOf(t, m_held - 1);
    }
    m_held = 0;
}

namespace {

// The fold of the character `c` of UTF-8 text by the table, or 0 when it
// goes through ICU.
char32_t Utf8Fold(const Table& t, char32_t c) {
    if (c < 0x80) {
        return t.ascii[c] != Table::kNotOne ? t.ascii[c] : 0;
    }
    if ((t.plainBits[c / 64] >> (c % 64)) & 1) {
        return c;
    }
    return t.foldBlocks[t.foldPage[c / 256] * 256u + c % 256];
}

// The character at `i` of UTF-8 bytes that end at `n` when the table folds
// it (its code point in `c`, its fold in `f`): how many bytes it takes, 0
// for one that goes through ICU (or is cut off at `n`).
size_t TableAt(const Table& t, const unsigned char* p, size_t i, size_t n, char32_t& c,
               char32_t& f) {
    const unsigned b = p[i];
    size_t len = 1;
    if (b < 0x80) {
        c = b;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
        c = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
               (p[i + 2] & 0xC0) == 0x80) {
        c = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
            return 0;  // not UTF-8: overlong, or a surrogate
        }
        len = 3;
    } else {
        return 0;
    }
    f = Utf8Fold(t, c);
    return f != 0 ? len : 0;
}

}  // namespace

void Utf8LineFolder::Add(std::string_view raw, std::u32string& out) {
    const Table& t = Table::Get();
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const size_t n = raw.size();
    char32_t buf[kBuffer];
    size_t i = 0;
    char32_t c = 0, f = 0;
    while (i < n) {
        size_t len = m_run.empty() ? TableAt(t, p, i, n, c, f) : 0;
        if (len == 0) {
            // Up to the next character that the table folds, which starts a
            // character and a fold segment whatever stands before it.
            if (m_run.empty() && m_held != 0) {
                AppendUtf8(m_run, m_held - 1);
                m_held = 0;
            }
            size_t j = i;
            while (j < n && (len = TableAt(t, p, j, n, c, f)) == 0) {
                ++j;
            }
            m_run.append(raw.substr(i, j - i));
            i = j;
            if (i == n) {
                break;
            }
            FoldRun(m_run.size(), out);
        }
        size_t k = 0;
        if (m_held != 0) {
            buf[k++] = Utf8Fold(t, m_held - 1);
        }
        // Here `len` bytes at `i` are the character `c`.
        for (;;) {
            if (k == kBuffer) {
                out.append(buf, k);
                k = 0;
            }
            buf[k++] = f;
            m_held = c + 1;
            i += len;
            if (i == n || (len = TableAt(t, p, i, n, c, f)) == 0) {
                break;
            }
        }
        // The last one is held back: what follows may join it.
        out.append(buf, k - 1);
    }
    if (m_run.size() >= LineFolder::kFoldPart) {
        if (const size_t cut = FoldCut(m_run); cut > 0) {
            FoldRun(cut, out);
        }
    }
}

void Utf8LineFolder::End(std::u32string& out) {
    if (!m_run.empty()) {
        FoldRun(m_run.size(), out);
    } else if (m_held != 0) {
        out.push_back(Utf8Fold(Table::Get(), m_held - 1));
    }
    m_held = 0;
}

void Utf8LineFolder::FoldRun(size_t end, std::u32string& out) {
    const Table& t = Table::Get();
    // The usual run: a half-width kana and a voiced mark, as in CP932.
    const auto* r = reinterpret_cast<const unsigned char*>(m_run.data());
    if (end == 6 && m_run.size() == 6 && t.kanaInOrder && r[0] == 0xEF && r[3] == 0xEF &&
        r[4] == 0xBE && (r[5] == 0x9E || r[5] == 0x9F)) {
        const char32_t c = ((r[1] & 0x3Fu) << 6) | (r[2] & 0x3Fu);  // of U+FFxx
        if ((r[1] & 0xC0) == 0x80 && (r[2] & 0xC0) == 0x80 && c >= 0xF61 && c <= 0xF9F) {
            const size_t k = (r[5] - 0x9Eu) * 256 + 0xA1 + (c - 0xF61);
            out += t.pool32.substr(t.markBegin[k], t.markBegin[k + 1] - t.markBegin[k]);
            m_run.clear();
            return;
        }
    }
    out += ToU32(FoldForSearch(Decode(std::string_view(m_run).substr(0, end), Charset::Utf8)));
    m_run.erase(0, end);
}

}  // namespace qwd
