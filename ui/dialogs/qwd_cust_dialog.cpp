/*
 * Builds a fixed-size settings dialog in code and moves values between a Settings object and its
 * controls. The constructor lays out the tabs, pages and buttons and fills the font list. Fill()
 * then loads the settings, the slots and the event filter keep the controls consistent while the
 * user edits, and done() takes over a box still being edited before the caller asks Accepted() and
 * calls WriteBack(). Not everything lives in the controls: external commands sit in the data roles
 * of the list items, colours in m_colors and point sizes in m_stepSizes. Call Fill() before
 * WriteBack(), because the colours start as zero and only Fill() loads the stored ones.
 */
#include "ui/dialogs/qwd_cust_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/settings/settings.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "ui/dialogs/color_sel.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/colors.h"
#include "ui/platform/fonts.h"
#include "ui/platform/qstr.h"
#include "ui/platform/units.h"

namespace qwd {

namespace {

// Layout numbers are in twips (1440 to the inch) and go through TwipsToPx, TwipsRect or TwipsSize
// before Qt sees them. A page ends at 4030 while the tabs start at 4020, so the page overlaps the
// tabs' top border and can redraw it.
constexpr int kPageWidth = 8910;
constexpr int kPageHeight = 4030;
constexpr int kTabTop = 4020;
constexpr int kTabWidth = 1500;
constexpr int kTabHeight = 375;

// The & marks the underlined access key. The captions count from 1 but pages count from 0, so key
// 1 opens page 0.
const char* const kTabCaptions[3] = {"ビューア(&1)", "文字表示(&2)", "その他(&3)"};
const char* const kSizeSuffixes[3] = {" pt.(&S)", " pt.(&M)", " pt.(&L)"};
// Index 0 to 2 means the same step here, in kSizeSuffixes, m_optFontsize and m_stepSizes, so the
// four must keep one order. The words are both the keys for PointSizeFor and the text stored in
// Settings::FontSize, where Fill() tells them apart by their first letter.
const char* const kSizeSteps[3] = {"Small", "Middle", "Large"};
const char* const kEmptyMark = "-Empty-";
const char* const kNotYet = "現在、未対応です";
// Stored by WriteBack() when the font combo has no current text, so the setting does not end up
// without a name.
const char* const kDefaultFontName = "ＭＳ 明朝";

// What an external-command entry holds; its list text is derived from it.
enum EntryRole { kEmptyRole = Qt::UserRole, kTitleRole, kCommandRole };

// Entry 2 with title "Edit" and command "vi" reads "2:[Edit]", a tab, then "vi"; unused it reads
// "2:-Empty-". The text is for display only and is not parsed back, so a bracket or tab within a
// title does no harm to the data.
QString EntryText(int number, bool empty, const QString& title, const QString& command) {
    const QString head = QString::number(number) + QLatin1Char(':');
    if (empty) {
        return head + QString::fromUtf8(kEmptyMark);
    }
    return head + QLatin1Char('[') + title + QStringLiteral("]\t") + command;
}

// Change an entry through this function, not by setting one role: it writes the three roles and
// the text together, which keeps the shown line in step with what WriteBack() stores.
void SetEntry(QListWidgetItem* item, int number, bool empty, const QString& title,
              const QString& command) {
    item->setData(kEmptyRole, empty);
    item->setData(kTitleRole, title);
    item->setData(kCommandRole, command);
    item->setText(EntryText(number, empty, title, command));
}

// A size caption's number: integer digits without leading zeros, always a
// point, at most two decimals without trailing zeros (13.5, "12.", ".").
QString SizeNumberText(double n) {
    // Rounding to whole hundredths before splitting carries correctly: 12.999 becomes 1300 and
    // prints as "13.", not as 12 with a fraction of 100. A negative number counts as 0.
    const long long hundredths = std::llround(std::max(0.0, n) * 100.0);
    const long long whole = hundredths / 100;
    const int fraction = static_cast<int>(hundredths % 100);
    // A whole part of zero is left out, so 0.5 gives ".5".
    QString text = whole > 0 ? QString::number(whole) : QString();
    text += QLatin1Char('.');
    if (fraction != 0) {
        // Padding to two digits keeps the place value: 9.05 leaves a fraction of 5, which must
        // become "05" and not "5". Trailing zeros are then cut, and since the fraction is not zero
        // here, at least one digit stays.
        QString digits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0'))) {
            digits.chop(1);
        }
        text += digits;
    }
    return text;
}

// The number a size caption shows: the size text's number, 0 for an empty text.
double CaptionNumber(const Settings& s, const std::string& sizeText, const char* step) {
    // The text decides only whether a number is shown; the number itself comes from PointSizeFor
    // for the step, the same source that fills m_stepSizes.
    return sizeText.empty() ? 0.0 : PointSizeFor(s, step);
}

// A tab label of the notebook: bordered, centred text with its access key
// underlined. The keys themselves belong to the dialog (Alt+3 must reach the
// disabled third tab), so the label registers no shortcut.
class TabLabel : public QWidget {
  public:
    // The callback is kept for the label's lifetime, so what it captures must live as long. Here
    // it captures the dialog, which is the label's parent and deletes it.
    TabLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QWidget(parent), m_text(text), m_onClick(std::move(onClick)) {
        setProperty("text", text);  // the caption, for code that reads the controls
        // The & is removed so that assistive tools get the caption without the access key marker.
        setAccessibleName(QString(text).remove(QLatin1Char('&')));
    }
    QString text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Drawn by hand: the style's disabled text would vanish on the grey
        // background, and the disabled tab must still read as a tab.
        QPainter painter(this);
        painter.setPen(QColor(0, 0, 0));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // so without the -1 they would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        QPalette palette = this->palette();
        // Only the disabled group is changed. The palette of a disabled widget looks up that
        // group, so the third tab gets dark grey text and the others keep their usual colour.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(kDarkGrey));
        style()->drawItemText(&painter, rect(), Qt::AlignCenter | Qt::TextShowMnemonic, palette,
                              isEnabled(), m_text, QPalette::WindowText);
    }
    // The button is not checked, so a press of any mouse button switches the page. The base class
    // call comes last and leaves the event ignored, so it travels on to the parent.
    void mousePressEvent(QMouseEvent* e) override {
        if (isEnabled() && m_onClick) {
            m_onClick();
        }
        QWidget::mousePressEvent(e);
    }

