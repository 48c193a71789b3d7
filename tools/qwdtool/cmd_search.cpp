// qwdtool search: the articles of a log, or of every cut file, that hold words.

#include <charconv>
#include <cstdio>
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

template <typename Number>
void AppendNumber(std::string& out, Number n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// Hits come by the hundred thousand: each is appended to one buffer, which
// is written out whenever it fills.
void PrintHit(std::string& out, std::string_view prefix, const SearchHit& h) {
    out += prefix;
    out += h.kind == ArticleKind::Mail ? "mail\t" : "bbs\t";
    AppendNumber(out, h.index);
    out.push_back('\t');
    AppendNumber(out, h.position);
    out.push_back('\n');
    if (out.size() >= (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
}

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
    std::string out;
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
                out += h.file;
                PrintHit(out, "\t", h.hit);
            });
        std::fwrite(out.data(), 1, out.size(), stdout);
        // An index that could not be used was named by the search itself.
        return r == SearchResult::Done && hits > 0 ? kOk : kFailure;
    }
    auto onHit = [&](const SearchHit& h) {
        ++hits;
        PrintHit(out, {}, h);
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
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (result == SearchResult::Unreadable) {
        const OpenProblem problem = CanOpenForReading(a.log).problem;
        feedback.Message(OpenProblemText(a.log, problem, a.log + "がありません"), Icon::Stop,
                         kErrorTitle, Buttons::Ok, Answer::Ok);
        return kFailure;
    }
    return hits > 0 ? kOk : kFailure;
}

}  // namespace qwd::tool
