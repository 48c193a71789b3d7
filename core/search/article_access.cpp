#include "core/search/article_access.h"

#include <algorithm>

#include "core/app/state.h"
#include "core/log/board_data.h"
#include "core/log/view_log.h"
#include "core/network/net_data.h"
#include "core/text/chars.h"

namespace qwd {

LogLayout MakeLayout(const NetData& net, bool startsWithBom) {
    LogLayout l;
    l.cs = LogCharset(net, startsWithBom);
    l.prefixes = EncodePrefixes(net, l.cs);
    // A block always holds its header line.
    l.mailLines = static_cast<size_t>(std::max<int32_t>(net.MailLines, 1));
    l.bbsLines = static_cast<size_t>(std::max<int32_t>(net.BBSLines, 1));
    return l;
}

bool ArticleTextReader::Raw(int64_t position, const LogLayout& layout, std::string& raw,
                            int64_t* end) {
    raw.clear();
    if (position < 1 || position > m_reader.Size() || !m_reader.Seek(position)) {
        return false;
    }
    const LogPrefixes& p = layout.prefixes;
    std::string_view line;
    m_reader.ReadLineView(line);
    raw.append(line);
    for (;;) {
        const int64_t at = m_reader.Position();
        if (!m_reader.ReadLineView(line) || LogPrefixes::Has(line, p.mailheader) ||
            LogPrefixes::Has(line, p.bbsheader) || p.IsEndMark(line)) {
            if (end != nullptr) {
                *end = at;
            }
            return true;
        }
        raw.push_back('\n');
        raw.append(line);
    }
}

std::string ShownText(std::string_view raw, Charset cs) {
    std::string text;
    text.reserve(raw.size() + raw.size() / 2);
    size_t i = 0;
    for (;;) {
        size_t nl = raw.find('\n', i);
        std::string_view line =
            raw.substr(i, nl == std::string_view::npos ? raw.size() - i : nl - i);
        text += Decode(line, cs);
        if (nl == std::string_view::npos) {
            return text;
        }
        text += "\r\n";
        i = nl + 1;
    }
}

void ScanArticleStarts(LineReader& reader, const LogLayout& layout, int64_t from,
                       const ArticleStartFn& fn) {
    if (!reader.Seek(from)) {
        return;
    }
    const LogPrefixes& p = layout.prefixes;
    const std::string_view heads[] = {p.mailheader, p.bbsheader};
    std::vector<std::string> block(std::max(layout.mailLines, layout.bbsLines));
    std::vector<std::string> lines;
    for (;;) {
        reader.SkipToCandidateLine(heads);
        const int64_t pos = reader.Position();
        std::string_view first;
        if (!reader.ReadLineView(first)) {
            return;
        }
        const bool mail = LogPrefixes::Has(first, p.mailheader);
        if (!mail && !LogPrefixes::Has(first, p.bbsheader)) {
            continue;
        }
        const size_t n = mail ? layout.mailLines : layout.bbsLines;
        lines.resize(n);
        lines[0].assign(first);
        for (size_t k = 1; k < n; ++k) {
            reader.ReadLine(lines[k]);  // empty at the end of the file
        }
        if (!fn(mail ? ArticleKind::Mail : ArticleKind::Bbs, pos, lines)) {
            return;
        }
    }
}

namespace {

std::string Item(const std::vector<std::string>& block, Charset cs, const HeaderItem& item) {
    if (item.Line < 0 || static_cast<size_t>(item.Line) >= block.size()) {
        return {};
    }
    return ExtractItem(Decode(block[static_cast<size_t>(item.Line)], cs), item);
}

}  // namespace

HeaderFields ExtractHeader(const NetData& net, const LogLayout& layout, ArticleKind kind,
                           const std::vector<std::string>& block) {
    HeaderFields h;
    const Charset cs = layout.cs;
    if (kind == ArticleKind::Mail) {
        h.BoardID = "Mail";
        h.Number = LeadingNumber(Item(block, cs, net.MailNumberItem));
        h.Writer = Item(block, cs, net.MailWriterItem);
        h.WriterID = Item(block, cs, net.MailWriterIDItem);
        h.Title = Item(block, cs, net.MailTitleItem);
        return h;
    }
    h.BoardID = Item(block, cs, net.BBSBoardIDItem);
    h.Number = LeadingNumber(Item(block, cs, net.BBSNumberItem));
    h.Writer = Item(block, cs, net.BBSWriterItem);
    h.WriterID = Item(block, cs, net.BBSWriterIDItem);
    h.Title = Item(block, cs, net.BBSTitleItem);
    for (const std::string& cut : net.TitleCuts) {
        if (StartsWith(h.Title, cut)) {
            h.Title.erase(0, cut.size());
            break;
        }
    }
    return h;
}

bool PrepareLogNetData(State& state, const std::string& path) {
    LineReader reader;
    if (!reader.Open(path)) {
        state.fb().Beep();
        state.fb().Message(path + "がありません", Icon::Stop, kErrorTitle);
        return false;
    }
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
    return true;
}

}  // namespace qwd
