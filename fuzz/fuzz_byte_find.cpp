#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/byte_find.h"

// Input: a byte of flags (bit 0: CP932 character starts count; bit 1: a
// sample in which no literal's byte stands, so that a lone literal is found
// by a byte search), a count of
// literals, each as a length byte and its bytes, then the bytes searched.
// Every level finds, hit by hit, what a search place by place finds; the
// bytes are copied to a block of their exact size so that a read past the
// end shows.
namespace {

bool Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool CharStart(std::string_view buf, size_t at) {
    size_t i = 0;
    while (i < at) {
        const auto b = static_cast<unsigned char>(buf[i]);
        const bool pair = Lead(b) && i + 1 < buf.size() &&
                          static_cast<unsigned char>(buf[i + 1]) >= 0x40 &&
                          static_cast<unsigned char>(buf[i + 1]) <= 0xFC && buf[i + 1] != 0x7F;
        i += pair ? 2 : 1;
    }
    return i == at;
}

size_t Naive(const std::vector<std::string>& literals, bool cp932, std::string_view buf,
             size_t from) {
    for (size_t h = from; h < buf.size(); ++h) {
        for (const std::string& l : literals) {
            if (!l.empty() && buf.substr(h, l.size()) == l && (!cp932 || CharStart(buf, h))) {
                return h;
            }
        }
    }
    return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qwd::ByteFinder;
    if (size < 2) {
        return 0;
    }
    const bool cp932 = (data[0] & 1) != 0;
    size_t at = 2;
    std::vector<std::string> literals;
    for (size_t k = 0; k < data[1] % 32 && at < size; ++k) {
        const size_t len = std::min<size_t>(data[at] % 8, size - at - 1);
        literals.emplace_back(reinterpret_cast<const char*>(data + at + 1), len);
        at += 1 + len;
    }
    const size_t n = std::min<size_t>(size - at, 4096);
    const std::unique_ptr<char[]> bytes(new char[n == 0 ? 1 : n]);
    std::memcpy(bytes.get(), data + at, n);
    const std::string_view buf(bytes.get(), n);
    const std::string sample((data[0] & 2) != 0 ? 256 : 0, '\x7f');
    const ByteFinder finder(literals, cp932, sample);
    for (const auto level :
         {ByteFinder::Level::Plain, ByteFinder::Level::Sse2, ByteFinder::Level::Avx2}) {
        if (!ByteFinder::Supported(level)) {
            continue;
        }
        size_t from = 0;
        for (;;) {
            const size_t found = finder.Find(level, buf, from);
            if (found != Naive(literals, cp932, buf, from)) {
                std::abort();
            }
            if (found == std::string_view::npos) {
                break;
            }
            from = found + 1;
        }
    }
    return 0;
}
