// Where the setup lives, the sample setup that never overwrites, the first
// run's offer, and qwdtool's side of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app/sample_setup.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/app/version.h"
#include "core/settings/paths.h"
#include "support/test_support.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordedMessage;
using test::RecordingFeedback;
using test::TempDir;

using Origin = SetupFolder::Origin;

// The rows run from the highest-ranking place to the lowest. Each keeps lower-ranking places
// filled in, so a wrong order shows up as a wrong folder. The searched list is part of the
// contract: it holds the QWD.INI paths considered up to the chosen folder, in order. With the bare
// folder and XDG_CONFIG_HOME set to /x, that is bare/QWD.INI and then /x/qwd/QWD.INI. The last row
// shows that the executable's folder is also the fallback, with origin Portable, even though it
// holds no QWD.INI.
TEST(FindSetupFolder, FollowsTheOrderOfPlaces) {
    TempDir dir;
    const std::string portable = dir.str() + "/portable";
    const std::string bare = dir.str() + "/bare";
    // The bare folder exists but has no QWD.INI, so the rows using it show that the file decides,
    // not the folder.
    fs::create_directories(bare);
    const std::string ini = dir.Write("portable/QWD.INI", "[QWD.INI]\r\n");
    struct Row {
        const char* what;
        SetupEnvironment env;
        std::string folder;
        Origin origin;
        std::vector<std::string> searched;
    } rows[] = {
        {"QWD_HOME wins over a portable setup",
         {.qwdHome = "/h", .exeFolder = portable, .xdgConfigHome = "/x", .home = "/u"},
         "/h",
         Origin::QwdHome,
         {"/h/QWD.INI"}},
        {"the executable's folder when it holds QWD.INI",
         {.exeFolder = portable, .xdgConfigHome = "/x", .home = "/u"},
         portable,
         Origin::Portable,
         {ini}},
        {"XDG_CONFIG_HOME",
         {.exeFolder = bare, .xdgConfigHome = "/x", .home = "/u"},
         "/x/qwd",
         Origin::User,
         {bare + "/QWD.INI", "/x/qwd/QWD.INI"}},
        {"a relative XDG_CONFIG_HOME is ignored",
         {.exeFolder = bare, .xdgConfigHome = "rel", .home = "/u"},
         "/u/.config/qwd",
         Origin::User,
         {bare + "/QWD.INI", "/u/.config/qwd/QWD.INI"}},
        {"~/.config by default",
         {.exeFolder = bare, .home = "/u"},
         "/u/.config/qwd",
         Origin::User,
         {bare + "/QWD.INI", "/u/.config/qwd/QWD.INI"}},
        {"without a home the executable's folder remains",
         {.exeFolder = bare},
         bare,
         Origin::Portable,
         {bare + "/QWD.INI"}},
    };
    for (const Row& r : rows) {
        // The trace adds the row's description to a failure, since the three checks below are
        // shared by the whole table.
        SCOPED_TRACE(r.what);
        SetupFolder f = FindSetupFolder(r.env);
        EXPECT_EQ(f.folder, r.folder);
        EXPECT_EQ(f.origin, r.origin);
        EXPECT_EQ(f.searched, r.searched);
    }
}

// The order counts: the existing files reported by WriteSampleSetup are compared with this list
// index by index. Folders are written with "/" and joined to the root through fs::path. A file
// added to the sample belongs here at the position where it is reported.
const std::vector<std::string> kSampleFiles = {
    "QWD.INI",  "SAMPLE.NET", "BOARD.DAT", "SIGN.DAT",
    "FACE.DAT", "IDLIST.DAT", "QWD.txt",   "log/RAW.LOG",
};

