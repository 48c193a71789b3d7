/*
 * Works out from the requested Qt platform and the environment whether a display is reachable, and
 * returns the reason as text if not. Only X11 is tested by connecting; for Wayland a non-empty
 * WAYLAND_DISPLAY is enough.
 */
#include "ui/platform/display.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qwd {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

}  // namespace

std::string MissingDisplay(int argc, char** argv) {
    std::string platform = Env("QT_QPA_PLATFORM");
    // Scanned after the environment so that the argument overrides it; the last "-platform" that
    // has a value wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) {
            platform = argv[i + 1];
        }
    }
    // Drops plugin options: "xcb:opt" is compared as "xcb". The view points into platform, which
    // must stay unchanged while name is used.
    const std::string_view name(platform.data(), platform.find(':') == std::string::npos
                                                     ? platform.size()
                                                     : platform.find(':'));
    // offscreen, vnc and the like need no display of ours to check.
    if (!name.empty() && name != "xcb" && name.substr(0, 7) != "wayland") {
        return {};
    }
    const std::string x = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (!wayland.empty() && name != "xcb") {
        return {};
    }
    if (!x.empty() && name.substr(0, 7) != "wayland") {
        return X11DisplayOpens() ? std::string() : "cannot connect to the X display " + x;
    }
    if (x.empty() && wayland.empty()) {
        return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    return name == "xcb" ? "no X display (DISPLAY is not set)"
                         : "no Wayland display (WAYLAND_DISPLAY is not set)";
}

}  // namespace qwd
