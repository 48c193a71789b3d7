#pragma once
// The editor's files: loading and saving the two texts, the numbered backups
// made when an upload file is discarded, and the crash safety copies. The
// functions show their messages through Feedback and return what the editor
// window needs; they hold no state of their own.

#include <string>
#include <string_view>
#include <vector>

#include "core/network/net_data.h"
#include "core/text/charset.h"
#include "core/text/file_stamp.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"

namespace qwd {

class Feedback;

// The format of new upload files: the network's charset, no byte-order mark.
TextFileFormat DefaultEditFormat(const NetData& net);

enum class LoadStatus {
    Loaded,      // `text` holds the file's lines, each followed by CR LF
    CannotOpen,  // the failure indication: the file could not be opened (no message)
    Empty,       // a file of length 0: its message was shown, the text stays as it was
    TooLarge,    // over WholeFileLimit(): its message was shown, the text stays as it was
};

struct LoadedEditFile {
    LoadStatus status = LoadStatus::CannotOpen;
    std::string text;
    TextFileFormat format;  // how it was read, so that it is written back the same way
    FileStamp stamp;        // the file as it was read, to notice a change made outside
};

// Reads an upload (or any text) file for the editor. Lines may end in CR LF,
// LF or CR; the text gets CR LF after every line, also after a last line
// without one, in the network's charset `cs` unless a byte-order mark says
// UTF-8. An empty file shows path + "が正しく読めません。", one too large to
// edit path + "が大きすぎます".
LoadedEditFile LoadEditFile(const std::string& path, Charset cs, Feedback& fb);

// As LoadEditFile, but an empty or too large file is only reported in `status`: for
// reading a file again that another program changed (emptied, say).
LoadedEditFile ReadEditFile(const std::string& path, Charset cs);

// The lines of decoded file content, each followed by CR LF.
std::string EditTextFromFile(std::string_view decoded);

// The text of a file as the editor inserts it: its lines (in `cs` unless a
// byte-order mark says UTF-8), each followed by CR LF; read as ReadFileBytes
// reads.
FileResult ReadEditText(const std::string& path, Charset cs, std::string& text);

// What saving writes (before encoding): the text with CR LF line ends, one
// final CR LF dropped, then one CR LF added. An empty text becomes one CR LF.
std::string SavedText(std::string_view text);

// Saves a text, replacing the file atomically. On failure shows
// path + "が開けません。" and returns false; nothing is written. A text that
// the charset cannot hold is not saved either: the message names the first
// character that cannot be written.
bool SaveEditFile(const std::string& path, std::string_view text, const TextFileFormat& format,
                  Feedback& fb);

// The path for a new numbered backup of the board text ("BBSUP") or the mail
// text ("MAILS") in the folder `tmpDir`; empty when `tmpDir` is empty.
std::string BackupFileName(const std::string& tmpDir, TextKind kind);

// The name of the next backup given the names in the folder: prefix, the
// largest number found after the prefix plus one (at least three digits),
// ".TMP". Names are matched without regard to letter case. The whole digit run
// after the prefix is read, so numbers past 999 keep counting upwards instead
// of coming back to a name that exists.
std::string NextBackupName(const std::vector<std::string>& names, TextKind kind);

// The user agreed to discard the upload file `upload` found at the first
// activation: back the text up to `backup` (unless it is empty; a failed
// backup shows the save message), then delete the upload file. Returns false
// when it could not be deleted.
bool DiscardUploadFile(const std::string& upload, const std::string& backup, std::string_view text,
                       const TextFileFormat& format, Feedback& fb);

// The crash safety copies "TMP$MAIL.QWD" and "TMP$BBS$.QWD" in the folder
// `backUpDir`: each text followed by one CR LF, in `cs` (UTF-8 when `cs`
// cannot hold it), replacing the file. Nothing when `backUpDir` is empty;
// failures are skipped silently (false).
bool WriteSafetyCopies(const std::string& backUpDir, Charset cs, std::string_view mailText,
                       std::string_view boardText);

}  // namespace qwd
