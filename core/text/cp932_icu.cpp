#include "core/text/cp932_icu.h"

#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "core/text/charset.h"
#include "core/text/cp932_table.h"

// Kept apart from the rest of the charset code, so that the program making
// the table at build time reads ICU exactly as this does; it is built
// without the rest of the text code, so UTF-8 is done with ICU's macros.

namespace qwd {
namespace {

// ICU's own substitute for windows-31j is U+001A, which is a real character;
// bytes that do not decode must show as U+FFFD instead.
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    static const UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

void PutUtf8(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(buf, static_cast<size_t>(n));
}

// The characters of valid UTF-8 (as the converter gives).
std::u32string CharsOf(std::string_view utf8) {
    std::u32string out;
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto n = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(p, i, n, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

}  // namespace

// One converter per thread: ICU converters keep state and are not shareable.
UConverter* Cp932Converter() {
    thread_local ConverterPtr conv = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open(kCp932ConverterName, &status));
        if (U_FAILURE(status)) {
            c.reset();
            return c;
        }
        ucnv_setToUCallBack(c.get(), ToUnicodeReplacement, nullptr, nullptr, nullptr, &status);
        return c;
    }();
    return conv.get();
}

std::string DecodeCp932WithIcu(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    // ASCII runs need no converter and are the bulk of every log.
    size_t i = 0;
    UConverter* conv = Cp932Converter();
    std::vector<UChar> u16;
    // Control bytes and DEL are never part of a double-byte character, and
    // ICU's windows-31j table maps 0x1A, 0x1C and 0x7F to other controls;
    // they are taken as themselves, as Encode writes them, so that a text
    // survives reading and writing unchanged.
    auto standsAlone = [](unsigned char b) { return b < 0x20 || b == 0x7F; };
    while (i < bytes.size()) {
        size_t j = i;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) {
            ++j;
        }
        out.append(bytes.substr(i, j - i));
        if (j == bytes.size()) {
            break;
        }
        // Convert up to the next control byte in one go; ICU substitutes
        // U+FFFD for bad bytes.
        size_t end = j;
        while (end < bytes.size() && !standsAlone(static_cast<unsigned char>(bytes[end]))) {
            ++end;
        }
        std::string_view rest = bytes.substr(j, end - j);
        i = end;
        if (conv == nullptr) {
            for (size_t k = 0; k < rest.size(); ++k) {
                PutUtf8(out, static_cast<unsigned char>(rest[k]) < 0x80 ? rest[k] : 0xFFFD);
            }
            continue;
        }
        ucnv_resetToUnicode(conv);
        u16.resize(rest.size() + 1);
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(conv, u16.data(), static_cast<int32_t>(u16.size()), rest.data(),
                                  static_cast<int32_t>(rest.size()), &status);
        if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
            for (size_t k = 0; k < rest.size(); ++k) {
                PutUtf8(out, 0xFFFD);
            }
            continue;
        }
        std::string tail;
        tail.resize(static_cast<size_t>(n) * 3 + 1);
        int32_t len = 0;
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(tail.data(), static_cast<int32_t>(tail.size()), &len, u16.data(), n,
                           0xFFFD, nullptr, &status);
        tail.resize(static_cast<size_t>(len));
        out += tail;
    }
    return out;
}

std::unique_ptr<Cp932Table> BuildCp932TableWithIcu() {
    auto t = std::make_unique<Cp932Table>();
    auto decode = [](std::string_view b) { return CharsOf(DecodeCp932WithIcu(b)); };
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char one[1] = {static_cast<char>(b)};
        std::u32string u = decode(std::string_view(one, 1));
        if (u.size() == 1 && u[0] != 0xFFFD) {
            t->single[b - 0x80] = u[0];
            continue;
        }
        // A byte that is bad alone may lead a pair.
        for (int trail = 0x40; trail <= 0xFF; ++trail) {
            const char two[2] = {static_cast<char>(b), static_cast<char>(trail)};
            std::u32string v = decode(std::string_view(two, 2));
            if (v.size() == 1 && v[0] != 0xFFFD) {
                t->pair[b - 0x80][trail - 0x40] = v[0];
                std::string u8;
                PutUtf8(u8, static_cast<UChar32>(v[0]));
                uint32_t packed = static_cast<uint32_t>(u8.size()) << 24;
                for (size_t k = 0; k < u8.size() && k < 3; ++k) {
                    packed |= static_cast<uint32_t>(static_cast<unsigned char>(u8[k])) << (8 * k);
                }
                t->pairUtf8[b - 0x80][trail - 0x40] = u8.size() <= 3 ? packed : 0;
            } else if (v.size() == 1) {
                t->pairTakesBoth[b - 0x80][trail - 0x40] = true;
            }
            if (v.size() == 1) {
                const int k = trail - 0x40;
                t->twoBytes[b - 0x80][k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
            }
        }
    }
    auto count = [&t](char32_t c) {
        if (c < 0x10000 && t->encodings[c] < 255) {
            ++t->encodings[c];
        }
    };
    for (char32_t c = 0; c < 0x80; ++c) {
        count(c);
    }
    for (int b = 0; b < 128; ++b) {
        if (t->single[b] != 0) {
            count(t->single[b]);
        }
        for (int trail = 0; trail < 192; ++trail) {
            if (t->pair[b][trail] != 0) {
                count(t->pair[b][trail]);
            }
        }
    }
    return t;
}

}  // namespace qwd
