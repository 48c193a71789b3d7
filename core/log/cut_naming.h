#pragma once
// How the cut names its own files and what it says of a file it will not
// use. The cut folder and the cut files are named by CutFolder and
// CutFileName (cut_log.h), defined beside these.

#include <cstddef>
#include <string>

namespace qwd {

struct NetData;

inline constexpr const char* kNotRegular = "ファイルではありません";
inline constexpr const char* kHardLink = "ほかの名前からもリンクされているファイルです";

// Letters and digits in the random part of the temporary view log's name.
inline constexpr size_t kTempNameChars = 12;

// A new name for the temporary view log beside `viewPath`: the view log's
// name, a random part no other program can guess and kViewTempSuffix.
std::string ViewTempName(const std::string& viewPath);

// Whether two paths name one file (links and ".." resolved).
bool SamePath(const std::string& a, const std::string& b);

// The file a view log name stands for: a symbolic link is followed, so
// that the file it points to is the one replaced, as writing into it would.
std::string ViewLogPath(const NetData& net, const std::string& programDir);

}  // namespace qwd
