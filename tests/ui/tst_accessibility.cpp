// Every window of the program under a dark theme and through the
// accessibility tree: text that reads on its background (contrast 4.5:1 or
// more), a name for every input, list and button, labels tied to their fields.

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/app/log_commands.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "support/scripted_feedback.h"
#include "support/test_support.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/board_select_dialog.h"
#include "ui/dialogs/color_sel.h"
#include "ui/dialogs/filer.h"
#include "ui/dialogs/input_box2.h"
#include "ui/dialogs/qwd_cust_dialog.h"
#include "ui/editor/id_list_window.h"
#include "ui/editor/off_edit.h"
#include "ui/platform/colors.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"
#include "ui/viewer/search_window.h"

namespace qwd {
namespace {

// A dark theme as desktops give one: light text on dark grey.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53);
    const QColor base(42, 42, 42);
    const QColor text(240, 240, 240);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    return p;
}

// The colour a widget's own background shows: its own when it fills it,
// else that of the nearest parent that does.
QColor BackgroundOf(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->autoFillBackground() || p->isWindow()) {
            return p->palette().color(QPalette::Active, p->backgroundRole());
        }
    }
    return QApplication::palette().color(QPalette::Window);
}

// Inside a compound control of Qt's own (a combo box's list, a scroll
// area's bars): that control answers for it. A control hidden on purpose (a
// list's headers, the menu bar's overflow button) is not there for the user.
bool PartOfQtControl(const QWidget* w) {
    if (!w->isWindow() && w->isHidden()) {
        return true;
    }
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            p->objectName().startsWith(QLatin1String("qt_scrollarea"))) {
            return true;
        }
    }
    return w->window()->inherits("QComboBoxPrivateContainer");
}

// The white copy of an engraved text is its shadow, not text to read.
bool EngravedShadow(const QLabel* label) {
    const QString name = label->objectName();
    if (!name.endsWith(QLatin1String("_1"))) {
        return false;
    }
    const QString black = name.left(name.size() - 1) + QLatin1Char('0');
    const auto* copy = label->parentWidget()->findChild<QLabel*>(black, Qt::FindDirectChildrenOnly);
    return copy && copy->text() == label->text();
}

struct Colours {
    QColor text;
    QColor background;
};

// The text and background colours a control's text is drawn in, as the
// style draws them; nothing for a control without text to read.
std::optional<Colours> TextColours(const QWidget* w) {
    if (!w->isEnabled() || PartOfQtControl(w)) {
        return std::nullopt;
    }
    const QPalette& p = w->palette();
    auto role = [&](QPalette::ColorRole r) { return p.color(QPalette::Active, r); };
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || EngravedShadow(label)) {
            return std::nullopt;
        }
        return Colours{role(w->foregroundRole()), BackgroundOf(w)};
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
        qobject_cast<const QGroupBox*>(w) || w->objectName().startsWith(QLatin1String("BoxTag_"))) {
        return Colours{role(QPalette::WindowText), BackgroundOf(w)};
    }
    if (qobject_cast<const QMenuBar*>(w)) {
        return Colours{role(QPalette::ButtonText), BackgroundOf(w)};
    }
    if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QComboBox*>(w)) {
        return Colours{role(QPalette::ButtonText), role(QPalette::Button)};
    }
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QAbstractItemView*>(w)) {
        return Colours{role(QPalette::Text), role(QPalette::Base)};
    }
    return std::nullopt;
}

// Controls a user reaches with the keys or the mouse.
bool IsControl(const QWidget* w) {
    if (PartOfQtControl(w)) {
        return false;
    }
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QScrollBar*>(w) ||
           w->objectName().startsWith(QLatin1String("BoxTag_"));
}

// The name a screen reader gives the control. A combo box's name is its
// current entry here; it is known by its label, or by a name of its own
// where the platform takes that.
QString AccessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) {
        return {};
    }
    if (qobject_cast<const QComboBox*>(w)) {
        for (const auto& [label, relation] : a->relations(QAccessible::Label)) {
            return label->text(QAccessible::Name);
        }
        return w->accessibleName();
    }
    return a->text(QAccessible::Name);
}

