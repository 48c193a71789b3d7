#pragma once
// The main window LogView: the board row, the article list, the article text
// and the toolbar; its menus, toolbar and keys start every other function.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app/saved_state.h"
#include "core/settings/settings.h"
#include "core/writing/compose.h"
#include "ui/platform/window_geometry.h"

class QAction;
class QComboBox;
class QLabel;
class QMimeData;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace qwd {

class ArticleListView;

struct State;
struct UiServices;
class EditorLink;
class ArticleListModel;
class SearchJobs;
class SearchWindow;
struct SearchRow;

class LogView : public QMainWindow {
    Q_OBJECT
  public:
    // `editor` may be null (tests): the editor actions then do nothing.
    LogView(State& state, UiServices& services, EditorLink* editor, QWidget* parent = nullptr);
    ~LogView() override;

    void SetEditor(EditorLink* editor) { m_editor = editor; }

    // The values QWD.INI gave (geometry, fonts, colours, command captions), as
    // reading applies them: only what the file contained.
    void ApplyReadSettings();
    // Fonts, colours and command captions of state.settings, after the
    // settings dialog. `captions` are the dialog's menu captions (an emptied
    // title gives an empty caption, an "-Empty-" entry "なし"); without them
    // an empty CommandName gives "なし".
    void ApplySettings(const std::array<QString, 4>* captions = nullptr);
    // Rebuilds BoardList from the board table (mailbox first) without
    // running the board selection handling.
    void FillBoardList();

    // The command-line argument (one path), handled at the first activation.
    void SetArgument(const QString& argument) { m_argument = argument; }
    // The activation handler: the first one sets the window up and handles
    // the argument; every later one re-lays out the controls.
    void Activate();
    bool Activated() const { return m_activated; }

    // Makes the file the open log.
    bool OpenLog(const QString& path);
    // The open log changed on disk since it was indexed (a cut appended to
    // it, rewrote it, another file took its name): indexes it again,
    // keeping the board and the nearest article. True when it did.
    bool FollowLogChanges();
    // Reads the net data of the network in use again, with its board data,
    // and indexes the open log again.
    void NetDataReload();
    void RefreshViewState();
    void LayoutControls();

    // Navigation.
    void BoardSelected();
    void ShowCounter();
    void NextArticle();
    void PreviousArticle();
    void NextBoard();
    void PreviousBoard();
    void BoardMove();
    void SelectBoard(int entry);
    void SelectRow(long row);
    long SelectedRow() const;
    int SelectedBoard() const;
    size_t RowCount() const;

    // Commands.
    void OpenViewLogFile();
    void OpenLogFile();
    void AutoCutOpen();
    void Cutting();
    void OpenBoardCutLog();
    void ClipCopy();
    void ClipCopyAll();
    void FileAppendCut();
    void OutSideCommand(int k);
    void HelpContents();
    void About();
    void ShowIDList();
    void BoardEdit();
    void BoardRes();
    void MailEdit();
    void OptionSet();
    void Exit();
    // Search: the search window, and showing one of its results with the
    // matches marked (opening its log first when another one is open).
    void ShowSearch();
    void ShowSearchResult(const SearchRow& row, const std::vector<std::string>& words);
    SearchWindow* CurrentSearchWindow() const { return m_searchWindow; }
    // The archive's search index follows the cut files in the background.
    void UpdateSearchIndex();

    // Saved state: each log's place, read marks, the recent logs and the
    // way to the article a response answers (viewer_reading.cpp).
    void NextUnread();
    void MarkBoardRead();
    void MarkAllRead();
    void GoAnswered();
    void GoBack();
    void OpenRecentLog(int i);
    // The log shown last, at its place, when its file is still there.
    bool OpenLastLog();
    const ReadFlags& readFlags() const { return m_read; }

    // Ends the program: both windows normal, geometry into the settings,
    // WriteIni, the editor's save questions, quit.
    void EndProgram();

