#include "ui/viewer/log_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "core/app/commands.h"
#include "core/app/log_commands.h"
#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/article_rows.h"
#include "core/log/cut_log.h"
#include "core/network/board_data.h"
#include "core/settings/paths.h"
#include "ui/editor/editor_link.h"
#include "ui/editor/external_editor.h"
#include "ui/platform/colors.h"
#include "ui/platform/fit_label.h"
#include "ui/platform/fonts.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/units.h"
#include "ui/viewer/article_list_model.h"
#include "ui/viewer/article_list_view.h"
#include "ui/viewer/search_window.h"

namespace qwd {

namespace {

const QColor kGrey(0xC0, 0xC0, 0xC0);
// The window's frame before QWD.INI is read, and for the keys it leaves out.
constexpr Geometry kDesignGeometry{915, 1800, 9015, 5385};

// A copy of `f` whose attributes all count as set, so that the window's text
// font does not spread to the captions, buttons and menus.
QFont ExplicitFont(const QFont& f) {
    // A Qt font remembers which attributes were set on it, and a widget takes the unset ones from
    // its parent. Setting each to its own value again marks it as set.
    QFont e(f);
    e.setFamily(f.family());
    // A font sized in pixels reports a point size of -1, so 9 points stand in for it.
    e.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() : 9.0);
    e.setBold(f.bold());
    e.setItalic(f.italic());
    return e;
}

QFont CaptionFont() {
    return ExplicitFont(QApplication::font());
}

QWidget* MakeStrip(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    PaintBackground(w, kGrey);
    return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                  Qt::Alignment align, const QFont& font) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(align);
    l->setGeometry(geometry);
    l->setFont(font);
    return l;
}

// A line of the counter frame, one pixel wide, from (x1, y1) to (x2, y2) in twips.
void MakeLine(QWidget* parent, const char* name, int x1, int y1, int x2, int y2, QColor color) {
    auto* line = new QWidget(parent);
    line->setObjectName(QString::fromLatin1(name));
    PaintBackground(line, color);
    const int left = TwipsToPx(std::min(x1, x2));
    const int top = TwipsToPx(std::min(y1, y2));
    const int width = TwipsToPx(std::abs(x2 - x1)) + 1;
    const int height = TwipsToPx(std::abs(y2 - y1)) + 1;
    line->setGeometry(left, top, width, height);
}

// The keys of a key event without the keypad flag, as a shortcut compares them.
QKeySequence KeyOf(const QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(e->key())));
}

}  // namespace

LogView::LogView(State& state, UiServices& services, EditorLink* editor, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_services(services), m_editor(editor) {
    setObjectName(QStringLiteral("LogView"));
    setWindowTitle(QStringLiteral("オフ書きツール ＱＷＤ"));
    // The window's font is the text font: the list height is measured in it.
    setFont(DesignTextFont());

    BuildControls();
    BuildMenus();
    InstallKeyPreview();
    ApplyTwipsGeometry(this, kDesignGeometry);
    // Files dropped anywhere on the window; the read-only text ignores them.
    setAcceptDrops(true);

    // The desktop session is ending: end as the close box does, without the
    // question (Qt 6 closes no windows by itself here, so without this the
    // session would end the process before QWD.INI is written).
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        m_sessionEnding = true;
        close();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_ended) {
            m_sessionEnding = true;
            EndProgram();
        }
    });
}

LogView::~LogView() {
    // The search window's work uses the jobs: it ends first.
    delete m_searchWindow;
}

