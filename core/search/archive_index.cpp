#include "core/search/archive_index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "core/log/cut_files.h"
#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "core/search/archive_db.h"
#include "core/search/archive_update.h"
#include "core/search/raw_filter.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/errno_text.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

using archive_db::Db;
using archive_db::kChunk;
using archive_db::kEveryTerm;
using archive_db::kMaxItem;
using archive_db::Stmt;
using archive_db::Update;
using archive_db::Utf8Start;
using archive_db::WithDatabase;

// FTS terms for the words of three or more characters: the rarest few
// trigrams of each, at most kMaxTerms in all, or a chunk that holds too many
// to list. Empty when no word is that long.
std::string TrigramQuery(Db& db, const std::vector<std::string>& words) {
    constexpr size_t kPerWord = 3, kMaxTerms = 12;
    Stmt docs(db, "SELECT doc FROM body_terms WHERE term=?");
    std::vector<std::pair<int64_t, std::string>> chosen;
    for (const std::string& w : words) {
        const std::u32string c = ToU32(w);
        if (c.size() < 3) {
            continue;
        }
        std::vector<std::pair<int64_t, std::string>> grams;
        for (size_t i = 0; i + 3 <= c.size(); ++i) {
            std::string g = FromU32(c.substr(i, 3));
            docs.Bind(1, g);
            int64_t n = docs.Step() ? docs.Int(0) : 0;
            docs.Reset();
            grams.emplace_back(n, g);
        }
        std::sort(grams.begin(), grams.end());
        grams.resize(std::min(grams.size(), kPerWord));
        chosen.insert(chosen.end(), grams.begin(), grams.end());
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    chosen.resize(std::min(chosen.size(), kMaxTerms));
    auto quoted = [](std::string_view term) {
        std::string q = "\"";
        for (char ch : term) {
            q += ch;
            if (ch == '"') {
                q += '"';
            }
        }
        return q + "\"";
    };
    std::string query;
    for (const auto& g : chosen) {
        query += query.empty() ? quoted(g.second) : " AND " + quoted(g.second);
    }
    return query.empty() ? query : "(" + query + ") OR " + quoted(kEveryTerm);
}

ArchiveHit HitFromRow(const Stmt& s, int first) {
    ArchiveHit h;
    h.file = s.Text(first);
    h.hit.kind = s.Int(first + 1) == 0 ? ArticleKind::Mail : ArticleKind::Board;
    h.hit.index = static_cast<size_t>(s.Int(first + 2));
    h.hit.position = s.Int(first + 3);
    return h;
}

#define HIT_COLUMNS "f.name, a.kind, a.idx, a.position"

// Reads candidates back from the cut files: nothing the index says is shown
// before the file has said it too.
class Verifier {
  public:
    Verifier(const ArchiveFiles& files, const NetData& net, const SearchOptions& options)
        : m_files(files), m_net(net), m_options(options) {}
    // True when an article of the hit's kind starts at its position in its
    // file and the words are in its text or its header item; the hit then
    // gets its header items from the file.
    bool Check(ArchiveHit& h) {
        if (h.file != m_name) {
            m_name = h.file;
            m_ok = m_reader.Open(AddPath(m_files.folder, h.file));
            if (m_ok) {
                m_layout.emplace(m_net, m_reader.StartsWithBom());
                m_filter.emplace(m_options.words, m_layout->cs);
            }
        }
        if (!m_ok || !m_reader.Header(h.hit.position, *m_layout, h.hit.kind, m_block)) {
            return false;
        }
        HeaderFields f = ExtractHeader(m_net, *m_layout, h.hit.kind, m_block);
        const std::string& item = m_options.field == SearchField::Title    ? f.Title
                                  : m_options.field == SearchField::Writer ? f.Writer
                                                                           : f.WriterID;
        const bool match =
            m_options.field == SearchField::Text
                ? m_filter->ArticleMatches(m_reader, h.hit.position, *m_layout, m_options.words)
                : TextMatches(item, m_options.words);
        h.BoardID = std::move(f.BoardID);
        h.Number = f.Number;
        h.Writer = std::move(f.Writer);
        h.WriterID = std::move(f.WriterID);
        h.Title = std::move(f.Title);
        return match;
    }

  private:
    const ArchiveFiles& m_files;
    const NetData& m_net;
    const SearchOptions& m_options;
    std::string m_name;
    bool m_ok = false;
    ArticleTextReader m_reader;
    std::optional<LogLayout> m_layout;
    std::optional<RawFilter> m_filter;
    std::vector<std::string> m_block;
};

bool Cancelled(const SearchOptions& o) {
    return o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed);
}

