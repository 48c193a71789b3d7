#include "core/log/log_scan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/log/article_reader.h"
#include "core/log/log_model.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

// The raw lines of one header block, copied out of the reader's buffer into
// strings that keep their capacity from article to article.
class HeaderBlock {
  public:
    explicit HeaderBlock(size_t lines) : m_lines(lines), m_views(lines) {}
    void Read(std::string_view first, size_t lines, LineReader& reader) {
        m_lines[0].assign(first);
        for (size_t k = 1; k < lines; ++k) {
            reader.ReadLine(m_lines[k]);  // empty at the end of the file
        }
        for (size_t k = 0; k < lines; ++k) {
            m_views[k] = m_lines[k];
        }
        m_count = lines;
    }
    std::span<const std::string_view> Lines() const { return {m_views.data(), m_count}; }

  private:
    std::vector<std::string> m_lines;
    std::vector<std::string_view> m_views;
    size_t m_count = 0;
};

// Appends an item's text to the table's texts; its byte length.
size_t AddText(const ArticleReader& ar, std::span<const std::string_view> block,
               const RawItem& item, std::string& text) {
    const size_t before = text.size();
    ar.AppendItem(block, item, text);
    return text.size() - before;
}

constexpr const char* kReading = "ログを読み込んでいます";

// Adds the articles whose header lines start from the reader's position up
// to `end` (a line start outside every header block, or past the file's
// end) to the two tables. `progress` is told the position of the line
// reached every kProgressStep bytes.
template <typename Progress>
void ScanPiece(const NetData& net, const ArticleReader& ar, LineReader& reader, int64_t end,
               ArticleTable& mail, ArticleTable& bbs, Progress&& progress) {
    const RawItems& items = ar.items();
    const uint32_t mailID = mail.InternBoardID("Mail");
    HeaderBlock block(
        std::max(ar.HeaderLines(ArticleKind::Mail), ar.HeaderLines(ArticleKind::Board)));
    std::string id;
    std::string lastID;
    uint32_t lastIndex = ArticleTable::kNoBoard;
    int64_t nextReport = reader.Position() - 1 + kProgressStep;
    // Body lines are passed over by searching for the two header prefixes.
    const std::string_view heads[] = {ar.prefixes().mailheader, ar.prefixes().bbsheader};
    for (;;) {
        reader.SkipToCandidateLine(heads);
        int64_t p = reader.Position();
        if (p >= end) {
            break;
        }
        if (p >= nextReport) {
            progress(p);
            nextReport = p + kProgressStep;
        }
        // Most lines are body text: look at them in the reader's buffer and
        // copy only header lines.
        std::string_view first;
        if (!reader.ReadLineView(first)) {
            break;
        }
        const ArticleKind kind = ar.Kind(first);
        if (kind == ArticleKind::None) {
            continue;
        }
        block.Read(first, ar.HeaderLines(kind), reader);
        const std::span<const std::string_view> lines = block.Lines();
        if (kind == ArticleKind::Mail) {
            const int32_t number = ar.NumberItem(lines, items.mailNumber);
            std::string& text = mail.BeginTexts();
            const size_t w = AddText(ar, lines, items.mailWriter, text);
            const size_t wid = AddText(ar, lines, items.mailWriterID, text);
            const size_t title = AddText(ar, lines, items.mailTitle, text);
            mail.AddArticle(p, mailID, number, 0, w, wid, title);
            continue;
        }
        id.clear();
        ar.AppendItem(lines, items.boardID, id);
        id.resize(UnpaddedBoardID(id).size());
        // Articles of one board come in runs.
        if (lastIndex == ArticleTable::kNoBoard || id != lastID) {
            lastIndex = bbs.InternBoardID(id);
            lastID = id;
        }
        const int32_t number = ar.NumberItem(lines, items.bbsNumber);
        std::string& text = bbs.BeginTexts();
        const size_t w = AddText(ar, lines, items.bbsWriter, text);
        const size_t wid = AddText(ar, lines, items.bbsWriterID, text);
        const size_t titleAt = text.size();
        size_t title = AddText(ar, lines, items.bbsTitle, text);
        for (const std::string& cut : net.TitleCuts) {
            if (StartsWith(std::string_view(text).substr(titleAt, title), cut)) {
                text.erase(titleAt, cut.size());
                title -= cut.size();
                break;
            }
        }
        const int32_t resFrom = ar.NumberItem(lines, items.bbsResFrom);
        bbs.AddArticle(p, lastIndex, number, resFrom, w, wid, title);
    }
}

