#pragma once
// A network's definition, read from its net data file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;

struct HeaderItem {
    int32_t Line = 0;       // line of the header block, 0 = the header line
    std::string Delimiter;  // may be empty
    int32_t Offset = 0;
    int32_t Length = 0;  // 0 or less = to the end of the line

    bool operator==(const HeaderItem&) const = default;
};

struct EditCodeSet {
    std::string Name;
    std::string EditCode;
    std::string ResponceCode;
    std::string Signature;
    std::string BottomCode;

    bool operator==(const EditCodeSet&) const = default;
};

// Values keep the key's name. Scalars survive a re-read; lists are rebuilt.
struct NetData {
    std::string boarddatafile, signaturefile, facemarkfile, idlistfile;
    std::string mailheader, bbsheader;
    std::string mailedit, mailresponce, mailsignature, mailbottom;
    std::string defaultedit, defaultresponce, defaultsignature, defaultbottom;
    std::string cutoutstart, cutoutend, cutfileheader;
    std::string logdir, cutlogdir, viewlogfile;
    std::string editor, tmpdir, upfilename, mailfilename;
    std::string referenceletter, titlenothing, restitleheader;
    // Keystrokes that paste a handed-over block at the end of the external
    // editor's text ("^{END}^V": Ctrl+End, Ctrl+V), in the same notation.
    std::string editorkeys = "^{END}^V";

    int32_t MailLines = 0;
    int32_t BBSLines = 0;
    int32_t FixedLocation = 64;

    HeaderItem MailNumberItem, MailWriterIDItem, MailWriterItem, MailTitleItem;
    HeaderItem BBSBoardIDItem, BBSNumberItem, BBSWriterIDItem, BBSWriterItem, BBSTitleItem,
        BBSResFromItem;

    std::vector<std::string> EndMarks;   // EndMarkCount() = size()
    std::vector<std::string> TitleCuts;  // TitleCutCount() = size()
    std::vector<EditCodeSet> EditCodeSets;

    // Charset of the network's files (key `charset`; a net data file with a
    // UTF-8 byte-order mark makes it UTF-8 too).
    Charset charset = Charset::Cp932;
};

// The two texts the editor writes, each to its own upload file.
enum class TextKind { Board, Mail };

// Where a text sits in pairs kept per text (editor boxes, processes,
// backup prefixes): the board text first.
constexpr size_t TextSlot(TextKind kind) {
    return kind == TextKind::Mail ? 1 : 0;
}

// The upload file of a text as the net data names it: `upfilename` for the
// board text, `mailfilename` for the mail text.
const std::string& UploadFile(const NetData& net, TextKind kind);

// Reads the net data file at `path` into `net`. False after the message
// "ネットデータが存在しません" when it cannot be opened.
bool ReadNetData(const std::string& path, NetData& net, Feedback& fb);

// Field k (0..3) of a header item spec, trimmed.
std::string ItemSpecField(std::string_view value, int k);

// Applies a header item to a header line (characters counted from 1).
std::string ExtractItem(std::string_view line, std::string_view delimiter, int32_t offset,
                        int32_t length);
inline std::string ExtractItem(std::string_view line, const HeaderItem& item) {
    return ExtractItem(line, item.Delimiter, item.Offset, item.Length);
}

// The first edit-code set whose Name equals `boardID` exactly, or nullptr.
const EditCodeSet* FindEditCodeSet(const NetData& net, std::string_view boardID);

}  // namespace qwd
