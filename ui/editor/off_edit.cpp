/*
 * Runs the built-in editor window, which keeps a board text and a mail text in two stacked boxes
 * and shows one at a time. State holds which text is current (EditIndex) and the file a save goes
 * to (EditFileName), and the two must be moved together. The first activation loads the upload
 * files; later ones first follow a change of network, then look for changes made by other
 * programs. Per text, m_origin remembers its upload file and charset, and the path, stamp and
 * content last read or written, which the saving and merging code compares against. Closing asks
 * about modified texts, empties both and hides the window, and ShowEditor reads the files back.
 */
#include "ui/editor/off_edit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include "core/app/state.h"
#include "core/network/signatures.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/file_stamp.h"
#include "core/text/text_file.h"
#include "core/writing/edit_file.h"
#include "core/writing/line_fold.h"
#include "core/writing/quote.h"
#include "ui/dialogs/mini_help.h"
#include "ui/dialogs/pickers.h"
#include "ui/editor/external_editor.h"
#include "ui/editor/id_list_window.h"
#include "ui/editor/ruler_label.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/colors.h"
#include "ui/platform/fonts.h"
#include "ui/platform/input_method.h"
#include "ui/platform/qstr.h"
#include "ui/platform/text_box.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/units.h"
#include "ui/platform/window_geometry.h"

namespace qwd {

namespace {

const QString kCaption = QStringLiteral("ＱＷＤ内蔵オフ書きエディタ");
const char* const kCloseTitle = "QwdWin 内蔵エディタ";
const QString kRulerText = QStringLiteral(
    "----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8----+----9"
    "----+----0");

constexpr int kFunctionBarTwips = 315;
constexpr int kButtonWidthTwips = 795;
// The keys stand in groups of four, four and two: the step is 780 twips inside a group and 900
// between groups. Buttons are 795 wide, so neighbours overlap by 15 and share a border.
constexpr int kButtonLeftTwips[10] = {0, 780, 1560, 2340, 3240, 4020, 4800, 5580, 6480, 7260};
constexpr int kRulerExtraTwips = 15;
constexpr int kRulerLabelLeftTwips = 60;
constexpr int kMinimumHeightTwips = 635;
// Beside the viewer's design place, before QWD.INI is read and for the keys
// it leaves out.
constexpr Geometry kDesignGeometry{9945, 1800, 9000, 6000};

// Modifier state as the function keys count it: 1 Shift, 2 Ctrl, 4 Alt.
int ModifierState(Qt::KeyboardModifiers mods) {
    int state = 0;
    if (mods & Qt::ShiftModifier) {
        state |= 1;
    }
    if (mods & Qt::ControlModifier) {
        state |= 2;
    }
    if (mods & Qt::AltModifier) {
        state |= 4;
    }
    // The values add up, so Shift with Ctrl gives 3, which matches none of the three facemark
    // sets.
    return state;
}

// X11 reports the press of a modifier key with the state before it.
int ModifierOfKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
            return 1;
        case Qt::Key_Control:
            return 2;
        case Qt::Key_Alt:
            return 4;
        default:
            return 0;
    }
}

// A single ampersand in a menu caption would turn into a mnemonic underline; doubled it shows as
// itself.
QString EscapeAmpersands(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QColor StripColor() {
    return QColor(0xC0, 0xC0, 0xC0);
}

void PaintStrip(QWidget* w) {
    PaintBackground(w, StripColor());
}

// The box of a text: 0 the board text, 1 the mail text.
TextKind Other(TextKind kind) {
    return kind == TextKind::Mail ? TextKind::Board : TextKind::Mail;
}

// A file too large to read is never seen, so it is never written over.
void TellTooLarge(Feedback& fb, const std::string& path) {
    fb.Message(OpenProblemText(path, OpenProblem::TooLarge, {}), Icon::Stop, kAppTitle);
}

// The closing question for a text: the mail text's has no space before を.
std::string SaveQuestion(TextKind kind, const std::string& file) {
    return file + (kind == TextKind::Mail ? "を保存しますか？" : " を保存しますか？");
}

}  // namespace

OffEdit::OffEdit(State& state, UiServices& services, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_services(services) {
    setObjectName(QStringLiteral("OffEdit"));
    setWindowTitle(kCaption);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("EditArea"));
    setCentralWidget(central);

    m_ruler = new QWidget(central);
    m_ruler->setObjectName(QStringLiteral("Ruler"));
    PaintStrip(m_ruler);
    m_rulerLabel = new RulerLabel(kRulerText, m_ruler);
    m_rulerLabel->setObjectName(QStringLiteral("Label1"));

    m_stack = new QStackedWidget(central);
    for (int i = 0; i < 2; ++i) {
        auto* box = new QPlainTextEdit(m_stack);
        box->setObjectName(QStringLiteral("EditBox_%1").arg(i));
        box->setAccessibleName(i == 0 ? QStringLiteral("ボード用テキスト")
                                      : QStringLiteral("メール用テキスト"));
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setUndoRedoEnabled(true);
        SetInputMethodMode(box, InputMethodMode::On);
        // The filter sees the keys before the box does, which is what lets the function keys and
        // menu shortcuts work while typing.
        box->installEventFilter(this);
        m_stack->addWidget(box);
        m_edit[i] = box;
    }

    BuildFunctionBar();
    BuildMenus();
    central->installEventFilter(this);
    installEventFilter(this);

    // This ends in LayoutBoxes, which touches the ruler, the stack and all ten buttons, so
    // everything above has to exist by now.
    ApplySettings();
    ApplyTwipsGeometry(this, kDesignGeometry);
    SetFunctionBar(0);
    LoadSignatureMenu();
    BringToFront(TextKind::Board);
}

OffEdit::~OffEdit() = default;

void OffEdit::SetViewer(QWidget* viewer) {
    m_viewer = viewer;
}

