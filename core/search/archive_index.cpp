#include "core/search/archive_index.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <tuple>

#include "core/log/cut_files.h"
#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "core/search/archive_db.h"
#include "core/search/archive_update.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"

namespace qwd {
namespace {

using archive_db::Corrupt;
using archive_db::Db;
using archive_db::DecodeList;
using archive_db::Stmt;
using archive_db::TrigramKey;
using archive_db::Update;
using archive_db::WithDatabase;

bool Cancelled(const SearchOptions& o) {
    return o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed);
}

void Report(const ArchiveFiles& files, size_t i, const SearchHit& hit, HeaderFields* fields,
            ArchiveHit& h, const ArchiveHitFn& onHit) {
    h.file = files.names[i];
    h.hit = hit;
    if (fields != nullptr) {
        h.BoardID = std::move(fields->BoardID);
        h.Number = fields->Number;
        h.Writer = std::move(fields->Writer);
        h.WriterID = std::move(fields->WriterID);
        h.Title = std::move(fields->Title);
    }
    onHit(h);
}

std::vector<std::string> Paths(const ArchiveFiles& files) {
    std::vector<std::string> paths;
    for (const std::string& name : files.names) {
        paths.push_back(AddPath(files.folder, name));
    }
    return paths;
}

// The full-text search without the index's candidates: the cut files are
// scanned for the words' raw bytes, as one log is, in pieces on a few
// threads; the article starts and header items come from the same read.
// Each file's hits come once its pieces are done. False when cancelled.
bool ScanArchive(const ArchiveFiles& files, const NetData& net, const SearchOptions& o,
                 const ArchiveHitFn& onHit) {
    WholeLogSearch how;
    how.scan = o.scan;
    how.plainOnly = true;
    how.withHeaders = o.headerItems;
    ArchiveHit h;
    const SearchResult r = SearchWholeLogs(
        Paths(files), net, o, how, [&](size_t i, const SearchHit& hit, HeaderFields* fields) {
            Report(files, i, hit, fields, h, onHit);
        });
    return r != SearchResult::Cancelled;
}

// The search's one read transaction; ended however the search ends.
class ReadTransaction {
  public:
    explicit ReadTransaction(Db& db) : m_db(db) { m_db.Exec("BEGIN"); }
    ~ReadTransaction() { sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    Db& m_db;
};

// The index's candidate chunks are scanned on several threads, as the
// whole files would be, but each one opened and found anew. The index wins
// while they are under an eighth of all chunks: whether they are is
// counted on its lists.
constexpr int64_t kIndexShare = 8;

// The keys of each word's trigrams, for the words of three or more
// characters (a trigram holding a line break is in no list).
std::vector<std::vector<uint32_t>> WordKeys(const std::vector<std::string>& words) {
    std::vector<std::vector<uint32_t>> out;
    for (const std::string& w : words) {
        const std::u32string c = ToU32(w);
        std::vector<uint32_t> keys;
        for (size_t i = 0; i + 3 <= c.size(); ++i) {
            if (c.substr(i, 3).find_first_of(U"\r\n") != std::u32string::npos) {
                continue;
            }
            const uint64_t gram = (uint64_t{c[i] & 0x1FFFFF} << 42) |
                                  (uint64_t{c[i + 1] & 0x1FFFFF} << 21) | (c[i + 2] & 0x1FFFFF);
            keys.push_back(TrigramKey(gram));
        }
        if (!keys.empty()) {
            out.push_back(std::move(keys));
        }
    }
    return out;
}

// The lists of the index's segments, each row read once per search.
class Postings {
  public:
    explicit Postings(Db& db) : m_row(db, "SELECT data FROM postings WHERE id=?") {
        Stmt s(db, "SELECT id, shift, base FROM segs");
        while (s.Step()) {
            const int64_t shift = s.Int(1), base = s.Int(2);
            if (s.Int(0) < 1 || s.Int(0) >= (int64_t{1} << 38) || shift < archive_db::kMinShift ||
                shift > archive_db::kKeyBits || base < 1 || base >= archive_db::kMaxChunk) {
                Corrupt();
            }
            m_segs.push_back({s.Int(0), static_cast<int>(shift), base});
        }
        Stmt last(db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key='last_chunk'");
        m_last = last.Step() ? last.Int(0) : 0;
    }
    // The chunks listed under `key` in any segment, ascending.
    std::vector<int64_t> Chunks(uint32_t key) {
        std::vector<int64_t> out;
        for (const Seg& seg : m_segs) {
            const uint32_t slots = uint32_t{1} << seg.shift;
            if (const std::string& blob = Row(seg, key); !blob.empty()) {
                archive_db::DecodeList(blob, slots, seg.base, key & (slots - 1), out);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        if (!out.empty() && out.back() > m_last) {
            Corrupt();  // a number never given
        }
        return out;
    }
    // The bytes of the lists under `key`: how common it is, told without
    // reading them.
    size_t Bytes(uint32_t key) {
        size_t n = 0;
        for (const Seg& seg : m_segs) {
            const uint32_t slots = uint32_t{1} << seg.shift;
            if (const std::string& blob = Row(seg, key); !blob.empty()) {
                n += archive_db::ListBytes(blob, slots, key & (slots - 1));
            }
        }
        return n;
    }

  private:
    struct Seg {
        int64_t id;
        int shift;
        int64_t base;
    };
    // The segment's row holding `key`, read once; empty when there is none.
    const std::string& Row(const Seg& seg, uint32_t key) {
        const uint32_t group = key >> seg.shift;
        auto it = m_rows.find({seg.id, group});
        if (it == m_rows.end()) {
            m_row.Bind(1, archive_db::RowId(seg.id, group));
            std::string blob;
            if (m_row.Step()) {
                blob = m_row.Blob(0);
                if (blob.empty()) {
                    Corrupt();  // no row is written empty
                }
            }
            m_row.Reset();
            it = m_rows.emplace(std::make_pair(seg.id, group), std::move(blob)).first;
        }
        return it->second;
    }
    Stmt m_row;
    std::vector<Seg> m_segs;
    std::map<std::pair<int64_t, uint32_t>, std::string> m_rows;
    int64_t m_last = 0;  // the last chunk number given
};

// The chunks that may hold every word: those listed under each key of its
// words, rarest first, until one is left (the scan of the chunks decides,
// and each chunk scanned costs more than a list read), and those holding
// too many trigrams to list.
std::vector<int64_t> CandidateChunks(Db& db, const std::vector<std::vector<uint32_t>>& words) {
    Postings postings(db);
    std::vector<std::pair<size_t, uint32_t>> keys;  // bytes, key
    for (const auto& word : words) {
        for (uint32_t key : word) {
            keys.emplace_back(postings.Bytes(key), key);
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<int64_t> out = postings.Chunks(keys.front().second);
    std::vector<int64_t> both;
    for (size_t i = 1; i < keys.size() && out.size() > 1; ++i) {
        const std::vector<int64_t> list = postings.Chunks(keys[i].second);
        both.clear();
        std::set_intersection(out.begin(), out.end(), list.begin(), list.end(),
                              std::back_inserter(both));
        out.swap(both);
    }
    const std::vector<int64_t> every = postings.Chunks(archive_db::kEveryKey);
    both.clear();
    std::set_union(out.begin(), out.end(), every.begin(), every.end(), std::back_inserter(both));
    return both;
}

// The stretches of the cut files to scan for `chunks`, in file-name then
// file order; chunks gone or of files not searched are left out, and a
// chunk that does not fit its file makes the database anew.
std::vector<LogRange> ChunkRanges(Db& db, const ArchiveFiles& files,
                                  const std::vector<int64_t>& chunks) {
    struct Known {
        size_t path;
        int64_t end;
    };
    std::map<int64_t, Known> known;
    {
        Stmt s(db, "SELECT id, name, indexed_end FROM files");
        while (s.Step()) {
            const std::string name = s.Text(1);
            const auto it = std::lower_bound(files.names.begin(), files.names.end(), name);
            const size_t path = it != files.names.end() && *it == name
                                    ? static_cast<size_t>(it - files.names.begin())
                                    : files.names.size();
            known[s.Int(0)] = {path, s.Int(2)};
        }
    }
    Stmt s(db, "SELECT file, start, end, mail_before, bbs_before FROM chunks WHERE id=?");
    std::vector<LogRange> out;
    for (int64_t c : chunks) {
        s.Bind(1, c);
        if (s.Step()) {
            const auto file = known.find(s.Int(0));
            const int64_t start = s.Int(1), end = s.Int(2), mail = s.Int(3), bbs = s.Int(4);
            if (file == known.end() || start < 1 || end <= start || end > file->second.end + 1 ||
                mail < 0 || bbs < 0) {
                Corrupt();
            }
            if (file->second.path < files.names.size()) {
                LogRange& r = out.emplace_back();
                r.path = file->second.path;
                r.start = start;
                r.end = end;
                r.before[0] = static_cast<size_t>(mail);
                r.before[1] = static_cast<size_t>(bbs);
            }
        }
        s.Reset();
    }
    std::sort(out.begin(), out.end(), [](const LogRange& a, const LogRange& b) {
        return std::tie(a.path, a.start) < std::tie(b.path, b.start);
    });
    return out;
}

int64_t AllChunks(Db& db) {
    Stmt s(db, "SELECT CAST(min(total(chunks), 1e15) AS INTEGER) FROM segs");
    return s.Step() ? s.Int(0) : 0;
}

}  // namespace

ArchiveFiles ListCutFiles(const NetData& net, const std::string& programDir) {
    ArchiveFiles out;
    out.folder = FolderPart(CutFileName(net, programDir, ""));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(
             out.folder.empty() ? std::string(".") : out.folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsArchiveCutFile(net, programDir, name)) {
            out.names.push_back(name);
        } else if (NamedAsCutFile(net, programDir, name) &&
                   !IsPlainFile(AddPath(out.folder, name))) {
            out.refused.push_back(name);
        }
    }
    std::sort(out.names.begin(), out.names.end());
    std::sort(out.refused.begin(), out.refused.end());
    return out;
}

SearchResult SearchArchive(const ArchiveFiles& files, const NetData& net,
                           const SearchOptions& options, Feedback& feedback,
                           const ArchiveHitFn& onHit, ArchivePlan plan) {
    SearchResult result = SearchResult::Done;
    if (!files.refused.empty()) {
        std::string text = "次のファイルはリンクか、ファイルではないので検索しません";
        for (const std::string& name : files.refused) {
            text += "\n" + AddPath(files.folder, name);
        }
        feedback.Message(text, Icon::Exclamation, kAppTitle);
    }
    const std::string problem = WithDatabase(files.folder, [&](Db& db) {
        result = SearchResult::Done;
        if (!Update(db, files, net, feedback, options.cancel)) {
            result = SearchResult::Cancelled;
            return;
        }
        for (const std::string& w : options.words) {
            if (!WordCanMatch(w)) {
                return;
            }
        }
        // A header item's search reads the headers; a word of fewer than
        // three characters is in no list.
        const std::vector<std::vector<uint32_t>> keys = WordKeys(options.words);
        bool scan = options.field != SearchField::Text || keys.empty() || plan == ArchivePlan::Scan;
        std::vector<LogRange> ranges;
        if (!scan) {
            ReadTransaction reading(db);
            const std::vector<int64_t> chunks = CandidateChunks(db, keys);
            scan = plan == ArchivePlan::Auto &&
                   static_cast<int64_t>(chunks.size()) * kIndexShare > AllChunks(db);
            if (!scan) {
                ranges = ChunkRanges(db, files, chunks);
            }
        }
        if (scan) {
            if (!ScanArchive(files, net, options, onHit)) {
                result = SearchResult::Cancelled;
            }
            return;
        }
        WholeLogSearch how;
        how.scan = options.scan;
        how.plainOnly = true;
        how.withHeaders = options.headerItems;
        ArchiveHit h;
        const SearchResult r =
            SearchLogRanges(Paths(files), ranges, net, options, how,
                            [&](size_t i, const SearchHit& hit, HeaderFields* fields) {
                                Report(files, i, hit, fields, h, onHit);
                            });
        if (r == SearchResult::Cancelled || Cancelled(options)) {
            result = SearchResult::Cancelled;
        }
    });
    if (!problem.empty()) {
        feedback.Message(problem, Icon::Stop, kErrorTitle);
        return SearchResult::Unreadable;
    }
    return result;
}

}  // namespace qwd
