/*
 * Reads QWD.INI into Settings and writes it back. ReadIni decodes the file and passes its
 * key=value lines one by one to HandleKey; WriteIni builds the whole text anew with IniText,
 * encodes it and replaces the file. The two sides must agree on key names and value forms, so a
 * new setting needs a branch in HandleKey and a line in IniText. IniCharset travels in Settings
 * from the read to the write, so that a file keeps its charset. Problems are shown through
 * Feedback and returned as false.
 */
#include "core/settings/settings.h"

#include <cstdio>
#include <string_view>

#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"

namespace qwd {
namespace {

constexpr const char* kIniName = "QWD.INI";
constexpr const char* kMissing = "がありません";
constexpr const char* kDefaultFontName = "ＭＳ 明朝";
constexpr const char* kDefaultHelpName = "QWD.txt";

// A colour value: "&h" marks hexadecimal digits (as WriteIni writes them),
// anything else is a decimal number. Values past 32 bits are clamped.
uint32_t ColourValue(std::string_view s) {
    std::string_view t = TrimView(s);
    if (t.size() >= 2 && t[0] == '&' && (t[1] == 'h' || t[1] == 'H')) {
        // Held in 64 bits and clamped after each digit, so that value * 16 cannot overflow however
        // long the number is. "&hFF80" gives 65408.
        uint64_t value = 0;
        for (size_t i = 2; i < t.size(); ++i) {
            char c = t[i];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                // The number ends at the first other character: "&h80;" is 0x80, and "&h" alone is
                // 0.
                break;
            }
            value = value * 16 + static_cast<uint64_t>(digit);
            if (value > 0xFFFFFFFFull) {
                value = 0xFFFFFFFFull;
            }
        }
        return static_cast<uint32_t>(value);
    }
    // A negative decimal stands for the same 32 bits (&H80000008 = -2147483640).
    return static_cast<uint32_t>(LeadingNumber(t));
}

std::string HexColour(uint32_t value) {
    // "&h", at most eight digits and the closing zero take 11 bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "&h%X", value);
    return buf;
}

// 1..4 when `key` is `prefix` followed by one digit 1..4, else 0.
int CommandIndex(std::string_view key, std::string_view prefix) {
    // The exact length keeps the two key families apart: "commandname2" starts with "command" but
    // is too long for it, so the order of the tests in HandleKey does not matter.
    if (key.size() != prefix.size() + 1 || !StartsWith(key, prefix)) {
        return 0;
    }
    char d = key.back();
    return d >= '1' && d <= '4' ? d - '0' : 0;
}

bool HasSeparator(std::string_view s) {
    return s.find_first_of("\\/") != std::string_view::npos;
}

// A value without a positive leading number leaves the earlier size in place. The text itself is
// stored, not the number, so it is written back as it was read.
void StoreSize(std::string& target, const std::string& value) {
    if (LeadingDecimal(value) > 0) {
        target = value;
    }
}

// Applies one line of the file. `key` must be trimmed and in lower case, as ReadIni passes it.
// When a key is repeated the later line wins, except for netdatafile, which adds an entry. Unknown
// keys are ignored and do not survive a save, since IniText writes from Settings alone.
void HandleKey(Settings& s, const std::string& programDir, const std::string& key,
               const std::string& value) {
    // Worked out for every key, but only the geometry and row count branches use it.
    int32_t number = LeadingNumber(value);
    // The bit records that this key was in the file, so a 0 given there can be told from a missing
    // key.
    auto setView = [&](int32_t Geometry::*field, unsigned bit) {
        s.View.*field = number;
        s.ViewGeometrySet = true;
        s.ViewGeometryKeys |= bit;
    };
    auto setEdit = [&](int32_t Geometry::*field, unsigned bit) {
        s.Edit.*field = number;
        s.EditGeometrySet = true;
        s.EditGeometryKeys |= bit;
    };

    if (key == "vleft") {
        setView(&Geometry::Left, kGeometryLeft);
    } else if (key == "vtop") {
        setView(&Geometry::Top, kGeometryTop);
    } else if (key == "vwidth") {
        setView(&Geometry::Width, kGeometryWidth);
    } else if (key == "vheight") {
        setView(&Geometry::Height, kGeometryHeight);
    } else if (key == "eleft") {
        setEdit(&Geometry::Left, kGeometryLeft);
    } else if (key == "etop") {
        setEdit(&Geometry::Top, kGeometryTop);
    } else if (key == "ewidth") {
        setEdit(&Geometry::Width, kGeometryWidth);
    } else if (key == "eheight") {
        setEdit(&Geometry::Height, kGeometryHeight);
    } else if (key == "minihelpfile") {
        // A bare name is a file in the program folder; an empty value stays
        // empty so that the default help file applies.
        if (!value.empty() && !HasSeparator(value)) {
            s.MiniHelpFile = AddPath(programDir, value);
        } else {
            s.MiniHelpFile = value;
        }
    } else if (key == "chkboardnumber") {
        s.ChkBoardNumber = StrToBool(value);
    } else if (key == "chkarticlenumber") {
        s.ChkArticleNumber = StrToBool(value);
    } else if (key == "chkwriterid") {
        s.ChkWriterID = StrToBool(value);
    } else if (key == "chkwritername") {
        s.ChkWriterName = StrToBool(value);
    } else if (key == "chktreeview") {
        s.ChkTreeView = StrToBool(value);
    } else if (key == "chknoboardcut") {
        s.ChkNoBoardCut = StrToBool(value);
    } else if (key == "chksidekeylock") {
        s.ChkSideKeyLock = StrToBool(value);
    } else if (key == "chkboardskip") {
        s.ChkBoardSkip = StrToBool(value);
    } else if (key == "articlelistrows") {
        s.ArticleListRows = number;
    } else if (key == "chksidekeywork") {
        // Any value other than "boardselect", even an empty one, means 1; the next branch likewise
        // takes anything but "topoflist" as 0. IniText writes the names that lead back to the same
        // numbers.
        s.ChkSideKeyWork = LowerAscii(value) == "boardselect" ? 0 : 1;
    } else if (key == "chktreeviewloc") {
        s.TreeViewLoc = LowerAscii(value) == "topoflist" ? 1 : 0;
    } else if (int i = CommandIndex(key, "command"); i > 0) {
        // The digit is the array index itself, so slots 1 to 4 are used. An empty command is
        // stored and clears the slot, while an empty command name below keeps the name already
        // there.
        s.Command[i] = value;
    } else if (int j = CommandIndex(key, "commandname"); j > 0) {
        if (!value.empty()) {
            s.CommandName[j] = value;
        }
    } else if (key == "fontname") {
        s.FontName = value;
        s.FontNameApplied = true;
    } else if (key == "fontsize") {
        s.FontSize = value;
        // Only the first letter counts, in either case: "Large" and "l" are the same size, and
        // anything not starting with l, m or s becomes "Middle".
        char first = value.empty() ? '\0' : LowerAscii(value.substr(0, 1))[0];
        if (first != 'l' && first != 'm' && first != 's') {
            s.FontSize = "Middle";
        }
        // Uses the sizes known so far, so the LargeSize, MiddleSize and SmallSize lines must come
        // before FontSize, as IniText writes them.
        s.FontPointSize = PointSizeFor(s, s.FontSize);
        s.FontSizeApplied = true;
    } else if (key == "chkfontbold") {
        s.ChkFontBold = StrToBool(value);
        s.FontBoldApplied = true;
    } else if (key == "forecolor") {
        s.ForeColor = ColourValue(value);
        s.ForeColorApplied = true;
    } else if (key == "backcolor") {
        s.BackColor = ColourValue(value);
        s.BackColorApplied = true;
    } else if (key == "netdatafile") {
        // Splits at the first "/" only: "AB/dir/x.dat" is the pattern "AB" and the path
        // "dir/x.dat". Without a "/" the pattern is empty. Both lists grow together, since entry i
        // of one belongs to entry i of the other.
        size_t slash = value.find('/');
        if (slash == std::string::npos) {
            s.NetDataPattern.emplace_back();
            s.NetDataPath.push_back(value);
        } else {
            s.NetDataPattern.push_back(value.substr(0, slash));
            s.NetDataPath.push_back(value.substr(slash + 1));
        }
        // Follows the count as entries are added, so the last one read decides it; ReadIni starts
        // it at 0.
        s.NetDataIndex = static_cast<int>(s.NetDataCount());
    } else if (key == "backupdir") {
        s.BackUpDir = value;
    } else if (key == "largesize") {
        StoreSize(s.LargeSize, value);
    } else if (key == "smallsize") {
        StoreSize(s.SmallSize, value);
    } else if (key == "middlesize") {
        StoreSize(s.MiddleSize, value);
    }
}

std::string IniPath(const std::string& programDir) {
    return AddPath(programDir, kIniName);
}

}  // namespace

