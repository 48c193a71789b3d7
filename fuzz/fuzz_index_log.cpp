#include <algorithm>

#include "core/app/log_commands.h"
#include "core/log/article_reader.h"
#include "core/log/log_model.h"
#include "core/log/log_scan.h"
#include "core/network/net_data.h"
#include "core/text/line_reader.h"
#include "core/writing/compose.h"
#include "fuzz/fuzz_support.h"

namespace {

bool SameTable(const qwd::ArticleTable& a, const qwd::ArticleTable& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const qwd::ArticleView x = a[i];
        const qwd::ArticleView y = b[i];
        if (x.Position != y.Position || x.BoardID != y.BoardID || x.Number != y.Number ||
            x.Writer != y.Writer || x.WriterID != y.WriterID || x.Title != y.Title ||
            x.ResFrom != y.ResFrom) {
            return false;
        }
    }
    return true;
}

// Reading the log in small pieces on two threads must give the tables of the
// one scan that indexing made; the log's last byte picks the piece size (at
// most 4 pieces: each reads with a buffer of its own).
void ExpectSamePieces(const qwd::State& s, const std::string& path, std::string_view bytes) {
    qwd::LineReader reader;
    if (!reader.Open(path)) {
        return;
    }
    qwd::SilentFeedback fb;
    qwd::LogModel pieces;
    qwd::ScanOptions options;
    const int64_t chosen = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes.back()) % 64;
    options.pieceBytes = std::max<int64_t>(chosen, static_cast<int64_t>(bytes.size()) / 4);
    options.threads = 2;
    qwd::ScanLog(s.net, pieces, fb, path, reader, options);
    if (!SameTable(pieces.MailArticles, s.log.MailArticles) ||
        !SameTable(pieces.BBSArticles, s.log.BBSArticles)) {
        __builtin_trap();
    }
}

}  // namespace

// Input: a net data file, "\0\0", a board data file, "\0\0", a log. The
// articles are read back as the viewer shows them and as a response quotes
// them, and the log is read again in pieces.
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
        ExpectSamePieces(s, log, parts[2]);
        s.LogFileName = log;
        s.LogOpened = true;
        std::string text;
        size_t n = 0;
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
        ReadArticleText(s.LogFileName, s.net, 0, text, s.fb());
        ReadArticleText(s.LogFileName, s.net, static_cast<int64_t>(parts[2].size()) + 5, text,
                        s.fb());
        QuoteFromLog(WritingSourcesOf(s), static_cast<int64_t>(parts[2].size()) + 1, &text);
    }
    return 0;
}
