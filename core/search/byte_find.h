#pragma once
// Finding where any of a few short byte strings stands, all of them in one
// pass over the bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qwd {

class ByteFinder {
  public:
    // How the bytes are gone through: one at a time in plain C++, or 16 or 32
    // places at a time where the CPU has the instructions.
    enum class Level { Plain, Sse2, Avx2 };

    ByteFinder() = default;
    // `literals` are the strings looked for (empty ones are left out); with
    // `cp932`, a place counts only where a CP932 character starts there.
    // `sample`, some bytes like those to be searched, tells which bytes are rare.
    ByteFinder(const std::vector<std::string>& literals, bool cp932, std::string_view sample = {});

    // The first offset at or after `from` where a literal stands whole in
    // `buf`, or npos.
    size_t Find(std::string_view buf, size_t from) const {
        if (from >= buf.size() || m_literals.empty()) {
            return std::string_view::npos;
        }
        return (this->*m_best)(reinterpret_cast<const unsigned char*>(buf.data()), buf.size(),
                               from);
    }
    // The same at a given level, which must be Supported.
    size_t Find(Level level, std::string_view buf, size_t from) const;

    // The fastest level this CPU has.
    static Level Best();
    static bool Supported(Level level);

  private:
    // Two bytes of a literal that a place is first tested on: its first and
    // its last (the same byte when it has one).
    struct Probe {
        uint8_t first;
        uint8_t last;
        uint8_t lastAt;
        uint8_t firstLanes[32];  // `first` and `last` 32 times over, for the vectors
        uint8_t lastLanes[32];
    };

    // Per nibble of a place's first and second byte, the groups of literals
    // (a bit each, eight groups) that may start there; each table twice over
    // for the two halves of a 32-byte vector.
    struct Nibbles {
        uint8_t low0[32];
        uint8_t high0[32];
        uint8_t low1[32];
        uint8_t high1[32];
    };

    bool Accepts(const unsigned char* p, size_t n, size_t at) const;
    size_t FindPlain(const unsigned char* p, size_t n, size_t from) const;
    size_t FindRareByte(const unsigned char* p, size_t n, size_t from) const;
    using FindFn = size_t (ByteFinder::*)(const unsigned char* p, size_t n, size_t from) const;
    // How the literals are found at `level`.
    FindFn Choose(Level level) const;
    // kCount: the number of probes, or 0 for any (FindAvx2 has one more
    // value, for the nibble tables).
    template <size_t kCount>
    size_t FindSse2(const unsigned char* p, size_t n, size_t from) const;
    template <size_t kCount>
    size_t FindAvx2(const unsigned char* p, size_t n, size_t from) const;
    // FindAvx2 on the nibble tables where too few bytes are left for 32
    // places at a time: 16 at a time.
    size_t FindShortNibbles(const unsigned char* p, size_t n, size_t from) const;

    std::vector<std::string> m_literals;
    std::vector<Probe> m_probes;  // distinct; empty when too many for the vectors
    Nibbles m_nibbles = {};
    bool m_starts[256] = {};  // a literal starts with the byte
    int m_onlyStart = -1;     // the one byte every literal starts with, or -1
    // Where every literal has its probe's second byte (0: they differ), and
    // which bytes stand there.
    size_t m_keyAt = 0;
    bool m_keys[256] = {};
    bool m_cp932 = false;
    bool m_rareFirst = false;  // of a lone probe's two bytes, the first is rarer
    bool m_rareByte = false;   // and the rarer stands so seldom that a byte search wins
    FindFn m_best = &ByteFinder::FindPlain;  // Choose(Best())
};

}  // namespace qwd
