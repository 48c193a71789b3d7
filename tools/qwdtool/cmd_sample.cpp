// qwdtool sample: the sample setup of the fictional network "サンプルネット"
// in a folder of the user's choice.

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app/sample_setup.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {
namespace {

// True only when the whole text is a number that fits. "12a" stores 12 but returns false, so value
// may be used only after true. A minus sign is refused because the target is unsigned.
bool ParseCount(const std::string& text, size_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int CmdSample(const Arguments& args, const char* /*argv0*/) {
    if (args.operands.size() > 1) {
        return UsageError("sample: more than one folder given");
    }
    const std::string dir = args.operands.empty() ? "" : args.operands[0];
    size_t articles = 40;
    size_t bodyScale = 1;
    // --force takes no value and is skipped. Of the others, --articles sets the article count and
    // whatever remains sets the body scale; when an option is repeated, the last value stays.
    for (const auto& [option, value] : args.options) {
        if (option != "--force" &&
            !ParseCount(value, option == "--articles" ? articles : bodyScale)) {
            return UsageError("sample: " + option + " needs a number");
        }
    }
    const bool force = args.Has("--force");
    // An empty operand counts as no folder at all. The check follows the option loop, so a bad
    // number is reported ahead of a missing folder.
    if (dir.empty()) {
        return UsageError("sample: no folder given");
    }
    // Only the scale has a lower bound here; --articles 0 is passed on as it is.
    if (bodyScale == 0) {
        return UsageError("sample: --body-scale must be at least 1");
    }
    const SampleResult r =
        WriteSampleSetup(dir, {.articles = articles, .bodyScale = bodyScale, .force = force});
    // Written and Exists return from inside the switch. Failed breaks out of it and reaches the
    // error message at the end, which is the one place where r.error is printed.
    switch (r.status) {
        case SampleResult::Status::Written:
            for (const std::string& path : r.kept) {
                std::fprintf(stderr, "qwdtool: sample: %s kept (an ID list is never replaced)\n",
                             path.c_str());
            }
            return kOk;
        case SampleResult::Status::Exists:
            std::fprintf(stderr,
                         "qwdtool: sample: these files exist already; nothing was written:\n");
            for (const std::string& path : r.existing) {
                std::fprintf(stderr, "  %s\n", path.c_str());
            }
            std::fprintf(stderr,
                         "Use --force to replace the sample's own files "
                         "(the ID list IDLIST.DAT is always kept).\n");
            return kFailure;
        case SampleResult::Status::Failed:
            break;
    }
    PrintMessage(r.error);
    return kFailure;
}

}  // namespace qwd::tool