// Turns a size name into points. With LargeSize "15", "Large" gives 15; with an empty or
// non-positive LargeSize it gives the built-in 13.5. An empty or unknown name counts as middle.
double PointSizeFor(const Settings& s, const std::string& fontSize) {
    auto pick = [](const std::string& size, double builtIn) {
        double n = LeadingDecimal(size);
        return !size.empty() && n > 0 ? n : builtIn;
    };
    char first = fontSize.empty() ? '\0' : LowerAscii(fontSize.substr(0, 1))[0];
    switch (first) {
        case 'l':
            return pick(s.LargeSize, 13.5);
        case 's':
            return pick(s.SmallSize, 9.75);
        default:
            return pick(s.MiddleSize, 12);
    }
}

// Everything but "false" is true, including an empty value and "0".
bool StrToBool(const std::string& text) {
    return LowerAscii(Trim(text)) != "false";
}

std::string BoolToStr(bool value) {
    return value ? "True" : "False";
}

bool ReadIni(const std::string& programDir, Settings& s, Feedback& fb) {
    std::string path = IniPath(programDir);
    std::string bytes;
    OpenProblem problem;
    // Settings are still untouched when this fails, so the caller keeps what it had.
    if (!ReadFileBytes(path, bytes, &problem)) {
        fb.Message(OpenProblemText(path, problem, path + kMissing), Icon::Stop, kAppTitle);
        return false;
    }
    BusyScope busy(fb);
    // HandleKey appends to these lists, so without the reset a second read would double the
    // entries. Other settings keep their earlier value when their key is missing from the file.
    s.NetDataPattern.clear();
    s.NetDataPath.clear();
    s.NetDataIndex = 0;

    const TextFileFormat format = DetectTextFormat(bytes, Charset::Cp932);
    // Kept for WriteIni, which saves in the same charset if it can.
    s.IniCharset = format.charset;
    for (const std::string& line : DecodeLines(bytes, format)) {
        size_t eq = line.find('=');
        // Section headers and blank lines end here. Sections therefore have no effect, and a key
        // works wherever it stands.
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = LowerAscii(Trim(std::string_view(line).substr(0, eq)));
        // Only the first "=" separates, so a value such as a command line may hold more of them.
        std::string value = Trim(std::string_view(line).substr(eq + 1));
        HandleKey(s, programDir, key, value);
    }

    // Done after the loop, so the defaults also replace a value that the file gives as empty.
    if (s.MiniHelpFile.empty()) {
        s.MiniHelpFile = AddPath(programDir, kDefaultHelpName);
    }
    if (s.FontName.empty()) {
        s.FontName = kDefaultFontName;
    }
    return true;
}

