/*
 * Writes and reads the banner line that names a log's source path, and decides which network entry
 * a log belongs to. LogNetDataEntry asks the banner's path first, then the log's folder, then its
 * file name, and at last keeps the caller's current entry. Entries count from 1, so 0 can mean
 * that no pattern matched.
 */
#include "core/log/view_log.h"

#include <filesystem>

#include "core/settings/paths.h"
#include "core/settings/settings.h"
#include "core/text/chars.h"

namespace qwd {
namespace {

constexpr std::string_view kBannerStart = "==== ViewLog from [";
constexpr std::string_view kBannerEnd = "] ====";

bool PatternMatches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) {
        // An empty pattern takes every name, so MatchingNetData never gets to the patterns after
        // it.
        return true;
    }
    if (pattern.front() == '.') {
        // An extension is everything from the name's first dot, so "a.def.log"
        // does not match ".log".
        size_t dot = name.find('.');
        return dot != std::string_view::npos && EqualsNoCase(name.substr(dot), pattern);
    }
    // Any other pattern is compared with the beginning of the name: "net" takes "net01.log".
    return EqualsNoCase(CharLeft(name, CharCount(pattern)), pattern);
}

// The folder as the file system names it, so that "log", "./log" and a
// link to it compare equal; empty for an empty path.
std::string CanonicalFolder(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(folder, ec);
    if (ec) {
        // The fallback works on the path's text alone and does not follow links.
        p = std::filesystem::absolute(folder, ec).lexically_normal();
    }
    std::string s = p.string();
    // A folder written with a final "/" must equal the same one without; the size test keeps the
    // root "/" itself.
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

}  // namespace

std::string MakeBanner(std::string_view sourcePath) {
    std::string banner(kBannerStart);
    banner += sourcePath;
    banner += kBannerEnd;
    return banner;
}

bool ParseBanner(std::string_view line, std::string* sourcePath) {
    // The length test keeps the substr length below from wrapping; a banner with nothing between
    // its brackets still passes and gives an empty path.
    if (line.size() < kBannerStart.size() + kBannerEnd.size() || !StartsWith(line, kBannerStart) ||
        !EndsWith(line, kBannerEnd)) {
        return false;
    }
    // Null asks only whether the line is a banner; when it is not, `sourcePath` stays untouched.
    if (sourcePath != nullptr) {
        // The banner's own "[" is the first one; a "[" in the path stays.
        std::string_view inner =
            line.substr(kBannerStart.size(), line.size() - kBannerStart.size() - kBannerEnd.size());
        *sourcePath = Trim(inner);
    }
    return true;
}

int MatchingNetData(const Settings& s, std::string_view logPath) {
    std::string name = FileNamePart(logPath);
    const auto& patterns = s.NetDataPattern;
    // The first match wins, and patterns beyond the number of networks are ignored.
    for (size_t i = 0; i < patterns.size() && i < s.NetDataCount(); ++i) {
        if (PatternMatches(patterns[i], name)) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

int LogNetDataEntry(const Settings& s, const std::vector<NetworkFolders>& folders,
                    const std::string& logPath, const std::string* bannerSource, int current) {
    if (bannerSource != nullptr) {
        if (const int entry = MatchingNetData(s, *bannerSource); entry > 0) {
            return entry;
        }
    }
    const std::filesystem::path parent = std::filesystem::path(logPath).parent_path();
    // A bare file name has no parent; without "." its folder would be empty and equal every unset
    // logdir or cutlogdir.
    const std::string folder = CanonicalFolder(parent.empty() ? "." : parent.string());
    int holder = 0;
    for (size_t i = 0; i < folders.size() && i < s.NetDataCount(); ++i) {
        const NetworkFolders& f = folders[i];
        // One test for both folders, so a network using the same folder for both counts as a
        // single holder.
        if (folder == CanonicalFolder(f.logdir) || folder == CanonicalFolder(f.cutlogdir)) {
            if (holder != 0) {
                holder = -1;  // two networks share the folder: it decides nothing
                break;
            }
            holder = static_cast<int>(i) + 1;
        }
    }
    // Both 0 (no network has the folder) and -1 (several do) go on to the file name.
    if (holder > 0) {
        return holder;
    }
    if (const int entry = MatchingNetData(s, logPath); entry > 0) {
        return entry;
    }
    return current;
}

}  // namespace qwd
