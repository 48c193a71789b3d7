/*
 * Reads, edits and extends a text file of writers with memos, and keeps the caller's list in step
 * with it. IDListPlaces alone decides where entries start; ParseIDList and EditIDListEntry both
 * build on it, so reading and editing agree on what an entry is. The caller owns the list and a
 * stamp of the file content it came from: RefreshIDList compares that stamp with the disk, and
 * both it and EditIDListEntry renew list and stamp together. An edit or a new entry goes to the
 * file first and reaches the list only after the write has succeeded.
 */
#include "core/network/id_list.h"

#include <algorithm>
#include <cerrno>

#include "core/text/chars.h"
#include "core/text/charset.h"
#include "core/text/durable_file.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"

namespace qwd {

namespace {

// The charset to append in: the file's own when it starts with a byte-order mark.
Charset AppendCharset(const std::string& path, Charset fallback) {
    LineReader reader;
    // A file that cannot be opened, such as one not created yet, takes the fallback.
    if (!reader.Open(path)) {
        return fallback;
    }
    return reader.Format(fallback).charset;
}

}  // namespace

std::vector<IDListPlace> IDListPlaces(const std::vector<std::string>& lines) {
    std::vector<IDListPlace> places;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '[' || line[0] == ';') {
            continue;
        }
        // The lines "1=A", "[x]", "2=B" give two places, {0, true} and {2, false}: "[x]" is the
        // memo of the first, and the last line has nothing after it.
        IDListPlace place{i, i + 1 < lines.size()};
        if (place.hasMemo) {
            ++i;  // the memo, whatever it holds
        }
        places.push_back(place);
    }
    return places;
}

namespace {

IDListRec EntryAt(const std::vector<std::string>& lines, const IDListPlace& place) {
    IDListRec item;
    const std::string& line = lines[place.line];
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        item.Name = Trim(line);
    } else {
        item.ID = Trim(std::string_view(line).substr(0, eq));
        item.Name = Trim(std::string_view(line).substr(eq + 1));
    }
    if (place.hasMemo) {
        item.Memo = lines[place.line + 1];
    }
    return item;
}

// The file's lines as bytes, each with its own line end, so that lines left
// alone are written back exactly. CR and LF never occur inside a CP932 or
// UTF-8 character.
std::vector<std::string> RawLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            // CR LF counts as one line end, while a lone CR or LF ends a line by itself.
            end = bytes.size();
        } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
            end += 2;
        } else {
            end += 1;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

}  // namespace

std::vector<IDListRec> ParseIDList(const std::vector<std::string>& lines) {
    std::vector<IDListRec> items;
    for (const IDListPlace& place : IDListPlaces(lines)) {
        items.push_back(EntryAt(lines, place));
    }
    return items;
}

bool RefreshIDList(const std::string& path, Charset cs, std::vector<IDListRec>& items,
                   FileStamp& stamp) {
    if (!stamp.exists || !ChangedSince(stamp, path)) {
        return false;
    }
    std::string bytes;
    // On failure the stamp stays too, so a later call compares with the same state again.
    if (!ReadFileBytes(path, bytes)) {
        return false;  // gone or unreadable: the list as it was is all there is
    }
    items = ParseIDList(DecodeLines(bytes, DetectTextFormat(bytes, cs)));
    stamp = StampOf(path, bytes);
    return true;
}

