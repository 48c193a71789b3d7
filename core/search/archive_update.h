#pragma once
// Bringing the archive index up to date with the cut files.

#include <atomic>

namespace qwd {
class Feedback;
struct ArchiveFiles;
struct NetData;
}  // namespace qwd

namespace qwd::archive_db {

class Db;

// Indexes what is new or changed in `files` and forgets the files that are
// gone. False when cancelled (what was done stays).
bool Update(Db& db, const ArchiveFiles& files, const NetData& net, Feedback& fb,
            const std::atomic<bool>* cancel);

}  // namespace qwd::archive_db