void OffEdit::BuildFunctionBar() {
    m_functionBar = new QWidget(centralWidget());
    m_functionBar->setObjectName(QStringLiteral("FunctionBar"));
    PaintStrip(m_functionBar);
    for (int i = 0; i < 10; ++i) {
        auto* b = new QPushButton(QStringLiteral("(^^)"), m_functionBar);
        b->setObjectName(QStringLiteral("cmdFunc_%1").arg(i));
        // The caret stays in the text while the bar is clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(TwipsToPx(kButtonLeftTwips[i]), 0, TwipsToPx(kButtonWidthTwips),
                       TwipsToPx(kFunctionBarTwips));
        // The facemark is looked up at the click, not when the button is made, so the click
        // inserts the set the bar shows. A negative bar state reads as set 0, as in
        // FitFunctionButtons.
        connect(b, &QPushButton::clicked, this, [this, i] {
            const int st = m_barState < 0 ? 0 : m_barState;
            InsertText(Q(m_state.facemarks[i][st]));
            Current()->setFocus();
        });
        b->installEventFilter(this);
        m_func[i] = b;
    }
}

// The object names given here are more than labels: ClipboardOrFoldAction finds its commands by
// them, so a renamed action would no longer be found.
void OffEdit::BuildMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& caption,
                      const QKeySequence& key, auto slot) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QLatin1String(name));
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    add(file, "mnuClear", QStringLiteral("新規作成(&N)"), {}, [this] { Clear(); });
    add(file, "mnuOpen", QStringLiteral("開く(&O)..."), QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { Open(); });
    add(file, "mnuSave", QStringLiteral("上書き保存(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { Save(); });
    add(file, "mnuRenameSave", QStringLiteral("名前を付けて保存(&A)..."), {},
        [this] { RenameSave(); });
    separator(file, "mnuFileSep");
    add(file, "mnuExit", QStringLiteral("終了(&X)"), {}, [this] { Exit(); });

    m_editMenu = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    m_editMenu->setObjectName(QStringLiteral("mnuEdit"));
    add(m_editMenu, "mnuClipCut", QStringLiteral("切り取り(&T)"),
        QKeySequence(Qt::CTRL | Qt::Key_X), [this] { ClipCut(); });
    add(m_editMenu, "mnuClipCopy", QStringLiteral("コピー(&C)"), QKeySequence(Qt::CTRL | Qt::Key_C),
        [this] { ClipCopy(); });
    add(m_editMenu, "mnuClipPaste", QStringLiteral("貼り付け(&P)"),
        QKeySequence(Qt::CTRL | Qt::Key_V), [this] { ClipPaste(); });
    add(m_editMenu, "mnuReferencePaste", QStringLiteral("引用貼り付け(&R)"),
        QKeySequence(Qt::CTRL | Qt::Key_R), [this] { ReferencePaste(); });
    add(m_editMenu, "mnuReferFileValue", QStringLiteral("ﾌｧｲﾙ内容の引用(&F)"),
        QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ReferFileValue(); });
    separator(m_editMenu, "mnuEditSep");
    m_timeStamps = m_editMenu->addMenu(QStringLiteral("ﾀｲﾑｽﾀﾝﾌﾟ(&T)"));
    m_timeStamps->setObjectName(QStringLiteral("mnuTimeStamps"));
    m_timeStamps->menuAction()->setObjectName(QStringLiteral("mnuTimeStamps"));
    for (int i = 0; i < 7; ++i) {
        QAction* a = m_timeStamps->addAction(QStringLiteral("1995/08/30(Wed)"));
        a->setObjectName(QStringLiteral("mnuTimeStamp_%1").arg(i));
        // Inserts the text stored by FillTimeStamps when the submenu opened, so the user gets
        // exactly the stamp that was on display. The caption set above is only a placeholder.
        connect(a, &QAction::triggered, this, [this, i] { InsertText(m_timeStampText[i]); });
        m_timeStamp[i] = a;
    }
    connect(m_timeStamps, &QMenu::aboutToShow, this, [this] { FillTimeStamps(); });
    m_signatureTemplate = m_editMenu->addAction(QString());
    m_signatureTemplate->setObjectName(QStringLiteral("mnuSignature_0"));
    m_signatureTemplate->setEnabled(false);
    // Only the template of the signature items: an empty row would just puzzle.
    m_signatureTemplate->setVisible(false);

    QMenu* special = menuBar()->addMenu(QStringLiteral("特別(&S)"));
    special->setObjectName(QStringLiteral("mnuSpecial"));
    add(special, "mnuTglValue", QStringLiteral("内容切換(&T)"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this] { ToggleValue(); });
    add(special, "mnuFixForm", QStringLiteral("禁則折り返し(&F)"),
        QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FixForm(); });
    add(special, "mnuIDListShow", QStringLiteral("IDリスト(&I)"),
        QKeySequence(Qt::CTRL | Qt::Key_I), [this] { IDListShow(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    add(help, "mnuHelpContents", QStringLiteral("目次(&C)"), {},
        [this] { ShowMiniHelp(m_state, this); });
    separator(help, "mnuHelpSep");
    add(help, "mnuAbout", QStringLiteral("ｳﾞｧｰｼﾞｮﾝ情報(&A)..."), {}, [this] { ShowAbout(this); });
}

// Can be called at any time: it changes look and layout but neither the texts nor their modified
// marks.
void OffEdit::ApplySettings() {
    const Settings& s = m_state.settings;
    QFont font = DesignTextFont();
    // One setting is enough to leave the design font, and the others are then filled in: with only
    // bold ticked the result is ＭＳ 明朝, 12 points, bold.
    if (!s.FontName.empty() || s.FontPointSize > 0 || s.ChkFontBold) {
        font = MakeFont(s.FontName.empty() ? QStringLiteral("ＭＳ 明朝") : Q(s.FontName),
                        s.FontPointSize > 0 ? s.FontPointSize : 12.0, s.ChkFontBold);
    }
    // The ruler takes the same font as the boxes, or its columns would not stand over the columns
    // of the text.
    m_rulerLabel->setFont(font);
    m_rulerLabel->adjustSize();
    for (QPlainTextEdit* box : m_edit) {
        box->setFont(font);
        // Tab stops every eight columns, as the fold column counts them.
        box->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
        if (s.ForeColorApplied || s.BackColorApplied) {
            ApplyColors(box, s.ForeColor, s.BackColor);
        }
        // The text starts where the ruler's first column stands. A margin
        // counts as a change of the document: the text's own mark must stay.
        const int margin = TwipsToPx(kRulerLabelLeftTwips) - box->frameWidth();
        const bool modified = box->document()->isModified();
        // Clamped at zero because a box frame wider than the ruler's indent would give a negative
        // margin.
        box->document()->setDocumentMargin(margin > 0 ? margin : 0);
        box->document()->setModified(modified);
    }
    m_rulerLabel->move(TwipsToPx(kRulerLabelLeftTwips), 0);
    LayoutBoxes();
}

// Adds to ApplySettings what belongs to reading the settings: the window place and the ruler's
// colours. Keeping the place out of ApplySettings means a changed font does not move the window.
void OffEdit::ApplyReadSettings() {
    ApplySettings();
    const Settings& s = m_state.settings;
    if (s.EditGeometryKeys != 0) {
        // Keys that were not given take their value from the design geometry, so a partly filled
        // entry still yields a whole rectangle.
        ApplyTwipsGeometry(this, WithDesignValues(kDesignGeometry, s.Edit, s.EditGeometryKeys));
    }
    if (s.ForeColorApplied || s.BackColorApplied) {
        m_rulerLabel->setAutoFillBackground(true);
        ApplyColors(m_rulerLabel, s.ForeColor, s.BackColor);
    }
}

// Ruler on top, function bar at the bottom, and the text gets what remains: an area 400 pixels
// high with a ruler of 20 and a bar of 21 leaves 359. In a very low window the rest is held at
// zero instead of going negative.
void OffEdit::LayoutBoxes() {
    QWidget* area = centralWidget();
    const int width = area->width();
    const int rulerHeight = m_rulerLabel->height() + TwipsToPx(kRulerExtraTwips);
    const int barHeight = TwipsToPx(kFunctionBarTwips);
    m_ruler->setGeometry(0, 0, width, rulerHeight);
    m_functionBar->setGeometry(0, area->height() - barHeight, width, barHeight);
    const int editHeight = std::max(0, area->height() - rulerHeight - barHeight);
    m_stack->setGeometry(0, rulerHeight, width, editHeight);
    // Both boxes share the same place and margin, so aligning with the board text serves the mail
    // text as well.
    m_rulerLabel->AlignWith(m_edit[TextSlot(TextKind::Board)]);
    FitFunctionButtons();
}

void OffEdit::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // The sizes of a minimised window say nothing about the layout to come back to.
    if (isMinimized()) {
        return;
    }
    // A window pulled so low that nothing is left for the central area is set back to the minimum
    // height. Windows not yet visible are left alone.
    if (centralWidget()->height() <= 0 && isVisible()) {
        resize(width(), TwipsToPx(kMinimumHeightTwips));
    }
    LayoutBoxes();
}

// Chooses which of the three facemark sets the buttons show: 0 plain, 1 Shift, 2 Ctrl. Anything
// else falls back to 0.
void OffEdit::SetFunctionBar(int modifierState) {
    if (modifierState < 0 || modifierState > 2) {
        modifierState = 0;
    }
    m_barState = modifierState;
    FitFunctionButtons();
}

void OffEdit::FitFunctionButtons() {
    // A caption wider than its button takes the free room to the right (the
    // gap before the next group, the rest of the bar after F10); only then
    // does its font give way.
    const int barWidth = m_functionBar->width();
    for (int i = 0; i < 10; ++i) {
        QPushButton* b = m_func[i];
        const QString caption = Q(m_state.facemarks[i][m_barState < 0 ? 0 : m_barState]);
        // The application's font and not the button's own, which may still be reduced from a
        // longer caption fitted earlier.
        const QFont base = QApplication::font(b);
        const int left = TwipsToPx(kButtonLeftTwips[i]);
        const int design = TwipsToPx(kButtonWidthTwips);
        // Room up to the next button, less the normal overlap. F1 gets 780 + 795 - 0 - 780 = 795
        // twips, so nothing extra; F4 gets 3240 + 795 - 2340 - 780 = 915, the 120 of the group gap
        // more. F10 may use the rest of the bar.
        const int limit =
            i == 9 ? std::max(design, barWidth - left)
                   : TwipsToPx(kButtonLeftTwips[i + 1] + kButtonWidthTwips - kButtonLeftTwips[i] -
                               (kButtonLeftTwips[1] - kButtonLeftTwips[0]));
        // Back to the design width before measuring, otherwise the width given to the previous
        // caption would enter the margin calculation.
        b->resize(design, b->height());
        const int margins = design - ButtonTextRoom(b);
        const int wanted = QFontMetrics(base).horizontalAdvance(caption) + margins;
        // The upper bound is raised to at least the design width because std::clamp needs its
        // bounds in order.
        b->resize(std::clamp(wanted, design, std::max(design, limit)), b->height());
        FitButtonCaption(b, caption, base);
        // The key and the whole text, also where the caption is cut or empty.
        b->setAccessibleName(QStringLiteral("F%1 %2").arg(i + 1).arg(caption));
    }
}

// Throws away the items of the last call and builds them anew, so it may run repeatedly. Numbering
// starts at 1 because mnuSignature_0 is the hidden template, which is not in m_signatures and
// stays.
void OffEdit::LoadSignatureMenu() {
    for (QAction* a : m_signatures) {
        m_editMenu->removeAction(a);
        delete a;
    }
    m_signatures.clear();
    for (size_t i = 0; i < m_state.Signatures.size(); ++i) {
        const QString name = Q(m_state.Signatures[i].Name);
        auto* a = new QAction(EscapeAmpersands(name), m_editMenu);
        a->setObjectName(QStringLiteral("mnuSignature_%1").arg(i + 1));
        a->setEnabled(true);
        // The item keeps the name, not the index or the text: the signature itself is fetched
        // through GetSignature when it is chosen.
        connect(a, &QAction::triggered, this, [this, name] {
            InsertText(Q(GetSignature(m_state.Path(m_state.net.signaturefile), m_state.net.charset,
                                      m_state.Signatures, S(name), m_state.fb()) +
                         "\r\n"));
        });
        m_editMenu->addAction(a);
        m_signatures.push_back(a);
    }
}

// Runs each time the submenu is about to open, so the stamps carry the time of opening. The
// unescaped text is kept for inserting, since the doubled ampersands belong only in the menu.
void OffEdit::FillTimeStamps() {
    const auto captions = TimeStampCaptions(m_services.clock());
    for (int i = 0; i < 7; ++i) {
        m_timeStampText[i] = Q(captions[i]);
        m_timeStamp[i]->setText(EscapeAmpersands(m_timeStampText[i]));
    }
}

QPlainTextEdit* OffEdit::Current() const {
    return m_edit[TextSlot(m_state.EditIndex)];
}

QPlainTextEdit* OffEdit::EditBox(TextKind kind) const {
    return m_edit[TextSlot(kind)];
}

std::string OffEdit::Text(TextKind kind) const {
    return ToCoreText(m_edit[TextSlot(kind)]->toPlainText());
}

// Replaces the text as if freshly loaded: unmodified and without a byte order mark. A caller that
// needs the mark, such as Adopt, must set it afterwards.
void OffEdit::SetText(TextKind kind, const std::string& crlfText) {
    m_edit[TextSlot(kind)]->setPlainText(ToBoxText(crlfText));
    m_edit[TextSlot(kind)]->document()->setModified(false);
    m_bom[TextSlot(kind)] = false;
}

// Decides how a text is written back. One read with a byte order mark stays UTF-8 with the mark,
// whatever the network's charset is.
TextFileFormat OffEdit::FormatOf(TextKind kind) const {
    if (m_bom[TextSlot(kind)]) {
        return {Charset::Utf8, true};
    }
    // The charset of the network the text was written for; it follows that
    // network's net data when it is read again.
    if (m_origin[TextSlot(kind)].upload.empty()) {
        return DefaultEditFormat(m_state.net);
    }
    return {m_origin[TextSlot(kind)].charset, false};
}

bool OffEdit::IsModified(TextKind kind) const {
    return m_edit[TextSlot(kind)]->document()->isModified();
}

// EditIndex must be set first because Current() reads it. EditFileName is left alone, so callers
// that mean to save afterwards set it themselves.
void OffEdit::BringToFront(TextKind kind) {
    m_state.EditIndex = kind;
    m_stack->setCurrentWidget(Current());
    Current()->setFocus();
}

// Inserts at the caret of the current text, replacing a selection if there is one, and leaves the
// caret behind the insertion.
void OffEdit::InsertText(const QString& text) {
    QPlainTextEdit* box = Current();
    QTextCursor c = box->textCursor();
    c.insertText(ToBoxText(text));
    box->setTextCursor(c);
}

void OffEdit::ShowViewer() {
    if (m_viewer) {
        m_viewer->show();
        m_viewer->raise();
        m_viewer->activateWindow();
    }
}

// ---- events ----

bool OffEdit::event(QEvent* e) {
    // Activation is handled before the base class sees the event, so texts are loaded or checked
    // at that point already.
    switch (e->type()) {
        case QEvent::WindowActivate:
            Activated();
            break;
        case QEvent::WindowDeactivate:
            Deactivated();
            break;
        default:
            break;
    }
    return QMainWindow::event(e);
}

// Watches the window, its central area, both boxes and the function buttons. Returning true ends
// the handling of an event here; false lets the watched widget have it.
bool OffEdit::eventFilter(QObject* watched, QEvent* e) {
    if (watched == centralWidget() && e->type() == QEvent::Resize) {
        LayoutBoxes();
        return false;
    }
    if (e->type() == QEvent::ShortcutOverride) {
        // The text boxes would take Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V for
        // themselves; here the menu commands answer them.
        auto* k = static_cast<QKeyEvent*>(e);
        const int st = ModifierState(k->modifiers());
        if (st == 2 && (k->key() == Qt::Key_A || k->key() == Qt::Key_C || k->key() == Qt::Key_X ||
                        k->key() == Qt::Key_V)) {
            e->ignore();
            // Ignored and stopped: Qt then takes the key as unclaimed by the box and gives it to
            // the menu shortcut.
            return true;
        }
        return false;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Adding the pressed key itself makes the bar change as soon as Shift or Ctrl goes down,
        // although the event's own modifiers do not contain it yet.
        const int st = ModifierState(k->modifiers()) | ModifierOfKey(k->key());
        SetFunctionBar(st == 1 || st == 2 ? st : 0);
        if (st == 2 && watched != this && watched != centralWidget()) {
            // When the menu shortcut did not answer (another window's
            // shortcut of the same key, say), the command still runs.
            if (QAction* a = ClipboardOrFoldAction(k->key())) {
                a->trigger();
                return true;
            }
        }
        // Ctrl+F3 inserts facemarks[2][2]. Combinations with Alt give 4 or more and pass through,
        // so Alt+F4 keeps its usual meaning.
        if (k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F10 && st <= 2) {
            InsertText(Q(m_state.facemarks[k->key() - Qt::Key_F1][st]));
            return true;
        }
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && st == 2) {
            ShowViewer();
            return true;
        }
        return false;
    }
    if (e->type() == QEvent::KeyRelease) {
        // Any release brings back the plain set; the next key press works the state out anew.
        SetFunctionBar(0);
        return false;
    }
    return QMainWindow::eventFilter(watched, e);
}

