#include "core/writing/edit_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "core/app/state.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/text_file.h"

namespace qwd {

namespace {

constexpr const char* kBackupPrefixes[] = {"BBSUP", "MAILS"};
constexpr const char* kBackupExtension = ".TMP";
constexpr const char* kMailSafetyCopy = "TMP$MAIL.QWD";
constexpr const char* kBoardSafetyCopy = "TMP$BBS$.QWD";

std::string WithFormat(std::string_view utf8, EditFileFormat format, EncodeResult* result) {
    *result = Encode(utf8, format.charset);
    if (format.charset == Charset::Utf8 && format.bom) {
        return std::string(kUtf8Bom) + result->bytes;
    }
    return result->bytes;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

}  // namespace

EditFileFormat DefaultEditFormat(const State& state) {
    return {state.net.charset, false};
}

std::string EditTextFromFile(std::string_view decoded) {
    std::string text;
    text.reserve(decoded.size() + decoded.size() / 32 + 2);
    for (const std::string& line : SplitLines(decoded)) {
        text += line;
        text += "\r\n";
    }
    return text;
}

LoadedEditFile LoadEditFile(State& state, const std::string& path) {
    LoadedEditFile result;
    std::string bytes;
    // Only a regular file is read; anything else is the caller's "cannot open".
    if (!ReadFileBytes(path, bytes)) {
        result.status = LoadStatus::CannotOpen;
        return result;
    }
    BusyScope busy(state.fb());
    if (bytes.empty()) {
        state.fb().Message(path + "が正しく読めません。", Icon::Stop, kAppTitle);
        result.status = LoadStatus::Empty;
        return result;
    }
    result.format = DefaultEditFormat(state);
    std::string_view content(bytes);
    if (HasUtf8Bom(content)) {
        result.format = {Charset::Utf8, true};
        content.remove_prefix(kUtf8Bom.size());
    }
    result.text = EditTextFromFile(Decode(content, result.format.charset));
    result.status = LoadStatus::Loaded;
    return result;
}

std::string SavedText(std::string_view text) {
    std::string saved = ToCrLf(text);
    if (EndsWith(saved, "\r\n")) {
        saved.resize(saved.size() - 2);
    }
    saved += "\r\n";
    return saved;
}

bool SaveEditFile(State& state, const std::string& path, std::string_view text,
                  EditFileFormat format) {
    EncodeResult encoded;
    std::string bytes = WithFormat(SavedText(text), format, &encoded);
    if (!encoded.ok) {
        state.fb().Message(path + "に保存できない文字「" + encoded.firstBad + "」があります。",
                           Icon::Stop, kAppTitle);
        return false;
    }
    BusyScope busy(state.fb());
    if (!WriteFileAtomic(path, bytes)) {
        state.fb().Message(path + "が開けません。", Icon::Stop, kAppTitle);
        return false;
    }
    return true;
}

std::string UploadFilePath(const State& state, int kind) {
    return state.Path(kind == 1 ? state.net.mailfilename : state.net.upfilename);
}

std::string NextBackupName(const std::vector<std::string>& names, int kind) {
    const std::string prefix = kBackupPrefixes[kind == 1 ? 1 : 0];
    const std::string lowerPrefix = LowerAscii(prefix);
    const std::string lowerExtension = LowerAscii(kBackupExtension);
    bool any = false;
    uint64_t largest = 0;
    for (const std::string& name : names) {
        std::string lower = LowerAscii(name);
        if (lower.size() < prefix.size() + lowerExtension.size() ||
            !StartsWith(lower, lowerPrefix) || !EndsWith(lower, lowerExtension)) {
            continue;
        }
        any = true;
        uint64_t number = 0;
        for (size_t i = prefix.size(); i < lower.size() && lower[i] >= '0' && lower[i] <= '9';
             ++i) {
            if (number < 100000000000000000ull) {  // far beyond any real count; no overflow
                number = number * 10 + static_cast<uint64_t>(lower[i] - '0');
            }
        }
        largest = std::max(largest, number);
    }
    uint64_t next = any ? largest + 1 : 0;
    std::string digits = std::to_string(next);
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return prefix + digits + kBackupExtension;
}

std::string BackupFileName(const State& state, int kind) {
    if (state.net.tmpdir.empty()) {
        return {};
    }
    std::string folder = state.Path(state.net.tmpdir);
    return AddPath(folder, NextBackupName(FileNamesIn(folder), kind));
}

bool DiscardUploadFile(State& state, int kind, std::string_view text, EditFileFormat format) {
    std::string backup = BackupFileName(state, kind);
    if (!backup.empty()) {
        SaveEditFile(state, backup, text, format);  // its own message on failure
    }
    std::string upload = UploadFilePath(state, kind);
    std::error_code ec;
    std::filesystem::remove(upload, ec);
    if (ec) {
        state.fb().Message(upload + "を削除できません。", Icon::Stop, kAppTitle);
        return false;
    }
    return true;
}

bool WriteSafetyCopies(State& state, std::string_view mailText, std::string_view boardText) {
    if (state.settings.BackUpDir.empty()) {
        return false;
    }
    std::string folder = state.Path(state.settings.BackUpDir);
    auto write = [&](const char* name, std::string_view text) {
        std::string content = ToCrLf(text) + "\r\n";
        EncodeResult encoded = Encode(content, state.net.charset);
        // A copy that loses characters is no safety copy: keep them in UTF-8.
        std::string bytes = encoded.ok ? encoded.bytes : std::string(kUtf8Bom) + content;
        return WriteFileAtomic(AddPath(folder, name), bytes);
    };
    bool mailOk = write(kMailSafetyCopy, mailText);
    bool boardOk = write(kBoardSafetyCopy, boardText);
    return mailOk && boardOk;
}

}  // namespace qwd
