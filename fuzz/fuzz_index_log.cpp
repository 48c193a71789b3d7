/*
 * Indexes an arbitrary log under arbitrary net data, then uses the resulting positions to read
 * articles back. Mail goes through MailBody and board articles through QuoteFromLog. No output is
 * compared; the aim is to reach the reading code with odd positions and contents.
 */
#include "core/app/log_commands.h"
#include "core/log/index_log.h"
#include "core/network/net_data.h"
#include "core/writing/compose.h"
#include "fuzz/fuzz_support.h"

// Input: a net data file, "\0\0", a board data file, "\0\0", a log. The
// articles are read back as the viewer shows them and as a response quotes them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    auto parts = fuzz::Parts(data, size, 3);
    std::string net = fuzz::WriteFile("NET.DAT", parts[0]);
    fuzz::WriteFile("BOARD.DAT", parts[1]);
    std::string log = fuzz::WriteFile("A.LOG", parts[2]);
    s.settings.NetDataPattern = {""};
    s.settings.NetDataPath = {net};
    s.settings.NetDataIndex = 1;
    s.net.boarddatafile = "BOARD.DAT";
    if (IndexLog(s, log)) {
        s.LogFileName = log;
        s.LogOpened = true;
        std::string text;
        size_t n = 0;
        // `n` runs on through both loops to bound the time per input: at most 65 mail articles are
        // read, and 129 articles in all.
        for (const auto& a : s.log.MailArticles) {
            if (n++ > 64)
                break;
            ReadArticleText(s.LogFileName, s.net, a.Position, text, s.fb());
            MailBody(text, s.net.MailLines);
        }
        for (const auto& a : s.log.BBSArticles) {
            if (n++ > 128)
                break;
            ReadArticleText(s.LogFileName, s.net, a.Position, text, s.fb());
            QuoteFromLog(WritingSourcesOf(s), a.Position, &text);
        }
        // Positions the index need not contain: the very start of the log, then offsets 5 and 1
        // bytes past its end.
        ReadArticleText(s.LogFileName, s.net, 0, text, s.fb());
        ReadArticleText(s.LogFileName, s.net, static_cast<int64_t>(parts[2].size()) + 5, text,
                        s.fb());
        QuoteFromLog(WritingSourcesOf(s), static_cast<int64_t>(parts[2].size()) + 1, &text);
    }
    return 0;
}