QAction* OffEdit::ClipboardOrFoldAction(int key) const {
    const char* name = nullptr;
    switch (key) {
        case Qt::Key_A:
            name = "mnuFixForm";
            break;
        case Qt::Key_C:
            name = "mnuClipCopy";
            break;
        case Qt::Key_X:
            name = "mnuClipCut";
            break;
        case Qt::Key_V:
            name = "mnuClipPaste";
            break;
        default:
            return nullptr;
    }
    return findChild<QAction*>(QLatin1String(name));
}

// The first activation loads the upload files. Later ones deal with the network before the outside
// changes, so that the second check looks at the files the texts belong to by then.
void OffEdit::Activated() {
    SetFunctionBar(0);
    if (m_activated) {
        LayoutBoxes();
        NetworkChanged();
        CheckOutsideChanges();
        return;
    }
    // Set before the loading, because the questions asked there can deactivate and reactivate this
    // window and would otherwise start the loading a second time.
    m_activated = true;
    FirstActivation();
}

void OffEdit::FirstActivation() {
    LoadSignatureMenu();
    QString ruler = kRulerText;
    const int fold = m_state.net.FixedLocation;
    // The mark replaces the ruler character of the fold column: 80 changes index 79, the digit 8,
    // into a bar. Zero or a column beyond the 100 on the ruler leaves it unmarked.
    if (fold >= 1 && fold <= ruler.size()) {
        ruler[fold - 1] = QLatin1Char('|');
    }
    m_rulerLabel->setText(ruler);
    m_rulerLabel->AlignWith(m_edit[TextSlot(TextKind::Board)]);

    const std::string& mailFile = UploadFile(m_state.net, TextKind::Mail);
    const std::string& boardFile = UploadFile(m_state.net, TextKind::Board);
    // Filled in for both texts before the first question. An activation in between runs
    // NetworkChanged, which would take an empty upload name for that of another network.
    for (TextKind kind : {TextKind::Mail, TextKind::Board}) {
        m_origin[TextSlot(kind)].upload = UploadFile(m_state.net, kind);
        m_origin[TextSlot(kind)].charset = m_state.net.charset;
    }
    OfferDiscard(
        TextKind::Mail, mailFile,
        QStringLiteral("ﾒｰﾙｱｯﾌﾟﾌｧｲﾙ ") + Q(mailFile) + QStringLiteral(" の内容を破棄しますか？"));
    OfferDiscard(
        TextKind::Board, boardFile,
        QStringLiteral("ｱｯﾌﾟﾌｧｲﾙ ") + Q(boardFile) + QStringLiteral(" の内容を破棄しますか？"));
    // Mail was offered first, so the board text is the one left in front. Text and file name are
    // set again here because OfferDiscard does not set the name when its file could not be loaded.
    BringToFront(TextKind::Board);
    m_state.EditFileName = boardFile;
}

