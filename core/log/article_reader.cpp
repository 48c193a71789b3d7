/*
 * Finds articles and their header items in the raw bytes of a log, decoding only the text that is
 * handed out. The constructor encodes the net data's prefixes and prepares its delimiters once for
 * one charset; the const methods then compare bytes. A log can be walked through a LineReader, or
 * in a buffer with SkipLines and FindBodyEnd, which can stop at an incomplete line until more
 * bytes are there. Both ways ask Stops where a body ends, and ItemBytes cuts the items out of a
 * header block.
 */
#include "core/log/article_reader.h"

#include <algorithm>
#include <cstring>

#include "core/network/net_data.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"

namespace qwd {
namespace {

// A block always holds the header line itself: a line count of 0 or less in
// the net data would otherwise leave a scan standing on the same line.
size_t BlockLines(int32_t lines) {
    // Clamping comes before the cast, as a negative count would turn into a huge size_t. Counts of
    // 0 and -3 both give 1.
    return static_cast<size_t>(std::max<int32_t>(lines, 1));
}

// Keeps the delimiter as characters and, where its CP932 encoding is unique, as bytes too, so that
// ItemBytes can search without decoding the line.
RawItem Prepare(const HeaderItem& item, Charset cs) {
    RawItem r{item.Line, ToU32(item.Delimiter), {}, false, item.Offset, item.Length};
    if (cs == Charset::Cp932 && Cp932EncodesUniquely(r.delimiter)) {
        EncodeResult e = Encode(item.Delimiter, cs);
        // When the encoding fails, byBytes stays false and the search falls back to characters.
        r.byBytes = e.ok;
        r.delimiterBytes = std::move(e.bytes);
    }
    return r;
}

}  // namespace

// The start of the file has a say beside the net data, so the charset is settled for each log once
// it is open.
Charset LogCharset(const NetData& net, bool startsWithBom) {
    return TextFormatFor(startsWithBom, net.charset).charset;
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

// A reader fits only logs in the charset `cs`, because prefixes and delimiters are held encoded
// for it; a log in another charset needs its own reader.
ArticleReader::ArticleReader(const NetData& net, Charset cs)
    : m_cs(cs),
      m_prefixes(EncodePrefixes(net, cs)),
      m_mailLines(BlockLines(net.MailLines)),
      m_bbsLines(BlockLines(net.BBSLines)) {
    m_items.mailNumber = Prepare(net.MailNumberItem, cs);
    m_items.mailWriter = Prepare(net.MailWriterItem, cs);
    m_items.mailWriterID = Prepare(net.MailWriterIDItem, cs);
    m_items.mailTitle = Prepare(net.MailTitleItem, cs);
    m_items.boardID = Prepare(net.BBSBoardIDItem, cs);
    m_items.bbsNumber = Prepare(net.BBSNumberItem, cs);
    m_items.bbsWriter = Prepare(net.BBSWriterItem, cs);
    m_items.bbsWriterID = Prepare(net.BBSWriterIDItem, cs);
    m_items.bbsTitle = Prepare(net.BBSTitleItem, cs);
    m_items.bbsResFrom = Prepare(net.BBSResFromItem, cs);
}

// The mail prefix is tested first and wins when a line starts with both: with "A" for mail and
// "AB" for boards, a line "ABC" would be mail.
ArticleKind ArticleReader::Kind(std::string_view rawLine) const {
    if (LogPrefixes::Has(rawLine, m_prefixes.mailheader)) {
        return ArticleKind::Mail;
    }
    if (LogPrefixes::Has(rawLine, m_prefixes.bbsheader)) {
        return ArticleKind::Board;
    }
    return ArticleKind::None;
}

// Headers are tested before end marks, so a line that matches both is reported as a header.
// Without AnyHeader a mail header counts as text unless it is also an end mark.
StopLine ArticleReader::Stops(std::string_view rawLine, BodyStops stops) const {
    // The one rule of where a body ends; cutting asks it too.
    if (LogPrefixes::Has(rawLine, m_prefixes.bbsheader) ||
        (stops == BodyStops::AnyHeader && LogPrefixes::Has(rawLine, m_prefixes.mailheader))) {
        return StopLine::Header;
    }
    return m_prefixes.IsEndMark(rawLine) ? StopLine::EndMark : StopLine::None;
}

namespace {

// The end of the line starting at `from` and the start of the next one;
// false when the line is not known to be complete.
bool LineAt(std::string_view bytes, size_t from, bool atFileEnd, size_t* lineEnd, size_t* next) {
    // LF, CR LF and a lone CR each end a line, and lineEnd leaves the line end out. For "ab\r\ncd"
    // from 0, lineEnd is 2 and next is 4.
    const char* base = bytes.data();
    const size_t n = bytes.size();
    for (size_t i = from; i < n; ++i) {
        const char c = base[i];
        if (c == '\n') {
            *lineEnd = i;
            *next = i + 1;
            return true;
        }
        if (c == '\r') {
            if (i + 1 < n) {
                *lineEnd = i;
                *next = base[i + 1] == '\n' ? i + 2 : i + 1;
                return true;
            }
            if (!atFileEnd) {
                return false;  // an LF may follow
            }
            *lineEnd = i;
            *next = n;
            return true;
        }
    }
    // A last line without a line end counts only at the end of the file, and only if it holds at
    // least one byte; otherwise a file that ends in a line break would yield an extra empty line.
    if (!atFileEnd || from >= n) {
        return false;
    }
    *lineEnd = *next = n;
    return true;
}

}  // namespace

// False means that more bytes are needed, and *end is then left untouched, so the caller can retry
// from the same `from` with a longer buffer.
bool ArticleReader::SkipLines(std::string_view bytes, size_t from, size_t lines, bool atFileEnd,
                              size_t* end) const {
    size_t at = from;
    for (size_t k = 0; k < lines; ++k) {
        size_t lineEnd, next;
        if (!LineAt(bytes, at, atFileEnd, &lineEnd, &next)) {
            // A block cut short by the end of the file still succeeds: with 3 lines asked for and
            // 2 there, *end becomes the size of the buffer.
            if (atFileEnd && at >= bytes.size()) {
                break;  // lines missing at the end of the file
            }
            return false;
        }
        at = next;
    }
    *end = at;
    return true;
}

BodyEnd ArticleReader::FindBodyEnd(std::string_view bytes, size_t from, BodyStops stops,
                                   bool atFileEnd) const {
    size_t at = from;
    while (at < bytes.size()) {
        size_t lineEnd, next;
        if (!LineAt(bytes, at, atFileEnd, &lineEnd, &next)) {
            // `at` is the start of the incomplete line, so a search with more bytes can go on from
            // there without testing the earlier lines again.
            return {at, StopLine::None};
        }
        const StopLine stop = Stops(bytes.substr(at, lineEnd - at), stops);
        if (stop != StopLine::None) {
            return {at, stop};
        }
        at = next;
    }
    return {at, StopLine::None};
}

// Character positions count from 1, and the offset is added to the place of the delimiter. With
// delimiter "No:", offset 3 and length 2, the line "No:12 X" has the delimiter at 1, so start is 4
// and the item is "12".
std::string_view ArticleReader::ItemBytes(std::span<const std::string_view> block,
                                          const RawItem& item) const {
    std::string_view line;
    // Item lines count from 0 within the block. A line outside it, as in a block cut short, is
    // treated as empty.
    if (item.line >= 0 && static_cast<size_t>(item.line) < block.size()) {
        line = block[static_cast<size_t>(item.line)];
    }
    // Positions on the raw bytes count the characters the decoded line has,
    // so this takes what ExtractItem takes from the decoded line.
    int64_t start = item.offset;
    size_t atByte = 0;
    int64_t atChar = 1;
    if (!item.delimiter.empty()) {
        size_t byte = 0;
        const size_t found = item.byBytes ? FindCp932Bytes(line, item.delimiterBytes, &byte)
                                          : FindChars(line, item.delimiter, m_cs, &byte);
        // A delimiter that is not found adds 0, so the offset then counts from the start of the
        // line.
        start += static_cast<int64_t>(found);
        if (found != 0) {
            atByte = byte;
            atChar = static_cast<int64_t>(found);
            // A delimiter found by its bytes is passed over by them.
            const int64_t chars = static_cast<int64_t>(item.delimiter.size());
            // The jump is made only when the item starts behind the delimiter. A smaller offset
            // starts inside it and has to be counted from its first character.
            if (item.byBytes && start >= atChar + chars) {
                atByte += item.delimiterBytes.size();
                atChar += chars;
            }
        }
    }
    if (start <= 0) {
        return {};
    }
    // A negative offset can put the start before the delimiter, and SkipChars only goes forward,
    // so counting begins again at the line start. A delimiter at 5 with offset -2 gives start 3,
    // two characters in.
    if (start < atChar) {
        atByte = 0;
        atChar = 1;
    }
    const size_t from = SkipChars(line, atByte, static_cast<size_t>(start - atChar), m_cs);
    // A length of 0 or less takes the rest of the line.
    const size_t to = item.length > 0
                          ? SkipChars(line, from, static_cast<size_t>(item.length), m_cs)
                          : line.size();
    return line.substr(from, to - from);
}

// Adds to `out` without clearing it, so several items can be gathered in one string.
void ArticleReader::AppendItem(std::span<const std::string_view> block, const RawItem& item,
                               std::string& out) const {
    DecodeAppend(ItemBytes(block, item), m_cs, out);
}

int32_t ArticleReader::NumberItem(std::span<const std::string_view> block,
                                  const RawItem& item) const {
    // A number is read over leading ASCII only, and raw ASCII bytes before
    // the first non-ASCII byte are the decoded text's own characters.
    return LeadingNumber(ItemBytes(block, item));
}

// False stands for the end of the file as well as for a stop line. The stop line has then already
// been taken from the reader.
bool ArticleReader::BodyLine(LineReader& reader, std::string_view& line) const {
    return reader.ReadLineView(line) && Stops(line, BodyStops::AnyHeader) == StopLine::None;
}

bool ArticleReader::SkipHeaderBlock(LineReader& reader) const {
    std::string_view line;
    if (!reader.ReadLineView(line)) {
        return false;
    }
    const ArticleKind kind = Kind(line);
    if (kind == ArticleKind::None) {
        return false;
    }
    // Starts at 1 because the header line itself has been read. Unlike SkipLines, this fails when
    // the file ends inside the block.
    for (size_t k = 1; k < HeaderLines(kind); ++k) {
        if (!reader.ReadLineView(line)) {
            return false;
        }
    }
    return true;
}

void ArticleReader::ReadArticleText(LineReader& reader, std::string& text) const {
    text.clear();
    std::string_view line;
    // The first line is the header and is taken without asking Stops, which would end the article
    // at once.
    reader.ReadLineView(line);
    DecodeAppend(line, m_cs, text);
    while (BodyLine(reader, line)) {
        // Written before each further line, so lines are joined by CR LF whatever the log uses,
        // and none follows the last one.
        text += "\r\n";
        DecodeAppend(line, m_cs, text);  // line by line: a broken character stays in its line
    }
}

// Compares with the marks as the net data holds them, not encoded for a log, so `line` has to be
// decoded text; raw lines go to LogPrefixes::IsEndMark.
bool IsEndMark(const NetData& net, std::string_view line) {
    for (const std::string& m : net.EndMarks) {
        if (StartsWith(line, m)) {
            return true;
        }
    }
    return false;
}

// `position` counts bytes from 1: a file of 100 bytes accepts 1 to 100. `text` is cleared first,
// so it is empty after a failure.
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
