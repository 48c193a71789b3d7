#pragma once
// The built-in editor OffEdit: the board text (EditBox_0) and the mail text
// (EditBox_1) on top of each other, the ruler, the function bar and the menus.
// Created hidden at start-up and never destroyed: closing only hides it.

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "core/text/feedback.h"
#include "core/text/file_stamp.h"
#include "core/writing/edit_file.h"
#include "core/writing/time_stamp.h"
#include "ui/editor/editor_link.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace qwd {

struct State;
struct UiServices;
class RulerLabel;

class OffEdit : public QMainWindow, public EditorLink {
    Q_OBJECT
  public:
    OffEdit(State& state, UiServices& services, QWidget* parent = nullptr);
    ~OffEdit() override;

    // The viewer window that Ctrl+Tab and the first activation bring to the front.
    void SetViewer(QWidget* viewer);

    // EditorLink
    QWidget* Window() override { return this; }
    void ShowEditor() override;
    bool LoadEditFile(const std::string& path, TextKind kind) override;
    void HandOver(TextKind kind, const std::string& block) override;
    void CloseForProgramEnd() override;
    void ApplySettings() override;
    void NetworkChanged() override;
    // At start-up: as ApplySettings, and the colours QWD.INI gave also go to
    // the ruler label (the settings dialog leaves the label's colours alone).
    void ApplyReadSettings();

    // Writes the text `kind` to `path`; false (after its message) when it cannot.
    // A file changed by another program since the text was read from it or
    // written to it is reloaded (text unchanged here) or asked about first.
    bool SaveEditFile(const std::string& path, TextKind kind);
    // The upload file (as the net data names it) that the text `kind` belongs to.
    const std::string& UploadFileOf(TextKind kind) const;
    // Function bar captions: the facemarks of state 0 (alone), 1 (Shift), 2 (Ctrl).
    void SetFunctionBar(int modifierState);
    // The signature items mnuSignature_1.. from state.Signatures.
    void LoadSignatureMenu();

    // The text boxes and their content with CR LF line breaks.
    QPlainTextEdit* EditBox(TextKind kind) const;
    std::string Text(TextKind kind) const;
    void SetText(TextKind kind, const std::string& crlfText);
    bool IsModified(TextKind kind) const;
    // Makes the text `kind` current and in front (EditIndex follows).
    void BringToFront(TextKind kind);

    // Commands of the menus (public so that the viewer and tests can run them).
    void Clear();        // 新規作成
    void Open();         // 開く
    void Save();         // 上書き保存
    void RenameSave();   // 名前を付けて保存
    void Exit();         // 終了: closes with the Yes/No questions
    void ToggleValue();  // 内容切換
    void ClipCut();
    void ClipCopy();
    void ClipPaste();
    void ReferencePaste();  // 引用貼り付け
    void ReferFileValue();  // ﾌｧｲﾙ内容の引用
    // Inserts a file's lines, each followed by CR LF; false (after a message)
    // when it cannot be read.
    bool InsertFileContent(const std::string& path);
    void FixForm();  // 禁則折り返し
    void IDListShow();
    void InsertText(const QString& text);  // replaces the selection of the current text

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void BuildMenus();
    void BuildFunctionBar();
    void Activated();
    void Deactivated();
    void FirstActivation();
    void OfferDiscard(TextKind kind, const std::string& fileName, const QString& question);
    void LayoutBoxes();
    void FitFunctionButtons();
    void FillTimeStamps();
    // The close questions; false when the close is cancelled. With canStay
    // a text that could not be saved keeps the window open.
    bool QueryClose(bool userClose, bool canStay);
    void FinishClose();
    bool SaveCurrent();
    bool RenameSaveCurrent();
    void ShowViewer();
    QPlainTextEdit* Current() const;
    TextFileFormat FormatOf(TextKind kind) const;
    void CopyOrCut(bool cut);
    // Takes what ReadEditFile found at `path` as the text `kind` and its origin.
    void Adopt(TextKind kind, const std::string& path, const LoadedEditFile& file);
    // After a save: the text is what `path` now holds.
    void Remember(TextKind kind, const std::string& path);
    bool ChangedOutside(TextKind kind, const std::string& path) const;
    Answer AskChangedOutside(const std::string& path, Buttons buttons);
    // The file's new content with what was added here since it was read
    // after it (all of the text when it was changed elsewhere too).
    // False (after its message) when the file is too large to read.
    bool KeepBoth(TextKind kind, const std::string& path);
    // Reads the file at `path` again as the text `kind`; false (after its
    // message, the text unchanged) when it is too large to read.
    bool ReadAgain(TextKind kind, const std::string& path);
    void CheckOutsideChanges();
    void SwitchNetwork(TextKind kind);
    QAction* ClipboardOrFoldAction(int key) const;

    State& m_state;
    UiServices& m_services;
    QWidget* m_viewer = nullptr;
    bool m_activated = false;
    bool m_closingFromProgram = false;
    QWidget* m_ruler = nullptr;
    RulerLabel* m_rulerLabel = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<QPlainTextEdit*, 2> m_edit{};
    QWidget* m_functionBar = nullptr;
    std::array<QPushButton*, 10> m_func{};
    QMenu* m_editMenu = nullptr;
    QMenu* m_timeStamps = nullptr;
    std::array<QAction*, 7> m_timeStamp{};
    std::array<QString, 7> m_timeStampText;
    // A file that began with a UTF-8 byte-order mark is written back with
    // one; every other text is written in the network's charset.
    std::array<bool, 2> m_bom{};
    // Where each text comes from: the upload file of the network it was
    // written for (and that network's charset), and the file it was last
    // read from or written to with what that file and the text held then.
    struct Origin {
        std::string upload;
        Charset charset = Charset::Cp932;
        std::string path;
        FileStamp stamp;
        std::string base;
    };
    std::array<Origin, 2> m_origin;
    bool m_checking = false;        // a question of the checks is open
    bool m_programEnding = false;   // no Cancel in the questions then
    bool m_emptiedByClose = false;  // the next showing reads the files again
    QAction* m_signatureTemplate = nullptr;
    QList<QAction*> m_signatures;
    int m_barState = -1;
};

}  // namespace qwd
