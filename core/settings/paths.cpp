#include "core/settings/paths.h"

#include <cstdlib>
#include <filesystem>

namespace qwd {
namespace {

size_t LastSeparator(std::string_view path) {
    return path.find_last_of("\\/");
}

}  // namespace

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
#ifndef _WIN32
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
#endif
    std::filesystem::path fp(p);
    if (fp.is_absolute() || programDir.empty()) {
        return p;
    }
    return AddPath(programDir, p);
}

std::string ProgramFolder(const char* argv0) {
    if (const char* home = std::getenv("QWD_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::error_code ec;
#ifdef __linux__
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return exe.parent_path().string();
    }
#endif
    if (argv0 != nullptr) {
        auto abs = std::filesystem::absolute(argv0, ec);
        if (!ec) {
            return abs.parent_path().string();
        }
    }
    return std::filesystem::current_path(ec).string();
}

}  // namespace qwd