// Loads one upload file and asks whether its old content should go. Without a loadable file the
// text starts empty and no question is asked; with No the loaded text stays and new blocks follow
// it.
void OffEdit::OfferDiscard(TextKind kind, const std::string& fileName, const QString& question) {
    BringToFront(kind);
    const std::string path = m_state.Path(fileName);
    if (!LoadEditFile(path, kind)) {
        SetText(kind, {});
        // A file made later by another program is then noticed.
        Remember(kind, path);
        ShowViewer();
        return;
    }
    show();
    const Answer a =
        m_state.fb().Message(S(question), Icon::Information, kAppTitle, Buttons::YesNo, Answer::No);
    if (a == Answer::Yes) {
        // Must come before the text is emptied: the content to back up and its format are both
        // taken from the box, and SetText resets them.
        DiscardUploadFile(m_state.Path(UploadFile(m_state.net, kind)),
                          BackupFileName(m_state.Path(m_state.net.tmpdir), kind), Text(kind),
                          FormatOf(kind), m_state.fb());
        SetText(kind, {});
        // The discard touched the file, so a new stamp is needed; the old one would report it as
        // changed by another program.
        Remember(kind, path);
    }
    m_state.EditFileName = fileName;
    ShowViewer();
}

// Runs whenever the window loses activation and passes both texts on, modified or not. The
// modified marks stay, so the save questions are still asked.
void OffEdit::Deactivated() {
    WriteSafetyCopies(m_state.Path(m_state.settings.BackUpDir), m_state.net.charset,
                      Text(TextKind::Mail), Text(TextKind::Board));
}

