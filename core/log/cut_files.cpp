/*
 * Decides whether a file in the cut folder counts as one of the archive's cut files. The name is
 * tested first, without touching the disk; then the file must be plain and must differ from the
 * view log.
 */
#include "core/log/cut_files.h"

#include <sys/stat.h>

#include "core/log/cut_log.h"
#include "core/network/net_data.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"

namespace qwd {

namespace {

bool PlainStat(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

}  // namespace

bool IsPlainFile(const std::string& path) {
    struct stat st;
    return PlainStat(path, st);
}

bool NamedAsCutFile(const NetData& net, const std::string& programDir, std::string_view name) {
    // Named so when naming the board ID after the header (as naming maps
    // it) gives the name back.
    const std::string none = FileNamePart(CutFileName(net, programDir, ""));
    const std::string_view header = std::string_view(none).substr(0, none.size() - 4);
    // The length test keeps the subtraction below from wrapping when header and ".LOG" would
    // overlap.
    if (!EndsWith(name, ".LOG") || !StartsWith(name, header) || name.size() < header.size() + 4) {
        return false;
    }
    const std::string_view board = name.substr(header.size(), name.size() - header.size() - 4);
    return FileNamePart(CutFileName(net, programDir, board)) == name;
}

bool IsArchiveCutFile(const NetData& net, const std::string& programDir, std::string_view name) {
    if (!NamedAsCutFile(net, programDir, name)) {
        return false;
    }
    const std::string path = AddPath(CutFolder(net, programDir), name);
    struct stat file, view;
    const std::string viewLog = ResolvePath(programDir, net.viewlogfile);
    if (!PlainStat(path, file)) {
        return false;
    }
    // Compares device and inode, not paths, and stat follows links, so a view log reached under
    // another name is still recognised. A view log that cannot be examined excludes nothing.
    return viewLog.empty() || ::stat(viewLog.c_str(), &view) != 0 || view.st_dev != file.st_dev ||
           view.st_ino != file.st_ino;
}

}  // namespace qwd
