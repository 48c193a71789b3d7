/*
 * Runs the whole start-up sequence on small program folders and checks the state it leaves behind.
 * RunStartupReaders goes from QWD.INI to the net data and then to the board, signature, facemark
 * and ID list files that the net data names. A failing step ends the sequence, so the tests can
 * tell how far it came from the filled parts of the state and the one recorded message. The
 * program folder has to be set in the state before the call, because relative file names are
 * resolved against it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/settings/paths.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::CrLfLines;
using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

// A program folder with every start-up file. The net data names its files
// with "\" as DOS-made files do, and sits in a sub-folder.
void WriteProgramFolder(const TempDir& dir) {
    // Two entries are listed, but second.dat is not created. A start-up that opened the last entry
    // instead of the first would fail on this folder.
    dir.Write("QWD.INI", Sjis(CrLfLines({"[Files]", "NetDataFile=/net\\first.dat",
                                         "NetDataFile=OTHER*.LOG/second.dat"})));
    dir.Write("net/first.dat",
              Sjis(CrLfLines({"; first network", "boarddatafile=net\\board.dat",
                              "signaturefile=net\\sig.txt", "facemarkfile=net\\face.txt",
                              "idlistfile=net\\idlist.txt"})));
    dir.Write("net/board.dat", Sjis(CrLfLines({"[boards]", "FCOMPT=コンピュータ"})));
    dir.Write("net/sig.txt", Sjis(CrLfLines({"@me", "-- me"})));
    dir.Write("net/face.txt", Sjis(CrLfLines({"n:01=(^_^)"})));
    // The "memo" line has no ID of its own and must not become a second item in the list.
    dir.Write("net/idlist.txt", Sjis(CrLfLines({"A123=Taro", "memo"})));
}

TEST(RunStartupReaders, ReadsEveryFileOfTheFirstNetwork) {
    RecordingFeedback fb;
    TempDir dir;
    WriteProgramFolder(dir);
    State state(fb);
    state.programDir = dir.str();
    ASSERT_TRUE(RunStartupReaders(state));
    EXPECT_TRUE(fb.messages.empty());
    EXPECT_EQ(fb.busyDepth, 0);
    // The first entry is read although NetDataIndex stands on the last one.
    EXPECT_EQ(state.settings.NetDataIndex, 2);
    EXPECT_EQ(state.net.boarddatafile, "net\\board.dat");
    ASSERT_EQ(state.log.BoardCount(), 1u);
    // The file holds Shift_JIS bytes, so equality with this UTF-8 literal also shows that the text
    // was converted while reading.
    EXPECT_EQ(state.log.Boards[0].BoardName, "コンピュータ");
    ASSERT_EQ(state.Signatures.size(), 1u);
    EXPECT_EQ(state.Signatures[0].Name, "me");
    // Key 01 in state n is stored at [0][0], as keys are counted from 0 in the table.
    EXPECT_EQ(state.facemarks[0][0], "(^_^)");
    ASSERT_EQ(state.IDListItems.size(), 1u);
    EXPECT_EQ(state.IDListItems[0].ID, "A123");
}

TEST(RunStartupReaders, FixedLocationDefaultsTo64) {
    RecordingFeedback fb;
    TempDir dir;
    WriteProgramFolder(dir);
    State state(fb);
    state.programDir = dir.str();
    // Zero is set explicitly so that the 64 must come from start-up itself, not from a value the
    // state was built with.
    state.net.FixedLocation = 0;
    ASSERT_TRUE(RunStartupReaders(state));
    EXPECT_EQ(state.net.FixedLocation, 64);
}

// A missing file at each step ends start-up there, with that reader's message only.
TEST(RunStartupReaders, StopsAtTheFirstMissingFile) {
    struct Row {
        std::string missing;  // below the program folder
        std::string message;  // "" = the file's full path + suffix
        std::string suffix;
        std::string title;
        // Tells how far the sequence came: signatures are read before facemarks and the ID list,
        // so only the last two rows find them filled.
        bool signaturesRead;
    } rows[] = {
        {"QWD.INI", "", "がありません", kAppTitle, false},
        {"net/first.dat", "ネットデータが存在しません", "", kErrorTitle, false},
        {"net/board.dat", "", "がありません", kErrorTitle, false},
        {"net/sig.txt", "", "がありません", kErrorTitle, false},
        {"net/face.txt", "", " が存在しません", kErrorTitle, true},
        {"net/idlist.txt", "", "がありません", kErrorTitle, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.missing);
        RecordingFeedback fb;
        TempDir dir;
        WriteProgramFolder(dir);
        // Each row starts from a complete folder and removes one file, so the failure can have
        // only that cause.
        std::filesystem::remove(dir.path() / r.missing);
        State state(fb);
        state.programDir = dir.str();
        EXPECT_FALSE(RunStartupReaders(state));
        std::string expected = r.message.empty() ? state.Path(r.missing) + r.suffix : r.message;
        // Told covers everything recorded, so a second message from a later reader would fail the
        // comparison too.
        EXPECT_EQ(test::Told(fb), test::Told(Icon::Stop, r.title, expected));
        EXPECT_EQ(!state.Signatures.empty(), r.signaturesRead);
        EXPECT_EQ(fb.busyDepth, 0);
    }
}

// QWD.INI itself is read without complaint here. Having no NetDataFile entry gives the same
// message as an entry whose file is missing.
TEST(RunStartupReaders, NoNetDataEntryIsMissingNetData) {
    RecordingFeedback fb;
    TempDir dir;
    dir.Write("QWD.INI", CrLfLines({"[QWD.INI]", "VLeft=0"}));
    State state(fb);
    state.programDir = dir.str();
    EXPECT_FALSE(RunStartupReaders(state));
    EXPECT_EQ(test::Told(fb), test::Told(Icon::Stop, kErrorTitle, "ネットデータが存在しません"));
}

}  // namespace
}  // namespace qwd
