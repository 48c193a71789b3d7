/*
 * Reads articles out of a log file by byte position, and reads whole files in large pieces. The
 * article functions share one LogLayout, whose reader tells header lines and article ends apart
 * and whose charset decodes the text. ScanArticleStarts walks a log and Header checks a single
 * position; both produce the block of header lines that ExtractHeader turns into fields. Log
 * positions count from 1, while the offsets PieceReader reports count from 0.
 */
#include "core/search/article_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/article_reader.h"
#include "core/log/view_log.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/search/search_fold.h"
#include "core/text/chars.h"

namespace qwd {

// The charset is read back from the finished reader, so `reader` has to be declared before `cs`.
LogLayout::LogLayout(const NetData& net, bool startsWithBom)
    : reader(net, LogCharset(net, startsWithBom)), cs(reader.charset()) {}

// Joins the lines with '\n' whatever line break the log uses, and leaves none after the last. The
// first line is taken without a stop check, since it is normally a header and would end the
// article at once.
bool ArticleTextReader::Raw(int64_t position, const LogLayout& layout, std::string& raw,
                            int64_t* end) {
    raw.clear();
    if (position < 1 || position > m_reader.Size() || !m_reader.Seek(position)) {
        return false;
    }
    std::string_view line;
    m_reader.ReadLineView(line);
    raw.append(line);
    for (;;) {
        // Noted before the read, so `end` gets the start of the line that stops the article, not
        // the position after it.
        const int64_t at = m_reader.Position();
        if (!m_reader.ReadLineView(line) ||
            layout.reader.Stops(line, BodyStops::AnyHeader) != StopLine::None) {
            if (end != nullptr) {
                *end = at;
            }
            return true;
        }
        raw.push_back('\n');
        raw.append(line);
    }
}

// Hands the article to `fn` in pieces, so a huge line never has to be held whole. False means only
// that the position can't be reached; an article that `fn` broke off still gives true.
bool ArticleTextReader::Lines(int64_t position, const LogLayout& layout, const PieceFn& fn) {
    if (position < 1 || position > m_reader.Size() || !m_reader.Seek(position)) {
        return false;
    }
    // Whether a line ends the article is told by its first bytes.
    const LogPrefixes& p = layout.reader.prefixes();
    // One byte more than the longest mark is peeked: with marks of 8 and 12 bytes that is 13, so a
    // line longer than the mark still shows as longer. Peeking leaves the line unread for the loop
    // below.
    size_t look = std::max(p.mailheader.size(), p.bbsheader.size());
    for (const std::string& m : p.endMarks) {
        look = std::max(look, m.size());
    }
    for (bool first = true;; first = false) {
        if (!first) {
            if (m_reader.AtEnd()) {
                return true;
            }
            std::string_view head = m_reader.Peek(look + 1);
            // (A plain loop: find_first_of calls memchr once per byte.)
            size_t lineEnd = 0;
            while (lineEnd < head.size() && head[lineEnd] != '\r' && head[lineEnd] != '\n') {
                ++lineEnd;
            }
            head = head.substr(0, lineEnd);
            if (layout.reader.Stops(head, BodyStops::AnyHeader) != StopLine::None) {
                return true;
            }
        }
        std::string_view piece;
        bool ended = false;
        bool start = true;
        size_t taken = 0;
        while (m_reader.ReadLinePiece(piece, ended)) {
            // Past the limit the rest of a line is read but dropped: with 10 bytes left, a piece
            // of 25 is cut to 10 and later ones come out empty. The end of the line is still
            // reported.
            piece = piece.substr(0, kMaxLineLength - taken);
            taken += piece.size();
            if ((!piece.empty() || ended) && !fn(piece, start, ended)) {
                return true;
            }
            // Stays true over empty pieces, so the first call for a line is the one marked as its
            // start.
            start = start && piece.empty() && !ended;
            if (ended) {
                break;
            }
        }
        if (!ended) {  // the file ends in this line
            fn({}, start, true);
            return true;
        }
    }
}

// Checks that an article of this kind really starts here, for positions that may no longer fit the
// file. On failure `block` is left empty; on success it has exactly HeaderLines(kind) entries.
bool ArticleTextReader::Header(int64_t position, const LogLayout& layout, ArticleKind kind,
                               std::vector<std::string>& block) {
    block.clear();
    if (position < 1 || position > m_reader.Size()) {
        return false;
    }
    if (position > 1) {
        if (!m_reader.Seek(position - 1)) {
            return false;
        }
        const std::string_view two = m_reader.Peek(2);
        // A '\r' counts as a line break only without a '\n' after it. In "a\r\nb" position 4
        // starts a line, but position 3, between the two, does not.
        const bool lineStart =
            !two.empty() &&
            (two[0] == '\n' || (two[0] == '\r' && (two.size() < 2 || two[1] != '\n')));
        if (!lineStart) {
            return false;
        }
    }
    std::string_view first;
    if (!m_reader.Seek(position) || !m_reader.ReadLineView(first) ||
        layout.reader.Kind(first) != kind) {
        return false;
    }
    block.resize(layout.reader.HeaderLines(kind));
    block[0].assign(first);
    for (size_t k = 1; k < block.size(); ++k) {
        m_reader.ReadLine(block[k]);  // empty at the end of the file
    }
    return true;
}

// Gives the first line that matches, decoded, or the article's first line when none does. The
// result is empty if the position can't be read.
std::string MatchLine(ArticleTextReader& reader, const LogLayout& layout, int64_t position,
                      const std::vector<std::string>& words) {
    std::string header, line, found;
    bool first = true;
    reader.Lines(position, layout, [&](std::string_view piece, bool lineStart, bool lineEnd) {
        if (lineStart) {
            line.clear();
        }
        line.append(piece);
        if (!lineEnd) {
            return true;
        }
        // Decoded only once the line is complete, as a piece may end inside a multibyte character.
        std::string text = Decode(line, layout.cs);
        if (first) {
            header = text;
            first = false;
        }
        if (!MatchRanges(text, words).empty()) {
            found = std::move(text);
            return false;
        }
        return true;
    });
    return found.empty() ? header : found;
}

std::FILE* OpenPlainFile(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    // Checked on the open descriptor, so the file tested is the one that gets read, even if the
    // path changes meanwhile. Files with a second hard link are refused too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        ::close(fd);
    }
    return f;
}

