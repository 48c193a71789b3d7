#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "core/log/cut_files.h"
#include "core/log/cut_log.h"
#include "core/log/log_scan.h"
#include "core/network/net_data.h"
#include "core/search/archive_db.h"
#include "core/search/archive_index.h"
#include "core/search/archive_update.h"
#include "core/search/article_access.h"
#include "core/search/cp932_fold.h"
#include "core/search/search_fold.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace archive_db {
namespace {

constexpr const char* kIndexing = "検索用の索引を更新しています";
constexpr size_t kCheckBytes = 4096;
// The most bytes of a piece of a file, read on a thread of its own (as the
// log's own scan reads them, from a line where indexing stands).
constexpr int64_t kPieceBytes = int64_t{8} << 20;
// The text whose postings are made in memory as one segment.
constexpr int64_t kSegmentBytes = int64_t{256} << 20;
// A search reads a row per segment for each of its keys: past this many
// segments the smallest are merged. A segment whose chunks are a quarter
// gone is written again without them.
constexpr size_t kMaxSegments = 8;
// Postings under this many bytes are kept as one segment: merging them
// takes little, and each segment lists its keys anew.
constexpr int64_t kSmallIndex = int64_t{1} << 20;
// The last chunk number given: none is given twice, as lists of segments
// not yet written again still hold those of chunks gone.
constexpr const char* kLastChunk = "last_chunk";
// How far the folding threads may go ahead of the writing one.
constexpr size_t kAhead = 32;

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
std::string LayoutKey(const NetData& net, bool bom) {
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

// The distinct keys of a chunk's trigrams (three code points packed in 63
// bits), in a small open table (a key is itself a hash) that stays in the
// cache; cleared for each chunk by emptying the places it took.
class ChunkKeys {
  public:
    ChunkKeys() : m_slots(1 << 14, 0) {}
    void Add(uint64_t gram) {
        const uint32_t key = TrigramKey(gram);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = key & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == key + 1) {
                return;
            }
            if (m_slots[i] == 0) {
                m_slots[i] = key + 1;
                m_keys.push_back(key);
                m_at.push_back(static_cast<uint32_t>(i));
                if (m_keys.size() * 2 > m_slots.size()) {
                    Grow();
                }
                return;
            }
        }
    }
    size_t Size() const { return m_keys.size(); }
    const std::vector<uint32_t>& Keys() const { return m_keys; }
    void Clear() {
        for (uint32_t i : m_at) {
            m_slots[i] = 0;
        }
        m_keys.clear();
        m_at.clear();
    }

  private:
    void Grow() {
        m_slots.assign(m_slots.size() * 2, 0);
        const size_t mask = m_slots.size() - 1;
        m_at.clear();
        for (uint32_t key : m_keys) {
            size_t i = key & mask;
            while (m_slots[i] != 0) {
                i = (i + 1) & mask;
            }
            m_slots[i] = key + 1;
            m_at.push_back(static_cast<uint32_t>(i));
        }
    }
    std::vector<uint32_t> m_slots;  // key + 1, or 0 where free
    std::vector<uint32_t> m_keys;
    std::vector<uint32_t> m_at;  // the places taken
};

// The trigrams of folded article texts, each distinct key once. The index
// only says which chunks hold which trigrams (candidates are scanned), and
// no trigram of a search holds a line break. A line's folded text comes in
// parts: the window goes on from one to the next.
struct TrigramWindow {
    uint64_t window = 0;
    int filled = 0;
    void Add(char32_t c, ChunkKeys& grams) {
        if (c == U'\r' || c == U'\n') {
            filled = 0;
            return;
        }
        window = ((window << 21) | (c & 0x1FFFFF)) & ((uint64_t{1} << 63) - 1);
        if (++filled >= 3) {
            grams.Add(window);
        }
    }
    void Add(std::u32string_view folded, ChunkKeys& grams) {
        for (char32_t c : folded) {
            Add(c, grams);
        }
    }
};
struct FileState {
    int64_t id = 0;
    std::string layout;
    int64_t indexedEnd = 0, lastStart = 1, mailBefore = 0, bbsBefore = 0, head = 0, tail = 0;
};

// The file's row; a row that does not add up makes the database anew.
bool ReadFileState(Db& db, const std::string& name, FileState& st) {
    Stmt s(db,
           "SELECT id, layout, indexed_end, last_start, mail_before, bbs_before, head, tail"
           " FROM files WHERE name=?");
    s.Bind(1, name);
    if (!s.Step()) {
        return false;
    }
    st = {s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5), s.Int(6), s.Int(7)};
    if (st.indexedEnd < 0 || st.lastStart < 1 || st.lastStart > st.indexedEnd + 1 ||
        st.mailBefore < 0 || st.bbsBefore < 0) {
        Corrupt();
    }
    return true;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

