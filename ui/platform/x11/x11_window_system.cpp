#include "ui/platform/window_system.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <string>

// Xlib's macros (None, KeyPress, ...) clash with Qt's names: X11 comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

namespace qwd {

namespace {

// Windows of other programs through the window manager's client list and
// each window's _NET_WM_PID; keys through XTEST. A connection of our own
// keeps Qt's untouched.
class X11WindowSystem : public WindowSystem {
  public:
    ~X11WindowSystem() override {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }

    // Open runs first because it sets m_xtest. Without XTEST, windows can still be listed and
    // raised, but not typed into.
    bool CanDriveWindows() override { return Open() && m_xtest; }

    bool ProcessRunning(long long pid) override {
        // To kill(), 0 and negative numbers mean process groups, so they would answer for
        // something other than one process.
        if (pid <= 0) {
            return false;
        }
        // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it
        // exists but may not be signalled by this user, which still counts as running.
        return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }

    std::vector<WindowHandle> WindowsOfProcess(long long pid) override {
        std::vector<WindowHandle> result;
        // WindowPid gives 0 for a window that names no process, so a `pid` of 0 would match all
        // such windows if it were let through.
        if (pid <= 0 || !Open()) {
            return result;
        }
        const std::vector<Window> candidates = TopLevelWindows();
        // Candidates are bottom to top; the result is topmost first.
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            if (WindowPid(*it) == pid && IsLocal(*it)) {
                result.push_back(*it);
            }
        }
        return result;
    }

    bool RestoreAndRaise(WindowHandle handle) override {
        if (!Open()) {
            return false;
        }
        const Window w = static_cast<Window>(handle);
        const Window root = DefaultRootWindow(m_display);
        if (HasWindowManager()) {
            // Window managers refuse focus stealing by XRaiseWindow alone;
            // _NET_ACTIVE_WINDOW also restores a minimised window.
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = InternAtom("_NET_ACTIVE_WINDOW");
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 1;  // from an application
            ev.xclient.data.l[1] = CurrentTime;
            // Sent to the root window with these two masks, because that is where a window manager
            // listens for requests about its clients.
            XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &ev);
            XMapRaised(m_display, w);
        } else {
            XMapRaised(m_display, w);
            XSync(m_display, False);
            // The server refuses the focus to a window that is not viewable, so the mapping above
            // has to come first.
            XSetInputFocus(m_display, w, RevertToParent, CurrentTime);
        }
        XSync(m_display, False);
        // Blocks the calling thread until the focus arrives, for about two seconds at most. After
        // false, keys sent now could land in another window.
        return WaitForFocus(w);
    }

    bool SendKeys(const std::vector<KeyStroke>& keys) override {
        if (!CanDriveWindows()) {
            return false;
        }
        bool all = true;
        for (const KeyStroke& k : keys) {
            KeyPlace place = PlaceOf(k);
            const bool borrowed = place.code == 0 && k.key == KeyStroke::Key::Char;
            if (borrowed) {
                place = BorrowSpareKey(KeySymOf(k));
            }
            if (place.code == 0) {
                all = false;
                continue;
            }
            const bool shift = k.shift || place.shift;
            const KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
            const KeyCode ctrl = XKeysymToKeycode(m_display, XK_Control_L);
            const KeyCode alt = XKeysymToKeycode(m_display, XK_Alt_L);
            if (shift)
                XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
            if (k.ctrl)
                XTestFakeKeyEvent(m_display, ctrl, True, CurrentTime);
            if (k.alt)
                XTestFakeKeyEvent(m_display, alt, True, CurrentTime);
            XTestFakeKeyEvent(m_display, place.code, True, CurrentTime);
            XTestFakeKeyEvent(m_display, place.code, False, CurrentTime);
            if (k.alt)
                XTestFakeKeyEvent(m_display, alt, False, CurrentTime);
            if (k.ctrl)
                XTestFakeKeyEvent(m_display, ctrl, False, CurrentTime);
            if (shift)
                XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
            // Each key reaches the server before the next one is made.
            XSync(m_display, False);
            // The receiver reads the borrowed key's meaning when it handles
            // the press: the gap comes before the key is given back.
            ServeOwnEventsBriefly();
            if (borrowed) {
                ReturnSpareKey(place.code);
            }
        }
        return all;
    }

