#pragma once
// The writer ID memo list file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"
#include "core/text/file_stamp.h"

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

// Where the entries of those lines start (the index of the ID=Name line) and
// whether a memo line follows: the rule ParseIDList reads by.
struct IDListPlace {
    size_t line = 0;
    bool hasMemo = false;
};
std::vector<IDListPlace> IDListPlaces(const std::vector<std::string>& lines);

// Reads the list again when its file changed on disk since `stamp` (the file
// as last read or written here): another program may add entries. A list
// that never came from its file (stamp.exists false) is left alone. True
// when it was read again.
bool RefreshIDList(const std::string& path, Charset cs, std::vector<IDListRec>& items,
                   FileStamp& stamp);

enum class EditIDOutcome {
    Done,         // the file was rewritten; `items` follow it
    NotFound,     // no such entry in the file as it is now (its message was shown)
    CannotWrite,  // its message was shown; the file is unchanged
};

// Changes `entry` to `changed`, or removes it when `changed` is empty. The
// entry is looked for (by ID, Name and memo) in the file as it is now, so that
// entries another program wrote stay; every other line keeps its bytes. The
// file is replaced in one step and keeps its charset. Afterwards `items` and
// `stamp` are the file's.
EditIDOutcome EditIDListEntry(const std::string& path, Charset cs, const IDListRec& entry,
                              const std::optional<IDListRec>& changed,
                              std::vector<IDListRec>& items, FileStamp& stamp, Feedback& fb);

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
