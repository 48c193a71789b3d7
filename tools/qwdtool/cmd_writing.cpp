// qwdtool list, compose, fold and quote: the viewer's article rows and the
// writing commands, run on files and standard input.

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/log_commands.h"
#include "core/app/state.h"
#include "core/log/article_rows.h"
#include "core/log/index_log.h"
#include "core/text/text_file.h"
#include "core/writing/compose.h"
#include "core/writing/fold.h"
#include "core/writing/quote.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {
namespace {

std::optional<long long> ParseNumber(const std::string& text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool IsOption(const std::string& a) {
    return a.size() > 1 && a[0] == '-';
}

std::string ReadStandardInput() {
    std::freopen(nullptr, "rb", stdin);
    std::string bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        bytes.append(buf, n);
    }
    return bytes;
}

// Loads the setup and opens LOG as the viewer would.
bool OpenLogState(State& state, const char* argv0, const std::string& log) {
    if (!LoadState(state, argv0)) {
        return false;
    }
    if (!IndexLog(state, log)) {
        return false;
    }
    state.LogFileName = log;
    state.LogOpened = true;
    return true;
}

bool EntryInRange(const State& state, long long entry) {
    return entry >= 0 && static_cast<size_t>(entry) <= state.log.BoardCount();
}

}  // namespace

int CmdList(const std::vector<std::string>& args, const char* argv0) {
    if (args.size() != 2 || IsOption(args[0]) || IsOption(args[1])) {
        return UsageError("list: expected LOG ENTRY");
    }
    std::optional<long long> entry = ParseNumber(args[1]);
    if (!entry || *entry < 0) {
        return UsageError("list: ENTRY must be a number from 0");
    }
    StderrFeedback fb;
    State state(fb);
    if (!OpenLogState(state, argv0, args[0])) {
        return kFailure;
    }
    if (!EntryInRange(state, *entry)) {
        std::fprintf(stderr, "qwdtool: list: the board list has no entry %lld\n", *entry);
        return kFailure;
    }
    // Written as it goes, in pieces of whole rows: a row ends with its
    // line end, so no CR LF is split between two pieces.
    const RowList rows = BoardRowList(state.settings, state.log, static_cast<size_t>(*entry));
    std::string out;
    ForEachRowText(state.log, rows, [&out](size_t r, std::string_view text) {
        out += std::to_string(r);
        out += '\t';
        for (char c : text) {
            if (c == '\t') {
                out += "\\t";
            } else {
                out += c;
            }
        }
        out += '\n';
        if (out.size() >= (1 << 16)) {
            PrintText(out);
            out.clear();
        }
    });
    PrintText(out);
    return kOk;
}

int CmdCompose(const std::vector<std::string>& args, const char* argv0) {
    std::vector<std::string> positional;
    std::optional<std::string> title;
    std::string selection;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--title" || a == "--selection") {
            if (i + 1 >= args.size()) {
                return UsageError("compose: " + a + " needs a value");
            }
            if (a == "--title") {
                title = args[++i];
            } else {
                selection = ToCrLf(args[++i]);
            }
        } else if (IsOption(a)) {
            return UsageError("compose: unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 4) {
        return UsageError("compose: expected new|res|mail LOG ENTRY ROW");
    }
    const std::string& kind = positional[0];
    if (kind != "new" && kind != "res" && kind != "mail") {
        return UsageError("compose: the kind must be new, res or mail");
    }
    std::optional<long long> entry = ParseNumber(positional[2]);
    std::optional<long long> row = ParseNumber(positional[3]);
    if (!entry || *entry < 0 || !row || *row < 0) {
        return UsageError("compose: ENTRY and ROW must be numbers from 0");
    }
    StderrFeedback fb;
    State state(fb);
    if (!OpenLogState(state, argv0, positional[1])) {
        return kFailure;
    }
    if (!EntryInRange(state, *entry)) {
        std::fprintf(stderr, "qwdtool: compose: the board list has no entry %lld\n", *entry);
        return kFailure;
    }
    WritingContext context;
    context.entry = static_cast<size_t>(*entry);
    context.rowPositions =
        RowPositions(state.log, BoardRowList(state.settings, state.log, context.entry));
    if (!context.rowPositions.empty()) {
        if (static_cast<unsigned long long>(*row) >= context.rowPositions.size()) {
            std::fprintf(stderr, "qwdtool: compose: entry %lld has no row %lld\n", *entry, *row);
            return kFailure;
        }
        context.row = static_cast<long>(*row);
    }
    context.selection = selection;

    WritingPlan plan = kind == "new"   ? BeginNewPost(WritingSourcesOf(state), context)
                       : kind == "res" ? BeginResponse(WritingSourcesOf(state), context)
                                       : BeginMail(WritingSourcesOf(state), context);
    if (!plan.ok) {
        if (context.rowPositions.empty()) {
            std::fprintf(stderr, "qwdtool: compose: entry %lld has no articles to answer\n",
                         *entry);
        }
        return kFailure;
    }
    Composition composed =
        FinishWriting(WritingSourcesOf(state), plan, title.value_or(plan.proposal));
    if (!composed.ok) {
        return kFailure;
    }
    PrintText(composed.block);
    return kOk;
}

int CmdFold(const std::vector<std::string>& args, const char* argv0) {
    std::optional<long long> width;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--width" && i + 1 < args.size()) {
            width = ParseNumber(args[++i]);
            if (!width || *width < 0 || *width > 100000) {
                return UsageError("fold: --width needs a number from 0 to 100000");
            }
        } else {
            return UsageError("fold: expected [--width W]");
        }
    }
    if (!width) {
        StderrFeedback fb;
        State state(fb);
        if (!LoadState(state, argv0)) {
            return kFailure;
        }
        width = state.net.FixedLocation;
    }
    PrintText(FoldText(ToCrLf(ReadStandardInput()), static_cast<int>(*width)));
    return kOk;
}

int CmdQuote(const std::vector<std::string>& args, const char* argv0) {
    if (!args.empty()) {
        return UsageError("quote: takes no arguments");
    }
    StderrFeedback fb;
    State state(fb);
    if (!LoadState(state, argv0)) {
        return kFailure;
    }
    PrintText(QuoteText(ToCrLf(ReadStandardInput()), state.net.referenceletter));
    return kOk;
}

}  // namespace qwd::tool