void LogView::BuildControls() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("LogViewClient"));
    // The grey of the window is its client area's; the menu bar keeps the
    // theme's colours, as a system menu bar does.
    PaintBackground(m_client, kGrey);
    setCentralWidget(m_client);
    const QFont caption = CaptionFont();
    const QFont text = DesignTextFont();

    m_boardBar = MakeStrip(m_client, "BoardBar");
    m_boardBar->setGeometry(0, 0, TwipsToPx(9015), TwipsToPx(480));
    m_cmdBoardMove =
        MakeLabel(m_boardBar, "cmdBoardMove", QStringLiteral("ボード名:"),
                  TwipsRect(0, 90, 1260, 345), Qt::AlignRight | Qt::AlignVCenter, caption);
    m_cmdBoardMove->installEventFilter(this);

    m_boardList = new QComboBox(m_boardBar);
    m_boardList->setObjectName(QStringLiteral("BoardList"));
    m_boardList->setEditable(false);
    m_boardList->setGeometry(TwipsRect(1260, 60, 4455, 360));
    m_boardList->setFont(text);
    m_cmdBoardMove->setBuddy(m_boardList);
    m_boardList->setAccessibleName(m_cmdBoardMove->text());
    connect(m_boardList, &QComboBox::currentIndexChanged, this, [this] { BoardSelected(); });

    m_label2 = MakeLabel(m_boardBar, "Label2", QStringLiteral("記事数:"),
                         TwipsRect(5880, 90, 915, 255), Qt::AlignLeft | Qt::AlignVCenter, caption);
    // Drawn smaller where a count of seven digits would not fit.
    m_counter = new FitLabel(m_boardBar);
    m_counter->setObjectName(QStringLiteral("Counter"));
    m_counter->setText(QStringLiteral("ありません"));
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setGeometry(TwipsRect(6840, 120, 1995, 315));
    m_counter->setFont(text);
    MakeLine(m_boardBar, "Line1", 6780, 60, 8880, 60, QColor(0x80, 0x80, 0x80));
    MakeLine(m_boardBar, "Line2", 6780, 420, 6780, 60, QColor(0x80, 0x80, 0x80));
    MakeLine(m_boardBar, "Line3", 6780, 420, 8880, 420, QColor(0xFF, 0xFF, 0xFF));
    MakeLine(m_boardBar, "Line4", 8880, 60, 8880, 420, QColor(0xFF, 0xFF, 0xFF));

    m_model = new ArticleListModel(this);
    m_articleList = new ArticleListView(m_client);
    m_articleList->setObjectName(QStringLiteral("ArticleList"));
    m_articleList->setModel(m_model);
    m_articleList->setItemDelegate(new ArticleRowDelegate(m_model, m_articleList));
    m_articleList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_articleList->setTextElideMode(Qt::ElideNone);
    m_articleList->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_articleList->setLineWidth(1);
    m_articleList->setFont(text);
    m_articleList->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_articleList->setGeometry(TwipsRect(0, 480, 9015, 270));
    m_articleList->setAccessibleName(QStringLiteral("記事リスト"));
    connect(m_articleList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { OnRowChanged(); });

    m_logText = new QPlainTextEdit(m_client);
    m_logText->setObjectName(QStringLiteral("LogText"));
    m_logText->setReadOnly(true);
    // Read-only for typing, but the caret and the selection work as usual.
    m_logText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_logText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logText->setFont(text);
    m_logText->setPlainText(QStringLiteral("記事がありません"));
    m_logText->setGeometry(TwipsRect(0, 1200, 9000, 1575));
    m_logText->setAccessibleName(QStringLiteral("本文"));

    m_toolBar = MakeStrip(m_client, "ToolBar");
    m_toolBar->setGeometry(0, TwipsToPx(5385 - 315), TwipsToPx(9015), TwipsToPx(315));
    struct Button {
        const char* name;
        const char* caption;
        int left;
        void (LogView::*run)();
    };
    const Button buttons[] = {
        {"cmdPreviousBoard", "前ボード", 0, &LogView::PreviousBoard},
        {"cmdPreviousArticle", "前記事", 1035, &LogView::PreviousArticle},
        {"cmdNextArticle", "次記事", 2070, &LogView::NextArticle},
        {"cmdNextBoard", "次ボード", 3105, &LogView::NextBoard},
        {"cmdBoardEdit", "新規書込", 4400, &LogView::BoardEdit},
        {"cmdBoardRes", "レス書込", 5435, &LogView::BoardRes},
        {"cmdMailEdit", "ﾒｰﾙ作成", 6600, &LogView::MailEdit},
        {"cmdIDList", "IDﾘｽﾄ", 7745, &LogView::ShowIDList},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), m_toolBar);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(TwipsRect(b.left, 0, 1035, 315));
        button->setFont(caption);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.run);
    }

    // Which network reads the open log, and which log it is: logs of
    // several networks look alike.
    m_openLog = new QLabel(this);
    m_openLog->setObjectName(QStringLiteral("lblOpenLog"));
    m_openLog->setFont(caption);
    m_openLog->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(m_openLog, 1);
    ShowOpenLog();

    // LogText is first in the tab order.
    setTabOrder(m_logText, m_articleList);
    setTabOrder(m_articleList, m_boardList);
    m_logText->setFocus();

    m_client->installEventFilter(this);
}

// Makes a menu entry owned by the window. An entry with a shortcut is also listed in
// m_shortcutActions; without that, MatchesShortcut would not know the key and the focused control
// could take it first.
QAction* LogView::AddAction(QMenu* menu, const char* name, const QString& caption,
                            const QKeySequence& shortcut, void (LogView::*slot)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        m_shortcutActions.append(action);
    }
    // An entry may have no slot; choosing it then calls nothing.
    if (slot) {
        connect(action, &QAction::triggered, this, slot);
    }
    menu->addAction(action);
    return action;
}

void LogView::ShowOpenLog() {
    const Settings& s = m_state.settings;
    const int entry = m_state.NetDataLoaded;
    QString text = QStringLiteral("ネット: ");
    if (entry >= 1 && static_cast<size_t>(entry) <= s.NetDataCount()) {
        text += Q(FileNamePart(s.NetDataPath[static_cast<size_t>(entry) - 1]));
    }
    if (m_state.LogOpened) {
        text += QStringLiteral("　ログ: ") + Q(m_state.LogFileName);
    }
    m_openLog->setText(text);
}

