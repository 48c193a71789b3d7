#pragma once
// The hand-over to the external editor (net data key `editor`): which
// editor process belongs to which text, starting it, raising it and typing
// the paste into it.

#include <QString>

#include "core/network/net_data.h"

namespace qwd {

struct State;
struct UiServices;

// Starts the words of `editor` with the upload file of the text `kind`
// as one more argument and keeps its process in state.TaskIDs[kind]. A
// missing program gives a message.
void LaunchEditor(State& state, UiServices& services, TextKind kind);

// Restores and raises the top-level window of the editor process `handle`;
// starts a new editor with LaunchEditor when none is found.
void ActivateEditor(State& state, UiServices& services, long long handle, TextKind kind);

// The external-editor hand-over of a composed block: clipboard, activate,
// then the keystrokes of `editorkeys` (Ctrl+End and Ctrl+V unless the net
// data says otherwise) as real key events, or, without X11 or without any
// keystrokes, a message that the block is on the clipboard.
void HandOverToExternalEditor(State& state, UiServices& services, TextKind kind,
                              const QString& block);

}  // namespace qwd
