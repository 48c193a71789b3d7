#pragma once
// How searching reaches articles: where an article's header block and text
// lie in a log file, and the header items of a block. Everything searching
// needs of a log goes through these few functions.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/article_reader.h"
#include "core/text/charset.h"
#include "core/text/line_reader.h"

namespace qwd {

struct NetData;

// A log's line rules (the log's article reader) and its charset.
struct LogLayout {
    LogLayout(const NetData& net, bool startsWithBom);
    ArticleReader reader;
    Charset cs;
};

// Reads the text of articles by their header position, front to back.
class ArticleTextReader {
  public:
    bool Open(const std::string& path) { return m_reader.Open(path); }
    bool StartsWithBom() const { return m_reader.StartsWithBom(); }
    int64_t Size() const { return m_reader.Size(); }

    // The raw lines of the article whose header line starts at `position`, up
    // to the next header or end mark, joined by "\n" (a line never holds one);
    // `end` gets the position after its last line. False for a position
    // outside the file.
    bool Raw(int64_t position, const LogLayout& layout, std::string& raw, int64_t* end = nullptr);

    // The same lines in bounded memory: each is handed to `fn` in pieces, the
    // first with `lineStart`, the last with `lineEnd` (a piece may be both:
    // the whole line). A line is cut at kMaxLineLength, as the reader cuts
    // it. `fn` returns false to stop. False for a position outside the file.
    using PieceFn = std::function<bool(std::string_view piece, bool lineStart, bool lineEnd)>;
    bool Lines(int64_t position, const LogLayout& layout, const PieceFn& fn);

    // The header block of an article of `kind` at `position` (missing lines
    // empty): false unless a line starts there and is such a header line.
    bool Header(int64_t position, const LogLayout& layout, ArticleKind kind,
                std::vector<std::string>& block);

  private:
    LineReader m_reader;
};

// A file read front to back in large pieces, each ending at a line end or,
// in a line longer than the buffer, at a character start (so that each
// starts at a character boundary), into one buffer that is reused.
class PieceReader {
  public:
    ~PieceReader();
    // With `plainOnly`, only a plain file (IsPlainFile) is opened. Reading
    // starts at offset `from`, which must be a line start.
    bool Open(const std::string& path, Charset cs, bool plainOnly = false, int64_t from = 0);
    // The next piece and the file offset of its first byte; false at the end.
    bool Next(std::string_view& piece, int64_t& offset);

  private:
    std::FILE* m_file = nullptr;
    Charset m_cs = Charset::Cp932;
    std::vector<char> m_buf;
    size_t m_begin = 0, m_end = 0;  // unread bytes in m_buf
    int64_t m_offset = 0;           // file offset of m_buf[m_begin]
    bool m_eof = false;
};

// The first line of the article at `position` whose text holds a match of
// the words, decoded, or its header line when none does; read line by line.
std::string MatchLine(ArticleTextReader& reader, const LogLayout& layout, int64_t position,
                      const std::vector<std::string>& words);

// The first bytes of a file (for RawFilter's sample); empty when unreadable.
std::string FileSample(const std::string& path);

// A plain file (IsPlainFile) opened for reading, never through a link nor
// waiting on a FIFO; null when it is not one.
std::FILE* OpenPlainFile(const std::string& path);

// The article text as the viewer shows it, from Raw()'s bytes: each line
// decoded on its own, joined by CR LF.
std::string ShownText(std::string_view raw, Charset cs);

// The header starts of a log in the order indexing finds them, from
// `from` (the start of a line where indexing stands, 1 = the file's start).
// `block` holds the raw header block lines (missing ones empty). Returning
// false from `fn` stops the scan.
using ArticleStartFn =
    std::function<bool(ArticleKind kind, int64_t position, const std::vector<std::string>& block)>;
void ScanArticleStarts(LineReader& reader, const LogLayout& layout, int64_t from,
                       const ArticleStartFn& fn);

// Header items of a block as indexing extracts them.
struct HeaderFields {
    std::string BoardID;
    int32_t Number = 0;
    std::string Writer;
    std::string WriterID;
    std::string Title;
};
HeaderFields ExtractHeader(const NetData& net, const LogLayout& layout, ArticleKind kind,
                           const std::vector<std::string>& block);

}  // namespace qwd
