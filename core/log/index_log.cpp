#include "core/log/index_log.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "core/log/log_model.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

// The raw lines of one header block, copied out of the reader's buffer into
// strings that keep their capacity from article to article.
class HeaderBlock {
  public:
    explicit HeaderBlock(size_t lines) : m_lines(lines), m_views(lines) {}
    void Read(std::string_view first, size_t lines, LineReader& reader) {
        m_lines[0].assign(first);
        for (size_t k = 1; k < lines; ++k) {
            reader.ReadLine(m_lines[k]);  // empty at the end of the file
        }
        for (size_t k = 0; k < lines; ++k) {
            m_views[k] = m_lines[k];
        }
        m_count = lines;
    }
    std::span<const std::string_view> Lines() const { return {m_views.data(), m_count}; }

  private:
    std::vector<std::string> m_lines;
    std::vector<std::string_view> m_views;
    size_t m_count = 0;
};

// Appends an item's text to the table's texts; its byte length.
size_t AddText(const ArticleReader& ar, std::span<const std::string_view> block,
               const RawItem& item, std::string& text) {
    const size_t before = text.size();
    ar.AppendItem(block, item, text);
    return text.size() - before;
}

}  // namespace

void ScanLog(const NetData& net, LogModel& log, Feedback& fb, LineReader& reader) {
    const ArticleReader ar(net, LogCharset(net, reader.StartsWithBom()));
    const RawItems& items = ar.items();

    for (BoardRec& b : log.Boards) {
        b.Count = 0;
        b.FirstArticle = 0;
    }
    // Room for a generous guess of the article count, so the tables do not
    // move their records while growing; pages that stay unused cost nothing.
    const size_t guess = static_cast<size_t>(reader.Size() / 512);
    log.BBSArticles.reserve(guess);
    log.MailArticles.reserve(guess / 8);
    std::unordered_map<std::string_view, size_t> boardIndex;
    for (size_t k = 0; k < log.Boards.size(); ++k) {
        boardIndex.emplace(log.Boards[k].BoardID, k);  // the first board of an ID wins
    }
    // Per board ID of the table: the Boards entry it counts for, or none.
    constexpr size_t kNoEntry = static_cast<size_t>(-1);
    std::vector<size_t> entryOfID;
    const uint32_t mailID = log.MailArticles.InternBoardID("Mail");

    HeaderBlock block(
        std::max(ar.HeaderLines(ArticleKind::Mail), ar.HeaderLines(ArticleKind::Board)));
    std::string id;
    std::string lastID;
    uint32_t lastIndex = ArticleTable::kNoBoard;
    const int64_t total = reader.Size();
    int64_t nextReport = kProgressStep;
    // Body lines are passed over by searching for the two header prefixes.
    const std::string_view heads[] = {ar.prefixes().mailheader, ar.prefixes().bbsheader};
    for (;;) {
        reader.SkipToCandidateLine(heads);
        int64_t p = reader.Position();
        if (p >= nextReport) {
            fb.Progress("ログを読み込んでいます", p - 1, total);
            nextReport = p + kProgressStep;
        }
        // Most lines are body text: look at them in the reader's buffer and
        // copy only header lines.
        std::string_view first;
        if (!reader.ReadLineView(first)) {
            break;
        }
        const ArticleKind kind = ar.Kind(first);
        if (kind == ArticleKind::None) {
            continue;
        }
        block.Read(first, ar.HeaderLines(kind), reader);
        const std::span<const std::string_view> lines = block.Lines();
        if (kind == ArticleKind::Mail) {
            ArticleTable& t = log.MailArticles;
            const int32_t number = ar.NumberItem(lines, items.mailNumber);
            std::string& text = t.BeginTexts();
            const size_t w = AddText(ar, lines, items.mailWriter, text);
            const size_t wid = AddText(ar, lines, items.mailWriterID, text);
            const size_t title = AddText(ar, lines, items.mailTitle, text);
            t.AddArticle(p, mailID, number, 0, w, wid, title);
            continue;
        }
        ArticleTable& t = log.BBSArticles;
        id.clear();
        ar.AppendItem(lines, items.boardID, id);
        // Articles of one board come in runs.
        if (lastIndex == ArticleTable::kNoBoard || id != lastID) {
            lastIndex = t.InternBoardID(id);
            lastID = id;
            if (lastIndex >= entryOfID.size()) {
                auto board = boardIndex.find(id);
                entryOfID.push_back(board == boardIndex.end() ? kNoEntry : board->second);
            }
        }
        const int32_t number = ar.NumberItem(lines, items.bbsNumber);
        std::string& text = t.BeginTexts();
        const size_t w = AddText(ar, lines, items.bbsWriter, text);
        const size_t wid = AddText(ar, lines, items.bbsWriterID, text);
        const size_t titleAt = text.size();
        size_t title = AddText(ar, lines, items.bbsTitle, text);
        for (const std::string& cut : net.TitleCuts) {
            if (StartsWith(std::string_view(text).substr(titleAt, title), cut)) {
                text.erase(titleAt, cut.size());
                title -= cut.size();
                break;
            }
        }
        const int32_t resFrom = ar.NumberItem(lines, items.bbsResFrom);
        t.AddArticle(p, lastIndex, number, resFrom, w, wid, title);
        if (const size_t e = entryOfID[lastIndex]; e != kNoEntry) {
            BoardRec& b = log.Boards[e];
            ++b.Count;
            if (b.FirstArticle == 0) {
                b.FirstArticle = t.size();
            }
        }
    }
}

bool IsEndMark(const NetData& net, std::string_view line) {
    for (const std::string& m : net.EndMarks) {
        if (StartsWith(line, m)) {
            return true;
        }
    }
    return false;
}

bool ReadArticleText(const std::string& logFile, const NetData& net, int64_t position,
                     std::string& text, Feedback& fb) {
    text.clear();
    LineReader reader;
    if (!reader.Open(logFile)) {
        fb.Beep();
        fb.Message(OpenProblemText(logFile, reader.Problem(), "ファイルが見つかりません"),
                   Icon::Stop, kErrorTitle);
        return false;
    }
    BusyScope busy(fb);
    // A position past the last byte has no article either (the file was
    // changed after indexing).
    if (position < 1 || position > reader.Size() || !reader.Seek(position)) {
        fb.Message("内部サイズ・位置エラー", Icon::Stop, kAppTitle);
        return false;
    }
    const ArticleReader ar(net, LogCharset(net, reader.StartsWithBom()));
    ar.ReadArticleText(reader, text);
    return true;
}

}  // namespace qwd