// Three cases build on one another: a fresh folder, a folder with a file in the way, and a forced
// rewrite. The fresh setup in the first folder is reused by the later steps, so their order
// matters.
TEST(WriteSampleSetup, NeverOverwritesWithoutForce) {
    TempDir dir;
    const std::string root = dir.str() + "/s";
    // The folder "s" does not exist yet, so this also requires WriteSampleSetup to create it,
    // together with the log folder below it.
    ASSERT_EQ(WriteSampleSetup(root, {}).status, SampleResult::Status::Written);
    // The original text is kept here because QWD.INI is changed below, and the forced run has to
    // bring back exactly these bytes.
    const std::string ini = ReadFile(root + "/QWD.INI");
    for (const std::string& name : kSampleFiles) {
        EXPECT_TRUE(fs::is_regular_file(root + "/" + name)) << name;
    }

    // One file of the user's in the way: nothing at all is written.
    TempDir other;
    other.Write("SIGN.DAT", "mine\r\n");
    SampleResult r = WriteSampleSetup(other.str(), {});
    EXPECT_EQ(r.status, SampleResult::Status::Exists);
    EXPECT_EQ(r.existing, std::vector<std::string>{other.str() + "/SIGN.DAT"});
    EXPECT_EQ(ReadFile(other.str() + "/SIGN.DAT"), "mine\r\n");
    // QWD.INI comes before SIGN.DAT in the sample. Finding it absent shows that the check for
    // existing files covers the whole list before the first write, rather than stopping halfway
    // through.
    EXPECT_FALSE(fs::exists(other.str() + "/QWD.INI"));
    EXPECT_FALSE(fs::exists(other.str() + "/log"));

    // The whole sample there already: every file is named, in order.
    dir.Write("s/QWD.INI", "changed\r\n");
    r = WriteSampleSetup(root, {});
    EXPECT_EQ(r.status, SampleResult::Status::Exists);
    // An ASSERT, not an EXPECT: the loop indexes r.existing by the length of kSampleFiles, so a
    // shorter result would be read past its end.
    ASSERT_EQ(r.existing.size(), kSampleFiles.size());
    for (size_t i = 0; i < kSampleFiles.size(); ++i) {
        EXPECT_EQ(r.existing[i], (fs::path(root) / kSampleFiles[i]).string());
    }
    EXPECT_EQ(ReadFile(root + "/QWD.INI"), "changed\r\n");

    // --force: the sample's own files again; the ID list and the upload files stay.
    dir.Write("s/IDLIST.DAT", "MY001=me\r\nmemo\r\n");
    dir.Write("s/up/UPLOAD.TXT", "my post\r\n");
    r = WriteSampleSetup(root, {.force = true});
    EXPECT_EQ(r.status, SampleResult::Status::Written);
    EXPECT_EQ(ReadFile(root + "/QWD.INI"), ini);
    EXPECT_EQ(ReadFile(root + "/IDLIST.DAT"), "MY001=me\r\nmemo\r\n");
    EXPECT_EQ(ReadFile(root + "/up/UPLOAD.TXT"), "my post\r\n");
    // Kept names only the sample file that force left alone. UPLOAD.TXT also survives, but it is
    // not one of the sample's files and so is not reported.
    EXPECT_EQ(r.kept, std::vector<std::string>{root + "/IDLIST.DAT"});
}

// Turning the help text off drops only QWD.txt; the status is still Written and the setup itself
// is made.
TEST(WriteSampleSetup, WithoutItsHelpText) {
    TempDir dir;
    ASSERT_EQ(WriteSampleSetup(dir.str(), {.helpText = false}).status,
              SampleResult::Status::Written);
    EXPECT_FALSE(fs::exists(dir.str() + "/QWD.txt"));
    EXPECT_TRUE(fs::exists(dir.str() + "/QWD.INI"));
}