void LogView::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setFont(CaptionFont());
    auto addMenu = [&](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        menu->setFont(CaptionFont());
        return menu;
    };
    auto addSeparator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    QMenu* file = addMenu("mnuFile", QStringLiteral("ﾌｧｲﾙ(&F)"));
    AddAction(file, "mnuOpenViewLogFile", QStringLiteral("ﾋﾞｭｰﾛｸﾞを開く(&V)"),
              QKeySequence(Qt::CTRL | Qt::Key_V), &LogView::OpenViewLogFile);
    AddAction(file, "mnuAutoCutOpen", QStringLiteral("ﾋﾞｭｰﾛｸﾞ作成後開く(&A)..."), {},
              &LogView::AutoCutOpen);
    AddAction(file, "mnuOpenLogFile", QStringLiteral("開く(&O)..."),
              QKeySequence(Qt::CTRL | Qt::Key_O), &LogView::OpenLogFile);
    AddAction(file, "mnuCutting", QStringLiteral("カット処理のみ(&C)..."), {}, &LogView::Cutting);
    AddAction(file, "mnuOpenBoardCutLog", QStringLiteral("カットログを開く(&L)..."),
              QKeySequence(Qt::CTRL | Qt::Key_L), &LogView::OpenBoardCutLog);
    addSeparator(file, "mnuFileSep");
    AddAction(file, "mnuExit", QStringLiteral("終了(&X)"), {}, &LogView::Exit);

    QMenu* edit = addMenu("mnuEdit", QStringLiteral("編集(&E)"));
    AddAction(edit, "mnuClipCopy", QStringLiteral("コピー(&C)"), QKeySequence(Qt::CTRL | Qt::Key_C),
              &LogView::ClipCopy);
    AddAction(edit, "mnuClipCopyAll", QStringLiteral("全文コピー(&A)"),
              QKeySequence(Qt::CTRL | Qt::Key_A), &LogView::ClipCopyAll);
    addSeparator(edit, "mnuEditSep");
    AddAction(edit, "mnuFileAppendCut", QStringLiteral("ﾌｧｲﾙへの切りだし(&F)"), {},
              &LogView::FileAppendCut);

    QMenu* move = addMenu("mnuMove", QStringLiteral("移動(&M)"));
    AddAction(move, "mnuNextArticle", QStringLiteral("次の記事(&N)"), QKeySequence(Qt::Key_F3),
              &LogView::NextArticle);
    AddAction(move, "mnuPreviousArticle", QStringLiteral("前の記事(&P)"), QKeySequence(Qt::Key_F2),
              &LogView::PreviousArticle);
    AddAction(move, "mnuNextBoard", QStringLiteral("次のボード(&>)"), QKeySequence(Qt::Key_F4),
              &LogView::NextBoard);
    AddAction(move, "mnuPreviousBoard", QStringLiteral("前のボード(&<)"), QKeySequence(Qt::Key_F1),
              &LogView::PreviousBoard);
    addSeparator(move, "mnuMovesep");
    AddAction(move, "mnuBoardMove", QStringLiteral("ボード指定(&B)"), QKeySequence(Qt::Key_F9),
              &LogView::BoardMove);

    QMenu* write = addMenu("mnuOffWrite", QStringLiteral("オフ書き(&W)"));
    AddAction(write, "mnuBoardEdit", QStringLiteral("新規書込み(&W)"), QKeySequence(Qt::Key_F5),
              &LogView::BoardEdit);
    AddAction(write, "mnuBoardRes", QStringLiteral("レス書込み(&P)"), QKeySequence(Qt::Key_F6),
              &LogView::BoardRes);
    AddAction(write, "mnuMailEdit", QStringLiteral("メール作成(&M)"), QKeySequence(Qt::Key_F7),
              &LogView::MailEdit);
    addSeparator(write, "mnuOffEditSep");
    AddAction(write, "mnuShowIDList", QStringLiteral("ＩＤリスト(&I)"), QKeySequence(Qt::Key_F8),
              &LogView::ShowIDList);

    QMenu* command = addMenu("mnuCommand", QStringLiteral("ｺﾏﾝﾄﾞ(&C)"));
    for (int k = 1; k <= 4; ++k) {
        auto* action = new QAction(QStringLiteral("&%1)外部ｺﾏﾝﾄﾞ%1").arg(k), this);
        action->setObjectName(QStringLiteral("mnuOutSideCommand_%1").arg(k));
        connect(action, &QAction::triggered, this, [this, k] { OutSideCommand(k); });
        command->addAction(action);
        m_outSideCommand[static_cast<size_t>(k)] = action;
    }

    QMenu* option = addMenu("mnuOption", QStringLiteral("設定(&O)"));
    AddAction(option, "mnuOptionSet", QStringLiteral("設定ダイアログ(&D)..."), {},
              &LogView::OptionSet);
    AddAction(option, "mnuNetDataReload", QStringLiteral("ﾈｯﾄﾃﾞｰﾀ再読み込み(&N)..."), {},
              &LogView::NetDataReload);

    QMenu* help = addMenu("mnuHelp", QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    AddAction(help, "mnuHelpContents", QStringLiteral("目次(&C)"), {}, &LogView::HelpContents);
    addSeparator(help, "mnuHelpSep");
    AddAction(help, "mnuAbout", QStringLiteral("ｳﾞｧｰｼﾞｮﾝ情報(&A)..."), {}, &LogView::About);

    QMenu* search = addMenu("mnuSearch", QStringLiteral("検索(&S)"));
    AddAction(search, "mnuFind", QStringLiteral("検索(&F)..."), QKeySequence(Qt::CTRL | Qt::Key_F),
              &LogView::ShowSearch);
    BuildReadingMenus(file, move);
}

