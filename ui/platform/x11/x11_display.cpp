/*
 * Probes the default X display with a connection it closes at once.
 */
#include <X11/Xlib.h>

#include "ui/platform/display.h"

namespace qwd {

bool X11DisplayOpens() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        return false;
    }
    XCloseDisplay(d);
    return true;
}

}  // namespace qwd
