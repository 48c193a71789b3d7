#include "core/search/search_log.h"

#include <cstdio>

#include "core/app/feedback.h"
#include "core/log/log_model.h"
#include "core/network/net_data.h"
#include "core/search/fold.h"
#include "core/search/raw_filter.h"

namespace qwd {
namespace {

constexpr const char* kSearching = "検索しています";

// The first bytes of a file, which tell the filter which characters are rare.
std::string Sample(const std::string& path) {
    std::string bytes(1 << 18, '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return {};
    }
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

bool Cancelled(const SearchOptions& o) {
    return o.cancel != nullptr && o.cancel->load(std::memory_order_relaxed);
}

// The full-text test of one article: raw bytes first, the folded text only
// for the few that pass.
class TextTest {
  public:
    TextTest(const SearchOptions& o, Charset cs, std::string_view sample)
        : m_words(o.words), m_filter(o.words, cs, sample), m_cs(cs) {}
    bool Matches(std::string_view raw) const {
        return m_filter.MayMatch(raw) && TextMatches(ShownText(raw, m_cs), m_words);
    }

  private:
    const std::vector<std::string>& m_words;
    RawFilter m_filter;
    Charset m_cs;
};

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
    ArticleTextReader reader;
    if (!reader.Open(path)) {
        return SearchResult::Unreadable;
    }
    const LogLayout layout = LogLayout(net, reader.StartsWithBom());
    const TextTest test(options, layout.cs, Sample(path));
    const int64_t total = static_cast<int64_t>(model.MailCount() + model.BBSCount());
    ProgressTicker progress(feedback, total, 4096);
    int64_t done = 0;
    std::string raw;
    for (int t = 0; t < 2; ++t) {
        const auto& table = *tables[t];
        for (size_t i = 0; i < table.size(); ++i, ++done) {
            if ((i & 255) == 0) {
                if (Cancelled(options)) {
                    return SearchResult::Cancelled;
                }
                progress.At(done);
            }
            if (reader.Raw(table.Position(i), layout, raw) && test.Matches(raw)) {
                onHit({kinds[t], i + 1, table.Position(i)});
            }
        }
    }
    return SearchResult::Done;
}

SearchResult SearchLogFile(const std::string& path, const NetData& net,
                           const SearchOptions& options, Feedback& feedback, const HitFn& onHit) {
    LineReader scan;
    ArticleTextReader texts;
    if (!scan.Open(path) || !texts.Open(path)) {
        return SearchResult::Unreadable;
    }
    const LogLayout layout = LogLayout(net, scan.StartsWithBom());
    const TextTest test(options, layout.cs, Sample(path));
    ProgressTicker progress(feedback, scan.Size(), kProgressStep);
    std::vector<SearchHit> boardHits;
    size_t counts[2] = {0, 0};
    bool cancelled = false;
    std::string raw;
    ScanArticleStarts(scan, layout, 1, [&](ArticleKind kind, int64_t pos, const auto&) {
        const size_t index = ++counts[kind == ArticleKind::Mail ? 0 : 1];
        if ((index & 255) == 0 && Cancelled(options)) {
            cancelled = true;
            return false;
        }
        progress.At(pos - 1);
        if (texts.Raw(pos, layout, raw) && test.Matches(raw)) {
            if (kind == ArticleKind::Mail) {
                onHit({kind, index, pos});
            } else {
                boardHits.push_back({kind, index, pos});
            }
        }
        return true;
    });
    if (cancelled) {
        return SearchResult::Cancelled;
    }
    for (const SearchHit& h : boardHits) {
        onHit(h);
    }
    return SearchResult::Done;
}

}  // namespace qwd