void LogView::InstallKeyPreview() {
    // Key preview: the window sees every key before the control with the focus.
    installEventFilter(this);
    // The search goes through all levels, so inner parts such as the viewport of the text are
    // included. A widget created after this call is not watched.
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* w : children) {
        // Menus are left out, so that an open menu keeps its own handling of letters, arrows and
        // Enter.
        if (!qobject_cast<QMenu*>(w)) {
            // Some widgets already have this filter from BuildControls. Qt keeps a filter once per
            // object, so it is not called twice.
            w->installEventFilter(this);
        }
    }
}

bool LogView::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        Activate();
    } else if (e->type() == QEvent::Show && !m_activated) {
        // Without a window manager the window may never be activated; the
        // first showing then stands in for the first activation.
        QTimer::singleShot(0, this, [this] {
            // Tested again because a real activation may have arrived between the show event and
            // this call.
            if (!m_activated) {
                activateWindow();
                Activate();
            }
        });
    }
    return QMainWindow::event(e);
}

// Compares the key with the shortcuts of the menu entries. KeyOf drops the keypad flag, so a key
// on the keypad matches like its twin on the main block.
bool LogView::MatchesShortcut(QKeyEvent* e) const {
    const QKeySequence key = KeyOf(e);
    for (const QAction* a : m_shortcutActions) {
        if (a->shortcut().matches(key) == QKeySequence::ExactMatch) {
            return true;
        }
    }
    return false;
}

// True stops an event here, false lets it go on to the control. Keys pass three stages: those
// valid in the whole window, then Enter and Space in the text, then letters in the text or the
// list. The order matters, because LetterKey swallows nearly everything that carries a character
// and would take Enter and Space from LogTextKey.
bool LogView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_client && e->type() == QEvent::Resize) {
        LayoutControls();
        return false;
    }
    if (watched == m_cmdBoardMove && e->type() == QEvent::MouseButtonDblClick) {
        BoardMove();
        return true;
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) {
        return QMainWindow::eventFilter(watched, e);
    }
    // A key the control ignores travels on to its parents, which are
    // watched too: preview it only once, where it starts.
    auto* widget = qobject_cast<QWidget*>(watched);
    // The same event pointer alone proves nothing, as a later event may sit at the same address.
    // The new receiver must also be an ancestor of the one before it.
    const bool travelling = e == m_lastKey && m_lastKeyTarget && widget &&
                            widget != m_lastKeyTarget && widget->isAncestorOf(m_lastKeyTarget);
    m_lastKey = e;
    // Updated at each step upwards, so the next ancestor is compared with the widget the event has
    // just left.
    m_lastKeyTarget = widget;
    if (travelling) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(e);
    // Qt sends this before the key press, to let the focused control claim the key for itself.
    // Stopping it here keeps the control from doing so, and the menu entry runs.
    if (e->type() == QEvent::ShortcutOverride) {
        // The menu shortcuts (Ctrl+C, Ctrl+A, Ctrl+V...) win over the
        // controls' own use of these keys.
        return MatchesShortcut(key);
    }
    if (WindowKey(key)) {
        return true;
    }
    if (watched == m_logText && LogTextKey(key)) {
        return true;
    }
    if ((watched == m_logText || watched == m_articleList) && LetterKey(key)) {
        return true;
    }
    return false;
}