// Brings the window up with its texts loaded. HandOver relies on this being finished when the call
// returns.
void OffEdit::ShowEditor() {
    if (m_emptiedByClose) {
        // Closing emptied the texts, not their files: shown again, each text
        // is what its file holds, so that saving adds to the posts there
        // instead of replacing them.
        m_emptiedByClose = false;
        for (TextKind kind : {TextKind::Mail, TextKind::Board}) {
            // Only a text that is still empty and unmodified is read back, so nothing that reached
            // the box since the close is overwritten.
            if (!IsModified(kind) && m_edit[TextSlot(kind)]->document()->isEmpty() &&
                !m_origin[TextSlot(kind)].upload.empty()) {
                const std::string path = m_state.Path(m_origin[TextSlot(kind)].upload);
                ReadAgain(kind, path);
            }
        }
    }
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    // Activation arrives later from the window system; the upload files must
    // be loaded before a handed-over block is inserted, or it would be lost.
    // The first activation ends by bringing the viewer to the front: asking
    // for the editor's own activation too would take the front back from it.
    if (!m_activated) {
        Activated();
        return;
    }
    raise();
    activateWindow();
}

// Appends a block to the end of the wanted text. The order matters: the window is shown and loaded
// first, then the text is moved to the current network, and only then is the insertion point
// taken, since both steps can replace the content.
void OffEdit::HandOver(TextKind kind, const std::string& block) {
    ShowEditor();
    // The block is for the current network: its text must be that network's.
    NetworkChanged();
    if (UploadFileOf(kind) != UploadFile(m_state.net, kind)) {
        // The other network's text could not be saved; it keeps its place.
        ClipboardSetText(ToBoxText(block));
        m_state.fb().Message(
            "書き込むテキストをクリップボードに入れました。エディタの最後に貼り付けてください。",
            Icon::Information, kAppTitle, Buttons::Ok, Answer::Ok);
        return;
    }
    BringToFront(kind);
    // A save after the hand-over thus goes to the upload file, even if another file was opened
    // into this text before.
    m_state.EditFileName = UploadFileOf(kind);
    QPlainTextEdit* box = m_edit[TextSlot(kind)];
    QTextCursor c = box->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(ToBoxText(block));
    box->setTextCursor(c);
    box->ensureCursorVisible();
    box->document()->setModified(true);
}

