#include "core/log/index_log.h"

#include <algorithm>
#include <unordered_map>

#include "core/app/state.h"
#include "core/log/board_data.h"
#include "core/log/view_log.h"
#include "core/network/net_data.h"
#include "core/text/chars.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

constexpr size_t kMemoEntries = 4096;
using ItemMemo = std::unordered_map<std::string, std::string>;

// A header block of raw lines, decoded only where a header item looks.
class HeaderBlock {
  public:
    void Resize(size_t n) {
        if (m_raw.size() < n) {
            m_raw.resize(n);
            m_decoded.resize(n);
            m_valid.resize(n);
        }
    }
    std::string& Raw(size_t k) { return m_raw[k]; }
    void Reset(size_t lines, Charset cs) {
        m_lines = lines;
        m_cs = cs;
        std::fill(m_valid.begin(), m_valid.end(), false);
    }
    // Lines outside the block (or missing at the end of the file) are empty.
    std::string Item(const HeaderItem& item) {
        if (item.Line < 0 || static_cast<size_t>(item.Line) >= m_lines) {
            return {};
        }
        size_t k = static_cast<size_t>(item.Line);
        if (!m_valid[k]) {
            m_decoded[k] = Decode(m_raw[k], m_cs);
            m_valid[k] = true;
        }
        return ExtractItem(m_decoded[k], item);
    }

    // The same, remembered by the raw line: writer and title lines repeat
    // throughout a log, and decoding is the bulk of indexing. The header line
    // itself (with its article number) never repeats and is not remembered.
    std::string Item(const HeaderItem& item, std::unordered_map<std::string, std::string>& memo) {
        if (item.Line < 1 || static_cast<size_t>(item.Line) >= m_lines) {
            return Item(item);
        }
        const std::string& raw = m_raw[static_cast<size_t>(item.Line)];
        auto it = memo.find(raw);
        if (it != memo.end()) {
            return it->second;
        }
        if (memo.size() >= kMemoEntries) {
            memo.clear();
        }
        std::string value = Item(item);
        memo.emplace(raw, value);
        return value;
    }

  private:
    std::vector<std::string> m_raw;
    std::vector<std::string> m_decoded;
    std::vector<bool> m_valid;
    size_t m_lines = 0;
    Charset m_cs = Charset::Cp932;
};

// A block always holds the header line itself: a line count of 0 or less in
// the net data would otherwise leave the scan standing on the same line.
size_t BlockLines(int32_t lines) {
    return static_cast<size_t>(std::max<int32_t>(lines, 1));
}

bool OpenLogFailed(State& state, const std::string& path, OpenProblem problem) {
    state.fb().Beep();
    state.fb().Message(OpenProblemText(path, problem, path + "がありません"), Icon::Stop,
                       kErrorTitle);
    return false;
}

void ScanLog(State& state, LineReader& reader) {
    NetData& net = state.net;
    LogModel& log = state.log;
    const Charset cs = LogCharset(net, reader.StartsWithBom());
    const LogPrefixes prefixes = EncodePrefixes(net, cs);
    const size_t mailLines = BlockLines(net.MailLines);
    const size_t bbsLines = BlockLines(net.BBSLines);

    for (BoardRec& b : log.Boards) {
        b.Count = 0;
        b.FirstArticle = 0;
    }
    // Room for a generous guess of the article count, so the tables do not
    // move their records while growing; pages that stay unused cost nothing.
    const size_t guess = static_cast<size_t>(reader.Size() / 512);
    log.BBSArticles.reserve(guess);
    log.MailArticles.reserve(guess / 8);
    std::unordered_map<std::string, size_t> boardIndex;
    for (size_t k = 0; k < log.Boards.size(); ++k) {
        boardIndex.emplace(log.Boards[k].BoardID, k);  // the first board of an ID wins
    }

    HeaderBlock block;
    ItemMemo mailWriter, mailWriterID, mailTitle, bbsWriter, bbsWriterID, bbsTitle;
    block.Resize(std::max(mailLines, bbsLines));
    const int64_t total = reader.Size();
    int64_t nextReport = kProgressStep;
    // Body lines are passed over by searching for the two header prefixes.
    const std::string_view heads[] = {prefixes.mailheader, prefixes.bbsheader};
    for (;;) {
        reader.SkipToCandidateLine(heads);
        int64_t p = reader.Position();
        if (p >= nextReport) {
            state.fb().Progress("ログを読み込んでいます", p - 1, total);
            nextReport = p + kProgressStep;
        }
        // Most lines are body text: look at them in the reader's buffer and
        // copy only header lines.
        std::string_view first;
        if (!reader.ReadLineView(first)) {
            break;
        }
        bool mail = LogPrefixes::Has(first, prefixes.mailheader);
        if (!mail && !LogPrefixes::Has(first, prefixes.bbsheader)) {
            continue;
        }
        block.Raw(0).assign(first);
        size_t lines = mail ? mailLines : bbsLines;
        for (size_t k = 1; k < lines; ++k) {
            reader.ReadLine(block.Raw(k));  // empty at the end of the file
        }
        block.Reset(lines, cs);
        ArticleRec a;
        a.Position = p;
        if (mail) {
            a.BoardID = "Mail";
            a.Number = LeadingNumber(block.Item(net.MailNumberItem));
            a.Writer = block.Item(net.MailWriterItem, mailWriter);
            a.WriterID = block.Item(net.MailWriterIDItem, mailWriterID);
            a.Title = block.Item(net.MailTitleItem, mailTitle);
            log.MailArticles.push_back(std::move(a));
            continue;
        }
        a.BoardID = block.Item(net.BBSBoardIDItem);
        a.Number = LeadingNumber(block.Item(net.BBSNumberItem));
        a.Writer = block.Item(net.BBSWriterItem, bbsWriter);
        a.WriterID = block.Item(net.BBSWriterIDItem, bbsWriterID);
        a.Title = block.Item(net.BBSTitleItem, bbsTitle);
        a.ResFrom = LeadingNumber(block.Item(net.BBSResFromItem));
        for (const std::string& cut : net.TitleCuts) {
            if (StartsWith(a.Title, cut)) {
                a.Title.erase(0, cut.size());
                break;
            }
        }
        auto board = boardIndex.find(a.BoardID);
        log.BBSArticles.push_back(std::move(a));
        if (board != boardIndex.end()) {
            BoardRec& b = log.Boards[board->second];
            ++b.Count;
            if (b.FirstArticle == 0) {
                b.FirstArticle = log.BBSArticles.size();
            }
        }
    }
}

}  // namespace

