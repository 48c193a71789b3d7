#pragma once
// The writer ID memo list file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;

struct IDListRec {
    std::string ID;
    std::string Name;
    std::string Memo;
};

// Reads the ID list file at `path` (in `cs`, or UTF-8 after a byte-order
// mark) into `items`. False (after its message) when it cannot be read.
bool ReadIDList(const std::string& path, Charset cs, std::vector<IDListRec>& items, Feedback& fb);

// The entries of ID list file content (decoded lines): an empty line or one
// starting with "[" or ";" is skipped; any other line is ID "=" Name (both
// trimmed; without "=" the whole line is the Name) and the line after it,
// whatever it holds, is the memo.
std::vector<IDListRec> ParseIDList(const std::vector<std::string>& lines);

// The list window's line of an entry: ID, Tab, Name.
std::string IDListLine(const IDListRec& item);

// True when a line of the list equals ID + Tab + Name with its outer spaces removed.
bool IsWriterListed(const std::vector<IDListRec>& items, std::string_view writerID,
                    std::string_view writer);

enum class RegisterOutcome {
    Registered,     // appended to the file and to the list
    AlreadyListed,  // "すでに登録されています" was shown
    Declined,       // "No" to "登録しますか？"
    Cancelled,      // the memo prompt was cancelled
    CannotAppend,   // the file could not be written (its message was shown); nothing added
};

// Registers a writer: the duplicate check, the question, the memo prompt
// (`askMemo` returns nothing when cancelled), then the three lines (empty, ID=Name,
// memo) appended to the ID list file at `path` (empty: none named) in one
// step, and the entry added to `items`. The file keeps its own charset when it
// starts with a byte-order mark, else it gets `cs`.
RegisterOutcome RegisterWriter(const std::string& path, Charset cs, std::vector<IDListRec>& items,
                               Feedback& fb, const std::string& writerID, const std::string& writer,
                               const std::function<std::optional<std::string>()>& askMemo);

}  // namespace qwd