// ---- files ----

bool OffEdit::LoadEditFile(const std::string& path, TextKind kind) {
    // The qwd:: prefix picks the free function; without it the member of the same name would hide
    // it.
    LoadedEditFile loaded = qwd::LoadEditFile(path, m_state.net.charset, m_state.fb());
    // A file too large to load is not offered for discarding either: its
    // content was never seen.
    if (loaded.status == LoadStatus::CannotOpen || loaded.status == LoadStatus::TooLarge) {
        return false;
    }
    if (loaded.status == LoadStatus::Loaded) {
        Adopt(kind, path, loaded);
        BringToFront(kind);
    }
    // Also reached for a status other than Loaded that is not a failure to open; the text and its
    // origin are then left as they were.
    return true;
}

// Makes a file just read the content of a text and records it as the state to compare with later.
// The path is the file last read or written; upload and charset, which tie the text to a network,
// are not touched here.
void OffEdit::Adopt(TextKind kind, const std::string& path, const LoadedEditFile& file) {
    SetText(kind, file.status == LoadStatus::Loaded ? file.text : std::string());
    // After SetText, which clears the mark.
    m_bom[TextSlot(kind)] = file.status == LoadStatus::Loaded && file.format.bom;
    Origin& o = m_origin[TextSlot(kind)];
    o.path = path;
    o.stamp = file.stamp;
    // Taken back out of the box rather than from the file, so that KeepBoth later compares two
    // texts that went through the same conversion.
    o.base = Text(kind);
}

// Records that box and file agree now. It is called after this window itself wrote, emptied or
// failed to find the file.
void OffEdit::Remember(TextKind kind, const std::string& path) {
    Origin& o = m_origin[TextSlot(kind)];
    o.path = path;
    o.stamp = StampFile(path);
    o.base = Text(kind);
}

bool OffEdit::ChangedOutside(TextKind kind, const std::string& path) const {
    const Origin& o = m_origin[TextSlot(kind)];
    // Only the file the text came from can count as changed. Saving under a different name has no
    // stamp to compare with and raises no question.
    return !o.path.empty() && o.path == path && ChangedSince(o.stamp, path);
}

Answer OffEdit::AskChangedOutside(const std::string& path, Buttons buttons) {
    return m_state.fb().Message(path +
                                    "は、読み込んだ後にほかのプログラムで変更されています。\n"
                                    "変更後の内容を読み込み、その後ろに編集中の文章を加えますか？\n"
                                    "（いいえ: 編集中の文章で置き換えます）",
                                Icon::Question, kCloseTitle, buttons, Answer::Yes);
}

// Replaces the text with what the file holds now, in the charset of its own network. Unsaved
// writing is lost by this, so KeepBoth takes its copy first. On false, text and origin are
// unchanged.
bool OffEdit::ReadAgain(TextKind kind, const std::string& path) {
    const LoadedEditFile file = ReadEditFile(path, m_origin[TextSlot(kind)].charset);
    if (file.status == LoadStatus::TooLarge) {
        TellTooLarge(m_state.fb(), path);
        return false;
    }
    Adopt(kind, path, file);
    return true;
}

// Joins the newer file with what was written here. With "A" as read, "AB" in the box and "AC" now
// in the file, the part added is "B" and the result is "ACB". Had the box held "XB", all of it
// would be appended, giving "ACXB".
bool OffEdit::KeepBoth(TextKind kind, const std::string& path) {
    // Text and base are copied before ReadAgain, which replaces both.
    const std::string mine = Text(kind);
    const std::string base = m_origin[TextSlot(kind)].base;
    // Blocks are added at the end: what follows the text as read is what was
    // written here. A text changed further up goes after theirs whole.
    const std::string added = StartsWith(mine, base) ? mine.substr(base.size()) : mine;
    if (!ReadAgain(kind, path)) {
        return false;
    }
    QPlainTextEdit* box = m_edit[TextSlot(kind)];
    QTextCursor c = box->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(ToBoxText(added));
    box->setTextCursor(c);
    // The joined text is in no file yet, so it must count as modified even if the added part is
    // empty.
    box->document()->setModified(true);
    return true;
}

// Compares both texts with their files. An unmodified text silently becomes the newer file; for a
// modified one the user chooses between joining and keeping.
void OffEdit::CheckOutsideChanges() {
    // Closing a question activates the window again, which leads back here. The flag, shared with
    // NetworkChanged, stops a second round from starting inside the first.
    if (m_checking) {
        return;
    }
    m_checking = true;
    for (TextKind kind : {TextKind::Mail, TextKind::Board}) {
        const std::string path = m_origin[TextSlot(kind)].path;
        if (!ChangedOutside(kind, path)) {
            continue;
        }
        if (!IsModified(kind)) {
            ReadAgain(kind, path);
        } else if (AskChangedOutside(path, Buttons::YesNo) == Answer::Yes) {
            KeepBoth(kind, path);
        } else {
            // Kept as it is: the next save replaces their text, as asked.
            m_origin[TextSlot(kind)].stamp = StampFile(path);
        }
    }
    m_checking = false;
}