Charset LogCharset(const NetData& net, bool startsWithBom) {
    return startsWithBom ? Charset::Utf8 : net.charset;
}

LogPrefixes EncodePrefixes(const NetData& net, Charset cs) {
    LogPrefixes p;
    p.mailheader = EncodeLossy(net.mailheader, cs);
    p.bbsheader = EncodeLossy(net.bbsheader, cs);
    p.cutoutstart = EncodeLossy(net.cutoutstart, cs);
    p.cutoutend = EncodeLossy(net.cutoutend, cs);
    p.endMarks.reserve(net.EndMarks.size());
    for (const std::string& m : net.EndMarks) {
        p.endMarks.push_back(EncodeLossy(m, cs));
    }
    return p;
}

bool LogPrefixes::IsEndMark(std::string_view rawLine) const {
    for (const std::string& m : endMarks) {
        if (Has(rawLine, m)) {
            return true;
        }
    }
    return false;
}

bool IsEndMark(const NetData& net, std::string_view line) {
    for (const std::string& m : net.EndMarks) {
        if (StartsWith(line, m)) {
            return true;
        }
    }
    return false;
}

bool IndexLog(State& state, const std::string& path) {
    state.log.MailArticles.clear();
    state.log.BBSArticles.clear();
    const std::string boardFile = state.net.boarddatafile;
    ReadBoardData(state, state.Path(boardFile));

    LineReader reader;
    if (!reader.Open(path)) {
        return OpenLogFailed(state, path, reader.Problem());
    }
    BusyScope busy(state.fb());
    std::string first;
    reader.ReadLine(first);
    std::string source;
    if (StartsWith(first, "==== ViewLog from [") &&
        ParseBanner(Decode(first, LogCharset(state.net, reader.StartsWithBom())), &source)) {
        SelectNetData(state, source);
    }

    const Settings& s = state.settings;
    std::string netPath;
    if (s.NetDataIndex >= 1 && static_cast<size_t>(s.NetDataIndex) <= s.NetDataCount()) {
        netPath = state.Path(s.NetDataPath[s.NetDataIndex - 1]);
    }
    if (!ReadNetData(state, netPath)) {
        state.fb().Beep();
        state.fb().Message("ネットデータ読み込み失敗", Icon::None, kAppTitle);
        return false;
    }
    // A view log of another network names another board data file: the board
    // table must be that network's, or no article would find its board.
    if (state.net.boarddatafile != boardFile) {
        ReadBoardData(state, state.Path(state.net.boarddatafile));
    }

    reader.Seek(1);
    ScanLog(state, reader);
    if (reader.LongLines() > 0) {
        state.fb().Message(LongLinesText(path), Icon::Exclamation, kAppTitle);
    }
    return true;
}

bool ReadArticleText(State& state, int64_t position, std::string& text) {
    text.clear();
    LineReader reader;
    if (!reader.Open(state.LogFileName)) {
        state.fb().Beep();
        state.fb().Message(
            OpenProblemText(state.LogFileName, reader.Problem(), "ファイルが見つかりません"),
            Icon::Stop, kErrorTitle);
        return false;
    }
    BusyScope busy(state.fb());
    // A position past the last byte has no article either (the file was
    // changed after indexing).
    if (position < 1 || position > reader.Size() || !reader.Seek(position)) {
        state.fb().Message("内部サイズ・位置エラー", Icon::Stop, kAppTitle);
        return false;
    }
    const Charset cs = LogCharset(state.net, reader.StartsWithBom());
    const LogPrefixes prefixes = EncodePrefixes(state.net, cs);
    std::string line;
    reader.ReadLine(line);
    text = Decode(line, cs);
    while (reader.ReadLine(line)) {
        if (LogPrefixes::Has(line, prefixes.mailheader) ||
            LogPrefixes::Has(line, prefixes.bbsheader) || prefixes.IsEndMark(line)) {
            break;
        }
        text += "\r\n";
        text += Decode(line, cs);  // line by line: a broken character stays in its line
    }
    return true;
}

}  // namespace qwd
