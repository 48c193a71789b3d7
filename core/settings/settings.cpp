/*
 * Reads QWD.INI into Settings and writes it back, both driven by one table of IniLine entries.
 * ReadIni detects the charset, splits each line at "=" and hands the value to the `read` function
 * of the matching entry; IniText walks the same table in order and asks each entry's `write` for
 * its values. The table's order is therefore the layout of the written file, and a new key needs
 * one entry to be both read and saved. The charset found on reading is kept in Settings, so that
 * WriteIni saves in the same one.
 */
#include "core/settings/settings.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/durable_file.h"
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
                // Digits end at the first other character: "&h12G4" reads as 0x12, and "&h" alone
                // as 0.
                break;
            }
            value = value * 16 + static_cast<uint64_t>(digit);
            // Clamping at each digit, not once at the end, keeps `value` within 32 bits before the
            // next multiplication, so a digit string of any length cannot overflow the 64-bit sum.
            // "&h123456789" reaches 0x12345678 after eight digits and is clamped at the ninth.
            if (value > 0xFFFFFFFFull) {
                value = 0xFFFFFFFFull;
            }
        }
        return static_cast<uint32_t>(value);
    }
    // A negative decimal stands for the same 32 bits (&H80000008 = -2147483640).
    return static_cast<uint32_t>(LeadingNumber(t));
}

// Written without leading zeros, so 255 becomes "&hFF". The longest result is "&h" with eight
// digits, which fits the buffer with its terminator.
std::string HexColour(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "&h%X", value);
    return buf;
}

bool HasSeparator(std::string_view s) {
    return s.find_first_of("\\/") != std::string_view::npos;
}

// One line of QWD.INI: a key with how its value is read and written, or a
// line written as it is (a section or an empty line). The one table below
// gives both the reading and the written layout, so each key is named once.
struct IniLine {
    std::string_view key;  // empty: `text` is written as it is
    std::string_view text;
    // How a value read for the key is stored (the program folder for names in it).
    std::function<void(Settings&, const std::string& value, const std::string& programDir)> read;
    // The values written for the key, one line each.
    std::function<std::vector<std::string>(const Settings&)> write;
    // The line is written only when this says so (none: always).
    bool (*when)(const Settings&) = nullptr;
};

// The empty key marks the entry as a literal. Its `read` and `write` are empty functions that must
// not be called, which is why FindKey and IniText test the key first.
IniLine Literal(std::string_view text, bool (*when)(const Settings&) = nullptr) {
    return {{}, text, nullptr, nullptr, when};
}

// A key with one value.
IniLine Key(std::string_view key,
            std::function<void(Settings&, const std::string&, const std::string&)> read,
            std::function<std::string(const Settings&)> write,
            bool (*when)(const Settings&) = nullptr) {
    // The single value is wrapped in a one-element list so that IniText can treat this key like
    // NetDataFile, which may write several lines.
    return {key,
            {},
            std::move(read),
            [write = std::move(write)](const Settings& s) {
                return std::vector<std::string>{write(s)};
            },
            when};
}

// The pointers to members let both windows share this code: "VLeft" stores into s.View.Left and
// sets kGeometryLeft in s.ViewGeometryKeys. The bits tell a coordinate given by the file from one
// that was not, which the number alone cannot. The lambdas capture by value because they outlive
// this call.
IniLine GeometryKey(std::string_view key, Geometry Settings::*window, unsigned Settings::*keysRead,
                    int32_t Geometry::*field, unsigned bit) {
    return Key(
        key,
        [=](Settings& s, const std::string& value, auto&) {
            s.*window.*field = LeadingNumber(value);
            s.*keysRead |= bit;
        },
        [=](const Settings& s) { return std::to_string(s.*window.*field); });
}

