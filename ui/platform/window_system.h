#pragma once
// Finding another program's windows, raising them and typing into them.
// The real backend is chosen by the build (X11 on Linux, a generic one
// elsewhere); tests give a recording fake (see UiServices).

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace qwd {

// One keystroke of the notation "^{END}^V": + Shift, ^ Ctrl, % Alt in front of
// a key; {NAME} names a special key, any other character is typed as that
// character (with whatever Shift it needs).
struct KeyStroke {
    enum class Key {
        Char,
        Home,
        End,
        Left,
        Right,
        Up,
        Down,
        // For editors with other keys than Ctrl+End and Ctrl+V (`editorkeys`).
        Escape,
        Enter,
        Tab,
        Insert,
        Delete,
        Backspace,
        PageUp,
        PageDown,
    };
    Key key = Key::Char;
    // For Key::Char: the character to type, as written; lower case in a
    // chord with Ctrl or Alt.
    char32_t ch = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool operator==(const KeyStroke&) const = default;
};

// Keystrokes of the notation; an unknown {NAME} gives nothing for it.
std::vector<KeyStroke> ParseKeys(const QString& keys);

using WindowHandle = uint64_t;

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // False when windows of other programs cannot be found or typed into
    // here (Wayland, offscreen).
    virtual bool CanDriveWindows() = 0;
    // Whether process `pid` still runs (false when that cannot be told).
    virtual bool ProcessRunning(long long pid) = 0;
    // The top-level windows of process `pid`, topmost first.
    virtual std::vector<WindowHandle> WindowsOfProcess(long long pid) = 0;
    // Restores a minimised window and brings it to the top with the focus.
    virtual bool RestoreAndRaise(WindowHandle window) = 0;
    // Sends the keystrokes to the active window, each one processed by the
    // display before the next.
    virtual bool SendKeys(const std::vector<KeyStroke>& keys) = 0;
};

// The backend of this build for the running display.
std::unique_ptr<WindowSystem> CreatePlatformWindowSystem();

}  // namespace qwd
