#pragma once
// Reading articles out of a log's raw bytes: which line starts an article,
// how many lines its header block has, which line ends its body, and the
// header items taken straight from the raw bytes. Indexing, the article view,
// the response quotation and cutting use it, so that these rules live in one
// place. Everything here works on raw bytes in the log's charset; only the
// characters of an item that is taken are decoded.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;
struct NetData;
struct HeaderItem;
class LineReader;

// The line prefixes of a network encoded in a log's charset, so that raw
// lines can be tested byte for byte without decoding them.
struct LogPrefixes {
    std::string mailheader;
    std::string bbsheader;
    std::string cutoutstart;
    std::string cutoutend;
    std::vector<std::string> endMarks;

    bool IsEndMark(std::string_view rawLine) const;

    // An exact byte prefix test; the first byte is compared first since
    // almost every line differs there.
    static bool Has(std::string_view rawLine, std::string_view prefix) {
        return prefix.size() <= rawLine.size() &&
               (prefix.empty() ||
                (rawLine[0] == prefix[0] && rawLine.compare(0, prefix.size(), prefix) == 0));
    }
};
LogPrefixes EncodePrefixes(const NetData& net, Charset cs);

// The charset of a log's lines: UTF-8 when the file starts with a byte-order
// mark, else the network's charset.
Charset LogCharset(const NetData& net, bool startsWithBom);

enum class ArticleKind { None, Mail, Board };

// Which header lines end a body (an end mark always does).
enum class BodyStops {
    AnyHeader,    // a mail or a board header line
    BoardHeader,  // only a board header line
};

// What a line that ends a body is.
enum class StopLine { None, Header, EndMark };

// Where a body ends in a stretch of raw bytes.
struct BodyEnd {
    size_t end = 0;                  // offset of the line that ends the body, or see `stop`
    StopLine stop = StopLine::None;  // None: no such line starts before `end`, where
                                     // the caller goes on with more bytes (or the file ends)
};

// A header item prepared for raw lines: the delimiter as characters.
struct RawItem {
    int32_t line = 0;
    std::u32string delimiter;
    std::string delimiterBytes;  // in the log's charset, when searching them is exact
    bool byBytes = false;
    int32_t offset = 0;
    int32_t length = 0;
};

// The header items of both kinds of article, prepared once per log.
struct RawItems {
    RawItem mailNumber, mailWriter, mailWriterID, mailTitle;
    RawItem boardID, bbsNumber, bbsWriter, bbsWriterID, bbsTitle, bbsResFrom;
};

class ArticleReader {
  public:
    // The reader of a log in charset `cs` (see LogCharset) for network `net`.
    ArticleReader(const NetData& net, Charset cs);

    Charset charset() const { return m_cs; }
    const LogPrefixes& prefixes() const { return m_prefixes; }
    const RawItems& items() const { return m_items; }

    // What article a raw line starts; the mail prefix is tested first.
    ArticleKind Kind(std::string_view rawLine) const;
    // Lines of the header block of a kind (the header line counts; at least 1).
    size_t HeaderLines(ArticleKind kind) const {
        return kind == ArticleKind::Mail ? m_mailLines : m_bbsLines;
    }
    // Whether a raw line ends a body under `stops`; a header before an end mark.
    StopLine Stops(std::string_view rawLine, BodyStops stops) const;

    // --- On a stretch of raw bytes (for copying whole spans) ---

    // The offset just after `lines` lines that start at `from`; false when
    // the bytes end first (a CR as the last byte leaves its line open, as an
    // LF may follow it) unless `atFileEnd`.
    bool SkipLines(std::string_view bytes, size_t from, size_t lines, bool atFileEnd,
                   size_t* end) const;
    // The first line at or after the line start `from` that ends a body
    // under `stops`. Without one, `end` is the start of the last line that
    // could not be decided (the whole stretch when `atFileEnd`).
    BodyEnd FindBodyEnd(std::string_view bytes, size_t from, BodyStops stops, bool atFileEnd) const;

    // --- Header items ---

    // Appends the decoded text of `item` taken from a header block of raw
    // lines (lines beyond the block are empty) to `out`.
    void AppendItem(std::span<const std::string_view> block, const RawItem& item,
                    std::string& out) const;
    // The raw bytes of an item's characters.
    std::string_view ItemBytes(std::span<const std::string_view> block, const RawItem& item) const;
    // The leading number of an item's text, 0 if none.
    int32_t NumberItem(std::span<const std::string_view> block, const RawItem& item) const;

    // --- Reading from a file ---

    // The text the viewer shows for the article whose header line starts at
    // the reader's position: the header line, then each line up to the next
    // header or end mark, decoded and joined by CR LF.
    void ReadArticleText(LineReader& reader, std::string& text) const;
    // The body of the article at the reader's position: the lines after its
    // header block up to the line that ends it (a board article also stops
    // at a mail header), raw. Nothing when the line there starts no article.
    // Calls `line` for each body line.
    template <typename F>
    void ForEachBodyLine(LineReader& reader, F&& line) const;

  private:
    bool BodyLine(LineReader& reader, std::string_view& line) const;
    bool SkipHeaderBlock(LineReader& reader) const;

    Charset m_cs;
    LogPrefixes m_prefixes;
    RawItems m_items;
    size_t m_mailLines = 1;
    size_t m_bbsLines = 1;
};

template <typename F>
void ArticleReader::ForEachBodyLine(LineReader& reader, F&& line) const {
    if (!SkipHeaderBlock(reader)) {
        return;
    }
    std::string_view raw;
    while (BodyLine(reader, raw)) {
        line(raw);
    }
}

// The text the viewer shows for the article whose header line starts at
// `position` of the log at `logFile` of the network `net`: the header line,
// then every line up to the next header or end mark, joined by CR LF. False
// after its message.
bool ReadArticleText(const std::string& logFile, const NetData& net, int64_t position,
                     std::string& text, Feedback& fb);

// True if the (decoded) line begins with one of the end marks.
bool IsEndMark(const NetData& net, std::string_view line);

}  // namespace qwd