  private:
    QString m_text;
    std::function<void()> m_onClick;
};

// A page of the notebook. It lies over the top edge of the tab row and draws
// that edge itself, leaving it open under its own tab so the tab in front
// looks joined to its page.
class NotebookPage : public QWidget {
  public:
    NotebookPage(int index, QWidget* parent) : QWidget(parent), m_index(index) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QColor(0, 0, 0));
        // The bottom pixel row of the page is the one that lies over the tabs' top border.
        const int y = height() - 1;
        // The gap runs between the side borders of the page's own tab. With 15 twips to a pixel,
        // page 1 draws from 0 to 100 and from 199 to the right edge, which leaves the inside of
        // the second tab open. Page 0 has gapLeft 0 and so no left part.
        const int gapLeft = TwipsToPx(kTabWidth * m_index);
        const int gapRight = TwipsToPx(kTabWidth * (m_index + 1)) - 1;
        if (gapLeft > 0) {
            painter.drawLine(0, y, gapLeft, y);
        }
        painter.drawLine(gapRight, y, width() - 1, y);
    }

  private:
    int m_index;
};

// The Add helpers create a child that its parent owns and deletes, so callers keep plain pointers.
// The object name lets a control be found with findChild. A label takes only a position and sizes
// itself to its text.
QLabel* AddLabel(QWidget* parent, const QString& name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(TwipsToPx(left), TwipsToPx(top));
    label->adjustSize();
    return label;
}

// The QRect here and in the helpers below carries twips relative to the parent, not pixels;
// passing a pixel rectangle would scale it a second time.
QCheckBox* AddCheck(QWidget* parent, const QString& name, const QString& text, QRect twips) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return box;
}

QComboBox* AddCombo(QWidget* parent, const QString& name, const QStringList& items, QRect twips) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    // An empty list is allowed and leaves nothing selected. The font combo is created that way and
    // filled later by FillFontList().
    combo->setCurrentIndex(items.isEmpty() ? -1 : 0);
    combo->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return combo;
}

QLineEdit* AddEdit(QWidget* parent, const QString& name, QRect twips) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return edit;
}

QPushButton* AddButton(QWidget* parent, const QString& name, const QString& text, QRect twips) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return button;
}

QGroupBox* AddFrame(QWidget* parent, const QString& name, const QString& title, QRect twips) {
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(name);
    frame->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return frame;
}

}  // namespace