int64_t MetaCount(Db& db, const char* key) {
    Stmt s(db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key=?");
    s.Bind(1, key);
    return s.Step() ? s.Int(0) : 0;
}

void SetMetaCount(Db& db, const char* key, int64_t n) {
    Stmt s(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
    s.Bind(1, key).Bind(2, n).Run();
}

int64_t TailHash(std::FILE* f, int64_t end) {
    const int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(kCheckBytes));
    return HashRange(f, from, static_cast<size_t>(end - from));
}

int64_t HeadHash(std::FILE* f, int64_t end) {
    return HashRange(f, 0, static_cast<size_t>(std::min<int64_t>(end, kCheckBytes)));
}

// A file to index from `from` on, after `before` mail and board articles.
struct Job {
    std::string path;
    int64_t id = 0;
    int64_t size = 0;
    std::string layout;
    std::unique_ptr<LogLayout> ll;
    int64_t from = 1;
    int64_t before[2] = {0, 0};
    int64_t head = 0, tail = 0;  // hashes of the file as scanned
    // Where the last chunk starts and the articles before it.
    int64_t lastStart = 1;
    int64_t lastBefore[2] = {0, 0};
};

// What one piece of a file gives: its chunks and their keys.
struct PieceChunk {
    int64_t start = 0, end = 0;
    int64_t before[2] = {0, 0};  // in the piece
};
struct PieceWork {
    size_t job = 0;
    int64_t start = 0, end = 0;
    int64_t counts[2] = {0, 0};
    std::vector<PieceChunk> chunks;
    // Key << kChunkBits | chunk in the piece, by chunk, then GroupEntries.
    std::vector<uint64_t> entries;
    bool unreadable = false;
    bool done = false;
    std::exception_ptr error;
};
constexpr int kChunkBits = 24;

// Folds a line's text into the window, line by line: a piece of a text
// may hold several lines.
class TextFolder {
  public:
    explicit TextFolder(Charset cs) : m_cs(cs) {}
    // Stops early once the chunk has more than kMaxTrigrams keys.
    void Text(std::string_view lines, ChunkKeys& grams) {
        for (size_t at = 0; at < lines.size();) {
            size_t nl = lines.find('\n', at);
            const size_t end = nl == std::string_view::npos ? lines.size() : nl;
            if (!Line(lines.substr(at, end - at), grams)) {
                return;
            }
            at = end + 1;
        }
    }

  private:
    // A line folded a slice at a time: the reader may give one of many
    // megabytes.
    bool Line(std::string_view line, ChunkKeys& grams) {
        constexpr size_t kSlice = 64 << 10;
        m_window = TrigramWindow{};
        for (size_t at = 0;; at += kSlice) {
            const std::string_view slice = line.substr(std::min(at, line.size()), kSlice);
            const bool last = at + kSlice >= line.size();
            const bool full = grams.Size() > kMaxTrigrams;
            m_folded.clear();
            if (m_cs == Charset::Cp932) {
                m_cp932.Add(full ? std::string_view() : slice, m_folded);
                if (last || full) {
                    m_cp932.End(m_folded);
                }
            } else {
                m_utf8.Add(full ? std::string_view() : slice, m_folded);
                if (last || full) {
                    m_utf8.End(m_folded);
                }
            }
            if (!full) {
                m_window.Add(m_folded, grams);
            }
            if (full) {
                return false;
            }
            if (last) {
                return true;
            }
        }
    }

    Charset m_cs;
    Cp932LineFolder m_cp932;
    std::u32string m_folded;
    Utf8LineFolder m_utf8;
    TrigramWindow m_window;
};

// Orders a piece's entries by their keys' groups of 2^kMinShift, each
// group's in the order they came (chunk by chunk), as WriteSegment takes
// them.
void GroupEntries(std::vector<uint64_t>& entries) {
    constexpr size_t kFineGroups = (kEveryKey >> kMinShift) + 1;
    std::vector<size_t> at(kFineGroups + 1, 0);
    for (uint64_t e : entries) {
        ++at[((e >> kChunkBits) >> kMinShift) + 1];
    }
    for (size_t g = 1; g <= kFineGroups; ++g) {
        at[g] += at[g - 1];
    }
    std::vector<uint64_t> out(entries.size());
    for (uint64_t e : entries) {
        out[at[(e >> kChunkBits) >> kMinShift]++] = e;
    }
    entries.swap(out);
}

// Reads a piece of a file: its articles cut into chunks, and each chunk's
// keys from its articles' folded texts.
void FoldPiece(PieceWork& w, const Job& job, const std::atomic<bool>* cancel) {
    LineReader lines;
    if (!lines.Open(job.path)) {
        w.unreadable = true;  // gone meanwhile: left for the next update
        return;
    }
    PieceArticles piece;
    ChunkKeys grams;
    TextFolder folder(job.ll->cs);
    std::vector<size_t> firsts;  // each chunk's first article
    bool every = false;
    size_t current = static_cast<size_t>(-1);
    auto finish = [&] {
        if (firsts.empty()) {
            return;
        }
        const uint64_t c = firsts.size() - 1;
        if (every) {
            w.entries.push_back(uint64_t{kEveryKey} << kChunkBits | c);
        }
        for (uint32_t k : grams.Keys()) {
            w.entries.push_back(uint64_t{k} << kChunkBits | c);
        }
        grams.Clear();
        every = false;
    };
    auto text = [&](size_t k, std::string_view t) {
        if (k != current) {
            current = k;
            const bool starts =
                firsts.empty() || k - firsts.back() >= kChunkArticles ||
                piece.articles[k].position - piece.articles[firsts.back()].position >= kChunkBytes;
            if (starts) {
                finish();
                firsts.push_back(firsts.empty() ? 0 : k);
            }
        }
        if (!every) {
            folder.Text(t, grams);
            if (grams.Size() > kMaxTrigrams) {
                every = true;
                grams.Clear();
            }
        }
    };
    if (!ScanPieceArticles(lines, *job.ll, w.start, w.end, false, piece, text, cancel)) {
        return;
    }
    if (firsts.empty() && !piece.articles.empty()) {
        firsts.push_back(0);
    }
    finish();
    if (firsts.size() >= (size_t{1} << kChunkBits)) {
        throw DbError(SQLITE_FULL, "chunks");
    }
    GroupEntries(w.entries);
    w.counts[0] = static_cast<int64_t>(piece.counts[0]);
    w.counts[1] = static_cast<int64_t>(piece.counts[1]);
    int64_t seen[2] = {0, 0};
    for (size_t c = 0, a = 0; c < firsts.size(); ++c) {
        const size_t next = c + 1 < firsts.size() ? firsts[c + 1] : piece.articles.size();
        PieceChunk& chunk = w.chunks.emplace_back();
        chunk.start = piece.articles[firsts[c]].position;
        chunk.end = piece.articles[next - 1].position + 1;
        chunk.before[0] = seen[0];
        chunk.before[1] = seen[1];
        for (; a < next; ++a) {
            ++seen[piece.articles[a].kind == ArticleKind::Mail ? 0 : 1];
        }
    }
}

// Runs FoldPiece over the pieces on a few threads, at most kAhead past the
// one the caller has taken; the caller takes them in order.
class PiecePool {
  public:
    static constexpr size_t kThreads = 8;  // at most
    PiecePool(std::vector<PieceWork>& work, const std::vector<Job>& jobs,
              const std::atomic<bool>* cancel)
        : m_work(work), m_jobs(jobs), m_cancel(cancel) {
        const size_t workers = std::min<size_t>(
            work.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kThreads));
        for (size_t i = 0; i < workers; ++i) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // the threads there are do the work
            }
        }
    }
    ~PiecePool() {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    PiecePool(const PiecePool&) = delete;
    PiecePool& operator=(const PiecePool&) = delete;

    // Piece `k`, folded; the pieces before it are no longer used.
    PieceWork& Take(size_t k) {
        std::unique_lock<std::mutex> g(m_lock);
        m_taken = k;
        m_wake.notify_all();
        if (m_threads.empty() && m_next == k) {
            ++m_next;
            g.unlock();
            Run(k);
            g.lock();
        }
        m_wake.wait(g, [&] { return m_work[k].done; });
        if (m_work[k].error) {
            std::rethrow_exception(m_work[k].error);
        }
        return m_work[k];
    }

  private:
    void Run(size_t k) {
        PieceWork& w = m_work[k];
        try {
            FoldPiece(w, m_jobs[w.job], m_cancel);
        } catch (...) {
            w.error = std::current_exception();
        }
        std::lock_guard<std::mutex> g(m_lock);
        w.done = true;
        m_wake.notify_all();
    }
    void Work() {
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            m_wake.wait(
                g, [&] { return m_stop || (m_next < m_work.size() && m_next < m_taken + kAhead); });
            if (m_stop) {
                return;
            }
            const size_t k = m_next++;
            g.unlock();
            Run(k);
            g.lock();
        }
    }

    std::vector<PieceWork>& m_work;
    const std::vector<Job>& m_jobs;
    const std::atomic<bool>* m_cancel;
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake;
    size_t m_next = 0, m_taken = 0;
    bool m_stop = false;
};