// Every save of a text goes through here. True means that box and file agree afterwards, which may
// also be because the newer file was read in; false leaves the text for another try.
bool OffEdit::SaveEditFile(const std::string& path, TextKind kind) {
    if (ChangedOutside(kind, path)) {
        if (!IsModified(kind)) {
            // Nothing of ours to write: the text becomes the newer file.
            return ReadAgain(kind, path);
        }
        // Cancel is offered only where the caller can stay as it is, so not while the program ends
        // or during a network switch. No falls through and overwrites the file; Yes joins both
        // versions first and then saves the result.
        const Answer a = AskChangedOutside(
            path, m_programEnding || m_checking ? Buttons::YesNo : Buttons::YesNoCancel);
        if (a == Answer::Cancel) {
            return false;
        }
        if (a == Answer::Yes && !KeepBoth(kind, path)) {
            return false;
        }
    }
    if (!qwd::SaveEditFile(path, Text(kind), FormatOf(kind), m_state.fb())) {
        return false;
    }
    // Only after a successful write. A failed one keeps the mark, and with it the question at the
    // next close.
    m_edit[TextSlot(kind)]->document()->setModified(false);
    // Takes the stamp of the file just written, so that this save is not reported later as an
    // outside change.
    Remember(kind, path);
    return true;
}

const std::string& OffEdit::UploadFileOf(TextKind kind) const {
    // Before the first activation the texts belong to the current network.
    const std::string& own = m_origin[TextSlot(kind)].upload;
    // The reference points into m_origin or the net data, both of which a network switch can
    // change; QueryClose therefore keeps a copy across its questions.
    return own.empty() ? UploadFile(m_state.net, kind) : own;
}

// Moves the two texts separately: one can stay behind with its old network while the other has
// gone over. HandOver checks for that afterwards.
void OffEdit::NetworkChanged() {
    if (m_checking) {
        return;
    }
    m_checking = true;
    for (TextKind kind : {TextKind::Mail, TextKind::Board}) {
        SwitchNetwork(kind);
    }
    m_checking = false;
}

// Takes one text to the current network: save the old one if wanted, read the new file, and only
// then change the origin. Each early return before that point leaves the text wholly with its old
// file. Answering No to the save question drops the changes.
void OffEdit::SwitchNetwork(TextKind kind) {
    const std::string& upload = UploadFile(m_state.net, kind);
    Origin& o = m_origin[TextSlot(kind)];
    // The resolved paths are compared, so two spellings of one file do not count as a change of
    // network.
    if (!m_activated || m_state.Path(o.upload) == m_state.Path(upload)) {
        // The same files (or none loaded yet): only the net data was read again.
        o.upload = upload;
        o.charset = m_state.net.charset;
        return;
    }
    if (IsModified(kind)) {
        const Answer a = m_state.fb().Message(SaveQuestion(kind, o.upload), Icon::Information,
                                              kCloseTitle, Buttons::YesNo, Answer::Yes);
        // The origin still names the old network here, so the old text is written in the old
        // charset.
        if (a == Answer::Yes && !SaveEditFile(m_state.Path(o.upload), kind)) {
            return;  // stays with its own file until it can be saved there
        }
    }
    const std::string path = m_state.Path(upload);
    const LoadedEditFile file = ReadEditFile(path, m_state.net.charset);
    if (file.status == LoadStatus::TooLarge) {
        TellTooLarge(m_state.fb(), path);
        return;  // the old text stays with its own file
    }
    // Worked out before the upload name changes. EditFileName follows only if it named the old
    // upload file of the current text; a name chosen by the user stays.
    const bool wasEditFile = m_state.EditIndex == kind && m_state.EditFileName == o.upload;
    o.upload = upload;
    o.charset = m_state.net.charset;
    Adopt(kind, path, file);
    if (wasEditFile) {
        m_state.EditFileName = upload;
    }
}

// Empties both texts, not just the one in front. The files and the recorded origins are not
// touched.
void OffEdit::Clear() {
    const Answer a = m_state.fb().Message("データを破棄後、新規作成をします", Icon::Information,
                                          kAppTitle, Buttons::OkCancel, Answer::Ok);
    if (a != Answer::Ok) {
        return;
    }
    SetText(TextKind::Board, {});
    SetText(TextKind::Mail, {});
}

// Loads a chosen file into the current text. The name becomes EditFileName, so the next save goes
// back to that file, while the upload file recorded for the text stays the same.
void OffEdit::Open() {
    const QString chosen = FileSelect(
        this, m_state.fb(), QStringLiteral("開くファイルを選択してください"),
        Q(FolderPart(m_state.EditFileName)), QStringLiteral("*.*"), Q(m_state.EditFileName));
    if (chosen.isEmpty()) {
        return;
    }
    m_state.EditFileName = S(chosen);
    LoadEditFile(m_state.Path(m_state.EditFileName), m_state.EditIndex);
}

// Saves the current text to EditFileName, so both have to be set beforehand. The result matters to
// QueryClose, which keeps the window open when a save failed.
bool OffEdit::SaveCurrent() {
    if (m_state.EditFileName.empty()) {
        return RenameSaveCurrent();
    }
    return SaveEditFile(m_state.Path(m_state.EditFileName), m_state.EditIndex);
}

bool OffEdit::RenameSaveCurrent() {
    const QString chosen = FileSelect(
        this, m_state.fb(), QStringLiteral("保存するファイルを選択してください"),
        Q(FolderPart(m_state.EditFileName)), QStringLiteral("*.*"), Q(m_state.EditFileName));
    // No file chosen counts as not saved, so backing out of the file choice during a close keeps
    // the window and its text.
    if (chosen.isEmpty()) {
        return false;
    }
    m_state.EditFileName = S(chosen);
    return SaveEditFile(m_state.Path(m_state.EditFileName), m_state.EditIndex);
}

void OffEdit::Save() {
    SaveCurrent();
}

void OffEdit::RenameSave() {
    RenameSaveCurrent();
}

