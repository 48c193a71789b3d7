#pragma once
// Shared set-up of the fuzz targets: a private folder for the files the
// readers open, and a State that shows nothing.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/state.h"
#include "core/text/feedback.h"

namespace qwd::fuzz {

// One folder per process (parallel jobs each get their own), under $TMPDIR,
// removed again when the process ends normally.
inline const std::string& Folder() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qwdfuzz-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        return tmpl;
    }();
    static const bool removed = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)removed;
    return dir;
}

// Writes `bytes` to a file in the private folder and returns its path.
inline std::string WriteFile(const std::string& name, std::string_view bytes) {
    std::string path = Folder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

inline State MakeState(Feedback& feedback) {
    State s(feedback);
    s.programDir = Folder();
    return s;
}

// Splits the input into `n` parts at "\x00\x00" markers, so one input can
// carry several files.
inline std::vector<std::string_view> Parts(const uint8_t* data, size_t size, size_t n) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < n) {
        size_t at = all.find(std::string_view("\0\0", 2));
        if (at == std::string_view::npos) {
            break;
        }
        parts.push_back(all.substr(0, at));
        all.remove_prefix(at + 2);
    }
    parts.push_back(all);
    while (parts.size() < n) {
        parts.emplace_back();
    }
    return parts;
}

}  // namespace qwd::fuzz