// A segment's rows from its keys' lists, given in key order: a row per
// group of 2^shift keys holding any, each handed on once it is complete.
class RowMaker {
  public:
    using RowFn = std::function<void(uint32_t group, const std::string& blob)>;
    RowMaker(int shift, int64_t base, RowFn row)
        : m_shift(shift), m_base(base), m_row(std::move(row)) {}
    void Add(uint32_t key, std::vector<int64_t>&& chunks) {
        const uint32_t group = key >> m_shift;
        if (group != m_group) {
            Finish();
            m_group = group;
        }
        m_lists.push_back({key & ((uint32_t{1} << m_shift) - 1), std::move(chunks)});
    }
    void Finish() {
        if (!m_lists.empty()) {
            m_row(m_group, EncodeGroup(m_lists, m_base));
            m_lists.clear();
        }
    }

  private:
    int m_shift;
    int64_t m_base;
    RowFn m_row;
    uint32_t m_group = 0;
    std::vector<GroupList> m_lists;
};

// The rows of a RowMaker stored as they come.
class SegmentWriter {
  public:
    SegmentWriter(Db& db, int64_t seg, int shift, int64_t base)
        : m_ins(db, "INSERT INTO postings(id, data) VALUES(?, ?)"),
          m_seg(seg),
          m_rows(shift, base, [this](uint32_t group, const std::string& blob) {
              m_ins.Bind(1, RowId(m_seg, group)).BindBlob(2, blob);
              m_ins.Run();
              m_bytes += static_cast<int64_t>(blob.size());
          }) {}
    void Add(uint32_t key, std::vector<int64_t>&& chunks) { m_rows.Add(key, std::move(chunks)); }
    // The bytes of the rows written.
    int64_t Finish() {
        m_rows.Finish();
        return m_bytes;
    }

