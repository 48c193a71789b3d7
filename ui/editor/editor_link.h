#pragma once
// What the viewer needs of the built-in editor. OffEdit implements it; the
// viewer works without one (tests, or before the editor is created).

#include <string>

#include "core/network/net_data.h"

class QWidget;

namespace qwd {

class EditorLink {
  public:
    virtual ~EditorLink() = default;
    virtual QWidget* Window() = 0;
    // Shows the editor window (its first activation loads the upload files).
    virtual void ShowEditor() = 0;
    // Loads a file into the text `kind` and shows that text. False when the
    // file could not be opened.
    virtual bool LoadEditFile(const std::string& path, TextKind kind) = 0;
    // Shows the editor with the text `kind` current, caret at the end, and
    // inserts the block there (the text becomes modified).
    virtual void HandOver(TextKind kind, const std::string& block) = 0;
    // The program is ending: the Yes/No save questions, then hide.
    virtual void CloseForProgramEnd() = 0;
    // Fonts and colours of the settings changed: apply them at once.
    virtual void ApplySettings() = 0;
    // Another network became current (a log of another network opened, the
    // net data read again): the texts of the old one go to their own upload
    // files (asking about changed ones), then the new network's are loaded.
    // The editor also checks this itself before it takes a block.
    virtual void NetworkChanged() {}
};

}  // namespace qwd
