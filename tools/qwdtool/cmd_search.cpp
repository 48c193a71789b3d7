// qwdtool search: the articles of a log, or of every cut file, that hold words.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/log_commands.h"
#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
#include "core/search/search_log.h"
#include "core/settings/paths.h"
#include "core/text/text_file.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {
namespace {

// With cut set, log stays empty and every plain argument belongs to the query.
struct SearchArgs {
    std::string log;
    std::string query;
    SearchField field = SearchField::Text;
    bool cut = false;
};

// Empty on success, else the usage error.
std::string ParseSearchArgs(const Arguments& args, SearchArgs& out) {
    std::vector<std::string> rest = args.operands;
    bool fieldGiven = false;
    for (const auto& [a, value] : args.options) {
        SearchField f = SearchField::Text;
        if (a == "--title") {
            f = SearchField::Title;
        } else if (a == "--writer") {
            f = SearchField::Writer;
        } else if (a == "--id") {
            f = SearchField::WriterID;
        } else {
            out.cut = true;
            continue;
        }
        if (fieldGiven) {
            return "search: give at most one of --title, --writer, --id";
        }
        fieldGiven = true;
        out.field = f;
    }
    if (!out.cut) {
        if (rest.empty()) {
            return "search: no log given";
        }
        out.log = rest.front();
        rest.erase(rest.begin());
    }
    for (const std::string& w : rest) {
        out.query += out.query.empty() ? w : " " + w;
    }
    if (QueryWords(out.query).empty()) {
        return "search: no words given";
    }
    return {};
}

// The hit lines, by the hundred thousand: written into one buffer, which
// goes to the standard output whenever it fills, and at the end.
class HitPrinter {
  public:
    HitPrinter() : m_buf(kSize) {}
    ~HitPrinter() { Flush(); }
    HitPrinter(const HitPrinter&) = delete;
    HitPrinter& operator=(const HitPrinter&) = delete;

    // "FILE<TAB>" before the hit's line.
    void Print(std::string_view file, const SearchHit& h) {
        Room(file.size() + 1);
        std::memcpy(m_buf.data() + m_used, file.data(), file.size());
        m_used += file.size();
        m_buf[m_used++] = '\t';
        Print(h);
    }
    // "mail|bbs<TAB>INDEX<TAB>POSITION"
    void Print(const SearchHit& h) {
        constexpr size_t kLine = 64;  // the kind, two numbers, their tabs
        Room(kLine);
        char* at = m_buf.data() + m_used;
        const std::string_view kind = h.kind == ArticleKind::Mail ? "mail\t" : "bbs\t";
        at = std::copy(kind.begin(), kind.end(), at);
        at = std::to_chars(at, at + 24, h.index).ptr;
        *at++ = '\t';
        at = std::to_chars(at, at + 24, h.position).ptr;
        *at++ = '\n';
        m_used = static_cast<size_t>(at - m_buf.data());
    }
    void Flush() {
        std::fwrite(m_buf.data(), 1, m_used, stdout);
        m_used = 0;
    }

  private:
    static constexpr size_t kSize = size_t{1} << 16;
    void Room(size_t n) {
        if (m_used + n > m_buf.size()) {
            Flush();
            m_buf.resize(std::max(m_buf.size(), n));
        }
    }
    std::vector<char> m_buf;
    size_t m_used = 0;
};

}  // namespace

int CmdSearch(const Arguments& args, const char* argv0) {
    SearchArgs a;
    if (std::string error = ParseSearchArgs(args, a); !error.empty()) {
        return UsageError(error);
    }
    StderrFeedback feedback;
    State state(feedback);
    if (!LoadState(state, argv0)) {
        return kFailure;
    }
    SearchOptions options;
    options.words = QueryWords(a.query);
    options.field = a.field;
    options.headerItems = false;  // only where the articles are is printed
    HitPrinter out;
    size_t hits = 0;
    if (a.cut) {
        // A cut that was interrupted is rolled back before its files are read.
        if (!RecoverCutFolder(state.net, state.programDir, feedback)) {
            return kFailure;
        }
        const ArchiveFiles files = ListCutFiles(state.net, state.programDir);
        SearchResult r =
            SearchArchive(files, state.net, options, feedback, [&](const ArchiveHit& h) {
                ++hits;
                out.Print(h.file, h.hit);
            });
        out.Flush();
        // An index that could not be used was named by the search itself.
        return r == SearchResult::Done && hits > 0 ? kOk : kFailure;
    }
    auto onHit = [&](const SearchHit& h) {
        ++hits;
        out.Print(h);
    };
    SearchResult result;
    if (a.field == SearchField::Text) {
        // Full text needs no header items: the articles are found while searching.
        if (!PrepareLogNetData(state, a.log)) {
            return kFailure;
        }
        result = SearchLogFile(a.log, state.net, options, feedback, onHit);
    } else {
        if (!IndexLog(state, a.log)) {
            return kFailure;
        }
        result = SearchIndexedLog(a.log, state.net, state.log, options, feedback, onHit);
    }
    out.Flush();
    if (result == SearchResult::Unreadable) {
        const OpenProblem problem = CanOpenForReading(a.log).problem;
        feedback.Message(OpenProblemText(a.log, problem, a.log + "がありません"), Icon::Stop,
                         kErrorTitle, Buttons::Ok, Answer::Ok);
        return kFailure;
    }
    return hits > 0 ? kOk : kFailure;
}

}  // namespace qwd::tool