  private:
    Stmt m_ins;
    int64_t m_seg;
    int64_t m_bytes = 0;
    RowMaker m_rows;
};

// The grouping of keys that gives rows of some kilobytes for postings of
// about `bytes` bytes.
int ShiftFor(int64_t bytes) {
    constexpr int64_t kRowBytes = 8192;
    int shift = static_cast<int>(kKeyBits);
    while (shift > kMinShift && (bytes >> (static_cast<int>(kKeyBits) - shift)) > kRowBytes) {
        --shift;
    }
    return shift;
}

int64_t AddSegment(Db& db) {
    Stmt add(db, "INSERT INTO segs(chunks, shift, base, bytes) VALUES(0, ?, 1, 0)");
    add.Bind(1, static_cast<int64_t>(kKeyBits)).Run();
    const int64_t seg = sqlite3_last_insert_rowid(db.get());
    if (seg >= (int64_t{1} << 38)) {
        Corrupt();  // not numbers this program gives
    }
    return seg;
}

void SetSegment(Db& db, int64_t seg, int64_t chunks, int shift, int64_t base, int64_t bytes) {
    Stmt up(db, "UPDATE segs SET chunks=?, shift=?, base=?, bytes=? WHERE id=?");
    up.Bind(1, chunks).Bind(2, shift).Bind(3, base).Bind(4, bytes).Bind(5, seg).Run();
}

// A segment's grouping and lowest chunk number, checked.
struct SegShape {
    int shift = kKeyBits;
    int64_t base = 1;
};
SegShape ReadShape(Db& db, int64_t seg) {
    Stmt s(db, "SELECT shift, base FROM segs WHERE id=?");
    s.Bind(1, seg);
    if (!s.Step()) {
        Corrupt();
    }
    const int64_t shift = s.Int(0), base = s.Int(1);
    if (shift < kMinShift || shift > kKeyBits || base < 1 || base >= kMaxChunk) {
        Corrupt();
    }
    return {static_cast<int>(shift), base};
}

using SegmentPieces = std::vector<std::pair<PieceWork*, int64_t>>;

// The rows of the fine groups [from, to) of the pieces' entries (each piece
// with the number of its first chunk) as `rows` makes them.
void MakeRows(const SegmentPieces& pieces, uint32_t from, uint32_t to, RowMaker& rows) {
    constexpr uint32_t kFine = uint32_t{1} << kMinShift;
    auto fine = [](uint64_t e) { return static_cast<uint32_t>((e >> kChunkBits) >> kMinShift); };
    std::vector<size_t> at(pieces.size(), 0);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const std::vector<uint64_t>& e = pieces[p].first->entries;
        at[p] = static_cast<size_t>(
            std::partition_point(e.begin(), e.end(), [&](uint64_t v) { return fine(v) < from; }) -
            e.begin());
    }
    std::vector<std::pair<size_t, size_t>> spans(pieces.size());
    std::vector<uint32_t> count(kFine);
    std::vector<size_t> offset(kFine + 1), fill(kFine);
    std::vector<int64_t> placed;
    for (uint32_t g = from; g < to; ++g) {
        // The entries of the pieces with a key of this fine group, counted
        // by key, then placed in chunk order (the pieces' chunks ascend,
        // and within each piece).
        std::fill(count.begin(), count.end(), 0);
        size_t total = 0;
        for (size_t p = 0; p < pieces.size(); ++p) {
            const std::vector<uint64_t>& e = pieces[p].first->entries;
            const size_t begin = at[p];
            while (at[p] < e.size() && fine(e[at[p]]) == g) {
                ++count[(e[at[p]] >> kChunkBits) % kFine];
                ++at[p];
            }
            spans[p] = {begin, at[p]};
            total += at[p] - begin;
        }
        if (total == 0) {
            continue;
        }
        for (uint32_t k = 0; k < kFine; ++k) {
            offset[k + 1] = offset[k] + count[k];
            fill[k] = offset[k];
        }
        placed.assign(total, 0);
        for (size_t p = 0; p < pieces.size(); ++p) {
            const std::vector<uint64_t>& e = pieces[p].first->entries;
            for (size_t i = spans[p].first; i < spans[p].second; ++i) {
                const uint64_t v = e[i];
                placed[fill[(v >> kChunkBits) % kFine]++] =
                    pieces[p].second + static_cast<int64_t>(v & ((uint64_t{1} << kChunkBits) - 1));
            }
        }
        for (uint32_t k = 0; k < kFine; ++k) {
            if (count[k] != 0) {
                rows.Add(g << kMinShift | k,
                         std::vector<int64_t>(
                             placed.begin() + static_cast<std::ptrdiff_t>(offset[k]),
                             placed.begin() + static_cast<std::ptrdiff_t>(offset[k + 1])));
            }
        }
    }
    rows.Finish();
}