std::string FileSample(const std::string& path) {
    std::string bytes(1 << 16, '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return {};
    }
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

PieceReader::~PieceReader() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

// May be called again on the same object; a file still open is closed first and the state starts
// afresh.
bool PieceReader::Open(const std::string& path, Charset cs, bool plainOnly, int64_t from) {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
    m_cs = cs;
    m_begin = m_end = 0;
    m_offset = 0;
    m_eof = false;
    m_file = plainOnly ? OpenPlainFile(path) : std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
        return false;
    }
    // Has to come before any other operation on the stream, the seek included.
    std::setvbuf(m_file, nullptr, _IONBF, 0);  // read straight into our buffer
    if (from > 0) {
        if (fseeko(m_file, from, SEEK_SET) != 0) {
            std::fclose(m_file);
            m_file = nullptr;
            return false;
        }
        m_offset = from;
    }
    // Pieces that stay in the CPU's cache between the copy from the kernel
    // and the scan; the buffer is kept from file to file.
    if (m_buf.size() < (256 << 10)) {
        m_buf.resize(256 << 10);
    }
    return true;
}

// The piece points into the buffer and holds only until the next call of Next or Open. Pieces end
// after a line break where there is one: if the last break in 262144 bytes ends at 262100, the
// other 44 move to the front and begin the next piece.
bool PieceReader::Next(std::string_view& piece, int64_t& offset) {
    if (m_file == nullptr) {
        return false;
    }
    for (;;) {
        if (m_begin > 0) {
            std::memmove(m_buf.data(), m_buf.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        // Without the growth fread would be asked for 0 bytes, and its 0 would be taken for the
        // end of the file.
        if (m_end == m_buf.size()) {
            m_buf.resize(m_buf.size() * 2);  // a line longer than the buffer
        }
        if (!m_eof) {
            const size_t n = std::fread(m_buf.data() + m_end, 1, m_buf.size() - m_end, m_file);
            m_end += n;
            // A read error also ends the file here; what is already buffered is still handed out.
            m_eof = n == 0 || std::feof(m_file);
        }
        if (m_end == 0) {
            return false;
        }
        size_t cut = m_end;
        if (!m_eof) {
            while (cut > 0 && m_buf[cut - 1] != '\n' && m_buf[cut - 1] != '\r') {
                --cut;
            }
            if (cut == 0) {
                // A line longer than the buffer: cut where a character starts.
                cut = LastCharStart(std::string_view(m_buf.data(), m_end), m_cs);
            }
            if (cut == 0) {
                continue;
            }
        }
        piece = std::string_view(m_buf.data(), cut);
        offset = m_offset;
        m_offset += static_cast<int64_t>(cut);
        m_begin = cut;
        // Closing the file leaves the buffer alone, so the last piece stays readable; the next
        // call sees no file and returns false.
        if (m_eof && m_begin == m_end) {
            m_begin = m_end = 0;
            std::fclose(m_file);
            m_file = nullptr;
        }
        return true;
    }
}

// Decodes line by line and puts "\r\n" for each '\n', so "a\nb" becomes "a\r\nb". No break is
// added at the end.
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

// Calls `fn` for each header found until it returns false. The vector of lines is reused, so `fn`
// must copy what it wants to keep.
void ScanArticleStarts(LineReader& reader, const LogLayout& layout, int64_t from,
                       const ArticleStartFn& fn) {
    if (!reader.Seek(from)) {
        return;
    }
    const ArticleReader& ar = layout.reader;
    const std::string_view heads[] = {ar.prefixes().mailheader, ar.prefixes().bbsheader};
    std::vector<std::string> lines;
    for (;;) {
        reader.SkipToCandidateLine(heads);
        const int64_t pos = reader.Position();
        std::string_view first;
        if (!reader.ReadLineView(first)) {
            return;
        }
        const ArticleKind kind = ar.Kind(first);
        // The line only began like a header; it has been read already, so the search goes on
        // behind it.
        if (kind == ArticleKind::None) {
            continue;
        }
        const size_t n = ar.HeaderLines(kind);
        lines.resize(n);
        lines[0].assign(first);
        // This also moves the reader past the header, so its further lines are not tried as
        // article starts.
        for (size_t k = 1; k < n; ++k) {
            reader.ReadLine(lines[k]);  // empty at the end of the file
        }
        if (!fn(kind, pos, lines)) {
            return;
        }
    }
}

// `block` should hold all header lines of `kind`, as Header and ScanArticleStarts fill it. Mail
// returns early with a fixed board ID, so title cuts apply to board articles only.
HeaderFields ExtractHeader(const NetData& net, const LogLayout& layout, ArticleKind kind,
                           const std::vector<std::string>& block) {
    const ArticleReader& ar = layout.reader;
    const RawItems& items = ar.items();
    std::vector<std::string_view> views(block.begin(), block.end());
    const std::span<const std::string_view> lines(views);
    HeaderFields h;
    if (kind == ArticleKind::Mail) {
        h.BoardID = "Mail";
        h.Number = ar.NumberItem(lines, items.mailNumber);
        ar.AppendItem(lines, items.mailWriter, h.Writer);
        ar.AppendItem(lines, items.mailWriterID, h.WriterID);
        ar.AppendItem(lines, items.mailTitle, h.Title);
        return h;
    }
    ar.AppendItem(lines, items.boardID, h.BoardID);
    h.BoardID.resize(UnpaddedBoardID(h.BoardID).size());
    h.Number = ar.NumberItem(lines, items.bbsNumber);
    ar.AppendItem(lines, items.bbsWriter, h.Writer);
    ar.AppendItem(lines, items.bbsWriterID, h.WriterID);
    ar.AppendItem(lines, items.bbsTitle, h.Title);
    // Only the first fitting cut is removed, so the order counts: with "AB" before "ABC", the
    // title "ABCD" becomes "CD".
    for (const std::string& cut : net.TitleCuts) {
        if (StartsWith(h.Title, cut)) {
            h.Title.erase(0, cut.size());
            break;
        }
    }
    return h;
}

}  // namespace qwd
