#pragma once
// The quotation form of a text, shared by the editor's quotation paste and
// the composition of responses and mail.

#include <string>
#include <string_view>

namespace qwd {

// Every line that ends with CR LF gets `prefix` in front of it; a last line
// without a line break is copied as it is, without the prefix.
std::string QuoteText(std::string_view text, std::string_view prefix);

}  // namespace qwd
