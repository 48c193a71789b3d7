// The viewer's commands: opening and cutting logs, copying, appending the
// selection to a file, external commands, help, about, the ID list and the
// three writing commands.

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "core/app/commands.h"
#include "core/app/log_commands.h"
#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/text/charset.h"
#include "core/text/text_file.h"
#include "core/writing/compose.h"
#include "ui/dialogs/mini_help.h"
#include "ui/dialogs/pickers.h"
#include "ui/dialogs/qwd_cust.h"
#include "ui/editor/editor_link.h"
#include "ui/editor/external_editor.h"
#include "ui/editor/id_list_window.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/process.h"
#include "ui/platform/qstr.h"
#include "ui/platform/text_box.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/article_list_model.h"
#include "ui/viewer/article_list_view.h"
#include "ui/viewer/log_view.h"

namespace qwd {

// These commands share one shape: each takes a path from a dialog or text from the log view, has
// core functions do the work on the shared m_state, and then opens a log or passes text to an
// editor. What m_state.net holds decides folders, upload files and the editor, so commands that
// depend on the open log's network call UseLogNetwork before reading it. Writing runs from Write,
// which collects the context and title, to HandOver, which picks the built-in or the external
// editor. Q and S convert between QString and std::string at the border between window and core.
std::string LogView::SelectedText() const {
    return S(WithLineBreaks(m_logText->textCursor().selectedText(), QStringLiteral("\r\n")));
}

// The dialog starts in the log folder of the network now loaded, with the open log's name
// proposed. Callers take an empty result as "nothing chosen" and stop.
QString LogView::LogPrompt(const QString& title) {
    return FileSelect(this, m_state.fb(), title, NetPath(m_state.net.logdir), QStringLiteral("*.*"),
                      Q(m_state.LogFileName));
}

void LogView::OpenViewLogFile() {
    // The file name comes from the network's own data, so that network has to be loaded before
    // viewlogfile is read.
    if (UseLogNetwork()) {
        OpenLog(NetPath(m_state.net.viewlogfile));
    }
}

void LogView::OpenLogFile() {
    const QString path = LogPrompt(QStringLiteral("ログを選択してください"));
    if (path.isEmpty()) {
        return;
    }
    // The file's own network says whether it is one of its upload files.
    const int before = m_state.NetDataLoaded;
    if (!UseNetDataOfLog(m_state, S(path))) {
        return;
    }
    // The number was saved before UseNetDataOfLog, which can load another network; comparing needs
    // the old value.
    NetworkMayHaveChanged(before);
    const NetData& net = m_state.net;
    const OpenTarget target = ClassifyOpenTarget(net, m_state.programDir, S(path));
    if (target == OpenTarget::BoardText || target == OpenTarget::MailText) {
        const TextKind kind = target == OpenTarget::MailText ? TextKind::Mail : TextKind::Board;
        const std::string& upload = UploadFile(net, kind);
        // An empty editor setting means the built-in editor. HandOver follows the same rule, so
        // the two must change together.
        if (net.editor.empty()) {
            ShowEditorWith(S(NetPath(upload)), kind);
        } else {
            m_state.EditFileName = S(NetPath(upload));
            LaunchEditor(m_state, m_services, kind);
        }
        return;
    }
    OpenLog(path);
}

void LogView::AutoCutOpen() {
    CutChosenLog(true);
}

void LogView::Cutting() {
    CutChosenLog(false);
}

void LogView::CutChosenLog(bool viewAfter) {
    const QString path = LogPrompt(QStringLiteral("カットする生ログを選択してください"));
    if (path.isEmpty()) {
        return;
    }
    const CutCommandResult result = CutRawLog(m_state, S(path), viewAfter);
    if (result.cut) {
        // Has to come before UseLogNetwork below, which can put another network into m_state.
        UpdateSearchIndex();  // of the network that cut
    }
    if (!result.open) {
        UseLogNetwork();  // the raw log's network cut it; the open log keeps its own
    }
    if (result.beep) {
        m_state.fb().Beep();
    }
    // The result's parts are independent: a cut can succeed with nothing to open, in which case
    // the index is updated and the view stays on its log.
    if (result.open) {
        OpenLog(Q(*result.open));
    }
}

void LogView::OpenBoardCutLog() {
    const int entry = ChooseBoard();
    if (entry < 0) {
        return;
    }
    std::string boardID = "Mail";
    if (entry > 0) {
        // Entry 0 is mail and boards follow from 1, so entry 3 is Boards[2], and an entry equal to
        // BoardCount is still valid.
        if (static_cast<size_t>(entry) > m_state.log.BoardCount()) {
            return;
        }
        boardID = m_state.log.Boards[static_cast<size_t>(entry - 1)].BoardID;
    }
    // Both the recovery and CutFileName work from m_state.net, so the open log's network is loaded
    // first.
    if (!UseLogNetwork()) {
        return;
    }
    // A cut that was interrupted is rolled back before its files are shown.
    RecoverCutFolder(m_state.net, m_state.programDir, m_state.fb());
    const std::string path = CutFileName(m_state.net, m_state.programDir, boardID);
    // Checked before OpenLog, so that a cut file that can't be read leaves the present log in
    // view.
    if (FileResult read = CanOpenForReading(path); !read) {
        m_state.fb().Message(OpenProblemText(path, read.problem, path + "がありません"), Icon::Stop,
                             kAppTitle);
        return;
    }
    OpenLog(Q(path));
    // Comes after OpenLog so the entry is picked in the board list as it stands then; SelectBoard
    // ignores a number outside that list.
    SelectBoard(entry);
}

void LogView::ClipCopy() {
    // Cleared first, so copying an empty line leaves the clipboard empty instead of keeping older
    // text.
    ClipboardClear();
    QTextCursor cursor = m_logText->textCursor();
    SelectLineIfNoSelection(cursor);
    // Qt's selectedText separates lines with U+2029 instead of a newline, so the breaks are put
    // back here. SelectedText does the same with CRLF.
    const QString text = WithLineBreaks(cursor.selectedText(), QStringLiteral("\n"));
    if (!text.isEmpty()) {
        ClipboardSetText(text);
    }
    // Without KeepAnchor the anchor moves too: the selection collapses to its start. The cursor is
    // a copy, so the box changes only with setTextCursor.
    cursor.setPosition(cursor.selectionStart());
    m_logText->setTextCursor(cursor);
}

void LogView::ClipCopyAll() {
    ClipboardClear();
    const QString text = m_logText->toPlainText();
    if (!text.isEmpty()) {
        ClipboardSetText(text);
    }
}

void LogView::FileAppendCut() {
    Feedback& fb = m_state.fb();
    if (!m_logText->textCursor().hasSelection()) {
        fb.Message("範囲指定をしてください", Icon::None, kAppTitle);
        return;
    }
    const QString path =
        FileSelect(this, m_state.fb(), QStringLiteral("切りだし先ﾌｧｲﾙを選択してください"),
                   QString(), QStringLiteral("*.*"), QString());
    if (path.isEmpty()) {
        return;
    }
    // The selection stays when the file cannot be written, so nothing is lost.
    if (!AppendSelection(m_state.net, m_state.programDir, S(path), SelectedText(), fb)) {
        return;
    }
    QTextCursor cursor = m_logText->textCursor();
    // Dropping the selection after a successful append means that repeating the command asks for a
    // new range instead of writing the same text twice.
    cursor.setPosition(cursor.selectionStart());
    m_logText->setTextCursor(cursor);
}

void LogView::OutSideCommand(int k) {
    // The number indexes the settings directly, so callers must pass one that Command has.
    const std::string& command = m_state.settings.Command[static_cast<size_t>(k)];
    if (command.empty()) {
        m_state.fb().Message("外部コマンド" + std::to_string(k) + "は登録されていません",
                             Icon::Stop, "Error");
        return;
    }
    // A return of 0 is taken as a failed start, and the message then names the whole command line.
    if (m_services.startProgram(SplitCommandLine(Q(command))) == 0) {
        m_state.fb().Message(command + "がありません", Icon::Stop, "Error");
    }
}

void LogView::HelpContents() {
    ShowMiniHelp(m_state, this);
}

void LogView::About() {
    ShowAbout(this);
}

void LogView::ShowIDList() {
    // With no board selected the index is -1, which is treated as entry 0, the mail.
    const size_t entry = static_cast<size_t>(std::max(0, SelectedBoard()));
    const ArticleRec article =
        SelectedArticle(m_state.log, entry, SelectedRow(), m_model->Positions());
    OpenIDList(m_state, this, RowCount() > 0, Q(article.Writer), Q(article.WriterID));
}

void LogView::BoardEdit() {
    Write(WriteKind::NewPost);
}

void LogView::BoardRes() {
    Write(WriteKind::Response);
}

void LogView::MailEdit() {
    Write(WriteKind::Mail);
}

void LogView::SelectMailBody() {
    // The mail's body: from the line after its header block to the end.
    QTextCursor cursor(m_logText->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor,
                        std::max<int32_t>(0, m_state.net.MailLines));
    cursor.movePosition(QTextCursor::StartOfBlock);
    // Only this move keeps the anchor, so the selection runs from the first body line to the end.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    m_logText->setTextCursor(cursor);
    m_logText->setFocus();
}

void LogView::Write(WriteKind writeKind) {
    // The texts come from the network's files as they are now, and the
    // article from the log as it is now.
    FollowLogChanges();
    if (!UseLogNetwork()) {
        return;
    }
    WritingContext context;
    context.entry = static_cast<size_t>(std::max(0, SelectedBoard()));
    context.row = SelectedRow();
    context.rowPositions = m_model->Positions();
    // A reply to a mail with nothing selected takes the whole body. This must happen before
    // SelectedText is read below; a selection made by the user is left as it is, and a board reply
    // without one goes on with empty text.
    if (writeKind == WriteKind::Response && context.entry == 0 && RowCount() > 0 &&
        !m_logText->textCursor().hasSelection()) {
        SelectMailBody();
    }
    context.selection = SelectedText();

    WritingPlan plan;
    switch (writeKind) {
        case WriteKind::NewPost:
            plan = BeginNewPost(WritingSourcesOf(m_state), context);
            break;
        case WriteKind::Response:
            plan = BeginResponse(WritingSourcesOf(m_state), context);
            break;
        case WriteKind::Mail:
            plan = BeginMail(WritingSourcesOf(m_state), context);
            break;
    }
    // A plan that isn't ok ends the command before a title is asked for.
    if (!plan.ok) {
        return;
    }
    const std::optional<QString> answer = InputPrompt(
        this, QStringLiteral("アーティクルタイトル"),
        QStringLiteral("書き込むアーティクルのタイトルを入力してください"), Q(plan.proposal),
        {.inputMethod = InputMethodMode::On,
         .fontName = Q(m_state.settings.FontName),
         .selectDefault = true});
    // No answer is passed on as nullopt, which keeps it distinct from an empty title;
    // FinishWriting settles both cases.
    const Composition composition =
        FinishWriting(WritingSourcesOf(m_state), plan,
                      answer ? std::optional<std::string>(S(*answer)) : std::nullopt);
    if (composition.ok) {
        HandOver(composition.text, composition.block);
    }
}

void LogView::HandOver(TextKind kind, const std::string& block) {
    const NetData& net = m_state.net;
    // Set for both kinds of editor, before either is handed the block.
    m_state.EditFileName = S(NetPath(UploadFile(net, kind)));
    if (net.editor.empty()) {
        m_state.EditIndex = kind;
        if (m_editor) {
            m_editor->HandOver(kind, block);
        }
        return;
    }
    HandOverToExternalEditor(m_state, m_services, kind, Q(block));
}

void LogView::OptionSet() {
    std::array<QString, 4> captions;
    // The captions are filled by the dialog and used only when it returns true; the viewer applies
    // the settings first, then the editor window if there is one.
    if (ShowSettingsDialog(m_state, this, &captions)) {
        ApplySettings(&captions);
        if (m_editor) {
            m_editor->ApplySettings();
        }
    }
}

}  // namespace qwd