// The postings of the pieces written as segment `seg`: its rows made on a
// few threads, each a stretch of whole rows, then stored in order.
void WriteSegment(Db& db, int64_t seg, int64_t chunks, const SegmentPieces& pieces) {
    size_t entries = 0;
    for (const auto& p : pieces) {
        entries += p.first->entries.size();
    }
    const int shift = ShiftFor(static_cast<int64_t>(entries) * 3 / 2);
    const int64_t base = pieces.front().second;
    const uint32_t fineGroups = (kEveryKey >> kMinShift) + 1;
    const uint32_t perRow = uint32_t{1} << (shift - kMinShift);
    const uint32_t rows = (fineGroups + perRow - 1) / perRow;
    const uint32_t parts = std::min<uint32_t>(
        rows, std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, PiecePool::kThreads));
    struct Part {
        std::vector<std::pair<uint32_t, std::string>> rows;
        std::exception_ptr error;
    };
    std::vector<Part> made(parts);
    auto make = [&](uint32_t t) {
        try {
            const uint32_t from = rows * t / parts * perRow;
            const uint32_t to = std::min(fineGroups, rows * (t + 1) / parts * perRow);
            RowMaker maker(shift, base, [&](uint32_t group, const std::string& blob) {
                made[t].rows.emplace_back(group, blob);
            });
            MakeRows(pieces, from, to, maker);
        } catch (...) {
            made[t].error = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 1; t < parts; ++t) {
        try {
            threads.emplace_back(make, t);
        } catch (const std::system_error&) {
            make(t);  // no thread: done here
        }
    }
    make(0);
    for (std::thread& t : threads) {
        t.join();
    }
    Stmt ins(db, "INSERT INTO postings(id, data) VALUES(?, ?)");
    int64_t bytes = 0;
    for (Part& part : made) {
        if (part.error) {
            std::rethrow_exception(part.error);
        }
        for (const auto& [group, blob] : part.rows) {
            ins.Bind(1, RowId(seg, group)).BindBlob(2, blob);
            ins.Run();
            bytes += static_cast<int64_t>(blob.size());
        }
    }
    SetSegment(db, seg, chunks, shift, base, bytes);
}

// A segment's lists in key order, read a row at a time; each row is
// dropped once read, so that the pages it took serve the rows written.
class SegmentReader {
  public:
    SegmentReader(Db& db, int64_t seg)
        : m_read(db, "SELECT id, data FROM postings WHERE id>=? AND id<? ORDER BY id LIMIT 1"),
          m_drop(db, "DELETE FROM postings WHERE id=?"),
          m_seg(seg),
          m_shape(ReadShape(db, seg)) {}
    // The next key and its list; false at the end.
    bool Next(uint32_t& key, std::vector<int64_t>& chunks) {
        while (m_at == m_lists.size()) {
            if (!Read()) {
                return false;
            }
        }
        key = static_cast<uint32_t>(m_group << m_shape.shift) + m_lists[m_at].slot;
        if (key > kEveryKey) {
            Corrupt();
        }
        chunks = std::move(m_lists[m_at++].chunks);
        return true;
    }

  private:
    bool Read() {
        m_read.Bind(1, RowId(m_seg, 0) + m_next).Bind(2, RowId(m_seg + 1, 0));
        if (!m_read.Step()) {
            m_read.Reset();
            return false;
        }
        const int64_t id = m_read.Int(0);
        m_group = id - RowId(m_seg, 0);
        if (m_group > (int64_t{kEveryKey} >> m_shape.shift)) {
            Corrupt();
        }
        m_lists.clear();
        m_at = 0;
        DecodeGroup(m_read.Blob(1), uint32_t{1} << m_shape.shift, m_shape.base,
                    [&](uint32_t slot, std::vector<int64_t>& chunks) {
                        m_lists.push_back({slot, std::move(chunks)});
                    });
        m_read.Reset();
        m_drop.Bind(1, id).Run();
        m_next = m_group + 1;
        return true;
    }
    Stmt m_read;
    Stmt m_drop;
    int64_t m_seg;
    SegShape m_shape;
    int64_t m_group = 0, m_next = 0;
    std::vector<GroupList> m_lists;
    size_t m_at = 0;
};