// A check box; `applied` (when given) notes that the file gave it.
IniLine BoolKey(std::string_view key, bool Settings::*field, bool Settings::*applied = nullptr) {
    // The flag is only ever raised here; a file without the key leaves both the field and the flag
    // as they were.
    return Key(
        key,
        [=](Settings& s, const std::string& value, auto&) {
            s.*field = StrToBool(value);
            if (applied != nullptr) {
                s.*applied = true;
            }
        },
        [=](const Settings& s) { return BoolToStr(s.*field); });
}

IniLine TextKey(std::string_view key, std::string Settings::*field) {
    return Key(
        key, [=](Settings& s, const std::string& value, auto&) { s.*field = value; },
        [=](const Settings& s) { return s.*field; });
}

// One of two words for 0 and 1, in any case; any other word reads as `otherwise`.
IniLine ChoiceKey(std::string_view key, int Settings::*field, std::string_view zero,
                  std::string_view one, int otherwise) {
    // Both words are captured as views, so they must outlive the table; string literals do.
    // "boardselect" reads as 0 for ChkSideKeyWork and an unknown word as 1, while for
    // ChkTreeViewLoc an unknown word gives 0. On writing, any value other than 0 comes out as the
    // second word.
    return Key(
        key,
        [=](Settings& s, const std::string& value, auto&) {
            std::string word = LowerAscii(value);
            s.*field = word == LowerAscii(zero) ? 0 : word == LowerAscii(one) ? 1 : otherwise;
        },
        [=](const Settings& s) { return std::string(s.*field == 0 ? zero : one); });
}

// A size step: kept only when it is a positive number.
IniLine SizeKey(std::string_view key, std::string Settings::*field, bool (*when)(const Settings&)) {
    // The text itself is stored, not the number, so a size is written back just as the user typed
    // it. A value that is refused leaves the earlier one in place.
    return Key(
        key,
        [=](Settings& s, const std::string& value, auto&) {
            if (LeadingDecimal(value) > 0) {
                s.*field = value;
            }
        },
        [=](const Settings& s) { return s.*field; }, when);
}

// A colour; `applied` notes that the file gave it.
IniLine ColourKey(std::string_view key, uint32_t Settings::*field, bool Settings::*applied) {
    return Key(
        key,
        [=](Settings& s, const std::string& value, auto&) {
            s.*field = ColourValue(value);
            s.*applied = true;
        },
        [=](const Settings& s) { return HexColour(s.*field); });
}

// The three sizes and the blank line before them are written together or not at all. With only
// LargeSize set, the other two appear as keys with an empty value.
bool AnySizeSet(const Settings& s) {
    return !s.LargeSize.empty() || !s.MiddleSize.empty() || !s.SmallSize.empty();
}

