// What the commands are given: their arguments and standard input.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "core/text/charset.h"
#include "core/text/errno_text.h"
#include "tools/qwdtool/tool.h"

namespace qwd::tool {
namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The byte offset of the first byte that is not part of valid UTF-8, or npos.
size_t FirstNonUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t at = i;
        // NextChar moves i past the character and gives U+FFFD for bytes it cannot decode. A
        // U+FFFD really present in the input is spelled EF BF BD and is let through, so only
        // broken bytes stop the scan. For "A" followed by the byte FF the result is 1.
        if (NextChar(bytes, i) == 0xFFFD && bytes.substr(at, 3) != "\xEF\xBF\xBD") {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool Arguments::Has(const std::string& option) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& o) { return o.first == option; });
}

std::optional<std::string> Arguments::Value(const std::string& option) const {
    std::optional<std::string> value;
    // The loop runs to the end, so the last of several equal options wins: --title a --title b
    // gives b. A flag that was given yields an empty string, which differs from nullopt.
    for (const auto& [name, v] : options) {
        if (name == option) {
            value = v;
        }
    }
    return value;
}

std::string SplitArguments(const std::string& command, const std::vector<std::string>& args,
                           const OptionRules& rules, Arguments& out) {
    // Only the first error is kept, but the loop goes on, so a --help after a mistake still sets
    // out.help.
    std::string error;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool help = a == "--help" || a == "-h";
        // A lone "-" is an operand. With dashWords, so is a word such as "-x", while "-h" and
        // anything starting with "--" remain options. After "--" everything is an operand.
        const bool option = !optionsEnded && a.size() > 1 && a[0] == '-' &&
                            (!rules.dashWords || a[1] == '-' || help);
        if (!option) {
            out.operands.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (help) {
            out.help = true;
        } else if (Contains(rules.flags, a)) {
            out.options.emplace_back(a, std::string());
        } else if (!Contains(rules.valued, a)) {
            error = error.empty() ? command + ": unknown option '" + a + "'" : error;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so a value may itself start with
            // a dash; ++i keeps it from being read again as an option.
            out.options.emplace_back(a, args[++i]);
        } else {
            error = error.empty() ? command + ": " + a + " needs a value" : error;
        }
    }
    return error;
}

std::optional<std::string> ReadInputText(Charset from) {
    std::string bytes;
    // Reopening in binary mode keeps the bytes as they are, without line end translation on
    // Windows, so the offset reported below counts the real input bytes.
    std::FILE* in = std::freopen(nullptr, "rb", stdin);
    if (in != nullptr) {
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
            bytes.append(buf, n);
        }
    }
    // fread returns 0 both at the end of input and on an error; ferror tells them apart, and a
    // partly read text is dropped.
    if (in == nullptr || std::ferror(in)) {
        PrintMessage("標準入力を読み込めません（" + ErrnoText(errno) + "）");
        return std::nullopt;
    }
    if (from == Charset::Cp932) {
        return Decode(bytes, Charset::Cp932);
    }
    // The offset is zero-based and the message counts from 1: a bad first byte is reported as byte
    // 1.
    if (size_t bad = FirstNonUtf8(bytes); bad != std::string_view::npos) {
        PrintMessage("標準入力の" + std::to_string(bad + 1) +
                     "バイト目はUTF-8ではありません（CP932なら --from cp932 を付けてください）");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace qwd::tool
