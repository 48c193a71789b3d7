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

// from_chars takes no leading blank or plus sign, and for an unsigned target no minus sign either.
// It stops at the first character that is no digit, so the end test is what refuses "40x": parsing
// yields 40 but stops at the x. A number too large for size_t sets ec and fails too.
bool ParseCount(const std::string& text, size_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int CmdSample(const std::vector<std::string>& args, const char* /*argv0*/) {
    std::string dir;
    size_t articles = 40;
    size_t bodyScale = 1;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--articles" || a == "--body-scale") {
            // Parsed into a local first, so that one branch can serve both options; when an option
            // is repeated, the last value stands.
            size_t value = 0;
            if (i + 1 >= args.size() || !ParseCount(args[i + 1], value)) {
                return UsageError("sample: " + a + " needs a number");
            }
            (a == "--articles" ? articles : bodyScale) = value;
            // Steps over the number. Without this, "--articles 10 demo" would take "10" as the
            // folder and then refuse "demo" as a second one.
            ++i;
        } else if (a == "--force") {
            force = true;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("sample: unknown option '" + a + "'");
        } else if (dir.empty()) {
            dir = a;
        } else {
            return UsageError("sample: more than one folder given");
        }
    }
    if (dir.empty()) {
        return UsageError("sample: no folder given");
    }
    // Only the scale has a lower bound here: "--articles 0" is passed on as it is.
    if (bodyScale == 0) {
        return UsageError("sample: --body-scale must be at least 1");
    }
    const SampleResult r =
        WriteSampleSetup(dir, {.articles = articles, .bodyScale = bodyScale, .force = force});
    switch (r.status) {
        case SampleResult::Status::Written:
            // Kept files are a notice on standard error and do not change the exit status.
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
            // Leaves the switch for the shared ending below, which prints the error text of the
            // result.
            break;
    }
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return kFailure;
}

}  // namespace qwd::tool
