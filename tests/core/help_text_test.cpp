// The help text installed with the program: CP932 with CR LF line ends, and
// it names what the viewer can do.

#include <gtest/gtest.h>

#include <string>

#include "core/text/charset.h"
#include "support/test_support.h"

namespace qwd {
namespace {

TEST(HelpText, Cp932AndCoversSearchingTheEditorAndTheNewCommands) {
    const std::string bytes = test::ReadFile(std::string(QWD_FIXTURES) + "/../../data/QWD.txt");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const std::string text = Decode(bytes, Charset::Cp932);
    EXPECT_EQ(test::Sjis(text), bytes);  // every byte decodes and round-trips
    for (const char* topic :
         {"■ 検索", "Ctrl+F", "■ 外部エディタ", "editor=", "editorkeys=", "Ctrl+U", "次の未読記事",
          "Ctrl+R", "返信先の記事へ", "Ctrl+B", "既読にする", "QWDSTATE.DB", "最近開いたログ"}) {
        EXPECT_NE(text.find(topic), std::string::npos) << topic;
    }
}

}  // namespace
}  // namespace qwd