// Room for a generous guess of the article counts of `bytes` of log, so
// that the tables do not move their records while growing; pages that stay
// unused cost nothing.
void ReserveFor(int64_t bytes, ArticleTable& mail, ArticleTable& bbs) {
    const size_t guess = static_cast<size_t>(bytes / 512);
    bbs.reserve(guess);
    mail.reserve(guess / 8);
}

// Each board's count of articles and its first article in the table.
void CountBoards(LogModel& log) {
    std::unordered_map<std::string_view, size_t> boardIndex;
    for (size_t k = 0; k < log.Boards.size(); ++k) {
        log.Boards[k].Count = 0;
        log.Boards[k].FirstArticle = 0;
        boardIndex.emplace(log.Boards[k].BoardID, k);  // the first board of an ID wins
    }
    // Per board ID of the table: the Boards entry it counts for, or none.
    constexpr size_t kNoEntry = static_cast<size_t>(-1);
    const ArticleTable& t = log.BBSArticles;
    std::vector<size_t> entryOfID(t.BoardIDCount(), kNoEntry);
    for (uint32_t k = 0; k < t.BoardIDCount(); ++k) {
        if (auto board = boardIndex.find(t.BoardIDAt(k)); board != boardIndex.end()) {
            entryOfID[k] = board->second;
        }
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (const size_t e = entryOfID[t.BoardIndex(i)]; e != kNoEntry) {
            BoardRec& b = log.Boards[e];
            ++b.Count;
            if (b.FirstArticle == 0) {
                b.FirstArticle = i + 1;
            }
        }
    }
}

}  // namespace

int64_t SafeLineStart(const ArticleReader& ar, LineReader& reader, int64_t from, int64_t limit) {
    if (!reader.Seek(from) || !reader.SkipLineBefore(limit)) {
        return 0;
    }
    const size_t needed =
        std::max(ar.HeaderLines(ArticleKind::Mail), ar.HeaderLines(ArticleKind::Board)) - 1;
    // A line's kind shows in its first bytes.
    const size_t prefixBytes =
        std::max(ar.prefixes().mailheader.size(), ar.prefixes().bbsheader.size());
    size_t plain = 0;  // lines in a row that start no article
    for (;;) {
        if (plain >= needed) {
            return reader.Position() <= reader.Size() ? reader.Position() : 0;
        }
        const bool none = ar.Kind(reader.LineStart(prefixBytes)) == ArticleKind::None;
        if (!reader.SkipLineBefore(limit)) {
            return 0;
        }
        plain = none ? plain + 1 : 0;
    }
}

