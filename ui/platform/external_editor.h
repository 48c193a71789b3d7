#pragma once
// The external editor (net data key `editor`) and the help text viewer.

#include <QString>

namespace qwd {

struct State;

// Starts `editor` + " " + the board (kind 0) or mail (kind 1) upload file and
// keeps its process in state.TaskIDs[kind]. A missing program gives a message.
void LaunchEditor(State& state, int kind);

// Restores and raises the top-level window of the editor process `handle`;
// starts a new editor with LaunchEditor when none is found.
void ActivateEditor(State& state, long long handle, int kind);

// The external-editor hand-over of a composed block: clipboard, activate,
// then Ctrl+End and Ctrl+V as real key events (or, without X11, a message
// that the block is on the clipboard).
void HandOverToExternalEditor(State& state, int kind, const QString& block);

// Opens MiniHelpFile in the desktop's plain-text viewer; "[メモ帳]がありません"
// when nothing can show it.
void ShowMiniHelp(State& state);

}  // namespace qwd