// The index's candidates from `rows`, read back from the cut files on a few
// threads in blocks while more rows are read; the hits are reported in the
// index's order, each block's once it is checked. False when cancelled.
bool VerifyRows(Stmt& rows, const ArchiveFiles& files, const NetData& net, const SearchOptions& o,
                const std::set<std::string>& wanted, const ArchiveHitFn& onHit) {
    constexpr size_t kBlock = 512;
    struct Block {
        std::vector<ArchiveHit> hits;
        std::vector<char> ok;
        bool done = false;
    };
    std::deque<Block> blocks;
    size_t next = 0;  // the first block no thread took
    bool allRead = false;
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable changed;
    auto work = [&] {
        Verifier verify(files, net, o);
        for (;;) {
            Block* b = nullptr;
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return next < blocks.size() || allRead; });
                if (next == blocks.size()) {
                    return;
                }
                b = &blocks[next++];
            }
            try {
                b->ok.assign(b->hits.size(), 0);
                for (size_t i = 0; i < b->hits.size() && !Cancelled(o); ++i) {
                    b->ok[i] = verify.Check(b->hits[i]) ? 1 : 0;
                }
            } catch (...) {
                std::lock_guard<std::mutex> g(lock);
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> g(lock);
            b->done = true;
            changed.notify_all();
        }
    };
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> threads;
    auto stop = [&] {
        {
            std::lock_guard<std::mutex> g(lock);
            allRead = true;
            next = blocks.size();  // what no thread took is left
        }
        changed.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
        threads.clear();
    };
    size_t shown = 0;  // the blocks reported
    // Reports the blocks that are checked, in order; with `wait`, all.
    auto show = [&](bool wait) {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock);
                if (wait) {
                    changed.wait(g, [&] { return shown == blocks.size() || blocks[shown].done; });
                }
                if (shown == blocks.size() || !blocks[shown].done || error) {
                    return;
                }
            }
            Block& b = blocks[shown++];
            if (Cancelled(o)) {
                return;
            }
            for (size_t i = 0; i < b.hits.size(); ++i) {
                if (b.ok[i] != 0) {
                    onHit(b.hits[i]);
                }
            }
            std::vector<ArchiveHit>().swap(b.hits);
        }
    };
    try {
        Block block;
        for (bool more = true; more && !Cancelled(o);) {
            while (block.hits.size() < kBlock && (more = rows.Step())) {
                ArchiveHit h = HitFromRow(rows, 0);
                if (wanted.count(h.file) != 0) {
                    block.hits.push_back(std::move(h));
                }
            }
            if (!block.hits.empty()) {
                {
                    std::lock_guard<std::mutex> g(lock);
                    blocks.push_back(std::move(block));
                }
                block = Block{};
                changed.notify_one();
                if (threads.size() < std::min(workers, blocks.size())) {
                    try {
                        threads.emplace_back(work);
                    } catch (const std::system_error&) {
                        // the threads there are do the work
                    }
                }
            }
            show(false);
        }
        {
            std::lock_guard<std::mutex> g(lock);
            allRead = true;
        }
        changed.notify_all();
        if (threads.empty()) {
            work();
        }
        show(true);
    } catch (...) {
        stop();
        throw;
    }
    stop();
    if (error) {
        std::rethrow_exception(error);
    }
    return !Cancelled(o);
}

