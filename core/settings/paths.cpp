/*
 * Splits and joins paths as plain text, and chooses the folders for the setup, the cache and the
 * installed data. The environment is gathered into a SetupEnvironment first, and FindSetupFolder
 * decides from that and one look at the disk, so its choice can be exercised with made-up values;
 * ProgramFolder chains the two for the running process. File checks use the error_code forms of
 * std::filesystem, so a lookup that fails counts as "no such file" and the search moves on.
 */
#include "core/settings/paths.h"

#include <cstdlib>
#include <filesystem>

namespace qwd {
namespace {

size_t LastSeparator(std::string_view path) {
    return path.find_last_of("\\/");
}

}  // namespace

// An empty folder gets a separator too: AddPath("", "a") is "/a". ResolvePath and
// InstalledDataFile therefore test for an empty folder before they join.
std::string AddPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || !IsPathSeparator(out.back())) {
        out.push_back(kPathSeparator);
    }
    out += name;
    return out;
}

std::string FolderPart(std::string_view path) {
    size_t at = LastSeparator(path);
    // The separator stays with the folder, so FolderPart and FileNamePart put together give the
    // path back: "C:\a\b.txt" splits into "C:\a\" and "b.txt".
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string FileNamePart(std::string_view path) {
    size_t at = LastSeparator(path);
    return at == std::string_view::npos ? std::string(path) : std::string(path.substr(at + 1));
}

std::string ResolvePath(std::string_view programDir, std::string_view path) {
    std::string p(path);
    if (p.empty()) {
        return p;
    }
    // Must come before the std::filesystem test below: on POSIX a backslash is an ordinary
    // character of a name, so "\data\x" would not count as absolute.
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::filesystem::path fp(p);
    if (fp.is_absolute() || programDir.empty()) {
        return p;
    }
    return AddPath(programDir, p);
}

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string ExecutableFolder(const char* argv0) {
    std::error_code ec;
#ifdef __linux__
    // The link names the running binary even when argv0 is a bare name that the shell found
    // through PATH.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return exe.parent_path().string();
    }
#endif
    if (argv0 != nullptr) {
        // A relative argv0 is completed with the current folder, so this holds only while the
        // process has not changed it.
        auto abs = std::filesystem::absolute(argv0, ec);
        if (!ec) {
            return abs.parent_path().string();
        }
    }
    return std::filesystem::current_path(ec).string();
}

SetupEnvironment CurrentSetupEnvironment(const char* argv0) {
    return {.qwdHome = Env("QWD_HOME"),
            .exeFolder = ExecutableFolder(argv0),
            .xdgConfigHome = Env("XDG_CONFIG_HOME"),
            .home = Env("HOME")};
}

SetupFolder FindSetupFolder(const SetupEnvironment& env) {
    constexpr std::string_view kIni = "QWD.INI";
    SetupFolder out;
    // Taken without checking that QWD.INI is there; `searched` then holds this one path.
    if (!env.qwdHome.empty()) {
        out.folder = env.qwdHome;
        out.origin = SetupFolder::Origin::QwdHome;
        out.searched.push_back(AddPath(out.folder, kIni));
        return out;
    }
    const std::string portable = AddPath(env.exeFolder, kIni);
    out.searched.push_back(portable);
    if (IsFile(portable)) {
        out.folder = env.exeFolder;
        out.origin = SetupFolder::Origin::Portable;
        return out;
    }
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base
    // directory rules ask.
    std::string config;
    if (!env.xdgConfigHome.empty() && std::filesystem::path(env.xdgConfigHome).is_absolute()) {
        config = env.xdgConfigHome;
    } else if (!env.home.empty()) {
        config = AddPath(env.home, ".config");
    }
    // No home to fall back on: the executable's folder is used although it has no QWD.INI. Its
    // path is already in `searched`.
    if (config.empty()) {
        out.folder = env.exeFolder;
        out.origin = SetupFolder::Origin::Portable;
        return out;
    }
    out.folder = AddPath(config, "qwd");
    out.origin = SetupFolder::Origin::User;
    out.searched.push_back(AddPath(out.folder, kIni));
    return out;
}

std::string ProgramFolder(const char* argv0) {
    return FindSetupFolder(CurrentSetupEnvironment(argv0)).folder;
}

std::string UserCacheFolder() {
    const std::string xdg = Env("XDG_CACHE_HOME");
    if (!xdg.empty() && std::filesystem::path(xdg).is_absolute()) {
        return AddPath(xdg, "qwd");
    }
    const std::string home = Env("HOME");
    return home.empty() ? std::string() : AddPath(AddPath(home, ".cache"), "qwd");
}

std::string InstalledDataFile(const std::string& exeFolder, std::string_view name) {
    std::vector<std::string> roots;
    if (!exeFolder.empty()) {
        roots.push_back(AddPath(exeFolder, QWD_DATA_FROM_BINDIR));
    }
    std::string dirs = Env("XDG_DATA_DIRS");
    if (dirs.empty()) {
        dirs = "/usr/local/share:/usr/share";
    }
    size_t start = 0;
    // "<=" lets a trailing ":" end cleanly: `start` then equals the size, substr gives an empty
    // part and find gives npos. "/a::/b" yields "/a", an empty part that is skipped, and "/b".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty() && std::filesystem::path(dir).is_absolute()) {
            roots.push_back(AddPath(dir, "qwd"));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    for (const std::string& root : roots) {
        std::string path = AddPath(root, name);
        if (IsFile(path)) {
            // Folds "." and ".." parts by text alone, without resolving links.
            return std::filesystem::path(path).lexically_normal().string();
        }
    }
    return {};
}

}  // namespace qwd
