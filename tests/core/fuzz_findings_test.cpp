// Faults the fuzz targets found, each kept with the input that showed it
// (tests/fixtures/fuzz/<target>/).

#include <gtest/gtest.h>

#include "core/app/state.h"
#include "core/search/raw_filter.h"
#include "core/search/search_fold.h"
#include "core/text/charset.h"
#include "core/writing/edit_file.h"
#include "support/test_support.h"

namespace qwd {
namespace {

// ICU's windows-31j table turns 0x1A, 0x1C and 0x7F into one another once a
// double-byte character has come before them; Encode writes them as they are,
// so a loaded and saved upload file had its control bytes changed.
TEST(FuzzFindings, Cp932ControlBytesAfterDoubleByteCharactersStayThemselves) {
    struct Row {
        std::string bytes;
        std::string decoded;
    } rows[] = {
        {"\x82\xA0\x1A", "あ\x1A"},
        {"\x82\xA0\x1C", "あ\x1C"},
        {"\x82\xA0\x7F", "あ\x7F"},
        {"\x82\xA0\x1A\x1C\x7F\x82\xA2", "あ\x1A\x1C\x7Fい"},
        {"\x82\xA0\t\x82\xA2\r\n", "あ\tい\r\n"},
        // A lead byte cut short by a control byte: one replacement, then the byte.
        {"\x82\x1A"
         "0",
         "\xEF\xBF\xBD\x1A"
         "0"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Decode(r.bytes, Charset::Cp932), r.decoded) << r.bytes;
        if (r.decoded.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(Encode(r.decoded, Charset::Cp932).bytes, r.bytes) << r.bytes;
        }
    }
}

TEST(FuzzFindings, UploadFileWithControlBytesSurvivesLoadAndSave) {
    // The input's first byte chose the charset (even: CP932); the rest is the file.
    std::string input = test::ReadFile(std::string(QWD_FIXTURES) +
                                       "/fuzz/fuzz_edit_file/control-byte-after-double-byte");
    ASSERT_FALSE(input.empty());
    test::TempDir dir;
    test::RecordingFeedback fb;
    State state(fb);
    state.programDir = dir.str();
    std::string path = dir.Write("UPLOAD.TXT", input.substr(1));
    LoadedEditFile loaded = LoadEditFile(path, state.net.charset, state.fb());
    ASSERT_EQ(loaded.status, LoadStatus::Loaded);
    ASSERT_TRUE(SaveEditFile(path, loaded.text, loaded.format, state.fb()));
    LoadedEditFile again = LoadEditFile(path, state.net.charset, state.fb());
    EXPECT_EQ(again.text, loaded.text);
}

// A CP932 lead byte followed by a byte that cannot end a pair stands alone,
// and the byte after it is a character of its own: the raw test of searching
// took it for the second half of a pair, so "0" missed a text holding "0".
TEST(FuzzFindings, ALoneLeadByteDoesNotHideTheCharacterAfterIt) {
    const std::string input = test::ReadFile(std::string(QWD_FIXTURES) +
                                             "/fuzz/fuzz_search_words/lead-byte-before-digit");
    ASSERT_GT(input.size(), 1u);
    struct Row {
        std::string raw, word;
    } rows[] = {
        {input.substr(input.find(std::string("\0\0", 2)) + 2), "0"},
        {"\xE4"
         "0",
         "0"},
        {"\x81:", ":"},
        {"\x82\x7F", "\x7F"},
    };
    for (const Row& r : rows) {
        const std::vector<std::string> words = QueryWords(r.word);
        ASSERT_TRUE(TextMatches(Decode(r.raw, Charset::Cp932), words)) << r.word;
        EXPECT_TRUE(RawFilter(words, Charset::Cp932, r.raw).MayMatch(r.raw)) << r.word;
    }
}

}  // namespace
}  // namespace qwd
