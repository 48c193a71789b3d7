#pragma once
// Whether the program can open a window at all, asked before Qt is started:
// Qt itself aborts when it finds no display.

#include <string>

namespace qwd {

// Empty when a display can be used; else why not, in a line. `argv` may
// hold Qt's "-platform NAME".
std::string MissingDisplay(int argc, char** argv);

// Whether the X display named by $DISPLAY accepts a connection (platform
// part; true where that cannot be told).
bool X11DisplayOpens();

}  // namespace qwd
