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
#include "core/log/article_reader.h"
#include "core/log/article_rows.h"
#include "core/text/text_file.h"
#include "core/writing/compose.h"
#include "core/writing/line_fold.h"
#include "core/writing/quote.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {
namespace {

// Gives nullopt for empty text, for trailing characters ("7a") and for overflow. A minus sign is
// accepted, so callers that need a number from 0 test for that themselves.
std::optional<long long> ParseNumber(const std::string& text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The charset named by --from (UTF-8 when not given); nullopt when it names none we read.
std::optional<Charset> InputCharset(const Arguments& args) {
    const std::optional<std::string> name = args.Value("--from");
    if (!name) {
        return Charset::Utf8;
    }
    // A name both fallbacks agree on is one the charset table knows.
    const Charset cs = CharsetFromName(*name, Charset::Utf8);
    // A name the table lacks returns each fallback in turn, Utf8 and then Cp932, and the
    // difference gives it away. A known name gives the same charset both times.
    if (cs != CharsetFromName(*name, Charset::Cp932)) {
        return std::nullopt;
    }
    return cs;
}

// Loads the setup and opens LOG as the viewer would.
bool OpenLogState(State& state, const char* argv0, const std::string& log) {
    // The log's name and the opened mark are set last, so a state whose setup or index failed
    // never claims an open log.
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
    // The upper bound is inclusive because there is one entry more than there are boards: with 3
    // boards, 0 to 3 are valid. The sign is tested first, since a negative number cast to size_t
    // would become huge.
    return entry >= 0 && static_cast<size_t>(entry) <= state.log.BoardCount();
}

}  // namespace

int CmdList(const Arguments& args, const char* argv0) {
    if (args.operands.size() != 2) {
        return UsageError("list: expected LOG ENTRY");
    }
    std::optional<long long> entry = ParseNumber(args.operands[1]);
    if (!entry || *entry < 0) {
        return UsageError("list: ENTRY must be a number from 0");
    }
    StderrFeedback fb;
    State state(fb);
    if (!OpenLogState(state, argv0, args.operands[0])) {
        return kFailure;
    }
    // The number of entries is known only after the log has been indexed, so this check cannot
    // join the argument checks above.
    if (!EntryInRange(state, *entry)) {
        PrintMessage("list: the board list has no entry " + std::to_string(*entry));
        return kFailure;
    }
    // Written as it goes, in pieces of whole rows: a row ends with its
    // line end, so no CR LF is split between two pieces.
    const RowList rows = BoardRowList(state.settings, state.log, static_cast<size_t>(*entry));
    std::string out;
    ForEachRowText(state.log, rows, [&out](size_t r, std::string_view text) {
        out += std::to_string(r);
        out += '\t';
        // A tab in the row text is written as a backslash and a t, so the only real tab on a line
        // is the one after the row number.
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

int CmdCompose(const Arguments& args, const char* argv0) {
    const std::vector<std::string>& positional = args.operands;
    const std::optional<std::string> title = args.Value("--title");
    // The selection is brought to CR LF line ends; without --selection it is simply empty.
    const std::string selection = ToCrLf(args.Value("--selection").value_or(""));
    if (positional.size() != 4) {
        return UsageError("compose: expected new|res|mail LOG ENTRY ROW");
    }
    const std::string& kind = positional[0];
    if (kind != "new" && kind != "res" && kind != "mail") {
        return UsageError("compose: the kind must be new, res or mail");
    }
    std::optional<long long> entry = ParseNumber(positional[2]);
    std::optional<long long> row = ParseNumber(positional[3]);
    // Refusing negative numbers here lets the later casts to unsigned types keep the value.
    if (!entry || *entry < 0 || !row || *row < 0) {
        return UsageError("compose: ENTRY and ROW must be numbers from 0");
    }
    StderrFeedback fb;
    State state(fb);
    if (!OpenLogState(state, argv0, positional[1])) {
        return kFailure;
    }
    if (!EntryInRange(state, *entry)) {
        PrintMessage("compose: the board list has no entry " + std::to_string(*entry));
        return kFailure;
    }
    WritingContext context;
    context.entry = static_cast<size_t>(*entry);
    context.rowPositions =
        RowPositions(state.log, BoardRowList(state.settings, state.log, context.entry));
    // In an entry without rows, ROW is not checked and context.row keeps its initial value, so
    // whether writing can go on is left to the Begin function. Otherwise ROW indexes rowPositions:
    // with 5 rows, 0 to 4 pass and 5 is refused.
    if (!context.rowPositions.empty()) {
        if (static_cast<unsigned long long>(*row) >= context.rowPositions.size()) {
            PrintMessage("compose: entry " + std::to_string(*entry) + " has no row " +
                         std::to_string(*row));
            return kFailure;
        }
        context.row = static_cast<long>(*row);
    }
    context.selection = selection;

    // The kind was checked above, so the last branch can only be mail. Each function gets the same
    // context and returns a plan, which FinishWriting turns into the text.
    WritingPlan plan = kind == "new"   ? BeginNewPost(WritingSourcesOf(state), context)
                       : kind == "res" ? BeginResponse(WritingSourcesOf(state), context)
                                       : BeginMail(WritingSourcesOf(state), context);
    if (!plan.ok) {
        // This message is limited to entries without rows; a plan that fails for an entry with
        // rows ends the command without a word from here.
        if (context.rowPositions.empty()) {
            PrintMessage("compose: entry " + std::to_string(*entry) + " has no articles to answer");
        }
        return kFailure;
    }
    // A --title that is given but empty still replaces the proposal, because value_or looks at
    // presence, not at content.
    Composition composed =
        FinishWriting(WritingSourcesOf(state), plan, title.value_or(plan.proposal));
    if (!composed.ok) {
        return kFailure;
    }
    PrintText(composed.block);
    return kOk;
}

int CmdFold(const Arguments& args, const char* argv0) {
    if (!args.operands.empty()) {
        return UsageError("fold: expected [--width W] [--from cp932]");
    }
    std::optional<long long> width;
    if (std::optional<std::string> w = args.Value("--width")) {
        width = ParseNumber(*w);
        // The upper limit also guarantees that the width fits the int it is cast to when folding.
        if (!width || *width < 0 || *width > 100000) {
            return UsageError("fold: --width needs a number from 0 to 100000");
        }
    }
    const std::optional<Charset> from = InputCharset(args);
    if (!from) {
        return UsageError("fold: --from takes cp932 or utf-8");
    }
    // The setup is loaded only to supply the default width, so with --width the command works
    // without any setup.
    if (!width) {
        StderrFeedback fb;
        State state(fb);
        if (!LoadState(state, argv0)) {
            return kFailure;
        }
        width = state.net.FixedLocation;
    }
    // Standard input is read last, once the options and the width are settled, so a wrong call
    // fails without waiting for input.
    const std::optional<std::string> input = ReadInputText(*from);
    if (!input) {
        return kFailure;
    }
    PrintText(FoldLines(ToCrLf(*input), static_cast<int>(*width)));
    return kOk;
}

int CmdQuote(const Arguments& args, const char* argv0) {
    if (!args.operands.empty()) {
        return UsageError("quote: takes no arguments");
    }
    const std::optional<Charset> from = InputCharset(args);
    if (!from) {
        return UsageError("quote: --from takes cp932 or utf-8");
    }
    // Unlike fold, this needs the setup on every run, because the quote mark comes from the net
    // data.
    StderrFeedback fb;
    State state(fb);
    if (!LoadState(state, argv0)) {
        return kFailure;
    }
    const std::optional<std::string> input = ReadInputText(*from);
    if (!input) {
        return kFailure;
    }
    // Line ends are made CR LF before quoting, so QuoteText meets one kind of line end whatever
    // the input used.
    PrintText(QuoteText(ToCrLf(*input), state.net.referenceletter));
    return kOk;
}

}  // namespace qwd::tool
