#include "ui/platform/display.h"

namespace qwd {

// Without Xlib the connection cannot be tried beforehand.
bool X11DisplayOpens() {
    return true;
}

}  // namespace qwd