// Builds the table in file order. It comes in three parts, because the numbered command keys in
// the middle are made by loops.
std::vector<IniLine> MakeIniLines() {
    std::vector<IniLine> lines = {
        Literal("[QWD.INI]"),
        GeometryKey("VLeft", &Settings::View, &Settings::ViewGeometryKeys, &Geometry::Left,
                    kGeometryLeft),
        GeometryKey("VTop", &Settings::View, &Settings::ViewGeometryKeys, &Geometry::Top,
                    kGeometryTop),
        GeometryKey("VWidth", &Settings::View, &Settings::ViewGeometryKeys, &Geometry::Width,
                    kGeometryWidth),
        GeometryKey("VHeight", &Settings::View, &Settings::ViewGeometryKeys, &Geometry::Height,
                    kGeometryHeight),
        Literal(""),
        GeometryKey("ELeft", &Settings::Edit, &Settings::EditGeometryKeys, &Geometry::Left,
                    kGeometryLeft),
        GeometryKey("ETop", &Settings::Edit, &Settings::EditGeometryKeys, &Geometry::Top,
                    kGeometryTop),
        GeometryKey("EWidth", &Settings::Edit, &Settings::EditGeometryKeys, &Geometry::Width,
                    kGeometryWidth),
        GeometryKey("EHeight", &Settings::Edit, &Settings::EditGeometryKeys, &Geometry::Height,
                    kGeometryHeight),
        Literal("", AnySizeSet),
        SizeKey("LargeSize", &Settings::LargeSize, AnySizeSet),
        SizeKey("MiddleSize", &Settings::MiddleSize, AnySizeSet),
        SizeKey("SmallSize", &Settings::SmallSize, AnySizeSet),
        Literal(""),
        Literal("[Files]"),
        {"NetDataFile",
         {},
         [](Settings& s, const std::string& value, auto&) {
             // Only the first "/" splits, so the path may contain more of them: "abc/x/y" gives
             // the pattern "abc" and the path "x/y". Each branch adds to both lists, which keeps a
             // pattern and its path at the same index.
             size_t slash = value.find('/');
             if (slash == std::string::npos) {
                 s.NetDataPattern.emplace_back();
                 s.NetDataPath.push_back(value);
             } else {
                 s.NetDataPattern.push_back(value.substr(0, slash));
                 s.NetDataPath.push_back(value.substr(slash + 1));
             }
             // Moves along with every entry, so after reading it belongs to the last one in the
             // file. Without any such key it keeps the 0 set by ReadIni.
             s.NetDataIndex = static_cast<int>(s.NetDataCount());
         },
         [](const Settings& s) {
             std::vector<std::string> values;
             for (size_t i = 0; i < s.NetDataPath.size(); ++i) {
                 std::string pattern =
                     i < s.NetDataPattern.size() ? s.NetDataPattern[i] : std::string();
                 // The "/" is written even for an empty pattern, otherwise a path with slashes
                 // would be split wrongly on the next read. "/home/n" is saved as "//home/n",
                 // which reads back as an empty pattern and "/home/n".
                 values.push_back(pattern + "/" + s.NetDataPath[i]);
             }
             return values;
         }},
        Key(
            "MiniHelpFile",
            [](Settings& s, const std::string& value, const std::string& programDir) {
                // A bare name is a file in the program folder; an empty value
                // stays empty so that the default help file applies.
                if (!value.empty() && !HasSeparator(value)) {
                    // The joined path is what gets saved later. It then contains a separator, so
                    // the next read takes it as it is and does not add the folder again.
                    s.MiniHelpFile = AddPath(programDir, value);
                } else {
                    s.MiniHelpFile = value;
                }
            },
            [](const Settings& s) { return s.MiniHelpFile; }),
        TextKey("BackUpDir", &Settings::BackUpDir),
        Literal(""),
        Literal("[OptionSet1]"),
        BoolKey("ChkBoardNumber", &Settings::ChkBoardNumber),
        BoolKey("ChkArticleNumber", &Settings::ChkArticleNumber),
        BoolKey("ChkWriterID", &Settings::ChkWriterID),
        BoolKey("ChkWriterName", &Settings::ChkWriterName),
        BoolKey("ChkTreeView", &Settings::ChkTreeView),
        ChoiceKey("ChkTreeViewLoc", &Settings::TreeViewLoc, "BeforeTitle", "TopOfList", 0),
        Key(
            "ArticleListRows",
            [](Settings& s, const std::string& value, auto&) {
                s.ArticleListRows = LeadingNumber(value);
            },
            [](const Settings& s) { return std::to_string(s.ArticleListRows); }),
        BoolKey("ChkBoardSkip", &Settings::ChkBoardSkip),
        BoolKey("ChkNoBoardCut", &Settings::ChkNoBoardCut),
        BoolKey("ChkSideKeyLock", &Settings::ChkSideKeyLock),
        ChoiceKey("ChkSideKeyWork", &Settings::ChkSideKeyWork, "BoardSelect", "ArticleSelect", 1),
    };
    // The commands' names are kept only when not empty.
    static constexpr std::string_view kCommandKeys[] = {"Command1", "Command2", "Command3",
                                                        "Command4"};
    static constexpr std::string_view kCommandNameKeys[] = {"CommandName1", "CommandName2",
                                                            "CommandName3", "CommandName4"};
    // Command and CommandName are indexed from 1, like the digit in the key, while the key arrays
    // start at 0. `i` is captured by value since the lambdas run long after the loop.
    for (size_t i = 1; i <= 4; ++i) {
        lines.push_back(Key(
            kCommandKeys[i - 1],
            [i](Settings& s, const std::string& value, auto&) { s.Command[i] = value; },
            [i](const Settings& s) { return s.Command[i]; }));
    }
    // A loop of its own, so that all four commands stand before the four names in the written
    // file.
    for (size_t i = 1; i <= 4; ++i) {
        lines.push_back(Key(
            kCommandNameKeys[i - 1],
            [i](Settings& s, const std::string& value, auto&) {
                if (!value.empty()) {
                    s.CommandName[i] = value;
                }
            },
            [i](const Settings& s) { return s.CommandName[i]; }));
    }
    std::vector<IniLine> rest = {
        Literal(""),
        Literal("[OptionSet2]"),
        Key(
            "FontName",
            [](Settings& s, const std::string& value, auto&) {
                s.FontName = value;
                s.FontNameApplied = true;
            },
            [](const Settings& s) { return s.FontName; }),
        Key(
            "FontSize",
            [](Settings& s, const std::string& value, auto&) {
                s.FontSize = value;
                char first = value.empty() ? '\0' : LowerAscii(value.substr(0, 1))[0];
                // Only the first letter counts: "Large" and "l" are kept as typed, while "12" or
                // an empty value becomes "Middle".
                if (first != 'l' && first != 'm' && first != 's') {
                    s.FontSize = "Middle";
                }
                // Worked out at once from the size steps held at this moment, so a LargeSize line
                // must come before FontSize to have an effect. The table writes them in that
                // order.
                s.FontPointSize = PointSizeFor(s, s.FontSize);
                s.FontSizeApplied = true;
            },
            [](const Settings& s) { return s.FontSize; }),
        BoolKey("ChkFontBold", &Settings::ChkFontBold, &Settings::FontBoldApplied),
        ColourKey("ForeColor", &Settings::ForeColor, &Settings::ForeColorApplied),
        ColourKey("BackColor", &Settings::BackColor, &Settings::BackColorApplied),
        Literal(""),
        Literal("[OptionSet3]"),
        Literal(""),
    };
    lines.insert(lines.end(), std::make_move_iterator(rest.begin()),
                 std::make_move_iterator(rest.end()));
    return lines;
}

