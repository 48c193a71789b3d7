#pragma once
// Indexing an opened log: its article tables, read in pieces on threads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;
struct LogModel;
struct NetData;
class LineReader;
class ArticleReader;

// How a scan divides a large log among threads.
struct ScanOptions {
    // A log is read in pieces of about this many bytes, each on a thread of
    // its own, when it has at least two of them (a search makes them smaller
    // where that gives every thread several).
    int64_t pieceBytes = int64_t{8} << 20;
    // The most threads that read pieces; 0: as many as the machine has
    // cores, up to eight (a search: up to 32).
    unsigned threads = 0;
    // Where the scan starts: a line start where a scan from the file's
    // start would stand (1 = the file's start).
    int64_t from = 1;
};

struct ScanResult {
    size_t longLines = 0;  // lines that were cut at kMaxLineLength
    size_t pieces = 1;     // pieces the log was read in
};

// Where a scan of the log that `reader` has open from `start` (a line start
// where a scan from the file's start would stand) may be divided: `start`,
// then a line start about every `pieceBytes` bytes that no header block
// holds, so that a scan from each finds what one scan from `start` finds there.
// The start of the first line after the one that `from` falls in whose
// preceding lines, as many as a header block has after its header line,
// begin with neither header prefix: no header block holds that line, so a
// scan from the start passes it between articles. 0 when no such line
// starts before `limit` or the file ends first. Reads little past `limit`,
// however long the lines: a piece is read once. PieceStarts is made of these.
int64_t SafeLineStart(const ArticleReader& ar, LineReader& reader, int64_t from, int64_t limit);

std::vector<int64_t> PieceStarts(const ArticleReader& ar, LineReader& reader, int64_t start,
                                 int64_t pieceBytes);

// Fills the article tables of `log` (emptied first) and the boards' counts
// from the log at `path`, which `reader` has open, read with the network
// `net`, from `options.from`. Large logs are read in pieces on several threads;
// the tables are exactly those of one scan from there.
ScanResult ScanLog(const NetData& net, LogModel& log, Feedback& fb, const std::string& path,
                   LineReader& reader, const ScanOptions& options = {});

}  // namespace qwd
