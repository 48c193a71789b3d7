#include "core/network/id_list.h"

#include "core/text/chars.h"
#include "core/text/charset.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"

namespace qwd {

namespace {

// The charset to append in: the file's own when it starts with a byte-order mark.
Charset AppendCharset(const std::string& path, Charset fallback) {
    LineReader reader;
    if (!reader.Open(path)) {
        return fallback;
    }
    return reader.Format(fallback).charset;
}

}  // namespace

std::vector<IDListRec> ParseIDList(const std::vector<std::string>& lines) {
    std::vector<IDListRec> items;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '[' || line[0] == ';') {
            continue;
        }
        IDListRec item;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            item.Name = Trim(line);
        } else {
            item.ID = Trim(std::string_view(line).substr(0, eq));
            item.Name = Trim(std::string_view(line).substr(eq + 1));
        }
        if (i + 1 < lines.size()) {
            item.Memo = lines[++i];
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool ReadIDList(const std::string& path, Charset cs, std::vector<IDListRec>& items, Feedback& fb) {
    std::vector<std::string> lines;
    OpenProblem problem = OpenProblem::None;
    bool read = CanOpenForReading(path, &problem);
    if (read) {
        BusyScope busy(fb);
        read = ReadTextLines(path, cs, lines, &problem);
    }
    if (!read) {
        fb.Beep();
        fb.Message(OpenProblemText(path, problem, path + "がありません"), Icon::Stop, kErrorTitle);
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
    std::string block = "\r\n" + writerID + "=" + writer + "\r\n" + *memo + "\r\n";
    EncodeResult encoded = Encode(block, AppendCharset(path, cs));
    if (!encoded.ok) {
        fb.Message(path + "に書き込めない文字「" + encoded.firstBad + "」があります。", Icon::Stop,
                   kErrorTitle);
        return RegisterOutcome::CannotAppend;
    }
    // Written as a whole new file and renamed into place: a killed append
    // could otherwise leave half an entry.
    OpenProblem problem = OpenProblem::None;
    if (path.empty() || !AppendToFileAtomic(path, encoded.bytes, &problem)) {
        fb.Message(problem == OpenProblem::TooLarge ? OpenProblemText(path, problem, {})
                                                    : path + "に書き込めません。",
                   Icon::Stop, kErrorTitle);
        return RegisterOutcome::CannotAppend;
    }
    items.push_back({writerID, writer, *memo});
    return RegisterOutcome::Registered;
}

}  // namespace qwd
