/*
 * Checks the readers for signature and facemark files, using files written to a temporary folder.
 * ReadSignatures stores only names, marks and byte positions in the state, and GetSignature later
 * opens the file again and takes the text from the stored position. A file must therefore be read
 * before a signature is asked for, and the tests change it in between to show what depends on
 * which step. The recorded feedback is shared by both steps, so messages and the busy depth can be
 * checked after either of them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/app/state.h"
#include "core/network/facemarks.h"
#include "core/network/signatures.h"
#include "core/text/charset.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

// State is built from fb, and members are initialised in the order they are declared, so fb has to
// stay above state.
struct SigFixture {
    RecordingFeedback fb;
    TempDir dir;
    State state{fb};

    SigFixture() {
        state.programDir = dir.str();
        state.net.signaturefile = "sig.txt";
    }
    // The path is worked out from state.net.signaturefile on each call, so a test can point it at
    // another file after reading. The entries come from the last Read.
    std::string Get(const std::string& name) {
        return GetSignature(state.Path(state.net.signaturefile), state.net.charset,
                            state.Signatures, name, fb);
    }
    // Replaces sig.txt with these bytes and then reads it. The bytes are written as given, so the
    // caller encodes them for the network's charset.
    bool Read(const std::string& bytes) {
        return ReadSignatures(dir.Write("sig.txt", bytes), state.net.charset, state.Signatures,
                              state.fb());
    }
};

// The list covers text before the first entry, a repeated name, an entry without text and two "@@"
// entries. A single "@" starts a plain entry, and "@@" one that takes part in the random choice.
const std::vector<std::string> kSignatureLines = {
    "text before any entry",  // 23 bytes + CR LF
    "@山田",                  // entry 1
    "-- ",
    "山田太郎",
    "@empty",
    "@@rand",
    "ランダム",
    "@山田",
    "second with the same name",
    "@@last",
    "tail line",
};

TEST(ReadSignatures, EntriesInFileOrderWithPositions) {
    SigFixture f;
    std::string bytes = Sjis(CrLfLines(kSignatureLines));
    ASSERT_TRUE(f.Read(bytes));
    EXPECT_EQ(f.fb.busyDepth, 0);
    EXPECT_TRUE(f.fb.messages.empty());
    struct Row {
        std::string name;
        bool autoChange;
        std::string nextLine;  // the line that starts at Position
    } rows[] = {
        {"山田", false, "-- "},      {"empty", false, "@@rand"},
        {"rand", true, "ランダム"},  {"山田", false, "second with the same name"},
        {"last", true, "tail line"},
    };
    ASSERT_EQ(f.state.Signatures.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const SignatureRec& s = f.state.Signatures[i];
        EXPECT_EQ(s.Name, rows[i].name) << i;
        EXPECT_EQ(s.AutoChange, rows[i].autoChange) << i;
        // Position counts bytes from 1, in the file's own encoding. The first line is 21 bytes
        // plus CR LF, 23 in all, and "@山田" in Shift_JIS is 5 plus 2, so the text starts at offset
        // 30 and Position is 31. Counting characters or UTF-8 bytes would give another number.
        EXPECT_EQ(bytes.substr(static_cast<size_t>(s.Position - 1), Sjis(rows[i].nextLine).size()),
                  Sjis(rows[i].nextLine))
            << i;
    }
}

// A non-empty result begins with CR LF and has none at its end, so it can be told from an empty
// entry, which gives "". An unknown name gives "" as well, without a message.
TEST(GetSignature, TextOfTheNamedEntry) {
    SigFixture f;
    ASSERT_TRUE(f.Read(Sjis(CrLfLines(kSignatureLines))));
    struct Row {
        std::string name;
        std::string expected;
    } rows[] = {
        {"山田", "\r\n-- \r\n山田太郎"},  // the first of two entries with that name
        {"empty", ""},                    // followed directly by the next entry
        {"rand", "\r\nランダム"},
        {"last", "\r\ntail line"},  // to the end of the file
        {"Empty", ""},              // names compare exactly
        {"nobody", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(f.Get(r.name), r.expected) << r.name;
    }
    EXPECT_TRUE(f.fb.messages.empty());
    EXPECT_EQ(f.fb.busyDepth, 0);
}

TEST(GetSignature, RandomChoiceAmongMarkedEntries) {
    SigFixture f;
    ASSERT_TRUE(f.Read(Sjis(CrLfLines(kSignatureLines))));
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        // The random choice is asked for by a reserved name that, unlike entry names, is matched
        // in any case.
        seen.insert(f.Get(i % 2 ? "AutoChange" : "autochange"));
    }
    // Comparing whole sets checks two things: no unmarked entry is ever drawn, and both marked
    // ones turn up. With an even choice, the odds of missing one in 200 draws are 2 to the power
    // of -199.
    EXPECT_EQ(seen, (std::set<std::string>{"\r\nランダム", "\r\ntail line"}));
}

TEST(GetSignature, RandomWithOneOrNoMarkedEntry) {
    SigFixture f;
    ASSERT_TRUE(f.Read(CrLfLines({"@a", "A", "@@only", "O", "@b", "B"})));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(f.Get("AUTOCHANGE"), "\r\nO");
    }
    // Reading again replaces the earlier entries; if "only" were still in the list, the next call
    // would return its text.
    ASSERT_TRUE(f.Read(CrLfLines({"@a", "A", "@b", "B"})));
    EXPECT_EQ(f.Get("autochange"), "");
    EXPECT_TRUE(f.fb.messages.empty());
}

TEST(GetSignature, EditsToTheTextShowAtOnce) {
    SigFixture f;
    ASSERT_TRUE(f.Read(CrLfLines({"@a", "A", "@b", "B"})));
    // Only bytes after the "@b" line differ, so the stored position still fits: 4 + 3 + 4 bytes
    // come first, making it 12. The 4-byte file below ends before that.
    f.dir.Write("sig.txt", CrLfLines({"@a", "A", "@b", "B changed", "more"}));
    EXPECT_EQ(f.Get("b"), "\r\nB changed\r\nmore");
    // A file cut short before the entry gives nothing rather than stray text.
    f.dir.Write("sig.txt", "@a\r\n");
    EXPECT_EQ(f.Get("b"), "");
}

TEST(GetSignature, Utf8Network) {
    SigFixture f;
    f.state.net.charset = Charset::Utf8;
    // No Sjis here: the source text is already UTF-8, which this network's charset expects.
    ASSERT_TRUE(f.Read(CrLfLines({"@署名", "①②"})));
    EXPECT_EQ(f.state.Signatures[0].Name, "署名");
    EXPECT_EQ(f.Get("署名"), "\r\n①②");
}

TEST(Signatures, MissingFileMessages) {
    SigFixture f;
    std::string path = f.dir.str() + "/none.txt";
    EXPECT_FALSE(ReadSignatures(path, f.state.net.charset, f.state.Signatures, f.state.fb()));
    f.state.net.signaturefile = "none.txt";
    EXPECT_EQ(f.Get("a"), "");
    const std::string missing = test::Told(Icon::Stop, kErrorTitle, path + "がありません");
    // The message appears twice because the reader and GetSignature each report the missing file
    // themselves, with one beep apiece.
    EXPECT_EQ(test::Told(f.fb), missing + missing);
    EXPECT_EQ(f.fb.beeps, 2);
    EXPECT_EQ(f.fb.busyDepth, 0);
}

// A line is a state letter, a key from 01 to 10, and text after the first "=". Letters n, s and c
// select column 0, 1 or 2 in either case; another letter keeps the current state, which begins as
// n. So "x:03" lands in [2][1] after "S:02". The "c:04" line has no "=" and is dropped before its
// letter counts, which leaves "y:05" in shift, at [4][1].
TEST(ReadFacemarks, StateKeyAndText) {
    SigFixture f;
    std::string path = f.dir.Write("face.txt", Sjis(CrLfLines({
                                                   "?:01=alone at first",
                                                   "N:02=(^_^)",
                                                   "S:02=shift two",
                                                   "x:03=still shift",
                                                   "c:04 no equals sign",
                                                   "y:05=still shift, not ctrl",
                                                   "C:10=ctrl ten",
                                                   "n:00=zero",
                                                   "n:11=eleven",
                                                   "n:ab=no number",
                                                   "n:06=（笑）= kept",
                                                   "n:02=later wins",
                                               })));
    ASSERT_TRUE(ReadFacemarks(path, f.state.net.charset, f.state.facemarks, f.state.fb()));
    EXPECT_TRUE(f.fb.messages.empty());
    EXPECT_EQ(f.fb.busyDepth, 0);
    Facemarks expected{};
    expected[0][0] = "alone at first";
    expected[1][0] = "later wins";
    expected[1][1] = "shift two";
    expected[2][1] = "still shift";
    expected[4][1] = "still shift, not ctrl";
    expected[9][2] = "ctrl ten";
    expected[5][0] = "（笑）= kept";
    // All 30 cells are compared, so keys 00, 11 and "ab" must leave no trace in any other cell.
    for (size_t key = 0; key < 10; ++key) {
        for (size_t st = 0; st < 3; ++st) {
            EXPECT_EQ(f.state.facemarks[key][st], expected[key][st]) << key << "," << st;
        }
    }
}

}  // namespace
}  // namespace qwd