QString Describe(const QWidget* w) {
    return QStringLiteral("%1/%2 (%3)")
        .arg(w->window()->objectName(), w->objectName(),
             QString::fromLatin1(w->metaObject()->className()));
}

// The program's windows, each built as the program builds it.
struct Setup {
    Setup() {
        state.programDir = test::SampleHome(dir.str());
        if (state.programDir.empty()) {
            qFatal("the sample setup was not written");
        }
        feedback.QueueAnswer(Answer::Ok);
        if (!RunStartupReaders(state) || !CutLog(state, state.Path("log/RAW.LOG"), true)) {
            qFatal("setup failed");
        }
        editor = std::make_unique<OffEdit>(state, services);
        view = std::make_unique<LogView>(state, services, editor.get());
        editor->SetViewer(view.get());
        view->ApplyReadSettings();
        view->FillBoardList();
        editor->ApplyReadSettings();
        if (!view->OpenLog(Q(state.Path(state.net.viewlogfile)))) {
            qFatal("the view log did not open");
        }
    }
    ~Setup() {
        // Some windows end themselves (the about box at the first click).
        for (const QPointer<QWidget>& w : owned) {
            delete w.data();
        }
        qunsetenv("QWD_HOME");
    }

    // Every top-level window, each with its settings applied.
    std::vector<QWidget*> Windows() {
        if (windows.empty()) {
            auto* cust = new QWDCust(feedback);
            cust->Fill(state.settings);
            auto* prompt = new InputBox2;
            prompt->SetPrompt(QStringLiteral("タイトルを入力してください"));
            auto* idList = OpenIDList(state, nullptr, true, QStringLiteral("太郎"),
                                      QStringLiteral("SMP00001"));
            idList->setAttribute(Qt::WA_DeleteOnClose, false);
            owned = {cust,
                     new Filer(feedback),
                     new ColorSel,
                     prompt,
                     new BoardSelectWindow({QStringLiteral("メールボックス")}),
                     new AboutBox,
                     idList,
                     new SearchWindow(state, jobs)};
            windows = {view.get(), editor.get()};
            for (const QPointer<QWidget>& w : owned) {
                windows.push_back(w.data());
            }
        }
        return windows;
    }

    test::TempDir dir;
    test::ScriptedFeedback feedback;
    State state{feedback};
    UiServices services;
    SearchJobs jobs;
    std::unique_ptr<OffEdit> editor;
    std::unique_ptr<LogView> view;
    std::vector<QPointer<QWidget>> owned;
    std::vector<QWidget*> windows;
};

// Runs `check` on every widget of every window, the windows included.
void ForEachWidget(Setup& s, const std::function<void(QWidget*)>& check) {
    for (QWidget* window : s.Windows()) {
        check(window);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->window() == window) {
                check(w);
            }
        }
    }
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

  private slots:
    void textReadsOnItsBackground_data();
    void textReadsOnItsBackground();
    void readColoursKeepTheTextReadable_data();
    void readColoursKeepTheTextReadable();
    void everyControlHasAName();
    void labelsNameTheirFields();
};

void TestAccessibility::textReadsOnItsBackground_data() {
    QTest::addColumn<bool>("dark");
    QTest::addRow("light theme") << false;
    QTest::addRow("dark theme") << true;
}

void TestAccessibility::textReadsOnItsBackground() {
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    if (dark) {
        QApplication::setPalette(DarkPalette());
    }
    {
        Setup s;
        QStringList unreadable;
        int checked = 0;
        ForEachWidget(s, [&](QWidget* w) {
            const std::optional<Colours> c = TextColours(w);
            if (!c) {
                return;
            }
            ++checked;
            const double ratio = ContrastRatio(c->text, c->background);
            if (ratio < 4.5) {
                unreadable << QStringLiteral("%1: %2 on %3 = %4")
                                  .arg(Describe(w), c->text.name(), c->background.name())
                                  .arg(ratio, 0, 'f', 2);
            }
        });
        QVERIFY(checked > 100);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('\n'))));
    }
    QApplication::setPalette(before);
}

