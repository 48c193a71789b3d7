#include "core/app/commands.h"
#include "core/app/log_commands.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <ctime>
#include <filesystem>

#include "core/app/saved_state.h"
#include "core/app/state.h"
#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "core/settings/paths.h"
#include "core/text/charset.h"
#include "core/text/durable_file.h"
#include "core/text/feedback.h"
#include "core/text/text_file.h"

namespace qwd {
namespace {

// Letter case of every script folded as names are compared.
std::string Lower(const std::string& utf8) {
    std::string out;
    // The root locale keeps the folding independent of the user's language; under Turkish rules
    // "I" would not become "i".
    icu::UnicodeString::fromUTF8(utf8).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// The absolute, cleaned form of a path ("." and ".." resolved by name, no
// final separator), as the current folder makes it.
std::string AbsoluteName(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code ec;
    // The error_code form does not throw on a file system error; the path is then cleaned as it
    // was given.
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) {
        p = path;
    }
    std::string s = p.lexically_normal().string();
    // "/qwd/log/../up/" normalizes to "/qwd/up/" and ends as "/qwd/up"; the size test keeps a lone
    // "/".
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

// The path of a net data value here; empty for an empty value.
std::string NetPath(const std::string& value, const std::string& programDir) {
    return value.empty() ? std::string() : ResolvePath(programDir, value);
}

// A raw log cut before is cut again only when the user says so (default No).
// `raw` gets its identity for the record of this cut.
bool ConfirmCutAgain(State& state, const std::string& path, std::optional<RawLogIdentity>* raw) {
    if (state.saved == nullptr) {
        return true;
    }
    *raw = IdentifyRawLog(path);
    if (!*raw) {
        return true;  // cutting says why it cannot read the file
    }
    const std::optional<CutRecord> earlier = state.saved->FindCut(**raw);
    if (!earlier) {
        return true;
    }
    return state.fb().Message(EarlierCutText(path, *earlier) + "。もう一度カットしますか？",
                              Icon::Question, kAppTitle, Buttons::YesNo, Answer::No) == Answer::Yes;
}

}  // namespace

void RememberCut(State& state, const std::string& path, const std::optional<RawLogIdentity>& raw) {
    if (state.saved != nullptr && raw) {
        state.saved->RecordCut(
            *raw, {SavedState::LogKey(path), raw->size, static_cast<int64_t>(std::time(nullptr))});
    }
}

bool IsNetFile(const std::string& path, const std::string& netValue,
               const std::string& programDir) {
    if (netValue.empty() || path.empty()) {
        return false;
    }
    const std::string lower = Lower(path);
    const std::string resolved = NetPath(netValue, programDir);
    // With the value "log/VIEW.LOG" and the folder "/qwd", "LOG/view.log" matches as written,
    // whatever the current folder is, while "/qwd/./log/view.log" matches only once both sides are
    // cleaned.
    return lower == Lower(netValue) || lower == Lower(resolved) ||
           Lower(AbsoluteName(path)) == Lower(AbsoluteName(resolved));
}

OpenTarget ClassifyOpenTarget(const NetData& net, const std::string& programDir,
                              const std::string& path) {
    // The first match wins, so a file named by two of the values counts as the earlier kind.
    if (IsNetFile(path, net.upfilename, programDir)) {
        return OpenTarget::BoardText;
    }
    if (IsNetFile(path, net.mailfilename, programDir)) {
        return OpenTarget::MailText;
    }
    if (IsNetFile(path, net.viewlogfile, programDir)) {
        return OpenTarget::ViewLog;
    }
    return OpenTarget::Other;
}

bool AppendSelection(const NetData& net, const std::string& programDir, const std::string& path,
                     std::string_view selection, Feedback& fb) {
    switch (ClassifyOpenTarget(net, programDir, path)) {
        case OpenTarget::BoardText:
        case OpenTarget::MailText:
            fb.Message("アップファイルですので中止します", Icon::Stop, kAppTitle);
            return false;
        case OpenTarget::ViewLog:
            fb.Message("ビューログファイルですので中止します", Icon::Stop, kAppTitle);
            return false;
        case OpenTarget::Other:
            break;
    }
    // The whole text is encoded before the file is touched, so a character that does not fit
    // leaves nothing half written.
    const EncodeResult encoded = Encode(std::string(selection) + "\r\n", net.charset);
    if (!encoded.ok) {
        fb.Message("「" + encoded.firstBad + "」はファイルの文字コードで書けないため中止します",
                   Icon::Stop, kAppTitle);
        return false;
    }
    if (!AppendToFile(path, encoded.bytes)) {
        fb.Message(path + "に書き込めません", Icon::Stop, kAppTitle);
        return false;
    }
    return true;
}

CutCommandResult CutRawLog(State& state, const std::string& path, bool viewAfter) {
    CutCommandResult result;
    // The raw log's own network names the view log and the cut folder.
    if (!UseNetDataOfLog(state, path)) {
        return result;
    }
    const std::string viewLog = NetPath(state.net.viewlogfile, state.programDir);
    if (IsNetFile(path, state.net.viewlogfile, state.programDir)) {
        result.open = viewLog;
        return result;
    }
    std::optional<RawLogIdentity> raw;
    if (!ConfirmCutAgain(state, path, &raw)) {
        return result;
    }
    if (viewAfter) {
        result.cut = CutLog(state, path, true);
        if (result.cut) {
            result.open = viewLog;
        }
    } else {
        result.cut = CutOnly(state, path);
        result.beep = result.cut;
    }
    if (result.cut) {
        RememberCut(state, path, raw);
    }
    return result;
}

}  // namespace qwd