namespace {

struct Piece {
    int64_t start = 1;
    int64_t end = 0;  // where the next piece starts
    ArticleTable mail;
    ArticleTable bbs;
    size_t longLines = 0;
    bool read = false;
};

std::vector<Piece> Pieces(const ArticleReader& ar, LineReader& reader, int64_t start,
                          int64_t pieceBytes) {
    const std::vector<int64_t> starts = PieceStarts(ar, reader, start, pieceBytes);
    std::vector<Piece> pieces(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        pieces[k].start = starts[k];
        pieces[k].end = k + 1 < starts.size() ? starts[k + 1] : reader.Size() + 1;
    }
    return pieces;
}

unsigned ThreadsFor(const ScanOptions& options) {
    if (options.threads > 0) {
        return options.threads;
    }
    // More threads gain little once reading the file is what takes the time.
    constexpr unsigned kMostThreads = 8;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

// Reads the pieces on up to `threads` threads, reporting the bytes done
// from the calling thread. False when a piece could not be read (the file
// could not be opened again, or is no longer the same size).
bool ReadPieces(const NetData& net, const ArticleReader& ar, const std::string& path, int64_t size,
                std::vector<Piece>& pieces, unsigned threads, Feedback& fb) {
    std::atomic<size_t> next{0};
    std::atomic<int64_t> done{0};
    std::mutex mutex;
    std::condition_variable wake;
    size_t finished = 0;
    std::exception_ptr failure;
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < pieces.size();) {
            Piece& piece = pieces[k];
            int64_t told = piece.start;
            auto progress = [&](int64_t p) {
                done += p - told;
                told = p;
                wake.notify_one();
            };
            try {
                LineReader r;
                if (r.Open(path) && r.Size() == size && r.Seek(piece.start)) {
                    ReserveFor(piece.end - piece.start, piece.mail, piece.bbs);
                    ScanPiece(net, ar, r, piece.end, piece.mail, piece.bbs, progress);
                    piece.longLines = r.LongLines();
                    piece.read = true;
                }
            } catch (...) {
                std::lock_guard lock(mutex);
                failure = std::current_exception();
            }
            progress(piece.end);
            {
                std::lock_guard lock(mutex);
                ++finished;
            }
            wake.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < std::min<size_t>(threads, pieces.size()); ++k) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads there are do the work
        }
    }
    if (workers.empty()) {
        work();
    }
    // Reports as often as a single scan does: every kProgressStep bytes.
    int64_t reported = 0;
    for (bool all = false; !all;) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, std::chrono::milliseconds(20), [&] {
                return finished == pieces.size() || done - reported >= kProgressStep;
            });
            all = finished == pieces.size();
        }
        for (const int64_t d = done;
             reported + kProgressStep <= d && reported + kProgressStep < size;) {
            reported += kProgressStep;
            fb.Progress(kReading, reported, size);
        }
    }
    for (std::thread& t : workers) {
        t.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.read; });
}

}  // namespace

std::vector<int64_t> PieceStarts(const ArticleReader& ar, LineReader& reader, int64_t start,
                                 int64_t pieceBytes) {
    const int64_t size = reader.Size();
    std::vector<int64_t> starts{start};
    for (int64_t from = start + pieceBytes; pieceBytes > 0 && from <= size; from += pieceBytes) {
        if (const int64_t s = SafeLineStart(ar, reader, from, from + pieceBytes); s > 0) {
            starts.push_back(s);
        }
    }
    return starts;
}

ScanResult ScanLog(const NetData& net, LogModel& log, Feedback& fb, const std::string& path,
                   LineReader& reader, const ScanOptions& options) {
    const ArticleReader ar(net, LogCharset(net, reader.StartsWithBom()));
    log.MailArticles.clear();
    log.BBSArticles.clear();
    const int64_t size = reader.Size();
    const unsigned threads = ThreadsFor(options);
    ScanResult result;
    bool scanned = false;
    const int64_t from = std::max<int64_t>(1, options.from);
    if (threads > 1 && options.pieceBytes > 0 && (size - from + 1) / options.pieceBytes >= 2) {
        std::vector<Piece> pieces = Pieces(ar, reader, from, options.pieceBytes);
        if (pieces.size() > 1 && ReadPieces(net, ar, path, size, pieces, threads, fb)) {
            size_t mail = 0;
            size_t bbs = 0;
            for (const Piece& p : pieces) {
                mail += p.mail.size();
                bbs += p.bbs.size();
            }
            log.MailArticles.InternBoardID("Mail");
            log.MailArticles.reserve(mail);
            log.BBSArticles.reserve(bbs);
            // Each piece's records go as soon as they are joined.
            for (Piece& p : pieces) {
                log.MailArticles.Append(std::move(p.mail));
                log.BBSArticles.Append(std::move(p.bbs));
                result.longLines += p.longLines;
            }
            result.pieces = pieces.size();
            scanned = true;
        }
    }
    if (!scanned) {
        reader.Seek(from);
        const size_t before = reader.LongLines();
        ReserveFor(size - from + 1, log.MailArticles, log.BBSArticles);
        ScanPiece(net, ar, reader, size + 1, log.MailArticles, log.BBSArticles,
                  [&](int64_t p) { fb.Progress(kReading, p - 1, size); });
        result.longLines = reader.LongLines() - before;
    }
    CountBoards(log);
    return result;
}

}  // namespace qwd