    // The selected text of LogText with CR LF line breaks.
    std::string SelectedText() const;

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // A log file dropped on the window is handled as the argument is.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    void BuildControls();
    void BuildMenus();
    void InstallKeyPreview();
    QAction* AddAction(QMenu* menu, const char* name, const QString& caption,
                       const QKeySequence& shortcut, void (LogView::*slot)());
    bool WindowKey(QKeyEvent* e);
    bool LetterKey(QKeyEvent* e);
    bool LogTextKey(QKeyEvent* e);
    bool MatchesShortcut(QKeyEvent* e) const;
    void ApplyTextFont(const QFont& font);
    void ApplyTextColors(uint32_t fore, uint32_t back);
    void ShowArticle(int64_t position);
    void ShowNoArticle();
    // The command-line argument or a dropped file: the upload and mail files
    // go to the editor, the view log is opened, any other file is offered
    // for cutting (a missing one is reported instead).
    void HandleArgument(const QString& arg);
    static QString DroppedFile(const QMimeData* mime);
    void ShowEditorWith(const std::string& path, TextKind kind);
    void Write(WriteKind kind);
    // The cut commands after their file prompt (see CutRawLog).
    void CutChosenLog(bool viewAfter);
    void HandOver(TextKind kind, const std::string& block);
    void SelectMailBody();
    void OnRowChanged();
    // Saved state hooks (viewer_reading.cpp).
    void BuildReadingMenus(QMenu* file, QMenu* move);
    void BeginLogOpen();
    void EndLogOpen(bool ok);
    void NoteArticleShown(long row);
    void NotePlace();
    void MarkEntriesRead(int entry);
    void FillRecentLogs(QMenu* file);
    void ApplyUnreadFont();
    void ShowLogTextMenu(const QPoint& pos);
    long RowOfPosition(int64_t position) const;
    void RestorePlace(const LogPlace& place);
    bool ShowPlace(int entry, int64_t position);
    QString NetworkName() const;
    // A BoardList entry as the board selection dialog lists it.
    QString BoardEntryText(int entry) const;
    QString LogPrompt(const QString& title);
    // The board selection dialog over the viewer: the chosen BoardList
    // entry, or -1 when it was cancelled or lost the activation.
    int ChooseBoard();
    QString NetPath(const std::string& netValue) const;
    void ReindexKeepingPlace();
    // The network of the open log is the one in use again (a cut or an
    // upload file of another network read that one's files); the editor
    // hears of a change. False after the net data reader's messages.
    bool UseLogNetwork();
    // After a command made another network the one in use.
    void NetworkMayHaveChanged(int before);
    // Names the network in use and the open log in the status bar.
    void ShowOpenLog();

    State& m_state;
    UiServices& m_services;
    EditorLink* m_editor;
    QString m_argument;
    bool m_activated = false;
    bool m_sessionEnding = false;
    bool m_ended = false;
    bool m_inLayout = false;

    QWidget* m_client = nullptr;
    QWidget* m_boardBar = nullptr;
    QLabel* m_cmdBoardMove = nullptr;
    QComboBox* m_boardList = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_counter = nullptr;
    ArticleListView* m_articleList = nullptr;
    ArticleListModel* m_model = nullptr;
    QPlainTextEdit* m_logText = nullptr;
    QWidget* m_toolBar = nullptr;
    QLabel* m_openLog = nullptr;
    int m_logEntry = 0;  // the NetDataFile entry the open log was read with
    std::array<QAction*, 5> m_outSideCommand{};
    QList<QAction*> m_shortcutActions;
    // The key event last previewed and where, to recognise it on its way up.
    const QEvent* m_lastKey = nullptr;
    QPointer<QWidget> m_lastKeyTarget;
    // Saved state: the read flags of the open log, the recent-log actions,
    // the places left by going to answered articles, and whether the
    // article shown is the one the user chose (not one passed while a log
    // is being opened).
    ReadFlags m_read;
    std::array<QAction*, 8> m_recentLogs{};
    QAction* m_recentSep = nullptr;
    QAction* m_goAnswered = nullptr;
    QAction* m_goBack = nullptr;
    std::vector<std::pair<int, int64_t>> m_trail;
    bool m_opening = false;
    bool m_openAtStart = false;  // a log given on the command line or dropped
    std::unique_ptr<SearchJobs> m_searchJobs;
    SearchWindow* m_searchWindow = nullptr;
};

}  // namespace qwd
