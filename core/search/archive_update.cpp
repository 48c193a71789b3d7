#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "core/log/cut_files.h"
#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "core/search/archive_db.h"
#include "core/search/archive_index.h"
#include "core/search/archive_update.h"
#include "core/search/fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace archive_db {
namespace {

constexpr const char* kIndexing = "検索用の索引を更新しています";
constexpr size_t kCheckBytes = 4096;
// The distinct trigrams of a chunk; a chunk with more is a candidate of every
// search, its texts read back from the cut file.
constexpr size_t kMaxTrigrams = 1 << 18;

uint64_t Fnv(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// A hash of `len` bytes of a file from `offset`.
int64_t HashRange(std::FILE* f, int64_t offset, size_t len) {
    std::string bytes(len, '\0');
    if (fseeko(f, offset, SEEK_SET) != 0) {
        return 0;
    }
    bytes.resize(std::fread(bytes.data(), 1, len, f));
    return static_cast<int64_t>(Fnv(bytes));
}

// What the index of a file depends on besides its bytes.
std::string Layout(const NetData& net, bool bom) {
    std::string s = bom ? "bom" : "nobom";
    auto add = [&](std::string_view v) {
        s += '\x1F';
        s += v;
    };
    auto item = [&](const HeaderItem& i) {
        add(std::to_string(i.Line) + "," + i.Delimiter + "," + std::to_string(i.Offset) + "," +
            std::to_string(i.Length));
    };
    add(net.charset == Charset::Utf8 ? "utf8" : "cp932");
    add(net.mailheader);
    add(net.bbsheader);
    add(std::to_string(net.MailLines));
    add(std::to_string(net.BBSLines));
    for (const HeaderItem* i : {&net.MailNumberItem, &net.MailWriterIDItem, &net.MailWriterItem,
                                &net.MailTitleItem, &net.BBSBoardIDItem, &net.BBSNumberItem,
                                &net.BBSWriterIDItem, &net.BBSWriterItem, &net.BBSTitleItem}) {
        item(*i);
    }
    add("endmarks");
    for (const std::string& m : net.EndMarks) {
        add(m);
    }
    add("titlecuts");
    for (const std::string& c : net.TitleCuts) {
        add(c);
    }
    return s;
}

// A set of trigrams (three code points packed in 63 bits) that remembers
// the order they came in; cleared for each chunk without freeing.
class TrigramSet {
  public:
    void Clear() {
        m_order.clear();
        if (++m_stamp == 0) {
            std::fill(m_stamps.begin(), m_stamps.end(), 0);
            m_stamp = 1;
        }
    }
    void Add(uint64_t g) {
        if (m_order.size() * 2 >= m_keys.size()) {
            Grow();
        }
        const size_t mask = m_keys.size() - 1;
        for (size_t i = Hash(g) & mask;; i = (i + 1) & mask) {
            if (m_stamps[i] != m_stamp) {
                m_stamps[i] = m_stamp;
                m_keys[i] = g;
                m_order.push_back(g);
                return;
            }
            if (m_keys[i] == g) {
                return;
            }
        }
    }
    const std::vector<uint64_t>& Items() const { return m_order; }

  private:
    static size_t Hash(uint64_t g) {
        return static_cast<size_t>((g * 0x9E3779B97F4A7C15ull) >> 20);
    }
    void Grow() {
        const size_t n = std::max<size_t>(1024, m_keys.size() * 2);
        m_keys.assign(n, 0);
        m_stamps.assign(n, 0);
        m_stamp = 1;
        const size_t mask = n - 1;
        for (uint64_t g : m_order) {
            size_t i = Hash(g) & mask;
            while (m_stamps[i] == m_stamp) {
                i = (i + 1) & mask;
            }
            m_stamps[i] = m_stamp;
            m_keys[i] = g;
        }
    }
    std::vector<uint64_t> m_keys;
    std::vector<uint32_t> m_stamps;
    std::vector<uint64_t> m_order;
    uint32_t m_stamp = 1;
};

// What the full-text index gets of folded article texts: each distinct
// trigram of their lines once, one a line. The index only says which
// articles hold which trigrams (candidates are read back and checked), and
// no word holds a line break. A line's folded text comes in parts: the
// window goes on from one to the next.
struct TrigramWindow {
    uint64_t window = 0;
    int filled = 0;
    void Add(std::string_view folded, TrigramSet& grams) {
        for (size_t i = 0; i < folded.size();) {
            const char32_t c = NextChar(folded, i);
            if (c == U'\r' || c == U'\n') {
                filled = 0;
                continue;
            }
            window = ((window << 21) | (c & 0x1FFFFF)) & ((uint64_t{1} << 63) - 1);
            if (++filled >= 3) {
                grams.Add(window);
            }
        }
    }
};
std::string TermList(const TrigramSet& grams) {
    std::string out;
    out.reserve(grams.Items().size() * 10);
    for (uint64_t g : grams.Items()) {
        AppendUtf8(out, static_cast<char32_t>((g >> 42) & 0x1FFFFF));
        AppendUtf8(out, static_cast<char32_t>((g >> 21) & 0x1FFFFF));
        AppendUtf8(out, static_cast<char32_t>(g & 0x1FFFFF));
        out.push_back('\n');
    }
    return out;
}

struct FileState {
    int64_t id = 0;
    std::string layout;
    int64_t indexedEnd = 0, lastStart = 1, mailBefore = 0, bbsBefore = 0, head = 0, tail = 0;
};

bool ReadFileState(Db& db, const std::string& name, FileState& st) {
    Stmt s(db,
           "SELECT id, layout, indexed_end, last_start, mail_before, bbs_before, head, tail"
           " FROM files WHERE name=?");
    s.Bind(1, name);
    if (!s.Step()) {
        return false;
    }
    st = {s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5), s.Int(6), s.Int(7)};
    return true;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

class Indexer {
  public:
    Indexer(Db& db, const NetData& net, Feedback& fb, const std::atomic<bool>* cancel,
            int64_t total)
        : m_db(db),
          m_net(net),
          m_fb(fb),
          m_cancel(cancel),
          m_total(total),
          m_insertArticle(db,
                          "INSERT INTO articles(file, kind, idx, position, board, number, writer,"
                          " wid, title, ftitle, fwriter, fwid, chunk)"
                          " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
          m_setChunk(db, "UPDATE articles SET chunk=id WHERE id=?"),
          m_insertBody(db, "INSERT INTO body(rowid, text) VALUES(?, ?)") {}

    // False when cancelled.
    bool File(const std::string& folder, const std::string& name) {
        const std::string path = AddPath(folder, name);
        if (Unchanged(path, name)) {
            m_done += std::max<int64_t>(0, FileSize(path));
            return true;
        }
        LineReader scan;
        ArticleTextReader texts;
        if (!scan.Open(path) || !texts.Open(path)) {
            return true;  // gone meanwhile: left for the next update
        }
        std::FILE* f = OpenPlainFile(path);
        if (f == nullptr) {
            return true;
        }
        const int64_t size = scan.Size();
        const std::string layout = Layout(m_net, scan.StartsWithBom());

        m_db.Exec("BEGIN IMMEDIATE");
        FileState st;
        bool known = ReadFileState(m_db, name, st);
        bool valid =
            known && st.layout == layout && size >= st.indexedEnd &&
            st.head ==
                HashRange(f, 0,
                          static_cast<size_t>(std::min<int64_t>(st.indexedEnd, kCheckBytes))) &&
            st.tail == TailHash(f, st.indexedEnd);
        if (valid && size == st.indexedEnd) {
            std::fclose(f);
            m_db.Exec("COMMIT");
            m_done += size;
            return true;
        }
        if (!known) {
            Stmt ins(m_db, "INSERT INTO files(name) VALUES(?)");
            ins.Bind(1, name).Run();
            st = FileState{};
            st.id = sqlite3_last_insert_rowid(m_db.get());
        }
        if (!valid) {
            st.lastStart = 1;
            st.mailBefore = st.bbsBefore = 0;
        }
        {
            // The last article may have grown: it is read again.
            Stmt del(m_db, "DELETE FROM articles WHERE file=? AND position>=?");
            del.Bind(1, st.id).Bind(2, st.lastStart).Run();
        }
        const LogLayout ll = LogLayout(m_net, scan.StartsWithBom());
        int64_t counts[2] = {st.mailBefore, st.bbsBefore};
        int64_t lastStart = st.lastStart, mailBefore = st.mailBefore, bbsBefore = st.bbsBefore;
        const int64_t base = m_done;
        bool cancelled = false;
        std::vector<Pending> batch;
        ScanArticleStarts(
            scan, ll, st.lastStart,
            [&](ArticleKind kind, int64_t pos, const std::vector<std::string>& block) {
                if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
                    cancelled = true;
                    return false;
                }
                const int k = kind == ArticleKind::Mail ? 0 : 1;
                lastStart = pos;
                mailBefore = counts[0];
                bbsBefore = counts[1];
                batch.push_back({k, ++counts[k], pos, ExtractHeader(m_net, ll, kind, block), {}});
                if (batch.size() >= kBatch) {
                    Store(path, ll, st.id, batch);
                }
                if (base + pos >= m_nextReport) {
                    m_fb.Progress(kIndexing, base + pos, m_total);
                    m_nextReport = base + pos + kProgressStep;
                }
                return true;
            });
        Store(path, ll, st.id, batch);
        Flush(st.id);
        if (cancelled) {
            std::fclose(f);
            m_db.Exec("ROLLBACK");
            return false;
        }
        // Everything up to where the scan stopped is indexed.
        const int64_t end = scan.Position() - 1;
        Stmt up(m_db,
                "UPDATE files SET layout=?, indexed_end=?, last_start=?, mail_before=?,"
                " bbs_before=?, head=?, tail=? WHERE id=?");
        up.Bind(1, layout)
            .Bind(2, end)
            .Bind(3, lastStart)
            .Bind(4, mailBefore)
            .Bind(5, bbsBefore)
            .Bind(6, HashRange(f, 0, static_cast<size_t>(std::min<int64_t>(end, kCheckBytes))))
            .Bind(7, TailHash(f, end))
            .Bind(8, st.id)
            .Run();
        std::fclose(f);
        m_db.Exec("COMMIT");
        m_done += size;
        return true;
    }

  private:
    // The quick look of every search: the size and the two hashes, without
    // a transaction (the full test is made again inside one).
    bool Unchanged(const std::string& path, const std::string& name) {
        FileState st;
        if (!ReadFileState(m_db, name, st)) {
            return false;
        }
        std::FILE* f = OpenPlainFile(path);
        if (f == nullptr) {
            return false;
        }
        char bom[3] = {};
        const bool hasBom = std::fread(bom, 1, 3, f) == 3 && std::string_view(bom, 3) == kUtf8Bom;
        const bool same =
            fseeko(f, 0, SEEK_END) == 0 && ftello(f) == st.indexedEnd &&
            st.layout == Layout(m_net, hasBom) &&
            st.head ==
                HashRange(f, 0,
                          static_cast<size_t>(std::min<int64_t>(st.indexedEnd, kCheckBytes))) &&
            st.tail == TailHash(f, st.indexedEnd);
        std::fclose(f);
        return same;
    }

    struct Pending {
        int kind;
        int64_t idx;
        int64_t position;
        HeaderFields h;
        std::string text;  // the trigrams of its chunk when first in one
    };
    static constexpr size_t kBatch = 2048;

    // Reading and folding the texts is about a third of the work: batches
    // are folded on a few threads while the one before is inserted.
    void Store(const std::string& path, const LogLayout& ll, int64_t file,
               std::vector<Pending>& batch) {
        auto folding = std::make_shared<std::vector<Pending>>(std::move(batch));
        batch.clear();
        std::future<void> next =
            std::async(std::launch::async, [folding, &path, &ll] { Fold(path, ll, *folding); });
        Flush(file);
        m_folding = std::move(next);
        m_folded = std::move(folding);
    }
    // Inserts the batch being folded, if any.
    void Flush(int64_t file) {
        if (!m_folding.valid()) {
            return;
        }
        m_folding.get();
        const std::vector<Pending>& batch = *m_folded;
        int64_t chunk = 0;
        for (size_t i = 0; i < batch.size(); ++i) {
            const Pending& a = batch[i];
            const bool first = i % kChunk == 0;
            m_insertArticle.Bind(1, file)
                .Bind(2, a.kind)
                .Bind(3, a.idx)
                .Bind(4, a.position)
                .Bind(5, Item(a.h.BoardID))
                .Bind(6, a.h.Number)
                .Bind(7, Item(a.h.Writer))
                .Bind(8, Item(a.h.WriterID))
                .Bind(9, Item(a.h.Title))
                .Bind(10, Item(FoldText(a.h.Title)))
                .Bind(11, Item(FoldText(a.h.Writer)))
                .Bind(12, Item(FoldText(a.h.WriterID)));
            if (!first) {
                m_insertArticle.Bind(13, chunk);
            }
            m_insertArticle.Run();
            if (first) {
                chunk = sqlite3_last_insert_rowid(m_db.get());
                m_setChunk.Bind(1, chunk).Run();
                m_insertBody.Bind(1, chunk).Bind(2, a.text).Run();
            }
        }
        m_folded.reset();
    }
    static void Fold(const std::string& path, const LogLayout& ll, std::vector<Pending>& batch) {
        const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                ArticleTextReader texts;
                if (!texts.Open(path)) {
                    return;
                }
                TrigramSet grams;
                for (size_t c = w * kChunk; c < batch.size(); c += workers * kChunk) {
                    grams.Clear();
                    bool every = false;
                    for (size_t i = c; i < std::min(batch.size(), c + kChunk) && !every; ++i) {
                        every = !AddArticleTrigrams(texts, batch[i].position, ll, grams);
                    }
                    batch[c].text = every ? std::string(kEveryTerm) + "\n" : TermList(grams);
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }

    // The trigrams of an article's folded lines, read line by line in
    // bounded memory; false when the set grew past kMaxTrigrams.
    static bool AddArticleTrigrams(ArticleTextReader& texts, int64_t position, const LogLayout& ll,
                                   TrigramSet& grams) {
        TrigramWindow window;
        LineFolder folder(ll.cs, [&](std::string_view part) { window.Add(part, grams); });
        texts.Lines(position, ll, [&](std::string_view piece, bool lineStart, bool lineEnd) {
            if (lineStart) {
                window = TrigramWindow{};
            }
            folder.Add(piece);
            if (lineEnd) {
                folder.End();
            }
            return grams.Items().size() <= kMaxTrigrams;
        });
        return grams.Items().size() <= kMaxTrigrams;
    }

    static std::string Item(std::string_view utf8) { return Utf8Start(utf8, kMaxItem); }

    static int64_t TailHash(std::FILE* f, int64_t end) {
        const int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(kCheckBytes));
        return HashRange(f, from, static_cast<size_t>(end - from));
    }

    Db& m_db;
    const NetData& m_net;
    Feedback& m_fb;
    const std::atomic<bool>* m_cancel;
    int64_t m_total;
    int64_t m_done = 0;
    int64_t m_nextReport = kProgressStep;
    Stmt m_insertArticle;
    Stmt m_setChunk;
    Stmt m_insertBody;
    std::future<void> m_folding;
    std::shared_ptr<std::vector<Pending>> m_folded;
};

}  // namespace

bool Update(Db& db, const ArchiveFiles& files, const NetData& net, Feedback& fb,
            const std::atomic<bool>* cancel) {
    int64_t total = 0;
    for (const std::string& n : files.names) {
        total += std::max<int64_t>(0, FileSize(AddPath(files.folder, n)));
    }
    Indexer indexer(db, net, fb, cancel, total);
    for (const std::string& n : files.names) {
        if (!indexer.File(files.folder, n)) {
            return false;
        }
    }
    // Files that are gone, or are no longer plain files (a cut file of
    // another network sharing the folder stays).
    std::set<std::string> present(files.names.begin(), files.names.end());
    std::vector<int64_t> gone;
    {
        Stmt s(db, "SELECT id, name FROM files");
        while (s.Step()) {
            if (present.count(s.Text(1)) == 0 && !IsPlainFile(AddPath(files.folder, s.Text(1)))) {
                gone.push_back(s.Int(0));
            }
        }
    }
    for (int64_t id : gone) {
        db.Exec("BEGIN IMMEDIATE");
        Stmt a(db, "DELETE FROM articles WHERE file=?");
        a.Bind(1, id).Run();
        Stmt f(db, "DELETE FROM files WHERE id=?");
        f.Bind(1, id).Run();
        db.Exec("COMMIT");
    }
    return true;
}

}  // namespace archive_db

bool UpdateArchiveIndex(const ArchiveFiles& files, const NetData& net, Feedback& feedback,
                        const std::atomic<bool>* cancel) {
    return archive_db::WithDatabase(
               files.folder,
               [&](archive_db::Db& db) { archive_db::Update(db, files, net, feedback, cancel); })
        .empty();
}
}  // namespace qwd