// Handles keys that work wherever the focus is. Only Ctrl+Tab with no editor command set is
// consumed; the side arrows act and still reach the control.
bool LogView::WindowKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Tab && (mods & Qt::ControlModifier)) {
        // With an editor command in the net data, the editor window of this program is not the one
        // in use, and the key stays with the control.
        if (!m_state.net.editor.empty()) {
            return false;
        }
        // Entry 0 of the board list is the mailbox, so it selects the mail text and the others the
        // board text.
        m_state.EditIndex = SelectedBoard() == 0 ? TextKind::Mail : TextKind::Board;
        if (m_editor) {
            m_editor->ShowEditor();
        }
        return true;
    }
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) &&
        m_state.settings.ChkSideKeyLock) {
        // Shift alone picks the other movement; Ctrl or Alt act like the plain key.
        const bool other = mods == Qt::ShiftModifier;
        // With ChkSideKeyWork at 0, a plain arrow changes the board and Shift+arrow the article;
        // with another value it is the other way round.
        const bool boards = (m_state.settings.ChkSideKeyWork == 0) != other;
        const bool left = e->key() == Qt::Key_Left;
        if (boards) {
            left ? PreviousBoard() : NextBoard();
        } else {
            left ? PreviousArticle() : NextArticle();
        }
        return false;  // the key goes on to the focused control
    }
    return false;
}

// Returns true for Enter and Space with or without modifiers, false for other keys, which then go
// on to LetterKey.
bool LogView::LogTextKey(QKeyEvent* e) {
    const int k = e->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (!enter && k != Qt::Key_Space) {
        return false;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) {
        return true;  // nothing, and the character is discarded
    }
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // Enter walks articles and Space walks boards; Ctrl swaps, Shift goes back.
    const bool articles = enter != ctrl;
    // Example: for Ctrl+Shift+Space `enter` is false and `ctrl` true, so `articles` is true and
    // Shift makes it the previous article.
    if (articles) {
        shift ? PreviousArticle() : NextArticle();
    } else {
        shift ? PreviousBoard() : NextBoard();
    }
    return true;
}

// Runs a command for a single letter and returns true for each key that carries a character, known
// or not.
bool LogView::LetterKey(QKeyEvent* e) {
    const QString text = e->text();
    // Arrow and paging keys have no text and must reach the control to move the caret or the row.
    // Tab may carry a text, so it is let through by its key code to keep focus changes working.
    if (text.isEmpty() || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        return false;
    }
    // Every character is examined and then discarded: the article text
    // cannot be edited and the list has no type-ahead search.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return true;
    }
    // Lower case makes Shift and Caps Lock irrelevant. Letters not listed do nothing but are
    // consumed as well.
    switch (text.at(0).toLower().unicode()) {
        case 'e':
        case 'w':
        case 'n':
            BoardEdit();
            break;
        case 'r':
        case 'f':
        case 'p':
            BoardRes();
            break;
        case 'm':
            MailEdit();
            break;
        case 'i':
            ShowIDList();
            break;
        default:
            break;
    }
    return true;
}

// The question is skipped when the program has already ended or the session is ending, since an
// answer could no longer stop either.
void LogView::closeEvent(QCloseEvent* e) {
    if (!m_ended && !m_sessionEnding) {
        const Answer a =
            m_state.fb().Message(std::string(kAppTitle) + "を終了しますか？", Icon::Question,
                                 kAppTitle, Buttons::OkCancel, Answer::Ok);
        if (a != Answer::Ok) {
            // An ignored close event leaves the window open and the program running.
            e->ignore();
            return;
        }
    }
    // Returns at once when the end was already handled, so a later close event does no harm.
    EndProgram();
    e->accept();
}

void LogView::Exit() {
    const Answer a = m_state.fb().Message(std::string(kAppTitle) + "を終了します", Icon::Question,
                                          kAppTitle, Buttons::OkCancel, Answer::Ok);
    if (a == Answer::Ok) {
        // Ends directly instead of through close(), so closeEvent does not ask a second time.
        EndProgram();
    }
}

// Saves the settings and ends the event loop. The order is fixed: geometries into the settings,
// then the file, then the editor, then the exit.
void LogView::EndProgram() {
    if (m_ended) {
        return;
    }
    // Set before the work, so that a close or quit arriving in the middle of it finds nothing left
    // to do.
    m_ended = true;
    // Normal state first, so that the saved geometry is the normal one. A
    // window manager restores asynchronously, so the normal geometry is
    // taken before asking for the restore.
    QWidget* editWindow = m_editor ? m_editor->Window() : nullptr;
    m_state.settings.View = SavedTwipsGeometry(this);
    if (editWindow) {
        m_state.settings.Edit = SavedTwipsGeometry(editWindow);
    }
    // The second element is null when there is no editor or it has no window, hence the test of
    // `w`.
    for (QWidget* w : {static_cast<QWidget*>(this), editWindow}) {
        if (w && (w->isMinimized() || w->isMaximized())) {
            w->showNormal();
        }
    }
    // Both geometries are in the settings by now; a value stored after this line would not reach
    // the file.
    WriteIni(m_state.programDir, m_state.settings, m_state.fb());
    if (m_editor) {
        m_editor->CloseForProgramEnd();
    }
    // Only asks the event loop to stop. The function returns normally, and aboutToQuit follows
    // with m_ended already true.
    QCoreApplication::exit(0);
}

