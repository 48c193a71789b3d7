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

// A stretch of one file's articles, scanned on its own.
struct ScanTask {
    size_t file = 0;  // in ArchiveFiles::names
    std::vector<ArticleStart> starts;
    std::vector<ArchiveHit> hits;
    SearchResult result = SearchResult::Done;
    std::exception_ptr error;  // thrown on its thread, rethrown on the searching one
    bool done = false;
};

// A scan task reads about this many bytes: the threads share even the
// work of one large file.
constexpr int64_t kScanStretch = 4 << 20;

// The scan tasks of the files, from the article starts the index holds,
// handed to `add` one by one. The articles are read in one pass in the
// order they were stored, which keeps each file's in position order (a
// file's articles are only ever added after its last one).
template <class AddFn>
void ScanTasks(Db& db, const ArchiveFiles& files, AddFn add) {
    std::unordered_map<int64_t, size_t> fileOf;  // files.id to the index in names
    {
        Stmt s(db, "SELECT id, name FROM files");
        while (s.Step()) {
            auto at = std::lower_bound(files.names.begin(), files.names.end(), s.Text(1));
            if (at != files.names.end() && *at == s.Text(1)) {
                fileOf[s.Int(0)] = static_cast<size_t>(at - files.names.begin());
            }
        }
    }
    auto finish = [&](ScanTask& task) {
        if (task.starts.empty()) {
            return;
        }
        if (!std::is_sorted(task.starts.begin(), task.starts.end(),
                            [](const ArticleStart& a, const ArticleStart& b) {
                                return a.position < b.position;
                            })) {
            std::sort(task.starts.begin(), task.starts.end(),
                      [](const ArticleStart& a, const ArticleStart& b) {
                          return a.position < b.position;
                      });
        }
        add(std::move(task));
        task = ScanTask{};
    };
    Stmt s(db, "SELECT file, kind, idx, position FROM articles");
    ScanTask task;
    int64_t file = -1;
    bool wanted = false;
    while (s.Step()) {
        if (s.Int(0) != file) {
            finish(task);
            file = s.Int(0);
            auto at = fileOf.find(file);
            wanted = at != fileOf.end();
            task.file = wanted ? at->second : 0;
        }
        if (!wanted) {
            continue;
        }
        const ArticleStart a{s.Int(3), s.Int(1) == 0 ? ArticleKind::Mail : ArticleKind::Board,
                             static_cast<size_t>(s.Int(2))};
        if (!task.starts.empty() && (a.position - task.starts.front().position > kScanStretch ||
                                     a.position <= task.starts.back().position)) {
            const size_t f = task.file;
            finish(task);
            task.file = f;
        }
        task.starts.push_back(a);
    }
    finish(task);
}

// Scans a stretch of a file for the words; each hit gets its header items
// from the file.
void RunScanTask(ScanTask& t, const ArchiveFiles& files, const NetData& net,
                 const SearchOptions& o) {
    const std::string& name = files.names[t.file];
    const std::string path = AddPath(files.folder, name);
    ArticleTextReader heads;
    if (!heads.Open(path)) {
        return;
    }
    const LogLayout layout(net, heads.StartsWithBom());
    std::vector<std::string> block;
    const SearchResult r = SearchArticleStarts(path, net, t.starts, o, [&](const SearchHit& h) {
        if (!heads.Header(h.position, layout, h.kind, block)) {
            return;
        }
        HeaderFields f = ExtractHeader(net, layout, h.kind, block);
        t.hits.push_back({name, h, std::move(f.BoardID), f.Number, std::move(f.Writer),
                          std::move(f.WriterID), std::move(f.Title)});
    });
    t.result = r == SearchResult::Cancelled ? r : SearchResult::Done;
}

