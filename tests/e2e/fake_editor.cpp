// A tiny X11 "text editor" for the external-editor tests: it opens a window
// and appends to a log file (argv[1]) what reaches it: mapping, focus,
// visibility, key presses, and on Ctrl+V the text of the clipboard. The
// upload file (argv[2]) is only recorded.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Set by main before the first Log call; Log writes to it without a check.
FILE* g_log = nullptr;

// The process id in front tells editors apart that share one log. The flush lets a reader that
// polls the file see the line while the editor is still running.
void Log(const std::string& line) {
    std::fprintf(g_log, "%d %s\n", static_cast<int>(getpid()), line.c_str());
    std::fflush(g_log);
}

// Line breaks, Escape, backslashes and bytes above ASCII escaped, so that
// one log line holds the text.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\x1b') {
            out += "\\e";
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_editor LOG [FILE]\n");
        return 2;
    }
    g_log = std::fopen(argv[1], "a");
    if (!g_log) {
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        Log("NODISPLAY");
        return 1;
    }
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 500, 400, 1,
                                   BlackPixel(d, screen), WhitePixel(d, screen));
    XStoreName(d, w, "fake editor");
    // What window managers and our lookup read: the process and its machine.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    XTextProperty machine;
    char* hostPtr = host;
    XStringListToTextProperty(&hostPtr, 1, &machine);
    XSetWMClientMachine(d, w, &machine);
    XFree(machine.value);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XSelectInput(d, w,
                 KeyPressMask | StructureNotifyMask | FocusChangeMask | VisibilityChangeMask |
                     PropertyChangeMask);
    XMapWindow(d, w);
    Log(std::string("START ") + (argc > 2 ? argv[2] : ""));

    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom target = XInternAtom(d, "FAKE_EDITOR_PASTE", False);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        switch (ev.type) {
            case MapNotify:
                Log("MAPPED");
                break;
            case FocusIn:
                Log("FOCUS");
                break;
            case VisibilityNotify:
                Log(ev.xvisibility.state == VisibilityUnobscured ? "UNOBSCURED" : "OBSCURED");
                break;
            case KeyPress: {
                const KeySym sym = XLookupKeysym(&ev.xkey, 0);
                const char* name = XKeysymToString(sym);
                std::string line = std::string("KEY ") + (name ? name : "?");
                if (ev.xkey.state & ControlMask)
                    line += " ctrl";
                if (ev.xkey.state & ShiftMask)
                    line += " shift";
                Log(line);
                // What the key types, as a client of the keyboard reads it:
                // the test of `editorkeys` compares it with what was meant.
                char typed[32] = {};
                const int n = XLookupString(&ev.xkey, typed, sizeof typed, nullptr, nullptr);
                if (n > 0 && !(ev.xkey.state & ControlMask)) {
                    Log("TYPED " + Escaped(std::string(typed, static_cast<size_t>(n))));
                }
                if (sym == XK_v && (ev.xkey.state & ControlMask)) {
                    XConvertSelection(d, clipboard, utf8, target, w, ev.xkey.time);
                }
                break;
            }
            case MappingNotify:
                // A key borrowed for a character the keyboard lacks.
                XRefreshKeyboardMapping(&ev.xmapping);
                break;
            case SelectionNotify: {
                if (ev.xselection.property == None) {
                    Log("CLIPBOARD-EMPTY");
                    break;
                }
                Atom type;
                int format;
                unsigned long count, after;
                unsigned char* data = nullptr;
                XGetWindowProperty(d, w, target, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data);
                Log("CLIPBOARD " + Escaped(data ? std::string(reinterpret_cast<char*>(data), count)
                                                : std::string()));
                if (data)
                    XFree(data);
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow) {
                    XCloseDisplay(d);
                    return 0;
                }
                break;
            default:
                break;
        }
    }
}
