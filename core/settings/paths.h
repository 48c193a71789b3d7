#pragma once
// Path helpers. Files made on DOS and Windows use "\", so both "\" and "/"
// separate folders when a path is split; joins write the platform's separator.

#include <string>
#include <string_view>

namespace qwd {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

inline bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// The folder and the name joined with exactly one separator.
std::string AddPath(std::string_view folder, std::string_view name);

// The path up to and including its last separator; empty without one.
std::string FolderPart(std::string_view path);
// The path after its last separator; the whole path without one.
std::string FileNamePart(std::string_view path);

// A path from a settings or net data file made usable here: "\" becomes the
// platform separator, and a relative path is taken relative to `programDir`.
std::string ResolvePath(std::string_view programDir, std::string_view path);

// The folder of the running executable, or $QWD_HOME when that is set.
std::string ProgramFolder(const char* argv0);

}  // namespace qwd
