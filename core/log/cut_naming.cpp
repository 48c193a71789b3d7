/*
 * Works out the paths a cut uses: the view log behind a link, a temporary name beside it, the cut
 * folder and each board's cut file. CutFileName fills the header up to eight characters with the
 * board's ID, cleans the result and looks in CutFolder for files under older names. Nothing is
 * kept between calls, so an answer can change when a file or link on disk does.
 */
#include "core/log/cut_naming.h"

#include <filesystem>
#include <random>

#include "core/log/cut_log.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/text_file.h"

namespace qwd {
namespace {

// Letters and digits no other program can guess.
std::string RandomName() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name;
    for (size_t k = 0; k < kTempNameChars; ++k) {
        // sizeof counts the closing NUL too; less 1 the index runs from 0 to 61.
        name.push_back(kChars[random() % (sizeof kChars - 1)]);
    }
    return name;
}

std::string SafeBaseName(std::string base) {
    for (char& c : base) {
        // Bytes of a UTF-8 character are 0x80 or more. Where char is signed they would be
        // negative, pass for control codes and be replaced.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
            c == '"' || c == '|' || c == '?' || c == '*') {
            c = '_';
        }
    }
    if (base == "." || base == "..") {
        base.assign(base.size(), '_');
    }
    return base;
}

}  // namespace

std::string ViewTempName(const std::string& viewPath) {
    return viewPath + "." + RandomName() + kViewTempSuffix;
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    // The file need not exist yet: the part of the path that exists is resolved and the rest only
    // tidied. An error on either side gives false.
    auto ca = std::filesystem::weakly_canonical(a, ec1);
    auto cb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && ca == cb;
}

std::string ViewLogPath(const NetData& net, const std::string& programDir) {
    const std::string path = ResolvePath(programDir, net.viewlogfile);
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_symlink(path, ec)) {
        auto target = std::filesystem::weakly_canonical(path, ec);
        if (!ec) {
            return target.string();
        }
    }
    return path;
}

std::string CutFolder(const NetData& net, const std::string& programDir) {
    return net.cutlogdir.empty() ? programDir : ResolvePath(programDir, net.cutlogdir);
}

std::string CutFileName(const NetData& net, const std::string& programDir,
                        std::string_view boardID) {
    const std::string& header = net.cutfileheader;
    const size_t headerLength = CharCount(header);
    const std::string_view id = UnpaddedBoardID(boardID);
    std::string base = header;
    if (headerLength < 8) {
        // Header "AB" leaves room for six characters of the ID, so ID "12345678" gives "AB123456".
        // A header of eight or more takes no ID, and all boards then share one file.
        base += CharLeft(id, 8 - headerLength);
    }
    const std::string folder = CutFolder(net, programDir);
    std::string path = AddPath(folder, SafeBaseName(base) + ".LOG");
    // Cut files made while padded IDs went into names keep their blanks
    // (ASCII or ideographic): a board that has one goes on with it.
    const size_t length = CharCount(base);
    if (headerLength >= 8 || id.empty() || FileExists(path)) {
        return path;
    }
    // With base "AB123" this tries one, two and three ASCII blanks after it, then one to three
    // ideographic ones. Each kind starts again from the base, so the two are not mixed.
    for (std::string_view blank : {std::string_view(" "), std::string_view("\u3000")}) {
        std::string padded = base;
        for (size_t k = length; k < 8; ++k) {
            padded += blank;
            std::string older = AddPath(folder, SafeBaseName(padded) + ".LOG");
            if (FileExists(older)) {
                return older;
            }
        }
    }
    return path;
}
}  // namespace qwd