  private:
    // A key may ask for our clipboard (Shift+Insert in a terminal): the
    // request is answered before the next key, which would otherwise reach
    // the editor ahead of the pasted text.
    static void ServeOwnEventsBriefly() {
        // The gap is spent after each key sent, even when no event arrives: ten keys take at least
        // 600 ms.
        constexpr int kKeyGapMs = 60;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kKeyGapMs) {
            // Handles the program's other waiting events too, so timers and slots can run in the
            // middle of SendKeys.
            QCoreApplication::processEvents(QEventLoop::AllEvents, kKeyGapMs);
            // Keeps the loop from using a full processor core while no events come in.
            QThread::msleep(5);
        }
    }

    // Connects at most once. A failure is remembered in m_tried, so that later calls return false
    // at once instead of trying again.
    bool Open() {
        if (m_display) {
            return true;
        }
        if (m_tried) {
            return false;
        }
        m_tried = true;
        // Under Wayland or offscreen an X display may exist (XWayland) but
        // the program's own windows are not on it.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return false;
        }
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            return false;
        }
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        m_xtest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
        // A display without XTEST still counts as open; only CanDriveWindows looks at m_xtest.
        return true;
    }

    ::Atom InternAtom(const char* name) { return XInternAtom(m_display, name, False); }

    // Window managers that follow the EWMH standard set this property on the root window; one that
    // does not is treated like none.
    bool HasWindowManager() {
        return !WindowList(DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK").empty();
    }

    // Reads a property that holds window IDs. The result is empty alike for a missing property,
    // one of another type and a failed request.
    std::vector<Window> WindowList(Window w, const char* property) {
        std::vector<Window> result;
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, w, InternAtom(property), 0, 1 << 20, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (type == XA_WINDOW && format == 32) {
                // Xlib hands out items of format 32 as unsigned long, which has 8 bytes on 64-bit
                // Linux. Reading them as 32-bit integers would split each ID in two.
                const auto* ids = reinterpret_cast<const unsigned long*>(data);
                result.assign(ids, ids + count);
            }
            XFree(data);
        }
        return result;
    }

    // The order matters to WindowsOfProcess, which reads the list from its end to get the topmost
    // window first.
    std::vector<Window> TopLevelWindows() {
        const Window root = DefaultRootWindow(m_display);
        std::vector<Window> list = WindowList(root, "_NET_CLIENT_LIST_STACKING");
        if (list.empty()) {
            // This property lists windows by age rather than by stacking, so the newest window
            // then passes for the topmost.
            list = WindowList(root, "_NET_CLIENT_LIST");
        }
        if (!list.empty()) {
            return list;
        }
        // No window manager: the mapped children of the root are the top levels.
        Window rootRet = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(m_display, root, &rootRet, &parent, &children, &n) && children) {
            for (unsigned int i = 0; i < n; ++i) {
                XWindowAttributes attrs;
                // Hidden windows are left out, and so are those with override_redirect, which
                // popups such as menus and tooltips use.
                if (XGetWindowAttributes(m_display, children[i], &attrs) &&
                    attrs.map_state == IsViewable && !attrs.override_redirect) {
                    list.push_back(children[i]);
                }
            }
            XFree(children);
        }
        return list;
    }

    // Gives 0 when the window states no process ID, or states it in another type or format.
    long long WindowPid(Window w) {
        long long pid = 0;
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, w, InternAtom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (type == XA_CARDINAL && format == 32 && count == 1) {
                pid = static_cast<long long>(*reinterpret_cast<const unsigned long*>(data));
            }
            XFree(data);
        }
        return pid;
    }

    // A process ID means this machine's process only when the window says
    // it runs here (or says nothing about its machine).
    bool IsLocal(Window w) {
        XTextProperty prop{};
        if (!XGetWMClientMachine(m_display, w, &prop) || !prop.value) {
            return true;
        }
        const std::string machine(reinterpret_cast<const char*>(prop.value), prop.nitems);
        XFree(prop.value);
        // The array is zeroed and its last byte is kept from gethostname, so the name ends in a
        // zero even when it is cut off.
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return machine == host;
    }

    // Climbs from `w` towards the root, one server request per step. A window counts as its own
    // ancestor, the root is never compared, and 64 steps bound the climb.
    bool IsAncestor(Window ancestor, Window w) {
        const Window root = DefaultRootWindow(m_display);
        for (int depth = 0; w && w != root && depth < 64; ++depth) {
            if (w == ancestor) {
                return true;
            }
            Window rootRet = 0, parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(m_display, w, &rootRet, &parent, &children, &n)) {
                return false;
            }
            if (children) {
                // Only the parent is wanted, but the server's list of children comes with it and
                // has to be freed.
                XFree(children);
            }
            w = parent;
        }
        return false;
    }

    // The keys go to the focused window, so they wait until the raised
    // window (or its frame, or a child of it) has the focus.
    bool WaitForFocus(Window w) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            // None (0) and PointerRoot (1) are focus values but no windows, so the tree is climbed
            // only for larger ones. Both directions are tried, as the focus may be on a frame
            // around `w` or on a child inside it.
            if (focus == w ||
                (focus > PointerRoot && (IsAncestor(w, focus) || IsAncestor(focus, w)))) {
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    struct KeyPlace {
        KeyCode code = 0;
        bool shift = false;  // the symbol is on the key's Shift level
    };

    // The key that types `k` on this keyboard, and whether that needs Shift;
    // code 0 when neither of a key's first two levels holds the character.
    KeyPlace PlaceOf(const KeyStroke& k) {
        const KeySym sym = KeySymOf(k);
        if (k.key != KeyStroke::Key::Char) {
            return {XKeysymToKeycode(m_display, sym), false};
        }
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(m_display, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minCode),
                                          maxCode - minCode + 1, &perCode);
        if (!map) {
            return {};
        }
        KeySym lower = 0, upper = 0;
        XConvertCase(sym, &lower, &upper);
        KeyPlace found;
        for (int level = 0; level < std::min(perCode, 2) && found.code == 0; ++level) {
            for (int code = minCode; code <= maxCode; ++code) {
                const KeySym* syms = map + static_cast<ptrdiff_t>(code - minCode) * perCode;
                // A key that lists only the lower case letter has the upper
                // case one on its Shift level.
                const bool impliedUpper = level == 1 && sym == upper && lower != upper &&
                                          syms[0] == lower && (perCode < 2 || syms[1] == NoSymbol);
                if (syms[level] == sym || impliedUpper) {
                    found = {static_cast<KeyCode>(code), level == 1};
                    break;
                }
            }
        }
        XFree(map);
        return found;
    }

    // A keycode that types nothing, given `sym` on both levels for one key
    // press, so that a character the keyboard lacks can still be sent.
    KeyPlace BorrowSpareKey(KeySym sym) {
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(m_display, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minCode),
                                          maxCode - minCode + 1, &perCode);
        if (!map) {
            return {};
        }
        KeyCode spare = 0;
        // From the top: the highest keycodes are the ones no keyboard has.
        for (int code = maxCode; code >= minCode && spare == 0; --code) {
            const KeySym* syms = map + static_cast<ptrdiff_t>(code - minCode) * perCode;
            if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; })) {
                spare = static_cast<KeyCode>(code);
            }
        }
        XFree(map);
        if (spare == 0) {
            return {};
        }
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(m_display, spare, 2, both, 1);
        XSync(m_display, False);
        return {spare, false};
    }

    void ReturnSpareKey(KeyCode code) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_display, code, 2, none, 1);
        XSync(m_display, False);
    }

    static KeySym KeySymOf(const KeyStroke& k) {
        switch (k.key) {
            case KeyStroke::Key::Home:
                return XK_Home;
            case KeyStroke::Key::End:
                return XK_End;
            case KeyStroke::Key::Left:
                return XK_Left;
            case KeyStroke::Key::Right:
                return XK_Right;
            case KeyStroke::Key::Up:
                return XK_Up;
            case KeyStroke::Key::Down:
                return XK_Down;
            case KeyStroke::Key::Escape:
                return XK_Escape;
            case KeyStroke::Key::Enter:
                return XK_Return;
            case KeyStroke::Key::Tab:
                return XK_Tab;
            case KeyStroke::Key::Insert:
                return XK_Insert;
            case KeyStroke::Key::Delete:
                return XK_Delete;
            case KeyStroke::Key::Backspace:
                return XK_BackSpace;
            case KeyStroke::Key::PageUp:
                return XK_Prior;
            case KeyStroke::Key::PageDown:
                return XK_Next;
            case KeyStroke::Key::Char:
                break;
        }
        // For printable Latin-1 characters the keysym equals the code: 'v' is 0x76 in both.
        if (k.ch < 0x100) {
            return static_cast<KeySym>(k.ch);
        }
        // X marks other Unicode characters with 0x01000000: U+3042 becomes 0x01003042.
        return static_cast<KeySym>(0x01000000 | k.ch);
    }

    Display* m_display = nullptr;
    // Set by the first Open, whatever its outcome; together with a null m_display it means that
    // connecting failed.
    bool m_tried = false;
    bool m_xtest = false;
};

}  // namespace

// No connection is made here, so creating the backend succeeds even without a display.
std::unique_ptr<WindowSystem> CreatePlatformWindowSystem() {
    return std::make_unique<X11WindowSystem>();
}

}  // namespace qwd
