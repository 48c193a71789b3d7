#pragma once
// Path helpers. Files made on DOS and Windows use "\", so both "\" and "/"
// separate folders when a path is split; joins write "/".

#include <string>
#include <string_view>
#include <vector>

namespace qwd {

inline constexpr char kPathSeparator = '/';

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

// The folder of the running executable.
std::string ExecutableFolder(const char* argv0);

// What the program folder is chosen from (the environment and the executable).
struct SetupEnvironment {
    std::string qwdHome{};        // $QWD_HOME
    std::string exeFolder{};      // the folder of the running executable
    std::string xdgConfigHome{};  // $XDG_CONFIG_HOME
    std::string home{};           // $HOME
};
SetupEnvironment CurrentSetupEnvironment(const char* argv0);

// Where the setup (QWD.INI and the files it names) lives, and why there.
struct SetupFolder {
    enum class Origin { QwdHome, Portable, User };
    std::string folder;
    Origin origin = Origin::User;
    // The QWD.INI paths looked at, in the order they were looked at.
    std::vector<std::string> searched;
};

// $QWD_HOME when it is set; else the executable's folder when it holds
// QWD.INI (a portable setup); else $XDG_CONFIG_HOME/qwd, ~/.config/qwd by
// default. Without a home folder the executable's folder remains.
SetupFolder FindSetupFolder(const SetupEnvironment& env);

// The program folder of FindSetupFolder for this process.
std::string ProgramFolder(const char* argv0);

// The user's cache folder for the program ($XDG_CACHE_HOME/qwd, by default
// ~/.cache/qwd): for files that can be made again. Empty without a home.
std::string UserCacheFolder();

// A file installed with the program's data (share/qwd): beside the
// executable's installation first, then in $XDG_DATA_DIRS. Empty when none.
std::string InstalledDataFile(const std::string& exeFolder, std::string_view name);

}  // namespace qwd
