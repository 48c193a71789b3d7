// Writes the C++ source of the CP932 fold table (Cp932FoldTable) to the file
// named by its argument: every CP932 character read off Decode and
// FoldForSearch, run at build time so that no process builds the table.
//
//   make_fold_table OUT.cpp

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/search/search_fold.h"
#include "core/text/chars.h"
#include "core/text/charset.h"

namespace {

// Computes the fold of each CP932 code once and prints the results as a constant C++ table. Build
// fills a Table and Write prints it. Codes share one index: the 256 single bytes first, then the
// pairs from kPairs on. Texts of varying length lie end to end in two pools, and arrays of start
// offsets cut them apart, so the order in which Build appends is part of the format. The result
// reaches its final name only after it has been written in full.
constexpr size_t kPairs = 256;
// 128 lead bytes from 0x80 times 192 trail bytes from 0x40, after the single bytes: 24832 codes.
// The pair 0x82 0xA0 has index 256 + 2 * 192 + 96 = 736.
constexpr size_t kCount = kPairs + 128 * 192;
// Lies above U+10FFFF, so it can never be taken for a real code point.
constexpr char32_t kNotOne = 0xFFFFFFFF;

// Everything Write prints. Each offset array ends with one extra entry, so the text of entry i
// runs from begin[i] to begin[i + 1] and an empty text has two equal offsets. pool32 holds four
// runs in this order: the folds, the folds with a voiced mark, the decomposed folds of the codes,
// and those of the Unicode characters.
struct Table {
    std::vector<int> single = std::vector<int>(128);
    std::vector<int> takes = std::vector<int>(128 * 192);
    std::vector<int> mayLead = std::vector<int>(256);
    // Four words of 64 bits for each lead byte, one bit for each possible trail byte.
    std::vector<uint64_t> pairBits = std::vector<uint64_t>(256 * 4);
    std::vector<int> joins = std::vector<int>(kCount);
    std::vector<uint32_t> begin = std::vector<uint32_t>(kCount + 1);
    std::vector<uint32_t> begin32 = std::vector<uint32_t>(kCount + 1);
    std::vector<uint32_t> markBegin = std::vector<uint32_t>(512 + 1);
    std::vector<int> decodes = std::vector<int>(kCount);
    std::vector<uint32_t> nfdBegin = std::vector<uint32_t>(kCount + 1);
    std::vector<char32_t> unicodeChars;
    std::vector<uint32_t> unicodeBegin;
    std::vector<char32_t> one = std::vector<char32_t>(kCount, kNotOne);
    std::vector<char32_t> ascii = std::vector<char32_t>(128, kNotOne);
    std::vector<uint64_t> plainBits = std::vector<uint64_t>(0x10000 / 64);
    // Maps the high byte of a character to a block of 256 entries in foldBlocks. Zero names the
    // empty block 0, so a lookup needs no special case for a page without folds.
    std::vector<uint32_t> foldPage = std::vector<uint32_t>(256);
    std::vector<uint32_t> foldBlocks = std::vector<uint32_t>(256);  // block 0: none
    std::string pool;
    std::u32string pool32;
    // Stays true while each code passed to add has a fold that is not empty.
    bool sound = true;
    bool kanaInOrder = true;
};

// Fills t in one pass over the codes and several smaller ones. It returns false when ICU cannot
// supply a normalizer or the character set, and t is then incomplete.
bool Build(Table& t) {
    using namespace qwd;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) {
        return false;
    }
    std::vector<int> set(kCount);
    // Appends to both pools, so it must be called with rising c: the start of the next code is
    // what ends this one. The loops below keep to that, bytes first and then pairs by lead and
    // trail.
    auto add = [&](size_t c, std::string_view bytes) {
        const std::string text = Decode(bytes, Charset::Cp932);
        const std::string folded = FoldForSearch(text);
        const std::u32string chars = ToU32(text);
        const std::u32string folded32 = ToU32(folded);
        set[c] = 1;
        t.begin[c] = static_cast<uint32_t>(t.pool.size());
        t.begin32[c] = static_cast<uint32_t>(t.pool32.size());
        t.pool += folded;
        t.pool32 += folded32;
        // Set when the bytes do not decode to exactly one character, or when that character can
        // combine with what stands before it, so its fold cannot be taken alone. The size test
        // comes first and keeps chars[0] from being read on an empty text.
        t.joins[c] = chars.size() != 1 || !n->hasBoundaryBefore(static_cast<UChar32>(chars[0]));
        // Only a character that stands alone and folds to one code point gets the short cut; the
        // others keep kNotOne and have to be read from the pool.
        if (!t.joins[c] && folded32.size() == 1) {
            t.one[c] = folded32[0];
        }
        t.sound = t.sound && !folded.empty();
    };
    for (size_t b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        if (b >= 0x80) {
            t.single[b - 0x80] = ToU32(Decode(one, Charset::Cp932)) != U"\uFFFD";
        }
        // Called for all 256 bytes, also for those that are no character by themselves, so each
        // single byte has a pool entry of its own.
        add(b, one);
    }
    for (size_t lead = 0x80; lead < 0x100; ++lead) {
        for (size_t trail = 0x40; trail < 0x100; ++trail) {
            const size_t c = kPairs + (lead - 0x80) * 192 + (trail - 0x40);
            const std::string two{static_cast<char>(lead), static_cast<char>(trail)};
            // A byte that is already a character cannot lead a pair, and the two bytes together
            // must give one code point.
            const bool pair =
                !t.single[lead - 0x80] && ToU32(Decode(two, Charset::Cp932)).size() == 1;
            t.takes[(lead - 0x80) * 192 + (trail - 0x40)] = pair;
            t.mayLead[lead] = t.mayLead[lead] || pair;
            if (pair) {
                // For 0x82 0xA0 the trail byte is 160, so this sets bit 32 of word 130 * 4 + 2 =
                // 522.
                t.pairBits[lead * 4 + trail / 64] |= uint64_t{1} << (trail % 64);
            }
            if (pair) {
                add(c, two);
            }
        }
    }
    // ASCII as UTF-8 text reads it.
    for (size_t b = 0; b < 128; ++b) {
        const std::u32string folded = ToU32(FoldForSearch(std::string(1, static_cast<char>(b))));
        if (folded.size() == 1 && n->hasBoundaryBefore(static_cast<UChar32>(b))) {
            t.ascii[b] = folded[0];
        }
    }
    // The other characters of two or three bytes in UTF-8 that fold to
    // themselves, with a boundary before them.
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        // Surrogates are not characters and have no UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        std::string utf8;
        AppendUtf8(utf8, c);
        const std::u32string folded = ToU32(FoldForSearch(utf8));
        // Such characters get neither a plain bit nor a fold entry, which leaves both lookups
        // empty for them.
        if (!n->hasBoundaryBefore(static_cast<UChar32>(c)) || folded.size() != 1) {
            continue;
        }
        if (folded[0] == c) {
            // The upper bound matters because Write prints these entries as uint16_t. A character
            // folding to ASCII gets no entry either.
            t.plainBits[c / 64] |= uint64_t{1} << (c % 64);
        } else if (folded[0] >= 0x80 && folded[0] < 0x10000) {
            // Others that fold to one code point of two or three bytes.
            if (t.foldPage[c / 256] == 0) {
                // Blocks are added only for pages that need one. The vector starts with block 0,
                // so the first page gets 256 / 256 = 1; the number has to be taken before the
                // resize. U+0391 uses page 3, entry 145.
                t.foldPage[c / 256] = static_cast<uint32_t>(t.foldBlocks.size() / 256);
                t.foldBlocks.resize(t.foldBlocks.size() + 256);
            }
            t.foldBlocks[t.foldPage[c / 256] * 256 + c % 256] = folded[0];
        }
    }
    // begin[c + 1] ends c's fold: the codes that are no character take the
    // start of the next one.
    t.begin[kCount] = static_cast<uint32_t>(t.pool.size());
    t.begin32[kCount] = static_cast<uint32_t>(t.pool32.size());
    // Runs backwards so that begin[c + 1] is already final. If codes 300 and 301 are unset and 302
    // starts at 900, both get 900 and so an empty text, and 299 still ends at 900.
    for (size_t c = kCount; c-- > 0;) {
        if (!set[c]) {
            t.begin[c] = t.begin[c + 1];
            t.begin32[c] = t.begin32[c + 1];
        }
    }
    // A byte followed by a half-width voiced mark, read as one (after the
    // characters' folds, which end at begin32[kCount]).
    for (size_t m = 0; m < 2; ++m) {
        for (size_t b = 0; b < 256; ++b) {
            // The marks are 0xDE and 0xDF. The byte 0xB6 before 0xDF has entry 256 + 182 = 438.
            const std::string two{static_cast<char>(b), static_cast<char>(0xDE + m)};
            t.markBegin[m * 256 + b] = static_cast<uint32_t>(t.pool32.size());
            t.pool32 += ToU32(FoldForSearch(Decode(two, Charset::Cp932)));
        }
    }
    t.markBegin[512] = static_cast<uint32_t>(t.pool32.size());
    // Each character's folded form fully decomposed, for the raw filter's
    // spellings of a code point.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) {
        return false;
    }
    // Folds first and decomposes afterwards, because folding may compose characters again.
    auto decomposedFold = [&](char32_t c) {
        const std::string folded = FoldForSearch(FromU32(std::u32string(1, c)));
        UErrorCode s = U_ZERO_ERROR;
        const icu::UnicodeString d = nfd->normalize(icu::UnicodeString::fromUTF8(folded), s);
        std::string out;
        d.toUTF8String(out);
        return ToU32(out);
    };
    for (size_t c = 0; c < kCount; ++c) {
        // Set before any of the skips below, so a skipped code gets an empty range and no backward
        // pass is needed as for begin.
        t.nfdBegin[c] = static_cast<uint32_t>(t.pool32.size());
        const size_t lead = c < kPairs ? 0 : 0x80 + (c - kPairs) / 192;
        const size_t trail = c < kPairs ? 0 : 0x40 + (c - kPairs) % 192;
        // The codes it is taken from: every byte, and the pairs of the lead
        // and trail bytes of the encoding.
        if (c >= kPairs && (lead < 0x81 || (lead > 0x9F && lead < 0xE0) || lead > 0xFC ||
                            trail == 0x7F || trail > 0xFC)) {
            continue;
        }
        const std::string bytes =
            c < kPairs ? std::string(1, static_cast<char>(c))
                       : std::string{static_cast<char>(lead), static_cast<char>(trail)};
        const std::u32string u = ToU32(Decode(bytes, Charset::Cp932));
        // Drops codes that give several characters or the replacement character, such as a lead
        // byte alone; decodes stays 0 for them.
        if (u.size() != 1 || u[0] == 0xFFFD) {
            continue;
        }
        t.decodes[c] = 1;
        // Most characters (the kanji) fold and decompose to themselves.
        const UChar32 c32 = static_cast<UChar32>(u[0]);
        // Saves the fold and the normalization for characters that neither would change. It relies
        // on FoldForSearch leaving alone what NFKC case folding leaves alone; a fold that changes
        // more would need this test widened.
        const bool self =
            !u_hasBinaryProperty(c32, UCHAR_CHANGES_WHEN_NFKC_CASEFOLDED) && nfd->isInert(c32);
        t.pool32 += self ? u : decomposedFold(u[0]);
    }
    t.nfdBegin[kCount] = static_cast<uint32_t>(t.pool32.size());
    // The same of the Unicode characters whose decomposed folded form is not
    // the character itself, in the set's order.
    const icu::UnicodeSet changing(
        icu::UnicodeString::fromUTF8("[[:Changes_When_NFKC_Casefolded:][:^NFD_Quick_Check=Yes:]]"),
        status);
    if (U_FAILURE(status)) {
        return false;
    }
    // ICU gives the ranges in rising order, so unicodeChars comes out sorted and without
    // duplicates.
    for (int32_t r = 0; r < changing.getRangeCount(); ++r) {
        for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            t.unicodeChars.push_back(static_cast<char32_t>(c));
            t.unicodeBegin.push_back(static_cast<uint32_t>(t.pool32.size()));
            t.pool32 += decomposedFold(static_cast<char32_t>(c));
        }
    }
    // The closing offset: unicodeBegin is one longer than unicodeChars.
    t.unicodeBegin.push_back(static_cast<uint32_t>(t.pool32.size()));
    for (size_t b = 0xA1; b <= 0xDF; ++b) {
        const std::u32string kana =
            ToU32(Decode(std::string(1, static_cast<char>(b)), Charset::Cp932));
        // The half-width forms must run in step with their bytes, 0xA1 to U+FF61 through 0xDF to
        // U+FF9F; 0xB1, for one, must give U+FF71.
        t.kanaInOrder =
            t.kanaInOrder && kana == std::u32string(1, static_cast<char32_t>(0xFF61 + b - 0xA1));
    }
    return true;
}

