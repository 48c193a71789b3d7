/*
 * Makes and recognises the banner line that names a view log's source, and picks a net data entry
 * from a log's file name. MakeBanner and ParseBanner share the two constants below, so a changed
 * text changes both sides together. MatchingNetData tries the patterns in list order through
 * PatternMatches and stops at the first hit.
 */
#include "core/log/view_log.h"

#include "core/settings/paths.h"
#include "core/settings/settings.h"
#include "core/text/chars.h"

namespace qwd {
namespace {

constexpr std::string_view kBannerStart = "==== ViewLog from [";
constexpr std::string_view kBannerEnd = "] ====";

bool PatternMatches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) {
        return true;
    }
    if (pattern.front() == '.') {
        // An extension is everything from the name's first dot, so "a.def.log"
        // does not match ".log".
        size_t dot = name.find('.');
        return dot != std::string_view::npos && EqualsNoCase(name.substr(dot), pattern);
    }
    // Without a leading dot the pattern is a prefix in any letter case: "abc" matches "ABC01.log".
    return EqualsNoCase(CharLeft(name, CharCount(pattern)), pattern);
}

}  // namespace

std::string MakeBanner(std::string_view sourcePath) {
    std::string banner(kBannerStart);
    banner += sourcePath;
    banner += kBannerEnd;
    return banner;
}

bool ParseBanner(std::string_view line, std::string* sourcePath) {
    // The length test keeps the subtraction below from wrapping on a short line.
    if (line.size() < kBannerStart.size() + kBannerEnd.size() || !StartsWith(line, kBannerStart) ||
        !EndsWith(line, kBannerEnd)) {
        return false;
    }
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
    // Both limits count: a pattern beyond the last net data entry must not yield a number.
    for (size_t i = 0; i < patterns.size() && i < s.NetDataCount(); ++i) {
        if (PatternMatches(patterns[i], name)) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

}  // namespace qwd