void TestAccessibility::readColoursKeepTheTextReadable_data() {
    // ForeColor and BackColor as QWD.INI holds them; one of the two a system
    // colour reference, the other a colour of the user's.
    QTest::addColumn<uint>("fore");
    QTest::addColumn<uint>("back");
    QTest::addColumn<QColor>("text");  // under the dark theme
    QTest::addColumn<QColor>("base");
    QTest::addRow("both references")
        << 0x80000008u << 0x80000005u << QColor(240, 240, 240) << QColor(42, 42, 42);
    QTest::addRow("own light background")
        << 0x80000008u << 0xE0FFFFu << QColor(0, 0, 0) << QColor(0xFF, 0xFF, 0xE0);
    QTest::addRow("own dark text")
        << 0x800000u << 0x80000005u << QColor(0, 0, 0x80) << QColor(255, 255, 255);
    QTest::addRow("own light text")
        << 0xC0FFFFu << 0x80000005u << QColor(0xFF, 0xFF, 0xC0) << QColor(42, 42, 42);
    QTest::addRow("both own") << 0x000000u << 0x202020u << QColor(0, 0, 0)
                              << QColor(0x20, 0x20, 0x20);
}

void TestAccessibility::readColoursKeepTheTextReadable() {
    QFETCH(uint, fore);
    QFETCH(uint, back);
    QFETCH(QColor, text);
    QFETCH(QColor, base);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
        QWidget parent;
        auto* box = new QPlainTextEdit(&parent);
        ApplyColors(box, fore, back);
        QCOMPARE(box->palette().color(QPalette::Text), text);
        QCOMPARE(box->palette().color(QPalette::Base), base);
    }
    QApplication::setPalette(before);
}

void TestAccessibility::everyControlHasAName() {
    Setup s;
    QStringList unnamed;
    std::map<QWidget*, std::map<QString, QString>> seen;  // window -> name -> control
    ForEachWidget(s, [&](QWidget* w) {
        if (!IsControl(w)) {
            return;
        }
        const QString name = AccessibleName(w).remove(QLatin1Char('&'));
        if (name.trimmed().isEmpty()) {
            unnamed << Describe(w) + QStringLiteral(": no name");
            return;
        }
        // Two controls of one window with one name cannot be told apart.
        auto& names = seen[w->window()];
        const auto [it, added] = names.emplace(name, w->objectName());
        if (!added) {
            unnamed
                << QStringLiteral("%1: \"%2\" also names %3").arg(Describe(w), name, it->second);
        }
    });
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
}

void TestAccessibility::labelsNameTheirFields() {
    Setup s;
    struct Row {
        const char* window;
        const char* label;
        const char* field;
    };
    const Row rows[] = {
        {"LogView", "cmdBoardMove", "BoardList"},
        {"QWDCust", "Label3", "txtShowLines"},
        {"QWDCust", "Label1", "txtComment"},
        {"QWDCust", "Label2", "txtCommand"},
        {"QWDCust", "Label9", "cmbFonts"},
        {"QWDCust", "Label7", "txtSample"},
        {"IDList", "Label2", "NOWWriter"},
        {"IDList", "Label3", "NOWID"},
        {"Filer", "Label1_0", "SFN"},
        {"InputBox2", "Direction", "Answer"},
    };
    for (const Row& row : rows) {
        QWidget* window = nullptr;
        for (QWidget* w : s.Windows()) {
            if (w->objectName() == QLatin1String(row.window)) {
                window = w;
            }
        }
        QVERIFY2(window, row.window);
        auto* label = window->findChild<QLabel*>(QLatin1String(row.label));
        auto* field = window->findChild<QWidget*>(QLatin1String(row.field));
        QVERIFY2(label && field, row.field);
        QVERIFY2(label->buddy() == field, row.field);
        // The field is known by the label's words.
        const QString words = label->text().remove(QLatin1Char('&'));
        QVERIFY2(AccessibleName(field) == words,
                 qPrintable(QStringLiteral("%1: %2").arg(row.field, AccessibleName(field))));
    }
}

}  // namespace qwd

QTEST_MAIN(qwd::TestAccessibility)
#include "tst_accessibility.moc"