// The cast prints each element type as a plain number. The comma after the last one is allowed in
// an initializer list.
template <typename T>
void Numbers(std::ostream& out, const std::vector<T>& v) {
    out << "{";
    for (size_t i = 0; i < v.size(); ++i) {
        out << (i % 24 == 0 ? "\n" : "") << static_cast<unsigned long long>(v[i]) << "u,";
    }
    out << "\n}";
}

// Prints only 1 or 0, which convert to bool inside braces without narrowing.
void Bools(std::ostream& out, const std::vector<int>& v) {
    out << "{";
    for (size_t i = 0; i < v.size(); ++i) {
        out << (i % 32 == 0 ? "\n" : "") << (v[i] ? "1," : "0,");
    }
    out << "\n}";
}

// Prints the large arrays as constants of their own, then kTable, whose values are matched by
// position. Their order here must follow the member order of Cp932FoldTable; two neighbours of the
// same type could be swapped without a compile error.
void Write(std::ostream& out, const Table& t) {
    out << "// Made by tools/make_fold_table at build time; not to be edited.\n"
           "#include \"core/search/cp932_fold.h\"\n\n"
           "namespace qwd {\nnamespace {\n\n";
    // Octal escapes, which end after three digits whatever follows.
    out << "constexpr char kPool[] =";
    for (size_t i = 0; i < t.pool.size(); ++i) {
        // Starts a new literal every 32 bytes; the compiler joins adjacent literals into one
        // string.
        if (i % 32 == 0) {
            out << (i ? "\"" : "") << "\n\"";
        }
        char esc[8];
        // The cast keeps bytes from 0x80 up from becoming negative numbers with too many digits:
        // 0xE3 prints as \343.
        std::snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned char>(t.pool[i]));
        out << esc;
    }
    out << (t.pool.empty() ? "\"\"" : "\"") << ";\n";
    out << "constexpr char32_t kPool32[] = ";
    Numbers(out, std::vector<char32_t>(t.pool32.begin(), t.pool32.end()));
    out << ";\nconstexpr uint16_t kFoldBlocks[] = ";
    Numbers(out, t.foldBlocks);
    out << ";\nconstexpr char32_t kUnicodeChars[] = ";
    Numbers(out, t.unicodeChars);
    out << ";\nconstexpr uint32_t kUnicodeBegin[] = ";
    Numbers(out, t.unicodeBegin);
    out << ";\n\nconstexpr Cp932FoldTable kTable = {\n";
    Bools(out, t.single);
    out << ",\n{";
    for (size_t lead = 0; lead < 128; ++lead) {
        // Cuts the flat array into 128 rows of 192, one braced list for each lead byte.
        Bools(out, std::vector<int>(t.takes.begin() + static_cast<ptrdiff_t>(lead * 192),
                                    t.takes.begin() + static_cast<ptrdiff_t>(lead * 192 + 192)));
        out << ",";
    }
    out << "},\n";
    Bools(out, t.mayLead);
    out << ",\n";
    Numbers(out, t.pairBits);
    out << ",\n";
    Bools(out, t.joins);
    out << ",\n";
    Numbers(out, t.begin);
    out << ",\n";
    Numbers(out, t.begin32);
    out << ",\n";
    Numbers(out, t.markBegin);
    out << ",\n";
    Bools(out, t.decodes);
    out << ",\n";
    Numbers(out, t.nfdBegin);
    out << ",\n";
    Numbers(out, t.one);
    out << ",\n";
    Numbers(out, t.ascii);
    out << ",\n";
    Numbers(out, t.plainBits);
    out << ",\n";
    Numbers(out, t.foldPage);
    // The lengths are written out because byte 0 is among the codes, so a zero in the text must
    // not end it; the literal's own closing zero is left out as well.
    out << ",\nkFoldBlocks,\nstd::u32string_view(kUnicodeChars, " << t.unicodeChars.size()
        << "),\nkUnicodeBegin,\nstd::string_view(kPool, " << t.pool.size()
        << "),\nstd::u32string_view(kPool32, " << t.pool32.size() << "),\n"
        << (t.sound ? "true" : "false") << ",\n"
        << (t.kanaInOrder ? "true" : "false") << "};\n\n}  // namespace\n\n"
        << "const Cp932FoldTable& Cp932FoldTable::Get() {\n    return kTable;\n}\n\n"
        << "}  // namespace qwd\n";
}

}  // namespace

// Returns 2 for a wrong call, 1 when the table cannot be built or written, and 0 once the output
// is in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fold_table OUT.cpp\n";
        return 2;
    }
    Table t;
    // Done before any file is opened, so a failure here leaves the disk as it was.
    if (!Build(t)) {
        std::cerr << "make_fold_table: ICU has no NFKC_Casefold data\n";
        return 1;
    }
    const std::string path = argv[1];
    // Stands beside the target, so the rename stays within one directory, and a failed write
    // leaves the earlier output as it was.
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        Write(out, t);
        // Flushed by hand because an error that shows only when the stream is destroyed would go
        // unseen. The block around it closes the file before the rename.
        if (!out.flush()) {
            std::cerr << "make_fold_table: cannot write " << part << "\n";
            return 1;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::cerr << "make_fold_table: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
