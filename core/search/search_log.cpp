#include "core/search/search_log.h"

#include <algorithm>
#include <cstdio>

#include "core/log/log_model.h"
#include "core/network/net_data.h"
#include "core/search/raw_filter.h"
#include "core/search/search_fold.h"
#include "core/text/feedback.h"

namespace qwd {
namespace {

constexpr const char* kSearching = "検索しています";

bool Cancelled(const SearchOptions& o) {
    return o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed);
}

class ProgressTicker {
  public:
    ProgressTicker(Feedback& f, int64_t total, int64_t step)
        : m_f(f), m_total(total), m_step(step), m_next(step) {}
    void At(int64_t done) {
        if (done >= m_next) {
            m_f.Progress(kSearching, done, m_total);
            m_next = done + m_step;
        }
    }

  private:
    Feedback& m_f;
    int64_t m_total;
    int64_t m_step;
    int64_t m_next;
};

}  // namespace

std::string_view FieldOf(const ArticleTable& table, size_t i, SearchField field) {
    switch (field) {
        case SearchField::Title:
            return table.Title(i);
        case SearchField::Writer:
            return table.Writer(i);
        default:
            return table.WriterID(i);
    }
}

namespace {

using Start = ArticleStart;

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// When the line of `piece` around `at` is whole there and its folded text
// does not hold `word` (one word, without a line break), the offset after
// it: no match crosses a line end, so only the article's other lines can
// hold the word. Else npos (the article is checked as a whole). The line
// is folded as the article check folds it; a line that may go on before
// the piece or past the reader's cut is left to that check.
size_t LineWithout(std::string_view piece, size_t at, int64_t offset, Charset cs,
                   const std::vector<std::string>& word) {
    constexpr size_t npos = std::string_view::npos;
    if (word[0].find_first_of("\r\n") != std::string::npos) {
        return npos;
    }
    size_t begin = at;
    while (begin > 0 && !IsLineEnd(piece[begin - 1])) {
        --begin;
    }
    // At the piece's start the line may have begun before it (or hold the
    // file's byte order mark).
    if (begin == 0 || offset + static_cast<int64_t>(begin) == 0) {
        return npos;
    }
    size_t end = at;
    while (end < piece.size() && !IsLineEnd(piece[end])) {
        ++end;
    }
    if (end == piece.size() || end - begin >= kMaxLineLength) {
        return npos;
    }
    WordSearch search(word);
    LineFolder folder(cs, [&](std::string_view part) { search.Add(part); });
    folder.Add(piece.substr(begin, end - begin));
    folder.End();
    return search.AllFound() ? npos : end;
}

// The full-text search over articles given by their starts (in position
// order): the file is scanned in large pieces for the rarest word's byte
// patterns, and only the articles holding one are read and checked. Hits come
// in position order.
SearchResult SearchStarts(const std::string& path, const NetData& net,
                          const std::vector<Start>& starts, const SearchOptions& options,
                          ProgressTicker* progress, int64_t progressBase, const HitFn& onHit,
                          bool plainOnly = false) {
    ArticleTextReader texts;
    PieceReader pieces;
    if (!texts.Open(path)) {
        return SearchResult::Unreadable;
    }
    const LogLayout layout(net, texts.StartsWithBom());
    const int64_t first = starts.empty() ? 0 : starts.front().position - 1;
    if (!pieces.Open(path, layout.cs, plainOnly, first)) {
        return SearchResult::Unreadable;
    }
    const RawFilter filter(options.words, layout.cs, FileSample(path));
    if (filter.Never() || starts.empty()) {
        return SearchResult::Done;
    }
    const size_t word = filter.RarestWord();
    const std::vector<std::string> rarest{options.words[word]};
    std::string_view part;
    int64_t offset = 0;  // file offset of part[0]
    size_t next = 0;     // the first start not yet checked
    while (next < starts.size() && pieces.Next(part, offset)) {
        if (Cancelled(options)) {
            return SearchResult::Cancelled;
        }
        size_t from = 0;
        if (const int64_t s0 = starts[next].position - 1 - offset; s0 > 0) {
            if (s0 >= static_cast<int64_t>(part.size())) {
                continue;  // no article starts before the end of this piece
            }
            from = static_cast<size_t>(s0);
        }
        RawFilter::Scanner scan(filter, word, part);
        while (next < starts.size()) {
            const size_t at = scan.Next(from);
            if (at == std::string_view::npos) {
                break;
            }
            const int64_t hitPos = offset + static_cast<int64_t>(at) + 1;
            // The article the hit may lie in: the last start at or before it.
            auto it =
                std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(next), starts.end(),
                                 hitPos, [](int64_t p, const Start& s) { return p < s.position; });
            if (it == starts.begin() + static_cast<std::ptrdiff_t>(next)) {
                from = at + 1;  // before the next article: in no text
                continue;
            }
            const Start& a = *(it - 1);
            if (const size_t end = LineWithout(part, at, offset, layout.cs, rarest);
                end != std::string_view::npos) {
                from = end;  // the article's other lines may hold the word
                continue;
            }
            if (filter.ArticleMatches(texts, a.position, layout, options.words)) {
                onHit({a.kind, a.index, a.position});
            }
            next = static_cast<size_t>(it - starts.begin());
            if (progress != nullptr) {
                progress->At(progressBase + a.position);
            }
            if (next >= starts.size()) {
                break;
            }
            const int64_t resume = starts[next].position - 1 - offset;
            if (resume >= static_cast<int64_t>(part.size())) {
                break;
            }
            from = static_cast<size_t>(std::max<int64_t>(resume, static_cast<int64_t>(at) + 1));
        }
    }
    return SearchResult::Done;
}

}  // namespace