// The segments `segs` written again as one, without the chunks gone.
void MergeSegments(Db& db, std::vector<int64_t> segs) {
    // Oldest first: their lists then mostly follow one another.
    std::sort(segs.begin(), segs.end());
    std::vector<int64_t> live;
    double bytes = 0;
    {
        Stmt s(db, "SELECT id FROM chunks WHERE seg=?");
        Stmt seg(db, "SELECT chunks, bytes FROM segs WHERE id=?");
        for (int64_t id : segs) {
            const size_t before = live.size();
            s.Bind(1, id);
            while (s.Step()) {
                live.push_back(s.Int(0));
            }
            s.Reset();
            seg.Bind(1, id);
            if (seg.Step() && seg.Int(0) > 0) {
                bytes += static_cast<double>(seg.Int(1)) *
                         static_cast<double>(live.size() - before) /
                         static_cast<double>(seg.Int(0));
            }
            seg.Reset();
        }
    }
    // The chunks kept, one bit each from the lowest.
    std::sort(live.begin(), live.end());
    const int64_t low = live.empty() ? 0 : live.front();
    std::vector<bool> kept(live.empty() ? 0 : static_cast<size_t>(live.back() - low + 1), false);
    for (int64_t c : live) {
        kept[static_cast<size_t>(c - low)] = true;
    }
    auto isKept = [&](int64_t c) {
        return c >= low && c - low < static_cast<int64_t>(kept.size()) &&
               kept[static_cast<size_t>(c - low)];
    };
    const int64_t merged = AddSegment(db);
    const int shift = ShiftFor(static_cast<int64_t>(bytes));
    const int64_t base = live.empty() ? 1 : live.front();
    SegmentWriter out(db, merged, shift, base);
    std::vector<std::unique_ptr<SegmentReader>> in;
    struct Head {
        uint32_t key;
        std::vector<int64_t> chunks;
        bool more;
    };
    std::vector<Head> heads;
    for (int64_t id : segs) {
        in.push_back(std::make_unique<SegmentReader>(db, id));
        Head& h = heads.emplace_back();
        h.more = in.back()->Next(h.key, h.chunks);
    }
    std::vector<int64_t> chunks;
    for (;;) {
        uint32_t key = kEveryKey + 1;
        for (const Head& h : heads) {
            if (h.more) {
                key = std::min(key, h.key);
            }
        }
        if (key > kEveryKey) {
            break;
        }
        chunks.clear();
        for (size_t i = 0; i < heads.size(); ++i) {
            Head& h = heads[i];
            if (h.more && h.key == key) {
                for (int64_t c : h.chunks) {
                    if (isKept(c)) {
                        chunks.push_back(c);
                    }
                }
                h.more = in[i]->Next(h.key, h.chunks);
            }
        }
        if (!chunks.empty()) {
            // Each segment's list ascends; segments made one after another
            // follow each other.
            if (!std::is_sorted(chunks.begin(), chunks.end())) {
                std::sort(chunks.begin(), chunks.end());
            }
            chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
            out.Add(key, std::move(chunks));
            chunks = {};
        }
    }
    SetSegment(db, merged, static_cast<int64_t>(live.size()), shift, base, out.Finish());
    Stmt move(db, "UPDATE chunks SET seg=? WHERE seg=?");
    Stmt gone(db, "DELETE FROM segs WHERE id=?");
    for (int64_t id : segs) {
        move.Bind(1, merged).Bind(2, id).Run();
        gone.Bind(1, id).Run();
    }
    if (live.empty()) {
        gone.Bind(1, merged).Run();
    }
}

// Keeps the segments few and their lists nearly free of chunks gone.
void TidySegments(Db& db) {
    struct Seg {
        int64_t id, chunks, live;
    };
    std::vector<Seg> segs;
    int64_t bytes = 0;
    {
        Stmt s(db, "SELECT id, chunks, bytes FROM segs");
        Stmt n(db, "SELECT count(*) FROM chunks WHERE seg=?");
        while (s.Step()) {
            n.Bind(1, s.Int(0));
            segs.push_back({s.Int(0), s.Int(1), n.Step() ? n.Int(0) : 0});
            n.Reset();
            bytes += s.Int(2);
        }
    }
    std::sort(segs.begin(), segs.end(), [](const Seg& a, const Seg& b) { return a.live < b.live; });
    // Too many: the smallest become one, leaving half the most.
    // A small index is kept as one: each segment lists its keys anew.
    const size_t many = bytes < kSmallIndex && segs.size() > 1 ? segs.size()
                        : segs.size() > kMaxSegments           ? segs.size() - kMaxSegments / 2 + 1
                                                               : 0;
    std::vector<int64_t> merge;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (i < many || segs[i].live == 0 || (segs[i].chunks - segs[i].live) * 4 > segs[i].chunks) {
            merge.push_back(segs[i].id);
        }
    }
    if (!merge.empty()) {
        MergeSegments(db, merge);
    }
}

