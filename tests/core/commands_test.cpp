/*
 * Checks what the open, append and cut commands do with the files named in the network data. Each
 * test builds a fresh CommandFixture, whose temporary folder is the program folder that relative
 * names are resolved against. The commands get the network data or the whole state, and what they
 * tell the user is read back from the recording feedback.
 */
#include "core/app/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app/state.h"
#include "core/network/net_data.h"
#include "support/test_support.h"

namespace qwd {
namespace {

using test::RecordingFeedback;
using test::Sjis;
using test::TempDir;

struct CommandFixture {
    CommandFixture() {
        state.programDir = dir.str();
        state.net.upfilename = "up\\UPLOAD.TXT";
        state.net.mailfilename = "up\\MAIL.TXT";
        state.net.viewlogfile = "VIEW.LOG";
    }
    TempDir dir;
    // fb has to stay above state: members are built in declaration order, and state is constructed
    // from fb.
    RecordingFeedback fb;
    State state{fb};
};

TEST(Commands, ClassifyOpenTarget) {
    CommandFixture f;
    const std::string home = f.dir.str();
    struct Case {
        std::string path;
        OpenTarget target;
    };
    const Case cases[] = {
        {home + "/up/UPLOAD.TXT", OpenTarget::BoardText},
        {home + "/UP/upload.txt", OpenTarget::BoardText},  // letter case does not count
        {"up\\upload.txt", OpenTarget::BoardText},         // as the net data writes it
        {home + "/up/./MAIL.TXT", OpenTarget::MailText},   // the same file by another name
        {home + "/x/../VIEW.LOG", OpenTarget::ViewLog},
        {home + "/VIEW.LOG.OLD", OpenTarget::Other},
        {home + "/RAW.LOG", OpenTarget::Other},
        {"", OpenTarget::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyOpenTarget(f.state.net, home, c.path), c.target) << c.path;
    }
    // With no view log name set, the path that matched above falls back to Other.
    f.state.net.viewlogfile.clear();
    EXPECT_EQ(ClassifyOpenTarget(f.state.net, home, home + "/VIEW.LOG"), OpenTarget::Other);
}

TEST(Commands, AppendSelectionRefusesTheNetworkFilesAndUnwritableText) {
    CommandFixture f;
    const std::string home = f.dir.str();
    struct Case {
        std::string path;
        std::string selection;
        std::string message;  // "" = appended
    };
    const Case cases[] = {
        {home + "/up/MAIL.TXT", "a", "アップファイルですので中止します"},
        {home + "/view.log", "a", "ビューログファイルですので中止します"},
        {home + "/OUT.TXT", "a♥", "「♥」はファイルの文字コードで書けないため中止します"},
        {home + "/no/such/folder/OUT.TXT", "a",
         home + "/no/such/folder/OUT.TXT" + "に書き込めません"},
        {home + "/OUT.TXT", "表\r\n示", ""},
        {home + "/OUT.TXT", "二度目", ""},
    };
    // The cases share one folder and their order matters: the last two both append to OUT.TXT.
    for (const Case& c : cases) {
        f.fb.messages.clear();
        const bool ok = AppendSelection(f.state.net, home, c.path, c.selection, f.fb);
        EXPECT_EQ(ok, c.message.empty()) << c.path;
        if (c.message.empty()) {
            EXPECT_TRUE(f.fb.messages.empty());
        } else {
            ASSERT_EQ(f.fb.messages.size(), 1u) << c.path;
            EXPECT_EQ(f.fb.messages[0].text, c.message);
            EXPECT_EQ(f.fb.messages[0].icon, Icon::Stop);
        }
    }
    // Neither selection ends in a line break, so the command adds one after each. The refused "a♥"
    // left nothing behind, not even its writable "a".
    EXPECT_EQ(f.dir.Read("OUT.TXT"), Sjis("表\r\n示\r\n二度目\r\n"));
}

TEST(Commands, CutOfTheViewLogOpensItInstead) {
    CommandFixture f;
    // The fixture never creates VIEW.LOG, so the name alone decides, and letter case is ignored.
    const CutCommandResult r = CutRawLog(f.state, f.dir.str() + "/view.log", /*viewAfter=*/false);
    EXPECT_FALSE(r.cut);
    EXPECT_FALSE(r.beep);
    ASSERT_TRUE(r.open.has_value());
    EXPECT_EQ(*r.open, f.state.Path("VIEW.LOG"));
    EXPECT_TRUE(f.fb.messages.empty());
}

}  // namespace
}  // namespace qwd
