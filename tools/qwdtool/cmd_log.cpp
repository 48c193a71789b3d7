// qwdtool cut, index and show: the log commands of the viewer, run on files.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "core/app/log_commands.h"
#include "core/app/saved_state.h"
#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {
namespace {

// Appends a field of a tab-separated line; a Tab inside it would split it.
void AppendField(std::string& out, std::string_view field) {
    // The separator goes in before from is taken, so the replacement below starts after it and
    // only tabs of the field itself become spaces: "a<Tab>b" after "mail" gives "mail<Tab>a b",
    // still one column.
    out.push_back('\t');
    size_t from = out.size();
    out += field;
    if (field.find('\t') != std::string_view::npos) {
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\t', ' ');
    }
}

void AppendNumber(std::string& out, long long n) {
    // The longest long long, -9223372036854775808, takes 20 characters, so with the leading tab at
    // most 21 of the 24 bytes are used. That is why ec is not looked at.
    char digits[24];
    digits[0] = '\t';
    auto [end, ec] = std::to_chars(digits + 1, digits + sizeof digits, n);
    out.append(digits, end);
}

// Written out in pieces: the text of a large log need not be held at once.
void Emit(std::string& out, bool last = false) {
    // Callers add a whole line before calling, so the buffer may pass 65536 bytes by part of a
    // line before it is written. With last set, whatever is left goes out, however short.
    if (last || out.size() >= (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
}

// The tables of `log`; with `unread`, only the articles not read yet.
void PrintModel(const LogModel& log, const ReadFlags* unread = nullptr) {
    std::string out;
    // The test of unread in the loop condition drops the board table altogether when read flags
    // are given; the two article loops filter row by row instead.
    for (size_t k = 0; unread == nullptr && k < log.Boards.size(); ++k) {
        const BoardRec& b = log.Boards[k];
        out += "board";
        AppendNumber(out, static_cast<long long>(k + 1));
        AppendField(out, b.BoardID);
        AppendField(out, b.BoardName);
        AppendNumber(out, static_cast<long long>(b.Count));
        AppendNumber(out, static_cast<long long>(b.FirstArticle));
        out.push_back('\n');
        Emit(out);
    }
    for (size_t i = 0; i < log.MailArticles.size(); ++i) {
        // The flags are asked with the zero-based index, while the line shows i + 1. Skipped
        // articles still count: if only the first mail is read, the output starts with mail 2. The
        // numbers therefore match those of the unfiltered listing.
        if (unread != nullptr && unread->IsRead(true, i)) {
            continue;
        }
        const ArticleView a = log.MailArticles[i];
        out += "mail";
        AppendNumber(out, static_cast<long long>(i + 1));
        AppendNumber(out, a.Position);
        AppendNumber(out, a.Number);
        AppendField(out, a.WriterID);
        AppendField(out, a.Writer);
        AppendField(out, a.Title);
        out.push_back('\n');
        Emit(out);
    }
    for (size_t i = 0; i < log.BBSArticles.size(); ++i) {
        if (unread != nullptr && unread->IsRead(false, i)) {
            continue;
        }
        const ArticleView a = log.BBSArticles[i];
        out += "bbs";
        AppendNumber(out, static_cast<long long>(i + 1));
        AppendNumber(out, a.Position);
        AppendField(out, a.BoardID);
        AppendNumber(out, a.Number);
        AppendField(out, a.WriterID);
        AppendField(out, a.Writer);
        AppendField(out, a.Title);
        AppendNumber(out, a.ResFrom);
        out.push_back('\n');
        Emit(out);
    }
    // Without this last call, a listing under 65536 bytes would never be written, and a longer one
    // would lose its tail.
    Emit(out, true);
}

}  // namespace

int CmdCut(const Arguments& args, const char* argv0) {
    // Both operand checks come before any setup is loaded, so a wrong call ends without touching
    // the raw log.
    if (args.operands.empty()) {
        return UsageError("cut: no raw log given");
    }
    if (args.operands.size() > 1) {
        return UsageError("cut: more than one raw log given");
    }
    const bool only = args.Has("--only");
    const bool once = args.Has("--once");
    const std::string& rawLog = args.operands[0];
    StderrFeedback feedback;
    State state(feedback);
    // The order matters: UseNetDataOfLog works on the state that LoadState filled, and the short
    // circuit keeps it from running when loading failed.
    if (!LoadState(state, argv0) || !UseNetDataOfLog(state, rawLog)) {
        return kFailure;
    }
    // saved owns the object until the function returns; state only borrows the pointer, for the
    // calls made with it below.
    const std::unique_ptr<SavedState> saved = SavedState::Open(state.programDir);
    state.saved = saved.get();
    // The raw log's identity is read beside the cut, unless it decides
    // whether to cut at all.
    std::future<std::optional<RawLogIdentity>> identity =
        std::async(std::launch::async, IdentifyRawLog, rawLog);
    std::optional<RawLogIdentity> raw;
    std::optional<CutRecord> earlier;
    // A future gives its result once, so this may run only once. The two calls below are guarded
    // by once and !once, which makes exactly one of them happen on a path that reaches the end. A
    // raw log that could not be identified leaves earlier empty.
    auto identify = [&] {
        raw = identity.get();
        earlier = raw ? saved->FindCut(*raw) : std::nullopt;
    };
    // With --once the cut has to wait for the identity. A known raw log ends here with success and
    // nothing cut; one without an identity has no earlier record and is cut as usual.
    if (once) {
        identify();
        if (earlier) {
            PrintMessage(EarlierCutText(rawLog, *earlier) + "。カットしません");
            return kOk;
        }
    }
    CutOptions options;
    options.makeViewLog = !only;
    // --only leaves out the view log and turns the board cut on whatever the settings say. Without
    // it the view log is made, and ChkNoBoardCut decides about the board cut.
    options.boardCut = only || !state.settings.ChkNoBoardCut;
    options.lockWait = state.cutLockWait;
    const CutResult result = CutRawLog(state.net, state.programDir, feedback, rawLog, options);
    // This has to stay ahead of RememberCut, so that earlier is looked up before the present cut
    // is recorded and cannot be mistaken for a previous one.
    if (!once) {
        identify();
    }
    // Only result.ok counts here, not the stricter test of the return below: a cut with unwritten
    // articles is remembered too, though the command then reports failure.
    if (result.ok) {
        RememberCut(state, rawLog, raw);
    }
    // After the cut's own messages: the cut files now hold these articles twice.
    if (earlier && result.ok) {
        PrintMessage("警告: " + EarlierCutText(rawLog, *earlier));
    }
    // Success only when every article reached every file it belongs in.
    return result.ok && result.unwritten.empty() && !result.viewLogRefused ? kOk : kFailure;
}

int CmdIndex(const Arguments& args, const char* argv0) {
    if (args.operands.size() != 1) {
        return UsageError("index: give exactly one log");
    }
    StderrFeedback feedback;
    State state(feedback);
    if (!LoadState(state, argv0)) {
        return kFailure;
    }
    if (!IndexLog(state, args.operands[0])) {
        return kFailure;
    }
    // No flags are passed, so the boards are listed first, then all mail and all BBS articles.
    PrintModel(state.log);
    return kOk;
}

int CmdUnread(const Arguments& args, const char* argv0) {
    if (args.operands.size() != 1) {
        return UsageError("unread: give exactly one log");
    }
    const std::string& log = args.operands[0];
    StderrFeedback feedback;
    State state(feedback);
    if (!LoadState(state, argv0)) {
        return kFailure;
    }
    if (!IndexLog(state, log)) {
        return kFailure;
    }
    const std::unique_ptr<SavedState> saved = SavedState::Open(state.programDir);
    // The marks are looked up under the log's path as given on the command line and matched
    // against the freshly indexed model, so IndexLog must have succeeded first.
    const ReadFlags flags = ComputeReadFlags(state.log, saved->MarksOf(log));
    PrintModel(state.log, &flags);
    return kOk;
}

int CmdShow(const Arguments& args, const char* argv0) {
    if (args.operands.size() != 2) {
        return UsageError("show: give a log and a byte position");
    }
    const std::string& log = args.operands[0];
    const std::string& pos = args.operands[1];
    long long position = 0;
    auto [end, ec] = std::from_chars(pos.data(), pos.data() + pos.size(), position);
    // The whole operand must be a number: "12x" stops at the x and is refused, as is a value too
    // large for long long, which sets ec.
    if (pos.empty() || ec != std::errc() || end != pos.data() + pos.size()) {
        return UsageError("show: '" + pos + "' is not a byte position");
    }
    StderrFeedback feedback;
    State state(feedback);
    if (!LoadState(state, argv0)) {
        return kFailure;
    }
    // Opening the log as the viewer does selects its net data.
    if (!IndexLog(state, log)) {
        return kFailure;
    }
    // The name is set only once indexing has succeeded, and the read below takes it from the
    // state.
    state.LogFileName = log;
    state.LogOpened = true;
    std::string text;
    if (!ReadArticleText(state.LogFileName, state.net, position, text, state.fb())) {
        return kFailure;
    }
    PrintText(text + "\n");
    return kOk;
}

}  // namespace qwd::tool
