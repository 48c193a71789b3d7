#pragma once
// Searching every cut file of a network, backed by an index of our own in
// the cut folder, or in the user's cache when that folder cannot be written
// (which stretches of the cut files hold which trigrams of the folded
// article texts, in SQLite). The
// index is brought up to date before each search: cut files only grow, so
// only their new bytes are read; a file that shrank or changed is read again;
// a database that cannot be trusted is rebuilt. Cut files are only read.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/search/search_log.h"

namespace qwd {

class Feedback;
struct NetData;

// The database's file name: it does not end in ".LOG", so no cut file
// can take it (SQLite's companions add "-wal", "-shm" or "-journal").
inline constexpr const char* kArchiveIndexName = "QWDSEARCH.DB";

// The cut files to search: `folder` and the file names in it.
struct ArchiveFiles {
    std::string folder;
    std::vector<std::string> names;  // sorted
    // Named as cut files, but links or not files at all: left out, and named
    // by each search.
    std::vector<std::string> refused;
};

// The cut files of the network `net` in `cutlogdir` (relative paths start at
// `programDir`), as IsArchiveCutFile tells them. Anything else there (the
// index, links, other programs' files) is left out.
ArchiveFiles ListCutFiles(const NetData& net, const std::string& programDir);

// A hit in the archive: the cut file's name (without its folder) and the
// article as indexing that file numbers it, with its header items.
struct ArchiveHit {
    std::string file;
    SearchHit hit;
    std::string BoardID;
    int32_t Number = 0;
    std::string Writer;
    std::string WriterID;
    std::string Title;
};
using ArchiveHitFn = std::function<void(const ArchiveHit&)>;

// Brings the index of `files` up to date. False when the database cannot
// be written at all (cancelled counts as true: what was done stays).
bool UpdateArchiveIndex(const ArchiveFiles& files, const NetData& net, Feedback& feedback,
                        const std::atomic<bool>* cancel = nullptr);

// How a full-text search finds its articles: through the index's candidates,
// by scanning the cut files, or as the index's counts say is faster.
enum class ArchivePlan { Auto, Index, Scan };

// Updates the index, then reports every matching article, ordered by file
// name, then mail before board articles, then index. Without
// `options.headerItems` a hit may come without its header items.
SearchResult SearchArchive(const ArchiveFiles& files, const NetData& net,
                           const SearchOptions& options, Feedback& feedback,
                           const ArchiveHitFn& onHit, ArchivePlan plan = ArchivePlan::Auto);

}  // namespace qwd