class Indexer {
  public:
    Indexer(Db& db, const NetData& net, Feedback& fb, const std::atomic<bool>* cancel,
            int64_t total)
        : m_db(db), m_net(net), m_fb(fb), m_cancel(cancel), m_total(total) {}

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
        const bool same = fseeko(f, 0, SEEK_END) == 0 && ftello(f) == st.indexedEnd &&
                          st.layout == LayoutKey(m_net, hasBom) &&
                          st.head == HeadHash(f, st.indexedEnd) &&
                          st.tail == TailHash(f, st.indexedEnd);
        std::fclose(f);
        return same;
    }

    // Inside the write transaction: what of the file must be read, its
    // chunks from there dropped. False when nothing (or it cannot be read).
    bool Plan(const std::string& folder, const std::string& name) {
        const std::string path = AddPath(folder, name);
        LineReader scan;
        if (!scan.Open(path)) {
            return false;  // gone meanwhile: left for the next update
        }
        std::FILE* f = OpenPlainFile(path);
        if (f == nullptr) {
            return false;
        }
        const int64_t size = scan.Size();
        const std::string layout = LayoutKey(m_net, scan.StartsWithBom());
        FileState st;
        const bool known = ReadFileState(m_db, name, st);
        const bool valid = known && st.layout == layout && size >= st.indexedEnd &&
                           st.head == HeadHash(f, st.indexedEnd) &&
                           st.tail == TailHash(f, st.indexedEnd);
        Job job;
        job.head = HeadHash(f, size);
        job.tail = TailHash(f, size);
        std::fclose(f);
        if (valid && size == st.indexedEnd) {
            return false;
        }
        if (!known) {
            Stmt ins(m_db,
                     "INSERT INTO files(name, layout, indexed_end, last_start, mail_before,"
                     " bbs_before, head, tail) VALUES(?, '', 0, 1, 0, 0, 0, 0)");
            ins.Bind(1, name).Run();
            st = FileState{};
            st.id = sqlite3_last_insert_rowid(m_db.get());
        }
        if (!valid) {
            st.lastStart = 1;
            st.mailBefore = st.bbsBefore = 0;
        }
        // The last chunk's last article may have grown: the chunk is read again.
        Stmt del(m_db, "DELETE FROM chunks WHERE file=? AND start>=?");
        del.Bind(1, st.id).Bind(2, st.lastStart).Run();
        job.path = path;
        job.id = st.id;
        job.size = size;
        job.layout = layout;
        job.ll = std::make_unique<LogLayout>(m_net, scan.StartsWithBom());
        job.from = job.lastStart = st.lastStart;
        job.before[0] = job.lastBefore[0] = st.mailBefore;
        job.before[1] = job.lastBefore[1] = st.bbsBefore;
        m_jobs.push_back(std::move(job));
        return true;
    }

    // Reads the planned files and stores their chunks and postings; false
    // when cancelled.
    bool Run() {
        Pieces();
        PiecePool pool(m_pieces, m_jobs, m_cancel);
        Stmt chunk(m_db,
                   "INSERT INTO chunks(id, file, seg, start, end, mail_before, bbs_before)"
                   " VALUES(?,?,?,?,?,?,?)");
        int64_t last = MetaCount(m_db, kLastChunk);
        int64_t seg = 0, segChunks = 0, segBytes = 0;
        std::vector<std::pair<PieceWork*, int64_t>> pending;
        std::vector<char> unreadable(m_jobs.size(), 0);
        auto flush = [&] {
            if (seg != 0) {
                WriteSegment(m_db, seg, segChunks, pending);
                for (auto& p : pending) {
                    std::vector<uint64_t>().swap(p.first->entries);
                }
            }
            pending.clear();
            seg = segChunks = segBytes = 0;
        };
        for (size_t k = 0; k < m_pieces.size(); ++k) {
            PieceWork& w = pool.Take(k);
            if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
                return false;
            }
            Job& job = m_jobs[w.job];
            if (!w.chunks.empty()) {
                if (seg == 0) {
                    seg = AddSegment(m_db);
                }
                pending.emplace_back(&w, last + 1);
                for (const PieceChunk& c : w.chunks) {
                    const int64_t mail = job.before[0] + c.before[0];
                    const int64_t bbs = job.before[1] + c.before[1];
                    chunk.Bind(1, ++last)
                        .Bind(2, job.id)
                        .Bind(3, seg)
                        .Bind(4, c.start)
                        .Bind(5, c.end)
                        .Bind(6, mail)
                        .Bind(7, bbs)
                        .Run();
                    job.lastStart = c.start;
                    job.lastBefore[0] = mail;
                    job.lastBefore[1] = bbs;
                }
                segChunks += static_cast<int64_t>(w.chunks.size());
                std::vector<PieceChunk>().swap(w.chunks);
            }
            job.before[0] += w.counts[0];
            job.before[1] += w.counts[1];
            segBytes += w.end - w.start;
            m_done += w.end - w.start;
            if (m_done >= m_nextReport) {
                m_fb.Progress(kIndexing, m_done, m_total);
                m_nextReport = m_done + kProgressStep;
            }
            unreadable[w.job] = unreadable[w.job] || w.unreadable;
            if ((k + 1 == m_pieces.size() || m_pieces[k + 1].job != w.job) && !unreadable[w.job]) {
                Done(job);
            }
            if (segBytes >= kSegmentBytes && k + 1 < m_pieces.size()) {
                // What is stored stays when the rest is cancelled: a file
                // not done yet keeps its row, and the next update drops its
                // new chunks with the rest from where that row stands.
                flush();
                SetMetaCount(m_db, kLastChunk, last);
                m_db.Exec("COMMIT");
                m_db.Exec("BEGIN IMMEDIATE");
            }
        }
        flush();
        SetMetaCount(m_db, kLastChunk, last);
        return true;
    }

  private:
    // The planned files' pieces: small enough that each thread gets several
    // (a cut adds a little to many files), at most kPieceBytes.
    void Pieces() {
        constexpr int64_t kLeast = int64_t{1} << 20;
        int64_t bytes = 0;
        for (const Job& job : m_jobs) {
            bytes += job.size - job.from + 1;
        }
        const int64_t pieceBytes =
            std::clamp<int64_t>(bytes / (int64_t{PiecePool::kThreads} * 4), kLeast, kPieceBytes);
        for (size_t j = 0; j < m_jobs.size(); ++j) {
            const Job& job = m_jobs[j];
            LineReader scan;
            const std::vector<int64_t> starts =
                scan.Open(job.path) ? PieceStarts(job.ll->reader, scan, job.from, pieceBytes)
                                    : std::vector<int64_t>{job.from};
            for (size_t k = 0; k < starts.size(); ++k) {
                PieceWork& w = m_pieces.emplace_back();
                w.job = j;
                w.start = starts[k];
                w.end = k + 1 < starts.size() ? starts[k + 1] : job.size + 1;
            }
        }
    }

    // Everything up to the end of the file as it was scanned is indexed.
    void Done(const Job& job) {
        Stmt up(m_db,
                "UPDATE files SET layout=?, indexed_end=?, last_start=?, mail_before=?,"
                " bbs_before=?, head=?, tail=? WHERE id=?");
        up.Bind(1, job.layout)
            .Bind(2, job.size)
            .Bind(3, job.lastStart)
            .Bind(4, job.lastBefore[0])
            .Bind(5, job.lastBefore[1])
            .Bind(6, job.head)
            .Bind(7, job.tail)
            .Bind(8, job.id)
            .Run();
    }

    Db& m_db;
    const NetData& m_net;
    Feedback& m_fb;
    const std::atomic<bool>* m_cancel;
    int64_t m_total;
    int64_t m_done = 0;
    int64_t m_nextReport = kProgressStep;
    std::vector<Job> m_jobs;
    std::vector<PieceWork> m_pieces;
};

}  // namespace

