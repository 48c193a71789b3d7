/*
 * Parses the keystroke notation into the list that WindowSystem::SendKeys takes. One pass over the
 * text gathers modifiers until a key follows, looks braced names up in a fixed table and turns
 * other characters into character strokes.
 */
#include "ui/platform/window_system.h"

#include <string>

namespace qwd {

namespace {

// Ignores case; `key` is written only when the name is found, so read it only after true.
bool NamedKey(const QString& name, KeyStroke::Key* key) {
    static const struct {
        const char* name;
        KeyStroke::Key key;
    } kNames[] = {
        {"HOME", KeyStroke::Key::Home},     {"END", KeyStroke::Key::End},
        {"LEFT", KeyStroke::Key::Left},     {"RIGHT", KeyStroke::Key::Right},
        {"UP", KeyStroke::Key::Up},         {"DOWN", KeyStroke::Key::Down},
        {"ESC", KeyStroke::Key::Escape},    {"ESCAPE", KeyStroke::Key::Escape},
        {"ENTER", KeyStroke::Key::Enter},   {"TAB", KeyStroke::Key::Tab},
        {"INSERT", KeyStroke::Key::Insert}, {"INS", KeyStroke::Key::Insert},
        {"DELETE", KeyStroke::Key::Delete}, {"DEL", KeyStroke::Key::Delete},
        {"BS", KeyStroke::Key::Backspace},  {"BACKSPACE", KeyStroke::Key::Backspace},
        {"PGUP", KeyStroke::Key::PageUp},   {"PGDN", KeyStroke::Key::PageDown},
    };
    for (const auto& n : kNames) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *key = n.key;
            return true;
        }
    }
    return false;
}

// A character is typed as written ("R" is Shift+r, ":" whatever level holds
// it); with Ctrl or Alt it names the key of a chord, so "^V" is Ctrl+v.
KeyStroke CharStroke(KeyStroke pending, char32_t c) {
    pending.key = KeyStroke::Key::Char;
    pending.ch = c;
    if (pending.ctrl || pending.alt) {
        // Lower-casing can give more than one code point; only the first is kept.
        pending.ch = QString::fromStdU32String(std::u32string(1, c)).toLower().toStdU32String()[0];
    }
    return pending;
}

}  // namespace

std::vector<KeyStroke> ParseKeys(const QString& keys) {
    std::vector<KeyStroke> result;
    // Modifiers add up here until a key takes them: "^{END}^V" gives Ctrl+End, then Ctrl+v.
    // Modifiers with no key after them are dropped.
    KeyStroke pending;
    // As UTF-32, a character outside the BMP is one element, thus one stroke.
    const std::u32string cps = keys.toStdU32String();
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == '+') {
            pending.shift = true;
            continue;
        }
        if (c == '^') {
            pending.ctrl = true;
            continue;
        }
        if (c == '%') {
            pending.alt = true;
            continue;
        }
        if (c == '{') {
            size_t close = i + 1;
            // Without a closing brace the name runs to the end of the text and parsing stops
            // there.
            while (close < cps.size() && cps[close] != '}') {
                ++close;
            }
            const QString name = QString::fromStdU32String(cps.substr(i + 1, close - i - 1));
            i = close;
            KeyStroke::Key key;
            if (NamedKey(name, &key)) {
                pending.key = key;
                result.push_back(pending);
            } else if (const std::u32string one = name.toStdU32String(); one.size() == 1) {
                // A single character in braces is typed itself, so "{+}" gives a plus sign instead
                // of Shift.
                result.push_back(CharStroke(pending, one[0]));
            }
            // Cleared even after an unknown name, or its modifiers would pass to the next key.
            pending = KeyStroke{};
            continue;
        }
        result.push_back(CharStroke(pending, c));
        pending = KeyStroke{};
    }
    return result;
}

}  // namespace qwd