SearchResult SearchArticleStarts(const std::string& path, const NetData& net,
                                 const std::vector<ArticleStart>& starts,
                                 const SearchOptions& options, const HitFn& onHit) {
    return SearchStarts(path, net, starts, options, nullptr, 0, onHit, true);
}

SearchResult SearchIndexedLog(const std::string& path, const NetData& net, const LogModel& model,
                              const SearchOptions& options, Feedback& feedback,
                              const HitFn& onHit) {
    const ArticleTable* tables[] = {&model.MailArticles, &model.BBSArticles};
    const ArticleKind kinds[] = {ArticleKind::Mail, ArticleKind::Board};
    if (options.field != SearchField::Text) {
        for (int t = 0; t < 2; ++t) {
            const auto& table = *tables[t];
            for (size_t i = 0; i < table.size(); ++i) {
                if ((i & 1023) == 0 && Cancelled(options)) {
                    return SearchResult::Cancelled;
                }
                if (TextMatches(FieldOf(table, i, options.field), options.words)) {
                    onHit({kinds[t], i + 1, table.Position(i)});
                }
            }
        }
        return SearchResult::Done;
    }
    // Mail, then board articles: each table lies in the file in position order.
    int64_t size = 0;
    {
        LineReader probe;
        if (!probe.Open(path)) {
            return SearchResult::Unreadable;
        }
        size = probe.Size();
    }
    ProgressTicker progress(feedback, 2 * size, kProgressStep);
    for (int t = 0; t < 2; ++t) {
        const auto& table = *tables[t];
        std::vector<Start> starts;
        starts.reserve(table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            starts.push_back({table.Position(i), kinds[t], i + 1});
        }
        SearchResult r = SearchStarts(path, net, starts, options, &progress, t * size, onHit);
        if (r != SearchResult::Done) {
            return r;
        }
    }
    return SearchResult::Done;
}

SearchResult SearchLogFile(const std::string& path, const NetData& net,
                           const SearchOptions& options, Feedback& feedback, const HitFn& onHit) {
    LineReader scan;
    if (!scan.Open(path)) {
        return SearchResult::Unreadable;
    }
    const LogLayout layout(net, scan.StartsWithBom());
    ProgressTicker progress(feedback, 2 * scan.Size(), kProgressStep);
    std::vector<Start> starts;
    starts.reserve(static_cast<size_t>(scan.Size() / 512));
    size_t counts[2] = {0, 0};
    bool cancelled = false;
    ScanArticleStarts(scan, layout, 1, [&](ArticleKind kind, int64_t pos, const auto&) {
        const size_t index = ++counts[kind == ArticleKind::Mail ? 0 : 1];
        if ((index & 4095) == 0) {
            if (Cancelled(options)) {
                cancelled = true;
                return false;
            }
            progress.At(pos);
        }
        starts.push_back({pos, kind, index});
        return true;
    });
    if (cancelled) {
        return SearchResult::Cancelled;
    }
    std::vector<SearchHit> boardHits;
    SearchResult r =
        SearchStarts(path, net, starts, options, &progress, scan.Size(), [&](const SearchHit& h) {
            if (h.kind == ArticleKind::Mail) {
                onHit(h);
            } else {
                boardHits.push_back(h);
            }
        });
    if (r != SearchResult::Done) {
        return r;
    }
    for (const SearchHit& h : boardHits) {
        onHit(h);
    }
    return SearchResult::Done;
}

}  // namespace qwd