bool Update(Db& db, const ArchiveFiles& files, const NetData& net, Feedback& fb,
            const std::atomic<bool>* cancel) {
    int64_t total = 0;
    for (const std::string& n : files.names) {
        total += std::max<int64_t>(0, FileSize(AddPath(files.folder, n)));
    }
    Indexer indexer(db, net, fb, cancel, total);
    std::vector<std::string> changed;
    for (const std::string& n : files.names) {
        if (!indexer.Unchanged(AddPath(files.folder, n), n)) {
            changed.push_back(n);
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
    if (changed.empty() && gone.empty()) {
        return true;
    }
    db.Exec("BEGIN IMMEDIATE");
    try {
        for (int64_t id : gone) {
            Stmt c(db, "DELETE FROM chunks WHERE file=?");
            c.Bind(1, id).Run();
            Stmt f(db, "DELETE FROM files WHERE id=?");
            f.Bind(1, id).Run();
        }
        for (const std::string& n : changed) {
            indexer.Plan(files.folder, n);
        }
        if (!indexer.Run()) {
            db.Exec("ROLLBACK");
            return false;
        }
        TidySegments(db);
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    db.Exec("COMMIT");
    // The pages left free go back; when that cannot be done now, the next
    // update tries again.
    db.Clock().Start();
    sqlite3_exec(db.get(), "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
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
