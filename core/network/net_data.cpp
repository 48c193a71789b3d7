/*
 * Turns a net data file into a NetData structure and answers questions about it. ReadNetData
 * settles the charset first, since the text cannot be decoded before that, then passes lines to
 * HandleSection or HandleKey. A section that is not one of the plain names opens a new edit-code
 * set, and later edit-code keys fill the newest one, so the order of lines matters. Header items
 * are kept as small specs that ParseItem splits through ItemSpecField; ExtractItem later applies
 * them to a header line. Keys are looked up in lower case, so their case in the file does not
 * matter.
 */
#include "core/network/net_data.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"

namespace qwd {
namespace {

constexpr const char* kNoNetData = "ネットデータが存在しません";

// Sections whose names are not board IDs.
constexpr std::array<std::string_view, 6> kPlainSections = {
    "system", "mailarticle", "bbsarticle", "defaultmail", "defaultbbs", "etc"};

// The `charset` key has to be known before the text can be decoded. Its line
// is plain ASCII in every charset, so the raw bytes are enough to find it.
// Like every key, it does not count on the first line; the last one wins.
Charset DeclaredCharset(std::string_view bytes) {
    Charset cs = Charset::Cp932;
    std::vector<std::string> lines = SplitLines(bytes);
    constexpr std::string_view kKey = "charset=";
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view l(lines[i]);
        if (l.size() >= kKey.size() && LowerAscii(l.substr(0, kKey.size())) == kKey) {
            cs = CharsetFromName(l.substr(kKey.size()), Charset::Cp932);
        }
    }
    return cs;
}

void ParseItem(HeaderItem& item, std::string_view value) {
    if (std::count(value.begin(), value.end(), ',') < 3) {
        return;
    }
    item.Line = LeadingNumber(ItemSpecField(value, 0));
    item.Delimiter = ItemSpecField(value, 1);
    item.Offset = LeadingNumber(ItemSpecField(value, 2));
    item.Length = LeadingNumber(ItemSpecField(value, 3));
}

std::string* ScalarText(NetData& n, const std::string& key) {
    struct Entry {
        std::string_view key;
        std::string NetData::*field;
    };
    // Keys stand here in lower case because HandleKey gets them that way. A new text key needs a
    // field in NetData and a row here.
    static const Entry kEntries[] = {
        {"boarddatafile", &NetData::boarddatafile},
        {"signaturefile", &NetData::signaturefile},
        {"facemarkfile", &NetData::facemarkfile},
        {"idlistfile", &NetData::idlistfile},
        {"mailheader", &NetData::mailheader},
        {"bbsheader", &NetData::bbsheader},
        {"mailedit", &NetData::mailedit},
        {"mailresponce", &NetData::mailresponce},
        {"mailsignature", &NetData::mailsignature},
        {"mailbottom", &NetData::mailbottom},
        {"defaultedit", &NetData::defaultedit},
        {"defaultresponce", &NetData::defaultresponce},
        {"defaultsignature", &NetData::defaultsignature},
        {"defaultbottom", &NetData::defaultbottom},
        {"cutoutstart", &NetData::cutoutstart},
        {"cutoutend", &NetData::cutoutend},
        {"cutfileheader", &NetData::cutfileheader},
        {"logdir", &NetData::logdir},
        {"cutlogdir", &NetData::cutlogdir},
        {"viewlogfile", &NetData::viewlogfile},
        {"editor", &NetData::editor},
        {"editorkeys", &NetData::editorkeys},
        {"tmpdir", &NetData::tmpdir},
        {"upfilename", &NetData::upfilename},
        {"mailfilename", &NetData::mailfilename},
        {"referenceletter", &NetData::referenceletter},
        {"titlenothing", &NetData::titlenothing},
        {"restitleheader", &NetData::restitleheader},
    };
    for (const Entry& e : kEntries) {
        if (e.key == key) {
            return &(n.*e.field);
        }
    }
    return nullptr;
}

HeaderItem* ItemFor(NetData& n, const std::string& key) {
    struct Entry {
        std::string_view key;
        HeaderItem NetData::*field;
    };
    static const Entry kEntries[] = {
        {"mailnumber", &NetData::MailNumberItem},   {"mailwriterid", &NetData::MailWriterIDItem},
        {"mailwriter", &NetData::MailWriterItem},   {"mailtitle", &NetData::MailTitleItem},
        {"bbsboardid", &NetData::BBSBoardIDItem},   {"bbswnumber", &NetData::BBSNumberItem},
        {"bbswriterid", &NetData::BBSWriterIDItem}, {"bbswriter", &NetData::BBSWriterItem},
        {"bbstitle", &NetData::BBSTitleItem},       {"bbsresfrom", &NetData::BBSResFromItem},
    };
    for (const Entry& e : kEntries) {
        if (e.key == key) {
            return &(n.*e.field);
        }
    }
    return nullptr;
}

std::string* EditCodeField(EditCodeSet& set, const std::string& key) {
    if (key == "editcode") {
        return &set.EditCode;
    }
    if (key == "responcecode") {
        return &set.ResponceCode;
    }
    if (key == "signature") {
        return &set.Signature;
    }
    if (key == "bottomcode") {
        return &set.BottomCode;
    }
    return nullptr;
}

void HandleSection(NetData& n, const std::string& line) {
    size_t count = CharCount(line);
    if (count < 2) {
        return;  // "[" alone names nothing: a comment
    }
    // Cuts off the first and the last character: "[AB1]" counts 5, so 3 characters from the second
    // on give "AB1". The last one goes whatever it is.
    std::string name = CharMid(line, 2, count - 2);
    std::string lower = LowerAscii(name);
    if (std::find(kPlainSections.begin(), kPlainSections.end(), lower) != kPlainSections.end()) {
        return;
    }
    // The name keeps its case, as FindEditCodeSet compares exactly. A repeated section adds
    // another set, and that search returns the earlier one.
    EditCodeSet set;
    set.Name = std::move(name);
    n.EditCodeSets.push_back(std::move(set));
}

void HandleKey(NetData& n, const std::string& key, const std::string& value) {
    if (std::string* text = ScalarText(n, key)) {
        *text = value;
    } else if (HeaderItem* item = ItemFor(n, key)) {
        ParseItem(*item, value);
    } else if (key == "maillines") {
        n.MailLines = LeadingNumber(value);
    } else if (key == "bbslines") {
        n.BBSLines = LeadingNumber(value);
    } else if (key == "fixedlocation") {
        n.FixedLocation = LeadingNumber(value);
    } else if (key == "endmark") {
        n.EndMarks.push_back(value);
    } else if (key == "titlecut") {
        n.TitleCuts.push_back(value);
    } else if (!n.EditCodeSets.empty()) {
        // Edit-code keys before the first board section have no set to go to and are dropped, as
        // are unknown keys anywhere.
        if (std::string* field = EditCodeField(n.EditCodeSets.back(), key)) {
            *field = value;
        }
    }
}

}  // namespace