// The full-text search without the index's candidates: the cut files are
// scanned for the words' raw bytes, as one log is, in pieces on a few
// threads; the article starts and header items come from the same read.
// Each file's hits come once its pieces are done. False when cancelled.
bool ScanArchive(const ArchiveFiles& files, const NetData& net, const SearchOptions& o,
                 const ArchiveHitFn& onHit) {
    std::vector<std::string> paths;
    for (const std::string& name : files.names) {
        paths.push_back(AddPath(files.folder, name));
    }
    WholeLogSearch how;
    how.scan = o.scan;
    how.plainOnly = true;
    how.withHeaders = o.headerItems;
    ArchiveHit h;
    const SearchResult r = SearchWholeLogs(
        paths, net, o, how, [&](size_t i, const SearchHit& hit, HeaderFields* fields) {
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

// The index's candidates are read back one by one; a scan of the files
// reads them whole but on several threads. The index wins while its
// candidate chunks are under an eighth of all (measured: about a fifth is
// where the two take as long): whether they are is counted on the index's
// lists alone, up to that share.
constexpr int64_t kIndexShare = 8;

bool ManyCandidates(Db& db, const std::string& query) {
    // Each file's count of articles before its last one, as kept for the update.
    Stmt count(db,
               "SELECT CAST(min(total(mail_before + bbs_before + 1), 1e15) AS INTEGER) FROM files");
    const int64_t articles = count.Step() ? count.Int(0) : 0;
    const int64_t most = articles / (static_cast<int64_t>(kChunk) * kIndexShare);
    Stmt chunks(db, "SELECT count(*) FROM (SELECT rowid FROM body WHERE body MATCH ? LIMIT ?)");
    chunks.Bind(1, query).Bind(2, most + 1);
    return chunks.Step() && chunks.Int(0) > most;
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
    std::set<std::string> wanted(files.names.begin(), files.names.end());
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
        ReadTransaction reading(db);
        if (options.field != SearchField::Text) {
            // Candidates hold the longest word (or its start) in their
            // stored item, or had it cut; the file decides.
            const char* col = options.field == SearchField::Title    ? "a.ftitle"
                              : options.field == SearchField::Writer ? "a.fwriter"
                                                                     : "a.fwid";
            std::string key;
            for (const std::string& w : options.words) {
                key = w.size() > key.size() ? w : key;
            }
            key = Utf8Start(key, kMaxItem / 64);
            const std::string sql = std::string("SELECT " HIT_COLUMNS
                                                " FROM articles a JOIN files f ON f.id=a.file"
                                                " WHERE instr(") +
                                    col + ", ?1)>0 OR length(CAST(" + col +
                                    " AS BLOB))>?2 ORDER BY f.name, a.kind, a.idx";
            Stmt s(db, sql.c_str());
            s.Bind(1, key).Bind(2, static_cast<int64_t>(kMaxItem) - 4);
            if (!VerifyRows(s, files, net, options, wanted, onHit)) {
                result = SearchResult::Cancelled;
            }
            return;
        }
        const std::string query = TrigramQuery(db, options.words);
        bool scan = query.empty() || plan == ArchivePlan::Scan;
        if (!scan && plan == ArchivePlan::Auto) {
            scan = ManyCandidates(db, query);
        }
        if (scan) {
            if (!ScanArchive(files, net, options, onHit)) {
                result = SearchResult::Cancelled;
            }
            return;
        }
        Stmt s(db, "SELECT " HIT_COLUMNS
                   " FROM body JOIN articles a ON a.chunk=body.rowid JOIN files f ON"
                   " f.id=a.file WHERE body MATCH ? ORDER BY f.name, a.kind, a.idx");
        s.Bind(1, query);
        if (!VerifyRows(s, files, net, options, wanted, onHit)) {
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
