/*
 * Moves the editor's text between memory and disk, and names and writes the copies that guard
 * against losing it. ReadEditFile takes stamp, format and text from a single read, and
 * LoadEditFile adds the messages. The format found there can be handed back to SaveEditFile, which
 * encodes everything before it writes. DiscardUploadFile saves its backup through SaveEditFile,
 * whereas WriteSafetyCopies reports only by its result. Both ways of writing end in
 * WriteFileAtomic.
 */
#include "core/writing/edit_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/durable_file.h"
#include "core/text/feedback.h"
#include "core/text/text_file.h"

namespace qwd {

namespace {

// Indexed by TextSlot, so the order must match the slots.
constexpr const char* kBackupPrefixes[] = {"BBSUP", "MAILS"};
constexpr const char* kBackupExtension = ".TMP";
constexpr const char* kMailSafetyCopy = "TMP$MAIL.QWD";
constexpr const char* kBoardSafetyCopy = "TMP$BBS$.QWD";

// Uses the error-code forms, so a folder that cannot be opened gives an empty list instead of an
// exception.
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

TextFileFormat DefaultEditFormat(const NetData& net) {
    return {net.charset, false};
}

// Gives every line a CR LF, also a last line that had none: "a\nb" becomes "a\r\nb\r\n". Empty
// input stays empty.
std::string EditTextFromFile(std::string_view decoded) {
    std::string text;
    text.reserve(decoded.size() + decoded.size() / 32 + 2);
    for (const std::string& line : SplitLines(decoded)) {
        text += line;
        text += "\r\n";
    }
    return text;
}

FileResult ReadEditText(const std::string& path, Charset cs, std::string& text) {
    std::string bytes;
    FileResult read = ReadFileBytes(path, bytes);
    if (read) {
        text = EditTextFromFile(DecodeText(bytes, DetectTextFormat(bytes, cs)));
    }
    return read;
}

LoadedEditFile ReadEditFile(const std::string& path, Charset cs) {
    LoadedEditFile result;
    std::string bytes;
    // Only a regular file is read; anything else is the caller's "cannot open".
    if (FileResult read = ReadFileBytes(path, bytes); !read) {
        // Only the size limit keeps a status of its own; missing, unreadable and non-regular files
        // all become CannotOpen.
        result.status =
            read.problem == OpenProblem::TooLarge ? LoadStatus::TooLarge : LoadStatus::CannotOpen;
        return result;
    }
    // Made from the same bytes that are decoded below, and set for an empty file too.
    result.stamp = StampOf(path, bytes);
    if (bytes.empty()) {
        result.status = LoadStatus::Empty;
        return result;
    }
    result.format = DetectTextFormat(bytes, cs);
    result.text = EditTextFromFile(DecodeText(bytes, result.format));
    result.status = LoadStatus::Loaded;
    return result;
}

// CannotOpen passes through without a message, so the caller must look at the status.
LoadedEditFile LoadEditFile(const std::string& path, Charset cs, Feedback& fb) {
    BusyScope busy(fb);
    LoadedEditFile result = ReadEditFile(path, cs);
    if (result.status == LoadStatus::Empty) {
        fb.Message(path + "が正しく読めません。", Icon::Stop, kAppTitle);
    } else if (result.status == LoadStatus::TooLarge) {
        fb.Message(OpenProblemText(path, OpenProblem::TooLarge, {}), Icon::Stop, kAppTitle);
    }
    return result;
}

// Takes off at most one final CR LF before adding one, so "a" and "a\r\n" both give "a\r\n" while
// blank lines at the end survive. Empty text becomes a single CR LF.
std::string SavedText(std::string_view text) {
    std::string saved = ToCrLf(text);
    if (EndsWith(saved, "\r\n")) {
        saved.resize(saved.size() - 2);
    }
    saved += "\r\n";
    return saved;
}

bool SaveEditFile(const std::string& path, std::string_view text, const TextFileFormat& format,
                  Feedback& fb) {
    // Encoding comes first, so a character the charset lacks ends the save with the file on disk
    // untouched.
    const EncodeResult encoded = EncodeText(SavedText(text), format);
    if (!encoded.ok) {
        fb.Message(path + "に保存できない文字「" + encoded.firstBad + "」があります。", Icon::Stop,
                   kAppTitle);
        return false;
    }
    BusyScope busy(fb);
    if (!WriteFileAtomic(path, encoded.bytes)) {
        fb.Message(path + "が開けません。", Icon::Stop, kAppTitle);
        return false;
    }
    return true;
}

// Takes the highest number in use plus one and does not fill gaps. For the prefix "BBSUP", the
// names "BBSUP007.TMP" and "bbsup12.tmp" lead to "BBSUP013.TMP". Letter case is ignored.
std::string NextBackupName(const std::vector<std::string>& names, TextKind kind) {
    const std::string prefix = kBackupPrefixes[TextSlot(kind)];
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
        // Reading stops at the first character that is no digit: "BBSUP12x.TMP" counts as 12 and
        // "BBSUP.TMP" as 0.
        for (size_t i = prefix.size(); i < lower.size() && lower[i] >= '0' && lower[i] <= '9';
             ++i) {
            if (number < 100000000000000000ull) {  // far beyond any real count; no overflow
                number = number * 10 + static_cast<uint64_t>(lower[i] - '0');
            }
        }
        largest = std::max(largest, number);
    }
    // `any` tells "no backup yet", which starts at 000, from "the highest is 0", which goes on
    // with 001.
    uint64_t next = any ? largest + 1 : 0;
    std::string digits = std::to_string(next);
    // Three digits are the least, not the most: 999 is followed by 1000.
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return prefix + digits + kBackupExtension;
}

std::string BackupFileName(const std::string& tmpDir, TextKind kind) {
    // DiscardUploadFile takes an empty name as "write no backup".
    if (tmpDir.empty()) {
        return {};
    }
    return AddPath(tmpDir, NextBackupName(FileNamesIn(tmpDir), kind));
}

// The result tells only whether the upload file is gone, not whether the backup was written.
bool DiscardUploadFile(const std::string& upload, const std::string& backup, std::string_view text,
                       const TextFileFormat& format, Feedback& fb) {
    if (!backup.empty()) {
        SaveEditFile(backup, text, format, fb);  // its own message on failure
    }
    std::error_code ec;
    std::filesystem::remove(upload, ec);
    // Removing a file that does not exist sets no error, so one already gone counts as success.
    if (ec) {
        fb.Message(upload + "を削除できません。", Icon::Stop, kAppTitle);
        return false;
    }
    return true;
}

bool WriteSafetyCopies(const std::string& backUpDir, Charset cs, std::string_view mailText,
                       std::string_view boardText) {
    if (backUpDir.empty()) {
        return false;
    }
    const std::string& folder = backUpDir;
    auto write = [&](const char* name, std::string_view text) {
        // Adds a CR LF even after a final one, unlike SavedText.
        std::string content = ToCrLf(text) + "\r\n";
        EncodeResult encoded = EncodeText(content, {cs, false});
        if (!encoded.ok) {
            // A copy that loses characters is no safety copy: keep them in UTF-8.
            encoded = EncodeText(content, {Charset::Utf8, true});
        }
        return WriteFileAtomic(AddPath(folder, name), encoded.bytes).ok;
    };
    // Both calls run before the results are joined; put straight into the `&&`, a failed mail copy
    // would skip the board copy.
    bool mailOk = write(kMailSafetyCopy, mailText);
    bool boardOk = write(kBoardSafetyCopy, boardText);
    return mailOk && boardOk;
}

}  // namespace qwd