bool ReadNetData(const std::string& path, NetData& n, Feedback& fb) {
    std::string bytes;
    // Nothing in `n` has changed yet when the read fails, so the network loaded before stays
    // whole.
    if (FileResult read = ReadFileBytes(path, bytes); !read) {
        fb.Beep();
        fb.Message(OpenProblemText(path, read.problem, kNoNetData), Icon::Stop, kErrorTitle);
        return false;
    }
    BusyScope busy(fb);
    // These lists grow by push_back, so without clearing them a second read would add to the
    // entries of the first.
    n.EndMarks.clear();
    n.TitleCuts.clear();
    n.EditCodeSets.clear();

    // The charset belongs to the file just read, not to the network read before.
    TextFileFormat format = DetectTextFormat(bytes, Charset::Cp932);
    // A byte-order mark settles the charset, and a `charset` key is then ignored.
    if (!format.bom) {
        format.charset = DeclaredCharset(bytes);
    }
    n.charset = format.charset;

    std::vector<std::string> lines = DecodeLines(bytes, format);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '\'' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            HandleSection(n, line);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        // Neither side is trimmed here: blanks around "=" become part of the key or the value.
        // Only the first "=" splits, so a value may contain more of them.
        HandleKey(n, LowerAscii(line.substr(0, eq)), line.substr(eq + 1));
    }
    return true;
}

std::string ItemSpecField(std::string_view value, int k) {
    if (k < 0 || k > 3) {
        return {};
    }
    size_t start = 0;
    for (int field = 0; field < k; ++field) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) {
            return {};
        }
        start = comma + 1;
    }
    // The last field runs to the end of the spec: "1,:,2,8,x" gives "8,x" for k = 3. Commas before
    // that split, so a delimiter cannot contain one.
    size_t end = k == 3 ? std::string_view::npos : value.find(',', start);
    std::string_view field =
        end == std::string_view::npos ? value.substr(start) : value.substr(start, end - start);
    return Trim(field);
}

std::string ExtractItem(std::string_view line, std::string_view delimiter, int32_t offset,
                        int32_t length) {
    // 64 bits keep the sum of offset and position from overflowing.
    int64_t start = offset;
    if (!delimiter.empty()) {
        // With CharFind giving 5 and an offset of 2 the text starts at character 7; a negative
        // offset reaches back before the delimiter.
        start += static_cast<int64_t>(CharFind(line, delimiter));
    }
    // An item the net data never set has an empty delimiter and offset 0, so it ends here with an
    // empty text.
    if (start <= 0) {
        return {};
    }
    size_t count = length > 0 ? static_cast<size_t>(length) : std::string_view::npos;
    return CharMid(line, static_cast<size_t>(start), count);
}

const std::string& UploadFile(const NetData& net, TextKind kind) {
    return kind == TextKind::Mail ? net.mailfilename : net.upfilename;
}

const EditCodeSet* FindEditCodeSet(const NetData& net, std::string_view boardID) {
    // The pointer returned leads into net.EditCodeSets and is valid only until that list changes,
    // for example when ReadNetData rebuilds it.
    for (const EditCodeSet& set : net.EditCodeSets) {
        if (set.Name == boardID) {
            return &set;
        }
    }
    return nullptr;
}

}  // namespace qwd
