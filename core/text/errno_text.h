#pragma once
// Why a file operation failed, in the user's words: every message of the
// program names an errno through this one function, so no English system
// text reaches a window.

#include <string>

namespace qwd {

std::string ErrnoText(int err);

}  // namespace qwd