QWDCust::QWDCust(Feedback& feedback, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_feedback(feedback) {
    setObjectName(QStringLiteral("QWDCust"));
    setWindowTitle(QStringLiteral("ＱＷＤ設定"));
    // The height leaves room below the pages, which end at 4030, for the tab row and the OK and
    // Cancel buttons.
    setFixedSize(TwipsSize(kPageWidth, 4830));
    SetBackground(this, kGrey);

    // Tabs first, pages over them: each page covers the top edge of the tabs.
    for (int k = 0; k < 3; ++k) {
        auto* tab =
            new TabLabel(QString::fromUtf8(kTabCaptions[k]), this, [this, k] { ShowPage(k); });
        tab->setObjectName(QStringLiteral("BoxTag_%1").arg(k));
        tab->setGeometry(TwipsRect(kTabWidth * k, kTabTop, kTabWidth, kTabHeight));
        // The third tab takes no clicks, but Alt+3 belongs to the dialog and still reaches
        // ShowPage(2), which answers with a message.
        tab->setEnabled(k != 2);
    }
    for (int k = 0; k < 3; ++k) {
        auto* page = new NotebookPage(k, this);
        page->setObjectName(QStringLiteral("Page_%1").arg(k));
        page->setGeometry(TwipsRect(0, 0, kPageWidth, kPageHeight));
        SetBackground(page, kGrey);
        m_pages[k] = page;
    }
    // Only the first two pages get controls. Both builders need m_pages filled, and FillFontList()
    // further down needs the combo that BuildFontPage() creates.
    BuildViewerPage(m_pages[0]);
    BuildFontPage(m_pages[1]);

    auto* ok = AddButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                         QRect(5160, 4200, 1500, 435));
    // Enter therefore means OK, except in the title and command boxes, where eventFilter() takes
    // the key first.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = AddButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"),
                             QRect(6900, 4200, 1500, 435));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog sees Alt+1..3 before its controls, wherever the focus is.
    const Qt::Key keys[3] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int k = 0; k < 3; ++k) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | keys[k]), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, k] { ShowPage(k); });
    }

    // The first family becomes current here, and the change signal carries it into the sample.
    // Fill() later replaces it with the stored font.
    FillFontList();
    // Nothing chooses a page at opening: the first one is in front.
    for (int k = 0; k < 3; ++k) {
        // Set directly instead of through ShowPage(), which would also move the keyboard focus.
        m_pages[k]->setVisible(k == 0);
    }
    m_front = 0;
}

void QWDCust::BuildViewerPage(QWidget* page) {
    auto* list = AddFrame(page, QStringLiteral("frmArticleList"),
                          QStringLiteral("アーティクルリスト関連"), QRect(120, 60, 4200, 1935));
    const char* const captions[4] = {"ボードID(&B)", "記事番号(&N)", "発言者名(&H)",
                                     "発言者ID(&I)"};
    const int tops[4] = {420, 780, 1140, 1500};
    for (int i = 0; i < 4; ++i) {
        m_chkArticleList[i] =
            AddCheck(list, QStringLiteral("chkArticleList_%1").arg(i),
                     QString::fromUtf8(captions[i]), QRect(120, tops[i], 1755, i == 0 ? 270 : 315));
    }
    m_chkTreeView = AddCheck(list, QStringLiteral("chkTreeView"), QStringLiteral("ツリー表示(&T)"),
                             QRect(1980, 420, 2175, 270));
    m_cmbTreeShowLocate = AddCombo(list, QStringLiteral("cmbTreeShowLocate"),
                                   {QStringLiteral("タイトル直前"), QStringLiteral("リスト行頭")},
                                   QRect(1980, 720, 2055, 390));
    // Matches the check box, which starts unchecked. From here on its toggled signal switches the
    // combo.
    m_cmbTreeShowLocate->setEnabled(false);
    m_cmbTreeShowLocate->setAccessibleName(QStringLiteral("ツリー表示の位置"));
    connect(m_chkTreeView, &QCheckBox::toggled, m_cmbTreeShowLocate, &QWidget::setEnabled);
    auto* linesLabel =
        AddLabel(list, QStringLiteral("Label3"), QStringLiteral("表示行数:"), 1980, 1320);
    m_txtShowLines = AddEdit(list, QStringLiteral("txtShowLines"), QRect(3120, 1260, 375, 405));
    linesLabel->setBuddy(m_txtShowLines);
    // Three digits in a box this narrow: the font gives way, not the digits.
    connect(m_txtShowLines, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_txtShowLines->setFont(FontToFit(QApplication::font(m_txtShowLines), text,
                                          LineEditTextRoom(m_txtShowLines), 7.0));
    });
    m_txtShowLines->setText(QStringLiteral("1"));
    // Typed keys are filtered below; the validator keeps pasted text digits too.
    m_txtShowLines->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // The filter does two jobs for this box: it drops keys that are not digits and runs
    // ShowLinesLeft() when the focus leaves. Neither happens without it.
    m_txtShowLines->installEventFilter(this);
    AddLabel(list, QStringLiteral("Label4"), QStringLiteral("行"), 3540, 1320);

    auto* exec = AddFrame(page, QStringLiteral("frmExec"), QStringLiteral("外部起動コマンド"),
                          QRect(4500, 60, 4200, 3795));
    m_lstCommands = new QListWidget(exec);
    m_lstCommands->setObjectName(QStringLiteral("lstCommands"));
    m_lstCommands->setGeometry(TwipsRect(120, 420, 3915, 1110));
    m_lstCommands->setAccessibleName(QStringLiteral("外部起動コマンド"));
    // Entries are numbered 1 to 4, as in the Command and CommandName arrays, while list rows run
    // from 0 to 3. That is why k - 1 is used wherever a row is looked up.
    for (int k = 1; k <= 4; ++k) {
        auto* item = new QListWidgetItem(m_lstCommands);
        SetEntry(item, k, true, {}, {});
    }
    connect(m_lstCommands, &QListWidget::itemSelectionChanged, this, &QWDCust::CommandSelected);
    auto* commentLabel =
        AddLabel(exec, QStringLiteral("Label1"), QStringLiteral("メニュー時のタイトル"), 120, 1620);
    m_txtComment = AddEdit(exec, QStringLiteral("txtComment"), QRect(120, 1920, 3915, 405));
    commentLabel->setBuddy(m_txtComment);
    // On this box and the next, the filter stores the text in the selected entry when the focus
    // leaves and gives Enter a meaning of its own.
    m_txtComment->installEventFilter(this);
    auto* commandLabel =
        AddLabel(exec, QStringLiteral("Label2"), QStringLiteral("実行コマンド"), 120, 2400);
    m_txtCommand = AddEdit(exec, QStringLiteral("txtCommand"), QRect(120, 2700, 3915, 405));
    commandLabel->setBuddy(m_txtCommand);
    m_txtCommand->installEventFilter(this);
    auto* refer = AddButton(exec, QStringLiteral("cmdReferExec"), QStringLiteral("参照"),
                            QRect(3000, 3180, 1035, 375));
    connect(refer, &QPushButton::clicked, this, &QWDCust::BrowseCommand);

    auto* other = AddFrame(page, QStringLiteral("frmOther"), QStringLiteral("その他、ビューア関連"),
                           QRect(120, 2040, 4200, 1815));
    m_chkBoardSkip = AddCheck(other, QStringLiteral("chkBoardSkip"),
                              QStringLiteral("ボードスキップ(&K)"), QRect(120, 360, 3915, 315));
    m_chkNoCutting = AddCheck(other, QStringLiteral("chkNoCutting"),
                              QStringLiteral("カットログ無し(&C)"), QRect(120, 660, 3915, 315));
    m_chkSideKeyLock =
        AddCheck(other, QStringLiteral("ChkSideKeyLock"),
                 QStringLiteral("左右カーソルに他機能割当て(&S)"), QRect(120, 960, 3975, 315));
    m_cmbSideKeyWork = AddCombo(other, QStringLiteral("cmbSideKeyWork"),
                                {QStringLiteral("ボード選択"), QStringLiteral("記事選択")},
                                QRect(1200, 1320, 2835, 390));
    m_cmbSideKeyWork->setEnabled(false);
    m_cmbSideKeyWork->setAccessibleName(QStringLiteral("左右カーソルの機能"));
    connect(m_chkSideKeyLock, &QCheckBox::toggled, m_cmbSideKeyWork, &QWidget::setEnabled);
}