void LogView::ApplyTextFont(const QFont& font) {
    const QFont f = ExplicitFont(font);
    setFont(f);
    m_articleList->setFont(f);
    m_logText->setFont(f);
    ApplyUnreadFont();
}

void LogView::ApplyTextColors(uint32_t fore, uint32_t back) {
    ApplyColors(m_articleList, fore, back);
    ApplyColors(m_logText, fore, back);
}

// Takes over only what the settings file gave and leaves the rest as built. ApplySettings, in
// contrast, sets font, colours and captions from the settings whether or not they were read.
void LogView::ApplyReadSettings() {
    const Settings& s = m_state.settings;
    if (s.ViewGeometryKeys != 0) {
        ApplyTwipsGeometry(this, WithDesignValues(kDesignGeometry, s.View, s.ViewGeometryKeys));
    }
    // Starts from the font in use, so an attribute the file leaves out keeps its present value.
    QFont f = m_logText->font();
    if (s.FontNameApplied) {
        f.setFamily(ResolveFontFamily(Q(s.FontName)));
    }
    if (s.FontSizeApplied && s.FontPointSize > 0) {
        f.setPointSizeF(s.FontPointSize);
    }
    if (s.FontBoldApplied) {
        f.setBold(s.ChkFontBold);
    }
    ApplyTextFont(f);
    // One given colour is enough to set both; the missing one becomes the system colour.
    if (s.ForeColorApplied || s.BackColorApplied) {
        ApplyTextColors(s.ForeColorApplied ? s.ForeColor : kSystemWindowText,
                        s.BackColorApplied ? s.BackColor : kSystemWindow);
    }
    for (int k = 1; k <= 4; ++k) {
        const std::string& name = s.CommandName[static_cast<size_t>(k)];
        // An unnamed command keeps the numbered caption from BuildMenus.
        if (!name.empty()) {
            m_outSideCommand[static_cast<size_t>(k)]->setText(Q(name));
        }
    }
    LayoutControls();
}

// `captions` may be null. If given, its texts win over the command names in the settings.
void LogView::ApplySettings(const std::array<QString, 4>* captions) {
    const Settings& s = m_state.settings;
    ApplyTextFont(MakeFont(Q(s.FontName), PointSizeFor(s, s.FontSize), s.ChkFontBold));
    ApplyTextColors(s.ForeColor, s.BackColor);
    for (int k = 1; k <= 4; ++k) {
        const std::string& name = s.CommandName[static_cast<size_t>(k)];
        // Commands count from 1 and captions from 0: command 1 takes captions[0]. Without
        // captions, an empty name shows as "なし".
        const QString caption = captions != nullptr ? (*captions)[static_cast<size_t>(k - 1)]
                                : name.empty()      ? QStringLiteral("なし")
                                                    : Q(name);
        m_outSideCommand[static_cast<size_t>(k)]->setText(caption);
    }
    // The new font may have another line height, which changes the list height and all that lies
    // below it.
    LayoutControls();
}

// Stacks the board bar, list, text and toolbar from top to bottom. Bar, list and toolbar have set
// heights and the text takes what is left; a window too short for the list is made taller first.
void LogView::LayoutControls() {
    // resize() further down changes the client area, whose resize event calls this method again
    // through eventFilter. m_inLayout stops that inner call. A minimised window has no useful size
    // to lay out.
    if (isMinimized() || m_inLayout) {
        return;
    }
    m_inLayout = true;
    const int innerWidth = m_client->width();
    int innerHeight = m_client->height();
    m_boardBar->setGeometry(0, 0, innerWidth, TwipsToPx(480));

    const int rows = std::max<int32_t>(0, m_state.settings.ArticleListRows);
    // The list's top is taken as it stands; Activate puts it directly below the bar.
    const int listTop = m_articleList->y();
    // The height of one text line in the window's font, as the list's rows are.
    const int lineHeight = QFontMetrics(font()).height();
    // Whole text lines plus 30 twips for the frame: 8 rows of 16 pixels give 128 pixels and the
    // frame.
    const int listHeight = rows * lineHeight + TwipsToPx(30);
    m_articleList->setGeometry(0, listTop, innerWidth, listHeight);
    const int textTop = listTop + listHeight;
    const int toolHeight = TwipsToPx(315);

    if (innerHeight <= textTop) {
        // Too short for the list: the outer height becomes twice the text's
        // top, but the window stays on the screen (a long list would
        // otherwise push its bottom and the toolbar off it).
        const int decoration = frameGeometry().height() - height();
        const int chrome = height() - innerHeight;  // the menu bar
        QRect outer(frameGeometry().topLeft(), QSize(frameGeometry().width(), 2 * textTop));
        if (const QScreen* sc = screen()) {
            outer = FitInto(outer, sc->availableGeometry());
        }
        // resize() takes the height without the window frame, so that part is subtracted. Example:
        // a text top of 300 asks for 600 outside; with a decoration of 30 the window becomes 570
        // high.
        const int newHeight = std::max(1, outer.height() - decoration);
        // Moves only if FitInto had to shift the window to keep it on the screen.
        if (outer.topLeft() != frameGeometry().topLeft()) {
            move(outer.topLeft());
        }
        resize(width(), newHeight);
        // The client area may get its new size later, so its height is computed: 570 less a menu
        // bar of 22 gives 548.
        innerHeight = newHeight - chrome;
    }
    m_toolBar->setGeometry(0, innerHeight - toolHeight, innerWidth, toolHeight);
    // Less room than the toolbar needs leaves the text area empty rather
    // than of negative height.
    const int textHeight = std::max(0, innerHeight - listTop - listHeight - toolHeight);
    // Example: 548 high, text top 300 and a toolbar of 21 leave 548 - 300 - 21 = 227 pixels of
    // text.
    m_logText->setGeometry(0, textTop, innerWidth, textHeight);
    m_inLayout = false;
}

