#include "core/search/cp932_fold.h"

#include <unicode/normalizer2.h>

#include <vector>

#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"

namespace qwd {
namespace {

// Codes of CP932 characters: a single byte is its value (a lead byte alone
// stands for the U+FFFD it decodes to), a pair of bytes read as one
// character kPairs + (lead - 0x80) * 192 + (trail - 0x40).
constexpr uint32_t kPairs = 256;
constexpr uint32_t kCodes = kPairs + 128 * 192;

uint32_t PairCode(unsigned lead, unsigned trail) {
    return kPairs + (lead - 0x80) * 192 + (trail - 0x40);
}

struct FoldTable {
    struct Entry {
        uint32_t at = 0;     // the fold's code points in `folds`
        uint8_t count = 0;   // how many
        bool joins = false;  // folding may join it with the character before
    };
    std::vector<Entry> entries = std::vector<Entry>(kCodes);
    // For bytes 0x80..0xFF: the byte is a character alone.
    bool single[128] = {};
    // [lead - 0x80][trail - 0x40]: the two bytes are read as one character.
    bool pair[128][192] = {};
    std::u32string folds;
};

// Read off Decode and FoldForSearch, so that the table reads each byte sequence
// exactly as they do.
const FoldTable& Table() {
    static const FoldTable* table = [] {
        auto* t = new FoldTable();
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
        auto set = [&](uint32_t code, std::string_view bytes) {
            const std::string text = Decode(bytes, Charset::Cp932);
            const std::u32string folded = ToU32(FoldForSearch(text));
            const std::u32string chars = ToU32(text);
            FoldTable::Entry& e = t->entries[code];
            e.at = static_cast<uint32_t>(t->folds.size());
            e.count = static_cast<uint8_t>(folded.size());
            e.joins = U_FAILURE(status) || chars.size() != 1 ||
                      !n->hasBoundaryBefore(static_cast<UChar32>(chars[0]));
            t->folds += folded;
        };
        for (unsigned b = 0; b < 256; ++b) {
            const char one[1] = {static_cast<char>(b)};
            set(b, std::string_view(one, 1));
            if (b < 0x80) {
                continue;
            }
            const std::u32string alone = ToU32(Decode(std::string_view(one, 1), Charset::Cp932));
            t->single[b - 0x80] = alone.size() == 1 && alone[0] != 0xFFFD;
            if (t->single[b - 0x80]) {
                continue;
            }
            for (unsigned trail = 0x40; trail < 0x100; ++trail) {
                const char two[2] = {static_cast<char>(b), static_cast<char>(trail)};
                const std::string_view bytes(two, 2);
                if (ToU32(Decode(bytes, Charset::Cp932)).size() == 1) {
                    t->pair[b - 0x80][trail - 0x40] = true;
                    set(PairCode(b, trail), bytes);
                }
            }
        }
        return t;
    }();
    return *table;
}

// The bytes of a code.
std::string BytesOf(uint32_t code) {
    if (code < kPairs) {
        return std::string(1, static_cast<char>(code));
    }
    const uint32_t k = code - kPairs;
    return std::string{static_cast<char>(0x80 + k / 192), static_cast<char>(0x40 + k % 192)};
}

void Give(const FoldTable& t, const FoldTable::Entry& e, std::u32string& out) {
    if (e.count == 1) {
        out.push_back(t.folds[e.at]);
    } else {
        out.append(t.folds, e.at, e.count);
    }
}

}  // namespace

Cp932LineFolder::Cp932LineFolder() {
    Table();
}

void Cp932LineFolder::Add(std::string_view raw, std::u32string& out) {
    const FoldTable& t = Table();
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const size_t n = raw.size();
    size_t i = 0;
    if (m_tail != 0) {
        if (n == 0) {
            return;
        }
        const unsigned lead = m_tail;
        m_tail = 0;
        if (p[0] >= 0x40 && t.pair[lead - 0x80][p[0] - 0x40]) {
            Char(PairCode(lead, p[0]), out);
            i = 1;
        } else {
            Char(lead, out);
        }
    }
    out.reserve(out.size() + n);
    while (i < n) {
        const unsigned b = p[i];
        uint32_t code = b;
        if (b < 0x80 || t.single[b - 0x80]) {
            ++i;
        } else if (i + 1 == n) {
            m_tail = b;  // its trail byte may come in the next piece
            return;
        } else if (const unsigned trail = p[i + 1];
                   trail >= 0x40 && t.pair[b - 0x80][trail - 0x40]) {
            code = PairCode(b, trail);
            i += 2;
        } else {
            ++i;
        }
        const FoldTable::Entry& e = t.entries[code];
        if (e.joins || !m_run.empty()) {
            Char(code, out);
            continue;
        }
        // The usual case: the character before is complete.
        if (m_held != 0) {
            Give(t, t.entries[m_held - 1], out);
        }
        m_held = code + 1;
    }
}

void Cp932LineFolder::End(std::u32string& out) {
    if (m_tail != 0) {
        Char(m_tail, out);
        m_tail = 0;
    }
    Flush(out);
}

void Cp932LineFolder::Char(uint32_t code, std::u32string& out) {
    const FoldTable::Entry& e = Table().entries[code];
    if (e.joins) {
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
    if (!m_run.empty()) {
        out += ToU32(FoldForSearch(Decode(m_run, Charset::Cp932)));
        m_run.clear();
    } else if (m_held != 0) {
        Give(Table(), Table().entries[m_held - 1], out);
    }
    m_held = 0;
}

}  // namespace qwd
