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

// How a scan divides a large log among threads.
struct ScanOptions {
    // A log is read in pieces of about this many bytes, each on a thread of
    // its own, when it has at least two of them.
    int64_t pieceBytes = int64_t{8} << 20;
    // The most threads that read pieces; 0: as many as the machine has
    // cores, up to eight.
    unsigned threads = 0;
    // Where the scan starts: a line start where a scan from the file's
    // start would stand (1 = the file's start).
    int64_t from = 1;
};

struct ScanResult {
    size_t longLines = 0;  // lines that were cut at kMaxLineLength
    size_t pieces = 1;     // pieces the log was read in
};

// Fills the article tables of `log` (emptied first) and the boards' counts
// from the log at `path`, which `reader` has open, read with the network
// `net`, from `options.from`. Large logs are read in pieces on several threads;
// the tables are exactly those of one scan from there.
ScanResult ScanLog(const NetData& net, LogModel& log, Feedback& fb, const std::string& path,
                   LineReader& reader, const ScanOptions& options = {});

}  // namespace qwd
