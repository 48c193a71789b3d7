#pragma once
// Buffered reading of a text file line by line, with the byte position of
// each line start. Accepts CR LF, LF and lone CR as line ends. Lines are
// returned as raw bytes without their line end; decode them with Decode().
// Only regular files are read, and memory stays bounded: a line longer than
// kMaxLineLength is returned cut at that length (LongLines() counts them).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text_file.h"
#include "core/text/text_format.h"

namespace qwd {

// The longest line a reader hands out whole (16 MiB).
inline constexpr size_t kMaxLineLength = size_t{16} << 20;

// The message for a file in which lines were cut at kMaxLineLength.
std::string LongLinesText(const std::string& path);

// Bytes left uncleared when allocated: the reader reads over them.
class ReadBuffer {
  public:
    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    // Keeps the bytes that fit.
    void resize(size_t n);
    void swap(ReadBuffer& other) noexcept {
        m_data.swap(other.m_data);
        std::swap(m_size, other.m_size);
    }

  private:
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
};

class LineReader {
  public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be read; Problem() then says why. A file
    // of more than `maxSize` bytes is refused, and one that grows past it
    // while it is read ends there with Problem() TooLarge.
    bool Open(const std::string& path, int64_t maxSize = kNoSizeLimit);
    OpenProblem Problem() const { return m_problem; }
    // The same for reading from the line start `position` on (no size
    // limit): nothing before it is read, so a piece of a large file costs
    // only its own bytes. False also for a position beyond the end + 1.
    bool OpenAt(const std::string& path, int64_t position);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Reads the next line into `line` (raw bytes, no line end). A UTF-8
    // byte-order mark at the very start of the file is not part of the line.
    // Returns false at the end of the file.
    bool ReadLine(std::string& line);

    // The same without copying: the view stays valid until the next call
    // that reads or moves.
    bool ReadLineView(std::string_view& line);

    // Lines that were longer than kMaxLineLength and cut.
    size_t LongLines() const { return m_longLines; }

    // The next piece of the current line, for copying lines of any length:
    // at most one buffer of raw bytes without the line end. `lineEnded` is
    // true when the piece is the line's last (its line end is consumed).
    // False at the end of the file.
    bool ReadLinePiece(std::string_view& piece, bool& lineEnded);

    // Bytes of the line end that the last ReadLinePiece consumed (0, 1 or
    // 2); they lie in the buffer just after the piece.
    size_t LastLineEnd() const { return m_lastEnd; }

    // Called before the buffer's bytes move or are replaced, so that a
    // caller holding views into it (bytes queued for writing) can use them
    // first.
    void SetBeforeMove(std::function<void()> hook) { m_beforeMove = std::move(hook); }

    // Reads into two buffers of `size` bytes in turn, so that views handed
    // out between two calls of the BeforeMove hook stay valid until the
    // call after next: a caller can have them written by another thread
    // while reading goes on. Call before the first read after Open.
    void UseTwoBuffers(size_t size);

    // The bytes from Position() on that are already buffered, at least `n`
    // of them unless the file ends first. Valid until the next read or move.
    std::string_view Peek(size_t n);

    // Moves over whole lines that cannot begin with any of `prefixes`, by
    // searching the buffered bytes for the prefixes rather than reading line
    // by line. Stops at the start of a line that may begin with one (the
    // caller reads and tests it as usual), or early at any line start: at the
    // latest after one buffer, so that a long scan can report progress
    // between calls. Does nothing at the start of the file or when a prefix
    // is empty. Returns the bytes passed over (whole lines with their line
    // ends), valid until the next read or move. Each prefix keeps its own
    // search state, so callers may alternate between sets of prefixes.
    std::string_view SkipToCandidateLine(std::span<const std::string_view> prefixes);

    // Passes over the rest of the current line and its line end, reading
    // no further than one buffer past `limit` (a 1-based position) however
    // long the line: true when the next line starts before `limit`; false
    // when it does not, or the file ends first (the position is then
    // anywhere up to there).
    bool SkipLineBefore(int64_t limit);

    // The first bytes of the line at Position(), at most `n`, without its
    // line end (a byte-order mark at the file's start included). Valid until
    // the next read or move.
    std::string_view LineStart(size_t n);

    // 1-based byte position at which the next line starts.
    int64_t Position() const { return m_pos; }
    bool AtEnd();

    // Moves to a 1-based byte position; false (and no move) when the
    // position is 0 or less or beyond the end of the file + 1.
    bool Seek(int64_t position);

    int64_t Size() const { return m_size; }
    bool StartsWithBom() const { return m_bom; }
    // The file's format: UTF-8 after a byte-order mark, else `fallback`.
    TextFileFormat Format(Charset fallback) const { return TextFormatFor(m_bom, fallback); }

  private:
    // Opens the file without reading from it.
    bool OpenFile(const std::string& path, int64_t maxSize);
    bool Fill();
    bool FillOther();  // Fill with two buffers
    // An empty buffer that grew for a long line goes back to its usual
    // size: fills of the grown size would go through memory rather than the
    // cache, and every later fill would read that much.
    void ShrinkBuffer();
    // fread into the buffer; stops the reading for good once the file is
    // longer than the size limit.
    size_t ReadFile(char* to, size_t n);
    // Keeps the first kMaxLineLength bytes of the line at m_begin in
    // m_longLine and consumes the rest.
    void CutLongLine();
    // Consumes the rest of a line that was cut at kMaxLineLength.
    void DropRestOfLine();
    // Index of the next `c` at or after `from` in the buffer (kNone if none),
    // remembered so that each byte is searched once per character.
    size_t NextOf(char c, size_t& cache, size_t from);

    static constexpr size_t kUnknown = static_cast<size_t>(-1);
    static constexpr size_t kNone = static_cast<size_t>(-2);

    std::FILE* m_file = nullptr;
    ReadBuffer m_buf;
    ReadBuffer m_spare;  // the other buffer of UseTwoBuffers
    bool m_twoBuffers = false;
    size_t m_chunk = 0;  // bytes of each of the two buffers
    size_t m_begin = 0;  // next unread byte in m_buf
    size_t m_end = 0;    // end of valid bytes in m_buf
    int64_t m_pos = 1;   // 1-based file position of m_buf[m_begin]
    int64_t m_size = 0;
    int64_t m_maxSize = kNoSizeLimit;
    bool m_bom = false;
    OpenProblem m_problem = OpenProblem::None;
    size_t m_longLines = 0;
    std::string m_longLine;  // the kept part of a cut line
    size_t m_nextLf = kUnknown;
    size_t m_nextCr = kUnknown;

    // Per prefix of SkipToCandidateLine: no line starting with it lies in
    // [Position(), clearTo); when `hit`, one starts at clearTo. File
    // positions, so they outlast refills; forgotten on Seek.
    struct SkipState {
        std::string prefix;
        int64_t clearTo = 0;
        bool hit = false;
    };
    std::vector<SkipState> m_skip;
    // The states of the prefix lists of recent calls (callers alternate
    // between a few lists), a list recognised by its prefixes' bytes: a
    // caller's list may live anywhere, even where another one lived.
    struct ActiveSet {
        std::vector<std::string> prefixes;
        std::vector<size_t> states;
        std::vector<char> firsts, seconds;  // the prefixes' first two bytes
        std::vector<char> oneByte;          // whether one is all a prefix has
        std::vector<char> distinct;         // the first bytes told apart
    };
    std::vector<ActiveSet> m_activeSets;
    size_t m_lastEnd = 0;
    std::function<void()> m_beforeMove;
};

}  // namespace qwd
