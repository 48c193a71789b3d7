#pragma once
// What the viewer needs of the built-in editor. OffEdit implements it; the
// viewer works without one (tests, or before the editor is created).

#include <string>

class QWidget;

namespace qwd {

class EditorLink {
public:
    virtual ~EditorLink() = default;
    virtual QWidget* Window() = 0;
    // Shows the editor window (its first activation loads the upload files).
    virtual void ShowEditor() = 0;
    // Loads a file into text `index` (0 board, 1 mail) and shows that text.
    // False when the file could not be opened.
    virtual bool LoadEditFile(const std::string& path, int index) = 0;
    // Shows the editor with text `index` current, caret at the end, and
    // inserts the block there (the text becomes modified).
    virtual void HandOver(int index, const std::string& block) = 0;
    // The program is ending: the Yes/No save questions, then hide.
    virtual void CloseForProgramEnd() = 0;
    // Fonts and colours of the settings changed: apply them at once.
    virtual void ApplySettings() = 0;
};

}  // namespace qwd