void QWDCust::BuildFontPage(QWidget* page) {
    auto* frame = AddFrame(page, QStringLiteral("frmFont"), QStringLiteral("フォント関連"),
                           QRect(180, 60, 4515, 3855));
    auto* fontLabel =
        AddLabel(frame, QStringLiteral("Label9"), QStringLiteral("フォント名:"), 60, 420);
    m_cmbFonts = AddCombo(frame, QStringLiteral("cmbFonts"), {}, QRect(1560, 360, 2835, 390));
    fontLabel->setBuddy(m_cmbFonts);
    m_cmbFonts->setAccessibleName(fontLabel->text());
    // Runs for a choice by the user and for changes made in code, so filling the list also moves
    // the sample to the new current family.
    connect(m_cmbFonts, &QComboBox::currentIndexChanged, this, [this] {
        m_sampleFamily = m_cmbFonts->currentText();
        UpdateSampleFont();
    });

    AddLabel(frame, QStringLiteral("Label8"), QStringLiteral("サ　イ　ズ:"), 60, 840);
    const char* const captions[3] = {" 9.75 pt.(&S)", "12.00 pt.(&M)", "13.50 pt.(&L)"};
    for (int k = 0; k < 3; ++k) {
        auto* option = new QRadioButton(QString::fromUtf8(captions[k]), frame);
        option->setObjectName(QStringLiteral("optFontsize_%1").arg(k));
        option->setGeometry(TwipsRect(1560, 840 + 300 * k, 1695, 270));
        // Radio buttons with one parent exclude each other, so a change sends toggled twice: off
        // for the old option and on for the new one. Only the second picks a size.
        connect(option, &QRadioButton::toggled, this, [this, k](bool on) {
            if (on) {
                SizeChosen(k);
            }
        });
        m_optFontsize[k] = option;
    }
    // Triggers SizeChosen(1) while m_txtSample is still null. The size is remembered in
    // m_sampleSize and UpdateSampleFont() returns early.
    m_optFontsize[1]->setChecked(true);

    AddLabel(frame, QStringLiteral("Label10"), QStringLiteral("そ　の　他:"), 60, 1800);
    m_chkFontBold = AddCheck(frame, QStringLiteral("ChkFontBold"), QStringLiteral("太字表示"),
                             QRect(1560, 1800, 1695, 315));
    connect(m_chkFontBold, &QCheckBox::toggled, this, [this](bool on) {
        m_sampleBold = on;
        UpdateSampleFont();
    });

    const char* const rowLabels[2] = {"表　示　色:", "背　景　色:"};
    const char* const rowLabelNames[2] = {"Label5", "Label6"};
    const char* const swatchNames[2] = {"lblForeColor", "lblBackColor"};
    const char* const selectCaptions[2] = {"←選択(&F)", "←選択(&B)"};
    const int rowTops[2] = {2220, 2700};
    for (int k = 0; k < 2; ++k) {
        const int top = rowTops[k];
        auto* label = new QLabel(QString::fromUtf8(rowLabels[k]), frame);
        label->setObjectName(QString::fromUtf8(rowLabelNames[k]));
        label->setGeometry(TwipsRect(60, top, 1455, 435));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        auto* swatch = new QLabel(frame);
        swatch->setObjectName(QString::fromUtf8(swatchNames[k]));
        swatch->setGeometry(TwipsRect(1560, top, 435, 435));
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        // Without this a label does not paint its background, and the swatch is nothing but
        // background.
        swatch->setAutoFillBackground(true);
        m_swatches[k] = swatch;

        auto* select = AddButton(frame, QStringLiteral("cmdSelectColor_%1").arg(k),
                                 QString::fromUtf8(selectCaptions[k]), QRect(2100, top, 1275, 435));
        connect(select, &QPushButton::clicked, this, [this, k] { SelectColor(k); });
        auto* standard = AddButton(frame, QStringLiteral("cmdDefaultColor_%1").arg(k),
                                   QStringLiteral("標準"), QRect(3480, top, 855, 435));
        // Two buttons of each caption: the row's colour tells them apart.
        const QString colour = k == 0 ? QStringLiteral("表示色") : QStringLiteral("背景色");
        select->setAccessibleName(colour + QStringLiteral("を選択"));
        standard->setAccessibleName(colour + QStringLiteral("を標準に"));
        swatch->setAccessibleName(colour);
        connect(standard, &QPushButton::clicked, this, [this, k] { DefaultColor(k); });
    }

    auto* sampleLabel =
        AddLabel(frame, QStringLiteral("Label7"), QStringLiteral(" サンプル :"), 60, 3360);
    m_txtSample = AddEdit(frame, QStringLiteral("txtSample"), QRect(1560, 3300, 2775, 435));
    sampleLabel->setBuddy(m_txtSample);
    m_txtSample->setText(QStringLiteral("A a ｱ ｧ あ ぁ 亜"));
    m_txtSample->setReadOnly(true);
    // A family to fall back on when no font is listed, because then the combo never reports one.
    m_sampleFamily = m_txtSample->font().family();
}