// Key case is for the reader's eye only, as ReadIni lowers it. The charset is not decided here;
// WriteIni encodes the result.
std::string IniText(const Settings& s) {
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += "\r\n";
    };
    auto entry = [&line](std::string_view key, std::string_view value) {
        std::string l(key);
        l += '=';
        l += value;
        line(l);
    };
    auto number = [&entry](std::string_view key, int32_t n) { entry(key, std::to_string(n)); };

    line("[QWD.INI]");
    number("VLeft", s.View.Left);
    number("VTop", s.View.Top);
    number("VWidth", s.View.Width);
    number("VHeight", s.View.Height);
    line("");
    number("ELeft", s.Edit.Left);
    number("ETop", s.Edit.Top);
    number("EWidth", s.Edit.Width);
    number("EHeight", s.Edit.Height);
    // The three sizes are written together or not at all. One that is empty gives a line such as
    // "SmallSize=", which StoreSize ignores on reading.
    if (!s.LargeSize.empty() || !s.MiddleSize.empty() || !s.SmallSize.empty()) {
        line("");
        entry("LargeSize", s.LargeSize);
        entry("MiddleSize", s.MiddleSize);
        entry("SmallSize", s.SmallSize);
    }
    line("");
    line("[Files]");
    for (size_t i = 0; i < s.NetDataPath.size(); ++i) {
        std::string pattern = i < s.NetDataPattern.size() ? s.NetDataPattern[i] : std::string();
        // The "/" is written even for an empty pattern. The path "a/b" becomes "/a/b" and reads
        // back whole, where a plain "a/b" would be split into the pattern "a" and the path "b".
        entry("NetDataFile", pattern + "/" + s.NetDataPath[i]);
    }
    entry("MiniHelpFile", s.MiniHelpFile);
    entry("BackUpDir", s.BackUpDir);
    line("");
    line("[OptionSet1]");
    entry("ChkBoardNumber", BoolToStr(s.ChkBoardNumber));
    entry("ChkArticleNumber", BoolToStr(s.ChkArticleNumber));
    entry("ChkWriterID", BoolToStr(s.ChkWriterID));
    entry("ChkWriterName", BoolToStr(s.ChkWriterName));
    entry("ChkTreeView", BoolToStr(s.ChkTreeView));
    entry("ChkTreeViewLoc", s.TreeViewLoc == 0 ? "BeforeTitle" : "TopOfList");
    number("ArticleListRows", s.ArticleListRows);
    entry("ChkBoardSkip", BoolToStr(s.ChkBoardSkip));
    entry("ChkNoBoardCut", BoolToStr(s.ChkNoBoardCut));
    entry("ChkSideKeyLock", BoolToStr(s.ChkSideKeyLock));
    entry("ChkSideKeyWork", s.ChkSideKeyWork == 0 ? "BoardSelect" : "ArticleSelect");
    // Counts from 1 to match CommandIndex, which accepts only the digits 1 to 4.
    for (int i = 1; i <= 4; ++i) {
        entry("Command" + std::to_string(i), s.Command[i]);
    }
    for (int i = 1; i <= 4; ++i) {
        entry("CommandName" + std::to_string(i), s.CommandName[i]);
    }
    line("");
    line("[OptionSet2]");
    entry("FontName", s.FontName);
    entry("FontSize", s.FontSize);
    entry("ChkFontBold", BoolToStr(s.ChkFontBold));
    // The "&h" form is what makes ColourValue read the digits as hexadecimal.
    entry("ForeColor", HexColour(s.ForeColor));
    entry("BackColor", HexColour(s.BackColor));
    line("");
    line("[OptionSet3]");
    line("");
    return out;
}