void LogView::Activate() {
    if (m_activated) {
        LayoutControls();
        // Back from a terminal that cut into the open log, or an editor.
        FollowLogChanges();
        return;
    }
    m_activated = true;
    ShowOpenLog();
    // Where the window manager has given the frame by now, the window gets
    // its outer size before anything is centred on it.
    SettleTwipsGeometry(this);
    m_articleList->move(0, m_boardBar->height());
    m_logText->move(0, m_articleList->y() + m_articleList->height());
    RefreshViewState();
    LayoutControls();
    if (!m_argument.isEmpty()) {
        HandleArgument(m_argument);
    } else {
        OpenLastLog();
    }
    if (m_state.net.editor.empty()) {
        if (m_editor) {
            m_editor->ShowEditor();
        }
    } else {
        m_state.EditFileName = S(NetPath(m_state.net.upfilename));
        LaunchEditor(m_state, m_services, TextKind::Board);
        show();
        raise();
        activateWindow();
    }
}

void LogView::HandleArgument(const QString& arg) {
    // A log given to the program opens at its start, as it always did.
    const QScopedValueRollback<bool> atStart(m_openAtStart, true);
    // The file's own network says what it is (its upload files, its view log).
    const int before = m_state.NetDataLoaded;
    if (!UseNetDataOfLog(m_state, S(arg))) {
        return;
    }
    NetworkMayHaveChanged(before);
    const NetData& net = m_state.net;
    // A name that matches in another letter case opens the file the net
    // data names: on a case-sensitive file system the typed one may not exist.
    switch (ClassifyOpenTarget(net, m_state.programDir, S(arg))) {
        case OpenTarget::BoardText:
            ShowEditorWith(S(NetPath(net.upfilename)), TextKind::Board);
            return;
        case OpenTarget::MailText:
            ShowEditorWith(S(NetPath(net.mailfilename)), TextKind::Mail);
            return;
        case OpenTarget::ViewLog:
            OpenLog(NetPath(net.viewlogfile));
            return;
        case OpenTarget::Other:
            break;
    }
    if (!QFileInfo::exists(arg)) {
        // Asking to cut a file that is not there would only end in this.
        m_state.fb().Message(S(arg) + "がありません", Icon::Stop, kAppTitle);
        return;
    }
    const Answer a = m_state.fb().Message(S(arg) + "からﾋﾞｭｰﾛｸﾞ作成しますか？", Icon::Question,
                                          kAppTitle, Buttons::YesNo, Answer::Yes);
    if (a != Answer::Yes) {
        OpenLog(arg);
    } else if (const CutCommandResult cut = CutRawLog(m_state, S(arg), true); cut.open) {
        OpenLog(Q(*cut.open));
    }
}