void QWDCust::FillFontList() {
    QStringList names;
    for (const QString& family : QFontDatabase::families()) {
        QString name = family;
        // A leading @ marks the vertical writing variant of a font on Windows. Its name is reduced
        // to the plain one, so "@X" and "X" give a single entry. Names starting with % or & are
        // left out.
        if (name.startsWith(QLatin1Char('@'))) {
            name.remove(0, 1);
        } else if (name.startsWith(QLatin1Char('%')) || name.startsWith(QLatin1Char('&'))) {
            continue;
        }
        if (!name.isEmpty() && !names.contains(name)) {
            names.push_back(name);
        }
    }
    // Sorted as a sorted list box sorts: by letters first, case only to break ties.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    m_cmbFonts->addItems(names);
    m_cmbFonts->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void QWDCust::Fill(const Settings& s) {
    m_chkArticleList[0]->setChecked(s.ChkBoardNumber);
    m_chkArticleList[1]->setChecked(s.ChkArticleNumber);
    m_chkArticleList[2]->setChecked(s.ChkWriterName);
    m_chkArticleList[3]->setChecked(s.ChkWriterID);
    m_chkTreeView->setChecked(s.ChkTreeView);
    // A stored index outside the two choices is pulled to the nearest one: -1 becomes 0 and 5
    // becomes 1.
    m_cmbTreeShowLocate->setCurrentIndex(std::clamp(s.TreeViewLoc, 0, 1));
    // toggled is sent only when the check state changes, so the combo is set explicitly and does
    // not depend on what the box held before.
    m_cmbTreeShowLocate->setEnabled(s.ChkTreeView);
    m_txtShowLines->setText(QString::number(s.ArticleListRows));
    m_chkBoardSkip->setChecked(s.ChkBoardSkip);
    m_chkNoCutting->setChecked(s.ChkNoBoardCut);
    m_chkSideKeyLock->setChecked(s.ChkSideKeyLock);
    m_cmbSideKeyWork->setCurrentIndex(std::clamp(s.ChkSideKeyWork, 0, 1));
    m_cmbSideKeyWork->setEnabled(s.ChkSideKeyLock);

    for (int k = 1; k <= 4; ++k) {
        // An entry counts as unused when its command is empty, even if it has a name. The name
        // then stays in the role unseen, and WriteBack() clears it unless the entry is edited.
        const QString command = Q(s.Command[k]);
        SetEntry(m_lstCommands->item(k - 1), k, command.isEmpty(), Q(s.CommandName[k]), command);
    }

    // Must come before an option is checked below, because checking one runs SizeChosen(), which
    // reads these sizes.
    m_stepSizes = {PointSizeFor(s, "Small"), PointSizeFor(s, "Middle"), PointSizeFor(s, "Large")};
    // With no size text at all, the captions from BuildFontPage() stay. One text is enough to
    // rewrite all three, and a step without its own text then shows just a point as its number,
    // though m_stepSizes still holds its real size.
    if (!s.LargeSize.empty() || !s.MiddleSize.empty() || !s.SmallSize.empty()) {
        const std::string* texts[3] = {&s.SmallSize, &s.MiddleSize, &s.LargeSize};
        for (int k = 0; k < 3; ++k) {
            const double n = CaptionNumber(s, *texts[k], kSizeSteps[k]);
            m_optFontsize[k]->setText(SizeNumberText(n) + QString::fromUtf8(kSizeSuffixes[k]));
        }
    }
    // Only the first letter counts, in either case, so "Large", "large" and "L" are the same.
    // Another letter or an empty text leaves the current option, which is Middle in a new dialog.
    const std::string first =
        s.FontSize.empty() ? std::string() : LowerAscii(s.FontSize.substr(0, 1));
    if (first == "l") {
        m_optFontsize[2]->setChecked(true);
    } else if (first == "m") {
        m_optFontsize[1]->setChecked(true);
    } else if (first == "s") {
        m_optFontsize[0]->setChecked(true);
    }
    // The sample shows the chosen step's size even when the option was already set.
    for (int k = 0; k < 3; ++k) {
        if (m_optFontsize[k]->isChecked()) {
            SizeChosen(k);
        }
    }

    m_chkFontBold->setChecked(s.ChkFontBold);
    // Set here as well because the check box sends no signal when its state stays the same.
    m_sampleBold = s.ChkFontBold;
    SetSwatch(0, s.ForeColor);
    SetSwatch(1, s.BackColor);
    UpdateSampleColors();

    // The font list was filled when the dialog was built; pick the stored name.
    // A name that is not installed (the default "ＭＳ 明朝" on most systems)
    // picks the family the windows show in its place, so that OK does not
    // swap the text font for whatever family sorts first.
    int match = m_cmbFonts->findText(Q(s.FontName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (match < 0) {
        match = m_cmbFonts->findText(ResolveFontFamily(Q(s.FontName)),
                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    if (match >= 0) {
        m_cmbFonts->setCurrentIndex(match);
    }
    // Repeats what the combo's signal does, for the case where the index did not change. If
    // neither name was found, this is the family that was already current.
    m_sampleFamily = m_cmbFonts->count() > 0 ? m_cmbFonts->currentText() : m_sampleFamily;
    UpdateSampleFont();
}

// Reads the controls and the dialog's stored values without changing either. It does not check
// Accepted(), so the caller must do that first.
void QWDCust::WriteBack(Settings& s, std::array<QString, 4>* captions) const {
    s.ChkBoardNumber = m_chkArticleList[0]->isChecked();
    s.ChkArticleNumber = m_chkArticleList[1]->isChecked();
    s.ChkWriterName = m_chkArticleList[2]->isChecked();
    s.ChkWriterID = m_chkArticleList[3]->isChecked();
    s.ChkTreeView = m_chkTreeView->isChecked();
    // A combo reports -1 when nothing is selected; the setting then gets 0.
    s.TreeViewLoc = std::max(0, m_cmbTreeShowLocate->currentIndex());
    s.ArticleListRows = LeadingNumber(S(m_txtShowLines->text()));
    s.ChkBoardSkip = m_chkBoardSkip->isChecked();
    s.ChkNoBoardCut = m_chkNoCutting->isChecked();
    s.ChkSideKeyLock = m_chkSideKeyLock->isChecked();
    s.ChkSideKeyWork = std::max(0, m_cmbSideKeyWork->currentIndex());

    for (int k = 1; k <= 4; ++k) {
        const QListWidgetItem* item = m_lstCommands->item(k - 1);
        QString caption;
        if (item->data(kEmptyRole).toBool()) {
            // Name and command are cleared together, so a title left over from Fill() does not
            // survive in an unused entry.
            s.CommandName[k].clear();
            s.Command[k].clear();
            caption = QStringLiteral("なし");
        } else {
            s.CommandName[k] = S(item->data(kTitleRole).toString());
            s.Command[k] = S(item->data(kCommandRole).toString());
            caption = item->data(kTitleRole).toString();
        }
        // The captions count from 0 and the settings from 1: entry 1 goes to captions[0].
        if (captions) {
            (*captions)[k - 1] = caption;
        }
    }

    const QString font = m_cmbFonts->currentText();
    s.FontName = font.isEmpty() ? std::string(kDefaultFontName) : S(font);
    // Small is the result when neither of the other two options is checked.
    int step = 0;
    if (m_optFontsize[2]->isChecked()) {
        step = 2;
    } else if (m_optFontsize[1]->isChecked()) {
        step = 1;
    }
    s.FontSize = kSizeSteps[step];
    // The step's name and its size in points are stored as a pair from the same index, so they
    // cannot disagree.
    s.FontPointSize = m_stepSizes[step];
    s.ChkFontBold = m_chkFontBold->isChecked();
    s.ForeColor = m_colors[0];
    s.BackColor = m_colors[1];
    // The dialog has given every font and colour value now, as a QWD.INI
    // holding them would: the windows apply them all, not only those read.
    s.FontNameApplied = s.FontSizeApplied = s.FontBoldApplied = true;
    s.ForeColorApplied = s.BackColorApplied = true;
}

void QWDCust::ShowPage(int k) {
    // Returns before touching a page, so the front page, m_front and the focus stay as they were.
    if (k == 2) {
        m_feedback.Message(kNotYet, Icon::None, kAppTitle, Buttons::Ok, Answer::Ok);
        return;
    }
    if (k < 0 || k > 1) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        m_pages[i]->setVisible(i == k);
    }
    // Being visible is not enough: the page must also lie above the tabs for its redrawn edge to
    // cover theirs.
    m_pages[k]->raise();
    m_front = k;
    if (k == 0) {
        m_chkArticleList[0]->setFocus();
    } else {
        m_cmbFonts->setFocus();
    }
}

// The list keeps Qt's default of single selection, so the first item is the only one. Null means
// that no entry is selected, and callers must test for it.
QListWidgetItem* QWDCust::SelectedEntry() const {
    const QList<QListWidgetItem*> items = m_lstCommands->selectedItems();
    return items.isEmpty() ? nullptr : items.front();
}

void QWDCust::CommandSelected() {
    const QListWidgetItem* item = SelectedEntry();
    // An unused entry shows two empty boxes even when its title role still holds a name.
    if (!item || item->data(kEmptyRole).toBool()) {
        m_txtComment->clear();
        m_txtCommand->clear();
        return;
    }
    m_txtComment->setText(item->data(kTitleRole).toString());
    m_txtCommand->setText(item->data(kCommandRole).toString());
}

// Leaving either box rewrites the selected entry; an unused entry becomes a
// well-formed one with an empty title or command.
void QWDCust::CommentLeft() {
    QListWidgetItem* item = SelectedEntry();
    if (!item) {
        return;
    }
    // Each box rewrites only its own half and takes the other from the entry, not from the other
    // box. Typing "Edit" for unused entry 2 gives "2:[Edit]" and a tab, with an empty command. A
    // hidden title or command of an unused entry is dropped, not revived.
    const bool empty = item->data(kEmptyRole).toBool();
    const QString command = empty ? QString() : item->data(kCommandRole).toString();
    SetEntry(item, m_lstCommands->row(item) + 1, false, m_txtComment->text(), command);
}

void QWDCust::CommandLeft() {
    QListWidgetItem* item = SelectedEntry();
    if (!item) {
        return;
    }
    const bool empty = item->data(kEmptyRole).toBool();
    const QString title = empty ? QString() : item->data(kTitleRole).toString();
    SetEntry(item, m_lstCommands->row(item) + 1, false, title, m_txtCommand->text());
}

void QWDCust::BrowseCommand() {
    // Programs carry no extension here, so the picker lists every file.
    const QString path = FileSelect(this, m_feedback, QStringLiteral("外部実行ファイル"), QString(),
                                    QStringLiteral("*"), QString());
    if (!path.isEmpty()) {
        m_txtCommand->setText(path);
    }
}

// Depends on m_stepSizes being current; Fill() loads them before it calls this.
void QWDCust::SizeChosen(int k) {
    m_sampleSize = m_stepSizes[k];
    UpdateSampleFont();
}

void QWDCust::SelectColor(int k) {
    // A system colour reference starts the bars at the colour it stands for,
    // not at the bytes of the reference.
    const uint32_t c = ShownRgb(m_colors[k]);
    ColorSel picker(this);
    PlaceOn(&picker, this, Placement::CentredByInnerHeight);
    picker.SetSampleColor(c);
    // The lowest byte is red, then green, then blue: 0x804020 sets the three bars to 32, 64 and
    // 128.
    picker.SetPart(0, static_cast<int>(c & 0xFF));
    picker.SetPart(1, static_cast<int>((c >> 8) & 0xFF));
    picker.SetPart(2, static_cast<int>((c >> 16) & 0xFF));
    picker.exec();
    // OK on the colour as it was keeps the stored value, a reference too.
    if (picker.Accepted() && picker.SampleColor() != c) {
        SetSwatch(k, picker.SampleColor());
        UpdateSampleColors();
    }
}

void QWDCust::DefaultColor(int k) {
    // Stores a reference to the system colour and not its present RGB value; SetSwatch() looks up
    // the real colour only for painting.
    SetSwatch(k, k == 0 ? kSystemWindowText : kSystemWindow);
    UpdateSampleColors();
}

// Keeps the raw value for WriteBack() and paints the colour it stands for. The sample is not
// refreshed here, so callers follow up with UpdateSampleColors(); Fill() does that once after
// setting both swatches.
void QWDCust::SetSwatch(int k, uint32_t value) {
    m_colors[k] = value;
    PaintBackground(m_swatches[k], ShownColor(value));
    m_swatches[k]->setProperty("colorValue", static_cast<qulonglong>(value));
}

void QWDCust::UpdateSampleFont() {
    if (!m_txtSample) {
        return;  // the size options are set while the page is being built
    }
    // Starting from the present font keeps the attributes that are not set below. An empty family
    // leaves the current one in place.
    QFont font = m_txtSample->font();
    if (!m_sampleFamily.isEmpty()) {
        font.setFamily(m_sampleFamily);
    }
    font.setPointSizeF(m_sampleSize);
    font.setBold(m_sampleBold);
    m_txtSample->setFont(font);
}

void QWDCust::UpdateSampleColors() {
    if (!m_txtSample) {
        return;
    }
    ApplyColors(m_txtSample, m_colors[0], m_colors[1]);
}

// Runs when the focus leaves the box, and from done() if it is still there. A number of 0 or less
// becomes 1; until then, a value put in by Fill() stays as it is.
void QWDCust::ShowLinesLeft() {
    if (LeadingNumber(S(m_txtShowLines->text())) <= 0) {
        m_txtShowLines->setText(QStringLiteral("1"));
    }
}

bool QWDCust::eventFilter(QObject* watched, QEvent* event) {
    // FocusOut also comes when the whole window loses activation, so these handlers can run
    // repeatedly on the same text and must give the same result each time.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_txtShowLines) {
            ShowLinesLeft();
        } else if (watched == m_txtComment) {
            CommentLeft();
        } else if (watched == m_txtCommand) {
            CommandLeft();
        }
        // Returning false lets the box handle the event itself; swallowing it would leave the line
        // edit behaving as if it still had the focus.
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_txtShowLines) {
        // Only digits may be typed; Backspace is a typed character too.
        const QString text = key->text();
        const bool typed =
            key->key() == Qt::Key_Backspace || (!text.isEmpty() && text[0].isPrint());
        const bool digit = text.size() == 1 && text[0] >= QLatin1Char('0') &&
                           text[0] <= QLatin1Char('9') && key->key() != Qt::Key_Backspace;
        // Returning true swallows the key. "a" is dropped and "5" passes; Backspace is dropped
        // too, while Delete and the arrow keys pass because they carry no printable text.
        // Combinations with Ctrl or Alt pass, so Ctrl+V works and the validator judges what is
        // pasted.
        return typed && !digit && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter walks from the title to the command and then to the list. Moving the focus sends
    // FocusOut, which stores the text, and returning true keeps the default OK button from closing
    // the dialog.
    if (enter && watched == m_txtComment) {
        m_txtCommand->setFocus();
        return true;
    }
    if (enter && watched == m_txtCommand) {
        m_lstCommands->setFocus();
        return true;
    }
    return false;
}

// OK, Cancel, Esc and closeEvent() all end here through accept() or reject(), which makes it the
// one place to finish an edit and record the outcome.
void QWDCust::done(int r) {
    if (r == QDialog::Accepted) {
        // OK by Enter leaves the focus where it is: the box being edited still
        // hands over its text, as leaving it would.
        QWidget* focus = focusWidget();
        if (focus == m_txtShowLines) {
            ShowLinesLeft();
        } else if (focus == m_txtComment) {
            CommentLeft();
        } else if (focus == m_txtCommand) {
            CommandLeft();
        }
    }
    // Set before the base class call, which hides the dialog and sends its signals, so that a
    // receiver asking Accepted() gets the final answer.
    m_accepted = r == QDialog::Accepted;
    QDialog::done(r);
}

void QWDCust::closeEvent(QCloseEvent* e) {
    // Closing from the system menu is refused and counts as Cancel.
    e->ignore();
    // The event is ignored, so it is this call that ends the dialog: it goes through done(), which
    // sets m_accepted to false.
    reject();
}

}  // namespace qwd