const std::vector<IniLine>& IniLines() {
    // Built on the first call and kept until the program ends, so the pointers FindKey returns
    // stay valid. The initialisation of a local static is thread-safe.
    static const std::vector<IniLine> lines = MakeIniLines();
    return lines;
}

// The line of `key` (lower case as read), or none.
const IniLine* FindKey(std::string_view key) {
    // Expects a trimmed lower-case key, as ReadIni makes it. Skipping the literals matters for a
    // line such as "=x": its empty key would otherwise match a literal, and calling the empty
    // `read` would throw.
    for (const IniLine& line : IniLines()) {
        if (!line.key.empty() && LowerAscii(line.key) == key) {
            return &line;
        }
    }
    return nullptr;
}

std::string IniPath(const std::string& programDir) {
    return AddPath(programDir, kIniName);
}

}  // namespace

double PointSizeFor(const Settings& s, const std::string& fontSize) {
    // A size that is empty or not positive gives way to the built-in one: with LargeSize "15" a
    // "Large" font has 15 points, without it 13.5.
    auto pick = [](const std::string& size, double builtIn) {
        double n = LeadingDecimal(size);
        return !size.empty() && n > 0 ? n : builtIn;
    };
    // Any first letter other than "l" or "s", or no text at all, takes the middle size.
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

bool StrToBool(const std::string& text) {
    // Only the word "false", in any case and with blanks around it, is false. An empty value and
    // "0" are both true.
    return LowerAscii(Trim(text)) != "false";
}

std::string BoolToStr(bool value) {
    return value ? "True" : "False";
}

bool ReadIni(const std::string& programDir, Settings& s, Feedback& fb) {
    std::string path = IniPath(programDir);
    std::string bytes;
    // A file that cannot be read leaves `s` untouched, because nothing is reset before this point.
    if (FileResult read = ReadFileBytes(path, bytes); !read) {
        fb.Message(OpenProblemText(path, read.problem, path + kMissing), Icon::Stop, kAppTitle);
        return false;
    }
    BusyScope busy(fb);
    // The NetDataFile reader appends, so reading a second time would double the entries without
    // this. The other settings are not reset: a key the file lacks keeps the value `s` came with.
    s.NetDataPattern.clear();
    s.NetDataPath.clear();
    s.NetDataIndex = 0;

    const TextFileFormat format = DetectTextFormat(bytes, Charset::Cp932);
    s.IniCharset = format.charset;
    for (const std::string& line : DecodeLines(bytes, format)) {
        size_t eq = line.find('=');
        // Section lines such as "[Files]" end here too. Sections are not tracked, so a key is
        // recognised wherever it stands in the file.
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = LowerAscii(Trim(std::string_view(line).substr(0, eq)));
        // The value runs from the first "=" to the end of the line, so a command line may contain
        // more of them: "Command1=a b=c" gives "a b=c".
        std::string value = Trim(std::string_view(line).substr(eq + 1));
        // Unknown keys are passed over, and since IniText writes just the table's lines, they are
        // gone after the next save. When a key is repeated the readers run in file order, so for a
        // plain value the later line wins, while NetDataFile lines add up.
        if (const IniLine* known = FindKey(key)) {
            known->read(s, value, programDir);
        }
    }

    // The defaults wait until all lines are read, so that they cover both a missing key and one
    // with an empty value. They are stored in `s`, so a later save writes them out.
    if (s.MiniHelpFile.empty()) {
        s.MiniHelpFile = AddPath(programDir, kDefaultHelpName);
    }
    if (s.FontName.empty()) {
        s.FontName = kDefaultFontName;
    }
    return true;
}

std::string IniText(const Settings& s) {
    std::string out;
    for (const IniLine& line : IniLines()) {
        // Tested before the kind of line, because literals can have a condition too: the blank
        // line above the size steps vanishes with them.
        if (line.when != nullptr && !line.when(s)) {
            continue;
        }
        if (line.key.empty()) {
            out += line.text;
            out += "\r\n";
            continue;
        }
        // May run zero times: without net data files no NetDataFile line is written at all.
        for (const std::string& value : line.write(s)) {
            out += line.key;
            out += '=';
            out += value;
            out += "\r\n";
        }
    }
    return out;
}

bool WriteIni(const std::string& programDir, Settings& s, Feedback& fb) {
    std::string path = IniPath(programDir);
    BusyScope busy(fb);
    std::string text = IniText(s);

    // A UTF-8 QWD.INI carries a byte-order mark, so that reading it back
    // finds the charset again.
    TextFileFormat format{s.IniCharset, s.IniCharset == Charset::Utf8};
    EncodeResult encoded = EncodeText(text, format);
    // EncodeText reports a character the charset lacks, and the whole text is then encoded again.
    // Mixing charsets within the file would make it unreadable, so every line changes to UTF-8,
    // with the byte-order mark.
    if (!encoded.ok) {
        // Nothing may be lost: such a file is kept in UTF-8.
        fb.Message("設定に Shift-JIS で保存できない文字「" + encoded.firstBad + "」があるため、" +
                       path + " を UTF-8 で保存します",
                   Icon::Exclamation, kAppTitle);
        format = {Charset::Utf8, true};
        encoded = EncodeText(text, format);
    }
    if (!WriteFileAtomic(path, encoded.bytes)) {
        fb.Message(path + kMissing, Icon::Stop, kAppTitle);
        return false;
    }
    // Remembered only after the file is written, so a failed save leaves the settings as they
    // were. After a switch to UTF-8, later saves go straight to UTF-8 and the message does not
    // come again.
    s.IniCharset = format.charset;
    return true;
}

}  // namespace qwd