EditIDOutcome EditIDListEntry(const std::string& path, Charset cs, const IDListRec& entry,
                              const std::optional<IDListRec>& changed,
                              std::vector<IDListRec>& items, FileStamp& stamp, Feedback& fb) {
    std::string bytes;
    const FileResult read =
        path.empty() ? FileUnread(path, OpenProblem::Missing) : ReadFileBytes(path, bytes);
    if (!read) {
        fb.Message(OpenProblemText(path, read.problem, path + "がありません"), Icon::Stop,
                   kErrorTitle);
        return EditIDOutcome::CannotWrite;
    }
    const TextFileFormat format = DetectTextFormat(bytes, cs);
    const bool bom = format.bom && StartsWith(bytes, kUtf8Bom);
    // raw[i] and lines[i] must stay the same line, because places found in the decoded text are
    // used as indexes into the bytes. The byte-order mark is left out here and put back when the
    // file is joined.
    std::vector<std::string> raw = RawLines(std::string_view(bytes).substr(bom ? 3 : 0));
    std::vector<std::string> lines;
    for (const std::string& line : raw) {
        lines.push_back(Decode(WithoutLineEnd(line), format.charset));
    }
    const std::vector<IDListPlace> places = IDListPlaces(lines);
    const IDListPlace* found = nullptr;
    for (const IDListPlace& place : places) {
        const IDListRec item = EntryAt(lines, place);
        // A last line without a memo line reads as an empty Memo and matches an entry whose Memo
        // is empty. Of equal entries the first is taken.
        if (item.ID == entry.ID && item.Name == entry.Name && item.Memo == entry.Memo) {
            found = &place;
            break;
        }
    }
    if (!found) {
        // The caller gets the file's present entries even though nothing was edited, so its list
        // no longer shows the one that is gone.
        items = ParseIDList(lines);
        stamp = StampOf(path, bytes);
        fb.Message(path + "に " + entry.ID + "=" + entry.Name + " が見つかりません。", Icon::Stop,
                   kAppTitle);
        return EditIDOutcome::NotFound;
    }

    const size_t first = found->line;
    const size_t count = found->hasMemo ? 2 : 1;
    if (changed) {
        // Both lines are encoded before `raw` is touched, so a character the charset lacks ends
        // the edit with the file unchanged.
        const EncodeResult head =
            Encode(changed->ID + "=" + changed->Name + "\r\n", format.charset);
        const EncodeResult memo = Encode(changed->Memo + "\r\n", format.charset);
        if (!head.ok || !memo.ok) {
            fb.Message(path + "に書き込めない文字「" + (head.ok ? memo.firstBad : head.firstBad) +
                           "」があります。",
                       Icon::Stop, kErrorTitle);
            return EditIDOutcome::CannotWrite;
        }
        // Two lines go in even when one came out, so an entry that had no memo line gets one.
        raw.erase(raw.begin() + static_cast<ptrdiff_t>(first),
                  raw.begin() + static_cast<ptrdiff_t>(first + count));
        raw.insert(raw.begin() + static_cast<ptrdiff_t>(first), {head.bytes, memo.bytes});
    } else {
        size_t from = first;
        // The empty line that registering puts in front goes too, unless it
        // is the memo of the entry above.
        const bool memoAbove = std::any_of(places.begin(), places.end(), [&](const IDListPlace& p) {
            return p.hasMemo && p.line + 2 == first;
        });
        if (first > 0 && lines[first - 1].empty() && !memoAbove) {
            from = first - 1;
        }
        raw.erase(raw.begin() + static_cast<ptrdiff_t>(from),
                  raw.begin() + static_cast<ptrdiff_t>(first + count));
    }
    std::string out = bom ? std::string(kUtf8Bom) : std::string();
    for (const std::string& line : raw) {
        out += line;
    }
    if (!WriteFileAtomic(path, out)) {
        fb.Message(path + "に書き込めません。", Icon::Stop, kErrorTitle);
        return EditIDOutcome::CannotWrite;
    }
    // Parsing the written bytes again gives the list and the stamp the same content, and new
    // fields come out trimmed as on a later read.
    items = ParseIDList(DecodeLines(out, format));
    stamp = StampOf(path, out);
    return EditIDOutcome::Done;
}

bool ReadIDList(const std::string& path, Charset cs, std::vector<IDListRec>& items, Feedback& fb) {
    std::vector<std::string> lines;
    FileResult read = CanOpenForReading(path);
    if (read) {
        // The busy scope closes before a failure message is shown.
        BusyScope busy(fb);
        read = ReadTextLines(path, cs, lines);
    }
    if (!read) {
        fb.Beep();
        fb.Message(OpenProblemText(path, read.problem, path + "がありません"), Icon::Stop,
                   kErrorTitle);
        return false;
    }
    BusyScope busy(fb);
    items = ParseIDList(lines);
    return true;
}

std::string IDListLine(const IDListRec& item) {
    return item.ID + "\t" + item.Name;
}

bool IsWriterListed(const std::vector<IDListRec>& items, std::string_view writerID,
                    std::string_view writer) {
    // Only the key is trimmed; the entries are compared as they stand, letter case included.
    std::string key = Trim(std::string(writerID) + "\t" + std::string(writer));
    for (const IDListRec& item : items) {
        if (IDListLine(item) == key) {
            return true;
        }
    }
    return false;
}

RegisterOutcome RegisterWriter(const std::string& path, Charset cs, std::vector<IDListRec>& items,
                               Feedback& fb, const std::string& writerID, const std::string& writer,
                               const std::function<std::optional<std::string>()>& askMemo) {
    // The check looks at the list in memory, not at the file, so entries added by another program
    // count only if the list was refreshed before.
    if (IsWriterListed(items, writerID, writer)) {
        fb.Message("すでに登録されています", Icon::None, kAppTitle);
        return RegisterOutcome::AlreadyListed;
    }
    if (fb.Message("登録しますか？", Icon::Question, kAppTitle, Buttons::YesNo, Answer::Yes) !=
        Answer::Yes) {
        return RegisterOutcome::Declined;
    }
    std::optional<std::string> memo = askMemo();
    if (!memo) {
        return RegisterOutcome::Cancelled;
    }
    // An empty memo still gets its own line, so the line after the entry is not read as the memo.
    std::string block = "\r\n" + writerID + "=" + writer + "\r\n" + *memo + "\r\n";
    EncodeResult encoded = Encode(block, AppendCharset(path, cs));
    if (!encoded.ok) {
        fb.Message(path + "に書き込めない文字「" + encoded.firstBad + "」があります。", Icon::Stop,
                   kErrorTitle);
        return RegisterOutcome::CannotAppend;
    }
    // Written as a whole new file and renamed into place: a killed append
    // could otherwise leave half an entry.
    const FileResult appended =
        path.empty() ? FileFailed(path, ENOENT) : AppendToFileAtomic(path, encoded.bytes);
    if (!appended) {
        fb.Message(appended.problem == OpenProblem::TooLarge
                       ? OpenProblemText(path, appended.problem, {})
                       : path + "に書き込めません。",
                   Icon::Stop, kErrorTitle);
        return RegisterOutcome::CannotAppend;
    }
    // Reached only after the file was written, so a failed write leaves the list as it was.
    items.push_back({writerID, writer, *memo});
    return RegisterOutcome::Registered;
}

}  // namespace qwd