// The full-text search without the index's candidates: the cut files are
// scanned for the words' raw bytes, as one log is, on a few threads, while
// the index's article starts are still being read. False when cancelled.
bool ScanArchive(Db& db, const ArchiveFiles& files, const NetData& net, const SearchOptions& o,
                 const ArchiveHitFn& onHit) {
    std::deque<ScanTask> tasks;  // grows while the threads take from it
    size_t next = 0;             // the first task no thread took
    bool allAdded = false;
    std::mutex lock;
    std::condition_variable changed;
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (;;) {
                ScanTask* t = nullptr;
                {
                    std::unique_lock<std::mutex> g(lock);
                    changed.wait(g, [&] { return next < tasks.size() || allAdded; });
                    if (next == tasks.size()) {
                        return;
                    }
                    t = &tasks[next++];
                }
                try {
                    RunScanTask(*t, files, net, o);
                } catch (...) {
                    t->error = std::current_exception();
                }
                std::lock_guard<std::mutex> g(lock);
                t->done = true;
                changed.notify_all();
            }
        });
    }
    auto stop = [&] {
        {
            std::lock_guard<std::mutex> g(lock);
            allAdded = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
    };
    try {
        ScanTasks(db, files, [&](ScanTask&& t) {
            {
                std::lock_guard<std::mutex> g(lock);
                tasks.push_back(std::move(t));
            }
            changed.notify_one();
        });
    } catch (...) {
        stop();
        throw;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        allAdded = true;
    }
    changed.notify_all();
    // Each file's hits once its tasks are done, in the order of the index.
    std::vector<std::vector<ScanTask*>> byFile(files.names.size());
    for (ScanTask& t : tasks) {
        byFile[t.file].push_back(&t);
    }
    bool cancelled = false;
    std::vector<ArchiveHit> hits;
    for (const std::vector<ScanTask*>& fileTasks : byFile) {
        for (ScanTask* t : fileTasks) {
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return t->done; });
            }
            if (t->error) {
                stop();
                std::rethrow_exception(t->error);
            }
            cancelled = cancelled || t->result == SearchResult::Cancelled || Cancelled(o);
            std::move(t->hits.begin(), t->hits.end(), std::back_inserter(hits));
            t->hits.clear();
        }
        std::sort(hits.begin(), hits.end(), [](const ArchiveHit& a, const ArchiveHit& b) {
            return std::make_tuple(a.hit.kind, a.hit.index, a.hit.position) <
                   std::make_tuple(b.hit.kind, b.hit.index, b.hit.position);
        });
        for (const ArchiveHit& h : hits) {
            if (!cancelled) {
                onHit(h);
            }
        }
        hits.clear();
    }
    stop();
    return !cancelled;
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
        Verifier verify(files, net, options);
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
            for (size_t n = 0; s.Step(); ++n) {
                if ((n & 1023) == 0 && Cancelled(options)) {
                    result = SearchResult::Cancelled;
                    return;
                }
                ArchiveHit h = HitFromRow(s, 0);
                if (wanted.count(h.file) != 0 && verify.Check(h)) {
                    onHit(h);
                }
            }
            return;
        }
        const std::string query = TrigramQuery(db, options.words);
        bool scan = query.empty() || plan == ArchivePlan::Scan;
        if (!scan && plan == ArchivePlan::Auto) {
            scan = ManyCandidates(db, query);
        }
        if (scan) {
            if (!ScanArchive(db, files, net, options, onHit)) {
                result = SearchResult::Cancelled;
            }
            return;
        }
        Stmt s(db, "SELECT " HIT_COLUMNS
                   " FROM body JOIN articles a ON a.chunk=body.rowid JOIN files f ON"
                   " f.id=a.file WHERE body MATCH ? ORDER BY f.name, a.kind, a.idx");
        s.Bind(1, query);
        for (size_t n = 0; s.Step(); ++n) {
            if ((n & 255) == 0 && Cancelled(options)) {
                result = SearchResult::Cancelled;
                return;
            }
            ArchiveHit h = HitFromRow(s, 0);
            if (wanted.count(h.file) != 0 && verify.Check(h)) {
                onHit(h);
            }
        }
    });
    if (!problem.empty()) {
        feedback.Message(problem, Icon::Stop, kErrorTitle);
        return SearchResult::Unreadable;
    }
    return result;
}

}  // namespace qwd