// A true result means start-up may go on, not that something was written: it is also returned
// without a question when QWD.INI exists or the origin is not User. False means the user declined
// or the files could not be written. The messages column separates these cases: 0 for no question,
// 1 for the question alone, 2 when a Stop message follows a Yes.
TEST(OfferStarterSetup, AsksOnlyForAMissingPerUserSetup) {
    struct Row {
        const char* what;
        Origin origin;
        bool iniThere;
        std::string inTheWay;  // a file of the user's in the folder
        std::vector<Answer> answers;
        bool result;
        size_t messages;
        bool written;
    } rows[] = {
        {"Yes makes the starter setup", Origin::User, false, "", {Answer::Yes}, true, 1, true},
        {"No ends", Origin::User, false, "", {Answer::No}, false, 1, false},
        {"QWD.INI there: no question", Origin::User, true, "", {}, true, 0, false},
        {"QWD_HOME: ReadIni reports", Origin::QwdHome, false, "", {}, true, 0, false},
        {"portable: ReadIni reports", Origin::Portable, false, "", {}, true, 0, false},
        {"files in the way", Origin::User, false, "BOARD.DAT", {Answer::Yes}, false, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir dir;
        const std::string folder = dir.str() + "/.config/qwd";
        if (r.iniThere) {
            dir.Write(".config/qwd/QWD.INI", "[QWD.INI]\r\n");
        }
        if (!r.inTheWay.empty()) {
            dir.Write(".config/qwd/" + r.inTheWay, "mine\r\n");
        }
        // The first searched path is only text for the question to show. The folder itself is not
        // created here, so in rows without files the starter setup has to make .config/qwd too.
        const SetupFolder where{folder, r.origin, {"/opt/qwd/bin/QWD.INI", folder + "/QWD.INI"}};
        RecordingFeedback fb;
        fb.answers = r.answers;
        EXPECT_EQ(OfferStarterSetup(fb, where, {}), r.result);
        // This must hold before messages[0] and messages[1] are read below. Being an ASSERT, a
        // failure also ends the test for the remaining rows.
        ASSERT_EQ(fb.messages.size(), r.messages);
        if (r.messages > 0) {
            const RecordedMessage& q = fb.messages[0];
            EXPECT_EQ(q.icon, Icon::Question);
            EXPECT_EQ(q.buttons, Buttons::YesNo);
            EXPECT_EQ(q.defaultButton, Answer::Yes);
            EXPECT_EQ(q.title, kAppTitle);
            // The question has to list the places that were searched, and below also mention
            // QWD_HOME, so a user who does have a setup can see why it was not found.
            for (const std::string& place : where.searched) {
                EXPECT_NE(q.text.find(place), std::string::npos) << place;
            }
            EXPECT_NE(q.text.find("QWD_HOME"), std::string::npos);
        }
        if (r.messages > 1) {
            EXPECT_EQ(fb.messages[1].icon, Icon::Stop);
            EXPECT_NE(fb.messages[1].text.find(folder + "/" + r.inTheWay), std::string::npos);
            EXPECT_EQ(ReadFile(folder + "/" + r.inTheWay), "mine\r\n");
        }
        // SAMPLE.NET is the marker because no row puts it there. QWD.INI would not do, since the
        // third row writes one itself.
        EXPECT_EQ(fs::exists(folder + "/SAMPLE.NET"), r.written);
    }
}

// The starter setup is one the program starts on.
TEST(OfferStarterSetup, StartsOnTheStarterSetup) {
    TempDir dir;
    const std::string folder = dir.str() + "/qwd";
    RecordingFeedback fb;
    fb.answers = {Answer::Yes};
    ASSERT_TRUE(OfferStarterSetup(fb, {folder, Origin::User, {folder + "/QWD.INI"}}, {}));
    // The same feedback object serves the offer and the readers, so the count of 1 below is the
    // earlier question alone and shows that the readers had nothing to report.
    State state(fb);
    state.programDir = folder;
    EXPECT_TRUE(RunStartupReaders(state));
    EXPECT_EQ(fb.messages.size(), 1u);
    // Board data must really have been loaded; a start that merely returned true with an empty
    // board list would not be enough.
    EXPECT_GT(state.log.BoardCount(), 0u);
}

using test::ToolRun;

// qwdtool with this environment prefix (e.g. "env -u QWD_HOME HOME=/x").
ToolRun Tool(const std::string& env, const std::string& args) {
    return test::RunTool({.args = args, .prefix = env.empty() ? "" : env + " "});
}

// The command line follows WriteSampleSetup: a second run ends with status 1, names the files in
// the way on stderr and points to --force.
TEST(QwdtoolSetup, SampleNamesWhatIsInTheWay) {
    TempDir dir;
    const std::string root = dir.str() + "/s";
    ASSERT_EQ(Tool("", "sample '" + root + "'").status, 0);
    dir.Write("s/IDLIST.DAT", "MY001=me\r\n");
    ToolRun again = Tool("", "sample '" + root + "'");
    EXPECT_EQ(again.status, 1);
    for (const std::string& name : kSampleFiles) {
        EXPECT_NE(again.err.find((fs::path(root) / name).string()), std::string::npos) << name;
    }
    EXPECT_NE(again.err.find("--force"), std::string::npos);
    EXPECT_EQ(ReadFile(root + "/IDLIST.DAT"), "MY001=me\r\n");

    ToolRun forced = Tool("", "sample '" + root + "' --force");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(root + "/IDLIST.DAT"), "MY001=me\r\n");
    // A forced run succeeds with status 0 but still names the kept ID list on stderr, so success
    // does not mean stderr is empty.
    EXPECT_NE(forced.err.find(root + "/IDLIST.DAT"), std::string::npos);
}

TEST(QwdtoolSetup, VersionAndTheMissingSetup) {
    ToolRun v = Tool("", "--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "qwdtool " + std::string(ProgramVersion()) + "\n");

    TempDir home;
    // Both variables are removed so that a developer's own setup cannot be picked up. The search
    // then falls through to HOME, giving .config/qwd below the temporary folder.
    ToolRun r = Tool("env -u QWD_HOME -u XDG_CONFIG_HOME HOME='" + home.str() + "'", "index x.log");
    EXPECT_EQ(r.status, 1);
    const std::string folder = home.str() + "/.config/qwd";
    // The missing file's own message first, then where it was looked for
    // and what to do.
    EXPECT_EQ(r.err.rfind("qwdtool: " + folder + "/QWD.INIがありません\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("QWD_HOME"), std::string::npos);
    EXPECT_NE(r.err.find("qwdtool sample " + folder), std::string::npos);
    // The tool only suggests the sample command. Unlike the program's offer it creates nothing,
    // not even the empty folder.
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace qwd