bool WriteIni(const std::string& programDir, Settings& s, Feedback& fb) {
    std::string path = IniPath(programDir);
    BusyScope busy(fb);
    std::string text = IniText(s);

    // A UTF-8 QWD.INI carries a byte-order mark, so that reading it back
    // finds the charset again.
    TextFileFormat format{s.IniCharset, s.IniCharset == Charset::Utf8};
    // Encoding comes before any writing, so a character the charset lacks is found while the old
    // file is still whole.
    EncodeResult encoded = EncodeText(text, format);
    if (!encoded.ok) {
        // Nothing may be lost: such a file is kept in UTF-8.
        fb.Message("設定に Shift-JIS で保存できない文字「" + encoded.firstBad + "」があるため、" +
                       path + " を UTF-8 で保存します",
                   Icon::Exclamation, kAppTitle);
        format = {Charset::Utf8, true};
        encoded = EncodeText(text, format);
    }
    // On failure the charset in Settings stays as it was, and the next save starts from it again.
    if (!WriteFileAtomic(path, encoded.bytes)) {
        fb.Message(path + kMissing, Icon::Stop, kAppTitle);
        return false;
    }
    // Set only once the file is written. After a change to UTF-8 later saves go straight to it,
    // without the message above.
    s.IniCharset = format.charset;
    return true;
}

}  // namespace qwd