// Gives the first local file of a drop and ignores further ones. The result is empty when there is
// none, for instance for a dragged web link.
QString LogView::DroppedFile(const QMimeData* mime) {
    if (mime == nullptr) {
        return {};
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return {};
}

void LogView::dragEnterEvent(QDragEnterEvent* e) {
    if (!DroppedFile(e->mimeData()).isEmpty()) {
        e->acceptProposedAction();
    }
}

// Qt asks again while the pointer moves, so the same test is made here as on entry.
void LogView::dragMoveEvent(QDragMoveEvent* e) {
    if (!DroppedFile(e->mimeData()).isEmpty()) {
        e->acceptProposedAction();
    }
}

void LogView::dropEvent(QDropEvent* e) {
    // Copied out now, because the event and its data are gone when the timer below runs.
    const QString path = DroppedFile(e->mimeData());
    if (path.isEmpty()) {
        return;
    }
    e->acceptProposedAction();
    // Handled once the drag has finished: the question may not open inside it.
    QTimer::singleShot(0, this, [this, path] { HandleArgument(path); });
}

// The name is stored even when there is no editor; with one, the window is shown before the text
// is loaded.
void LogView::ShowEditorWith(const std::string& path, TextKind kind) {
    m_state.EditFileName = path;
    if (m_editor) {
        m_editor->ShowEditor();
        m_editor->LoadEditFile(path, kind);
    }
}

// An empty setting gives an empty string and is not passed to State::Path.
QString LogView::NetPath(const std::string& netValue) const {
    return netValue.empty() ? QString() : Q(m_state.Path(netValue));
}

bool LogView::OpenLog(const QString& path) {
    BeginLogOpen();
    m_state.LogFileName = S(path);
    m_model->Clear();  // its rows name articles of the tables about to be rebuilt
    const bool ok = IndexLog(m_state, m_state.LogFileName);
    m_logEntry = m_state.NetDataLoaded;
    // The log may belong to another network: the editor's texts go to
    // their own files before it takes this network's.
    if (m_editor) {
        m_editor->NetworkChanged();
    }
    // Indexing rebuilt the board table: the list follows with the mailbox selected.
    FillBoardList();
    if (ok) {
        m_state.LogOpened = true;
        RefreshViewState();
    }
    SelectBoard(0);
    BoardSelected();
    ShowOpenLog();
    EndLogOpen(ok);
    if (ok) {
        m_state.fb().Beep();
    }
    return ok;
}

bool LogView::FollowLogChanges() {
    if (!OpenLogChanged(m_state)) {
        return false;
    }
    ReindexKeepingPlace();
    return true;
}

void LogView::ReindexKeepingPlace() {
    const int entry = std::max(0, SelectedBoard());
    const long row = SelectedRow();
    const ArticleRec was =
        SelectedArticle(m_state.log, static_cast<size_t>(entry), row, m_model->Positions());
    BeginLogOpen();
    m_model->Clear();
    const int before = m_state.NetDataLoaded;
    const bool ok = IndexLog(m_state, m_state.LogFileName);
    m_logEntry = m_state.NetDataLoaded;
    NetworkMayHaveChanged(before);
    FillBoardList();
    RefreshViewState();
    ShowOpenLog();
    if (entry > 0 && entry < m_boardList->count()) {
        SelectBoard(entry);
    } else {
        BoardSelected();
    }
    if (row >= 0 && RowCount() > 0) {
        SelectRow(NearestRow(m_state.log, static_cast<size_t>(SelectedBoard()),
                             m_model->Positions(), was));
    }
    // The read marks follow the log as it now is; the place is the one kept here.
    const QScopedValueRollback<bool> keepPlace(m_openAtStart, true);
    EndLogOpen(ok);
}

bool LogView::UseLogNetwork() {
    const int before = m_state.NetDataLoaded;
    const int entry = m_state.LogOpened && m_logEntry > 0 ? m_logEntry : before;
    if (!UseNetData(m_state, entry)) {
        return false;
    }
    m_state.settings.NetDataIndex = entry;
    NetworkMayHaveChanged(before);
    return true;
}

void LogView::NetworkMayHaveChanged(int before) {
    if (m_state.NetDataLoaded != before) {
        ShowOpenLog();
        if (m_editor) {
            m_editor->NetworkChanged();
        }
    }
}

void LogView::NetDataReload() {
    // Read again even when the stamps agree: the user asked for it.
    m_state.netDataFile = {};
    m_state.signatureFile = {};
    m_state.facemarkFile = {};
    if (m_state.LogOpened) {
        ReindexKeepingPlace();
        return;
    }
    if (RefreshNetData(m_state)) {
        ReadBoardData(m_state.Path(m_state.net.boarddatafile), m_state.net.charset,
                      m_state.log.Boards, m_state.fb());
        FillBoardList();
        BoardSelected();
    }
    ShowOpenLog();
}

// Entry 0 is the mailbox, so Boards[n] stands at entry n + 1: three boards make four entries.
void LogView::FillBoardList() {
    // Clearing, adding and selecting would each call BoardSelected on a half-filled list; the
    // block lasts until the method returns.
    QSignalBlocker block(m_boardList);
    m_boardList->clear();
    QStringList entries{QStringLiteral("メールボックス")};
    for (const BoardRec& b : m_state.log.Boards) {
        entries.append(Q(b.BoardName));
    }
    m_boardList->addItems(entries);
    m_boardList->setCurrentIndex(0);
    // The rows shown belonged to the earlier selection. With signals blocked nothing else removes
    // them here.
    m_model->Clear();
}

void LogView::RefreshViewState() {
    m_toolBar->setEnabled(m_state.LogOpened);
    m_articleList->setEnabled(m_state.LogOpened);
    // Only the text for an empty log is set here; with articles present the counter is left alone.
    if (m_state.log.MailCount() + m_state.log.BBSCount() == 0) {
        m_counter->setText(QStringLiteral("ありません"));
    }
}

}  // namespace qwd
