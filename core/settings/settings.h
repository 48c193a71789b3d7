#pragma once
// The values of QWD.INI. Read once at start-up, written when the program ends;
// the settings dialog changes them in memory. Window values (geometry, fonts,
// colours, command captions) are kept here for the UI to apply.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;

// Left, top, width and height of a window in twips.
struct Geometry {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const Geometry&) const = default;
};

inline constexpr unsigned kGeometryLeft = 1, kGeometryTop = 2, kGeometryWidth = 4,
                          kGeometryHeight = 8;

// The colour references that follow the palette's window text and window
// background colours.
inline constexpr uint32_t kSystemWindowText = 0x80000008u;
inline constexpr uint32_t kSystemWindow = 0x80000005u;

struct Settings {
    // Geometry read from QWD.INI; the UI applies it to LogView / OffEdit and
    // writes the windows' normal geometry back here before WriteIni.
    Geometry View;
    Geometry Edit;
    // Which keys were read: kGeometryLeft | kGeometryTop | ... (a key that
    // is absent keeps the window's design value).
    unsigned ViewGeometryKeys = 0;
    unsigned EditGeometryKeys = 0;

    std::string LargeSize;
    std::string MiddleSize;
    std::string SmallSize;

    // NetDataFile entries; entry i (1-based) is index i - 1.
    std::vector<std::string> NetDataPattern;
    std::vector<std::string> NetDataPath;
    int NetDataIndex = 0;  // 1-based; 0 = none
    size_t NetDataCount() const { return NetDataPath.size(); }

    std::string MiniHelpFile;
    std::string BackUpDir;

    bool ChkBoardNumber = false;
    bool ChkArticleNumber = false;
    bool ChkWriterID = false;
    bool ChkWriterName = false;
    bool ChkTreeView = false;
    int TreeViewLoc = 0;  // 0 = before the title, 1 = at the start of the row
    int32_t ArticleListRows = 0;
    bool ChkBoardSkip = false;
    bool ChkNoBoardCut = false;
    bool ChkSideKeyLock = false;
    int ChkSideKeyWork = 0;  // 0 = board selection, 1 = article selection

    // Index 1..4 as in the file; index 0 unused.
    std::array<std::string, 5> Command;
    std::array<std::string, 5> CommandName;

    std::string FontName;
    std::string FontSize;
    bool ChkFontBold = false;
    // The palette's colours until QWD.INI says otherwise: zero for both would
    // make the texts black on black once the settings dialog writes them back.
    uint32_t ForeColor = kSystemWindowText;
    uint32_t BackColor = kSystemWindow;

    // What reading applied to the windows: the UI applies a value only when
    // QWD.INI gave it, and keeps the window's own otherwise.
    bool FontNameApplied = false;
    bool FontSizeApplied = false;
    bool FontBoldApplied = false;
    bool ForeColorApplied = false;
    bool BackColorApplied = false;
    double FontPointSize = 0;  // the size chosen while reading `fontsize`

    // Charset QWD.INI was read in (written back the same way).
    Charset IniCharset = Charset::Cp932;
};

// The point size of a size step ("Large"/"Middle"/"Small" by first letter).
double PointSizeFor(const Settings& s, const std::string& fontSize);

bool StrToBool(const std::string& text);
std::string BoolToStr(bool value);

// Reads QWD.INI in `programDir` into `s`. False (after its message) when the
// file is missing: the program then ends.
bool ReadIni(const std::string& programDir, Settings& s, Feedback& fb);
// Writes `s` to QWD.INI in `programDir` (and notes the charset it was written
// in). False (after its message) when it cannot be written.
bool WriteIni(const std::string& programDir, Settings& s, Feedback& fb);
// The exact bytes WriteIni writes (before encoding: UTF-8 text with CR LF).
std::string IniText(const Settings& s);

}  // namespace qwd
