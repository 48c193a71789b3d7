/*
 * Copies the text one CR LF line at a time, putting the prefix before each.
 */
#include "core/writing/quote.h"

namespace qwd {

std::string QuoteText(std::string_view text, std::string_view prefix) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 * prefix.size());
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string_view::npos;
         end = text.find("\r\n", start)) {
        out += prefix;
        out += text.substr(start, end - start);
        out += "\r\n";
        start = end + 2;
    }
    // With ">" as prefix, "a\r\nb" becomes ">a\r\nb"; after a final CR LF this adds nothing.
    out += text.substr(start);
    return out;
}

}  // namespace qwd