void OffEdit::ToggleValue() {
    const TextKind other = Other(m_state.EditIndex);
    BringToFront(other);
    // Has to move along with the text; otherwise a save would write one text into the file of the
    // other.
    m_state.EditFileName = UploadFileOf(other);
}

// ---- clipboard and insertions ----

void OffEdit::CopyOrCut(bool cut) {
    // Emptied first, so after copying nothing the clipboard does not still hold something older.
    ClipboardClear();
    QPlainTextEdit* box = Current();
    QTextCursor c = box->textCursor();
    SelectLineIfNoSelection(c);
    // Qt separates the paragraphs of a selection with its own character, which other programs
    // would not take as a line break.
    const QString text = WithLineBreaks(c.selectedText(), QStringLiteral("\n"));
    if (!text.isEmpty()) {
        ClipboardSetText(text);
    }
    if (cut) {
        c.removeSelectedText();
    } else {
        // Copying leaves no selection behind, so text typed next does not replace what was copied.
        c.clearSelection();
    }
    box->setTextCursor(c);
}

void OffEdit::ClipCut() {
    CopyOrCut(true);
}

void OffEdit::ClipCopy() {
    CopyOrCut(false);
}

void OffEdit::ClipPaste() {
    InsertText(ClipboardText());
}

void OffEdit::ReferencePaste() {
    // The clipboard may hold either kind of line break; they are made uniform before the text is
    // quoted.
    const std::string text = ToCrLf(S(ClipboardText()));
    InsertText(Q(QuoteText(text, m_state.net.referenceletter)));
}

void OffEdit::ReferFileValue() {
    const QString chosen =
        FileSelect(this, m_state.fb(), QStringLiteral("引用ﾌｧｲﾙを選択してください"), QString(),
                   QStringLiteral("*.*"), QString());
    if (chosen.isEmpty()) {
        return;
    }
    InsertFileContent(S(chosen));
}

// Inserts a file at the caret as part of the current text. Origin and EditFileName stay as they
// are, so the text still belongs to its own file.
bool OffEdit::InsertFileContent(const std::string& path) {
    std::string text;
    if (FileResult read = ReadEditText(m_state.Path(path), m_state.net.charset, text); !read) {
        const OpenProblem problem = read.problem;
        const std::string message =
            problem == OpenProblem::NotAFile || problem == OpenProblem::TooLarge
                ? OpenProblemText(path, problem, {})
                : path + "が読めません。";
        m_state.fb().Message(message, Icon::Stop, kAppTitle, Buttons::Ok, Answer::Ok);
        return false;
    }
    InsertText(Q(text));
    return true;
}

// Folds the selection, or the paragraph with the caret when nothing is selected, at the column the
// ruler marks.
void OffEdit::FixForm() {
    QPlainTextEdit* box = Current();
    QTextCursor c = box->textCursor();
    if (!c.hasSelection()) {
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    const std::string source = ToCoreText(c.selectedText());
    const std::string folded = FoldLines(source, m_state.net.FixedLocation);
    // The cursor still holds the selection, so the insertion replaces the source lines with the
    // folded ones.
    c.insertText(ToBoxText(folded));
    box->setTextCursor(c);
}

void OffEdit::IDListShow() {
    OpenIDList(m_state, this, false, QString(), QString());
}

// ---- closing ----

bool OffEdit::QueryClose(bool userClose, bool canStay) {
    // Asks about each modified text, mail first, and returns whether the window may close. Cancel
    // on the first does not skip the second question, and a text saved on the way stays saved.
    const Buttons buttons = userClose ? Buttons::YesNoCancel : Buttons::YesNo;
    bool cancelled = false;
    // A window that cannot stay has no Cancel in its questions.
    m_programEnding = !canStay;
    for (TextKind kind : {TextKind::Mail, TextKind::Board}) {
        if (!IsModified(kind)) {
            continue;
        }
        // Each text to the upload file of the network it was written for.
        const std::string file = UploadFileOf(kind);
        const Answer a = m_state.fb().Message(SaveQuestion(kind, file), Icon::Information,
                                              kCloseTitle, buttons, Answer::Yes);
        if (a == Answer::Yes) {
            // SaveCurrent works on EditIndex and EditFileName, so both are pointed at this text
            // first.
            BringToFront(kind);
            m_state.EditFileName = file;
            // A text that could not be saved is not thrown away by the close,
            // unless the program is ending and the window cannot stay.
            if (!SaveCurrent() && canStay) {
                cancelled = true;
            }
        } else if (a == Answer::Cancel) {
            cancelled = true;
        }
    }
    m_programEnding = false;
    return !cancelled;
}

// Called once the questions are settled. Emptying also clears the modified marks, so closing again
// asks nothing.
void OffEdit::FinishClose() {
    SetText(TextKind::Board, {});
    SetText(TextKind::Mail, {});
    // Before the first activation there is nothing to read back: FirstActivation loads the files
    // itself.
    m_emptiedByClose = m_activated;
    if (isMinimized()) {
        showNormal();
    }
}

// Three cases meet here. The close box offers Cancel; the menu's exit does not, but a failed save
// still keeps the window; at the end of the session the close goes through whatever happens.
void OffEdit::closeEvent(QCloseEvent* e) {
    const bool shutdown = qApp->isSavingSession();
    const bool userClose = !m_closingFromProgram && !shutdown;
    if (!QueryClose(userClose, !shutdown)) {
        e->ignore();
        return;
    }
    FinishClose();
    e->accept();  // hides; the window lives on
}

void OffEdit::Exit() {
    // close() runs closeEvent before it returns, so the flag is up for exactly that one call.
    m_closingFromProgram = true;
    close();
    m_closingFromProgram = false;
}

// Hides the window directly instead of going through closeEvent, and ignores the answer of
// QueryClose because nothing can hold up the end of the program.
void OffEdit::CloseForProgramEnd() {
    QueryClose(false, false);
    FinishClose();
    hide();
}

}  // namespace qwd
