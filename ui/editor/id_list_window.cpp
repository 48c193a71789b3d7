/*
 * Shows the writer ID entries held in State in a small fixed dialog, where an entry can be copied,
 * changed, removed or added. The widget rows are plain indexes into IDListItems, so whatever
 * alters that vector has to bring the list widget along. The file is read when the window is built
 * and checked again on activation and before a registration, with IDListStamp telling whether it
 * changed. The window closes itself when it loses activation, so the actions that open a prompt
 * raise m_asking first and lower it afterwards.
 */
#include "ui/editor/id_list_window.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/app/state.h"
#include "core/network/id_list.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/qstr.h"
#include "ui/platform/units.h"

namespace qwd {

namespace {

// Row n of m_list stands for m_state.IDListItems[n]. The window belongs to nobody after it is
// shown: it deletes itself on close.
class IDListWindow : public QDialog {
  public:
    IDListWindow(State& state, QWidget* opener, bool canRegister, const QString& writer,
                 const QString& writerID)
        : QDialog(opener), m_state(state) {
        setObjectName(QStringLiteral("IDList"));
        setWindowTitle(QStringLiteral("ＱＷＤ ＩＤリスト"));
        // Every close() therefore ends the object, but Qt defers the deletion, so the handlers
        // that call close() can still return normally.
        setAttribute(Qt::WA_DeleteOnClose);
        // A fixed border without close box or maximise button.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::MSWindowsFixedSizeDialogHint);
        setFixedSize(TwipsSize(4485, 3435));

        Label("Label1", QStringLiteral("現アーティクルのデータ"), 120, 60);
        Label("Label2", QStringLiteral("発言者:"), 180, 480);
        m_writer = Box("NOWWriter", writer, 1080, 360, 2175, 405);
        Label("Label3", QStringLiteral("Ｉ　Ｄ:"), 180, 900);
        m_id = Box("NOWID", writerID, 1080, 840, 2175, 405);
        m_add = new QPushButton(QStringLiteral("↓追加"), this);
        m_add->setObjectName(QStringLiteral("cmdAddID"));
        m_add->setGeometry(TwipsRect(3480, 780, 915, 375));
        connect(m_add, &QPushButton::clicked, this, [this] { Register(); });

        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("Line1"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        // 4320 twips wide, from 60 to 4380. The frame is three pixels high and starts one above
        // 1320, which puts the sunken line itself on 1320.
        line->setGeometry(TwipsToPx(60), TwipsToPx(1320) - 1, TwipsToPx(4380 - 60), 3);

        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("WriterIDList"));
        m_list->setGeometry(TwipsRect(60, 1440, 4335, 1380));
        // Entries are changed and removed from the list's context menu.
        m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* change = new QAction(QStringLiteral("変更(&E)..."), m_list);
        change->setObjectName(QStringLiteral("mnuChangeID"));
        connect(change, &QAction::triggered, this, [this] { ChangeEntry(m_list->currentRow()); });
        auto* remove = new QAction(QStringLiteral("削除(&D)"), m_list);
        remove->setObjectName(QStringLiteral("mnuRemoveID"));
        remove->setShortcut(QKeySequence::Delete);
        // Delete acts only while the list has the focus, not while the caret is in one of the text
        // boxes.
        remove->setShortcutContext(Qt::WidgetShortcut);
        connect(remove, &QAction::triggered, this, [this] { RemoveEntry(m_list->currentRow()); });
        m_list->addActions({change, remove});
        // The answer is ignored here, unlike in Refresh: the widget is new and empty, so it has to
        // be filled even when the entries in State were already up to date.
        RefreshIDList(m_state.Path(m_state.net.idlistfile), m_state.net.charset,
                      m_state.IDListItems, m_state.IDListStamp);
        FillList();
        // A click only shows the memo. The row is checked against the vector because the entries
        // live in State and not in the widget.
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            const int row = m_list->row(item);
            if (row >= 0 && static_cast<size_t>(row) < m_state.IDListItems.size()) {
                m_memo->setText(Q(m_state.IDListItems[row].Memo));
            }
        });
        // A double click takes the entry over and ends the window: ID "ABC01" with name "Writer"
        // puts "ABC01 Writer" on the clipboard.
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
            const int row = m_list->row(item);
            if (row >= 0 && static_cast<size_t>(row) < m_state.IDListItems.size()) {
                const IDListRec& rec = m_state.IDListItems[row];
                ClipboardSetText(Q(rec.ID + " " + rec.Name));
                close();
            }
        });
        m_memo = Box("MemoBox", QString(), 60, 2880, 4335, 405);

        // Only registering is switched off. Looking up, changing and removing entries work either
        // way.
        if (!canRegister) {
            m_writer->setEnabled(false);
            m_id->setEnabled(false);
            m_add->setEnabled(false);
        }
    }

  protected:
    bool event(QEvent* e) override {
        // Another window of the user's closes the list; its own question and
        // memo prompt do not.
        if (e->type() == QEvent::WindowDeactivate && !m_asking) {
            // The base class handles the event before close(), and its result is kept so that the
            // return value does not depend on the closing.
            const bool result = QDialog::event(e);
            close();
            return result;
        }
        // While a prompt is open the list is not read again, so the rows do not move under an
        // entry being edited.
        if (e->type() == QEvent::WindowActivate && !m_asking) {
            Refresh();
        }
        return QDialog::event(e);
    }

  private:
    QLabel* Label(const char* name, const QString& text, int left, int top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->move(TwipsToPx(left), TwipsToPx(top));
        return l;
    }

    QLineEdit* Box(const char* name, const QString& text, int left, int top, int width,
                   int height) {
        auto* b = new QLineEdit(text, this);
        b->setObjectName(QLatin1String(name));
        b->setReadOnly(true);  // typing is discarded; selecting and copying still work
        b->setGeometry(TwipsRect(left, top, width, height));
        return b;
    }

    // Rebuilds all rows from State. The selection is lost by this, so the memo shown for it is
    // cleared too.
    void FillList() {
        m_list->clear();
        for (const IDListRec& item : m_state.IDListItems) {
            m_list->addItem(Q(IDListLine(item)));
        }
        // The constructor fills the list before it creates the memo box, so the first call finds a
        // null pointer here.
        if (m_memo) {
            m_memo->clear();
        }
    }

    // Entries another program wrote in the meantime are shown (and counted
    // by the duplicate check) before anything is written.
    void Refresh() {
        // The rows are rebuilt only on a real change; otherwise the selection and the memo on
        // display survive an activation.
        if (RefreshIDList(m_state.Path(m_state.net.idlistfile), m_state.net.charset,
                          m_state.IDListItems, m_state.IDListStamp)) {
            FillList();
        }
    }

    std::optional<QString> Ask(const QString& message, const QString& proposal) {
        return InputPrompt(this, QStringLiteral("ＩＤの変更"), message, proposal,
                           {.inputMethod = InputMethodMode::On,
                            .fontName = Q(m_state.settings.FontName),
                            .selectDefault = true});
    }

    // Asks for ID, name and memo in turn. Each question is put only if the one before was
    // answered, so cancelling any of the three leaves the entry as it was.
    void ChangeEntry(int row) {
        if (row < 0 || static_cast<size_t>(row) >= m_state.IDListItems.size()) {
            return;
        }
        m_asking = true;
        // A copy, because the vector itself is also handed to EditIDListEntry: a reference into it
        // would dangle if the entries were replaced there. The entry to change is passed by its
        // old value, not by its row.
        const IDListRec old = m_state.IDListItems[row];
        const std::optional<QString> id = Ask(QStringLiteral("ＩＤを入力してください"), Q(old.ID));
        const std::optional<QString> name =
            id ? Ask(QStringLiteral("名前を入力してください"), Q(old.Name)) : std::nullopt;
        const std::optional<QString> memo =
            name ? Ask(QStringLiteral("メモ事項を入力してください"), Q(old.Memo)) : std::nullopt;
        if (memo) {
            // ID and name lose surrounding blanks, the memo is kept as typed.
            EditIDListEntry(m_state.Path(m_state.net.idlistfile), m_state.net.charset, old,
                            IDListRec{Trim(S(*id)), Trim(S(*name)), S(*memo)}, m_state.IDListItems,
                            m_state.IDListStamp, m_state.fb());
            FillList();
        }
        // Lowered before the window is activated again, so that activation counts as an ordinary
        // one and the next deactivation closes the list.
        m_asking = false;
        activateWindow();
    }

    // Uses the same call as ChangeEntry, with an empty replacement standing for deletion. The
    // question defaults to No.
    void RemoveEntry(int row) {
        if (row < 0 || static_cast<size_t>(row) >= m_state.IDListItems.size()) {
            return;
        }
        m_asking = true;
        const IDListRec old = m_state.IDListItems[row];
        if (m_state.fb().Message(old.ID + " " + old.Name + " を削除しますか？", Icon::Question,
                                 kAppTitle, Buttons::YesNo, Answer::No) == Answer::Yes) {
            EditIDListEntry(m_state.Path(m_state.net.idlistfile), m_state.net.charset, old,
                            std::nullopt, m_state.IDListItems, m_state.IDListStamp, m_state.fb());
            FillList();
        }
        m_asking = false;
        activateWindow();
    }

    // Reads the file again first so that the duplicate check sees the current entries. The memo is
    // asked through a callback, which leaves it to RegisterWriter whether and when the prompt
    // appears; a cancelled prompt is passed on as an empty optional.
    void Register() {
        m_asking = true;
        Refresh();
        // The writer registered is the one shown when the button was pressed.
        const std::string writerID = S(m_id->text());
        const std::string writer = S(m_writer->text());
        const RegisterOutcome outcome = RegisterWriter(
            m_state.Path(m_state.net.idlistfile), m_state.net.charset, m_state.IDListItems,
            m_state.fb(), writerID, writer, [this]() -> std::optional<std::string> {
                const std::optional<QString> memo =
                    InputPrompt(this, QStringLiteral("ＩＤメモ"),
                                QStringLiteral("メモ事項を入力してください"), QString(),
                                {.inputMethod = InputMethodMode::On,
                                 .fontName = Q(m_state.settings.FontName),
                                 .selectDefault = true});
                if (!memo) {
                    return std::nullopt;
                }
                return S(*memo);
            });
        // Only the last entry is added to the widget instead of refilling it, which keeps rows and
        // vector in step because the new entry stands at the back.
        if (outcome == RegisterOutcome::Registered && !m_state.IDListItems.empty()) {
            m_list->addItem(Q(IDListLine(m_state.IDListItems.back())));
            // The file is ours again as it now is.
            if (m_state.IDListStamp.exists) {
                // Without a new stamp the next Refresh would take this window's own write for a
                // change by another program.
                m_state.IDListStamp = StampFile(m_state.Path(m_state.net.idlistfile));
            }
        }
        m_asking = false;
        activateWindow();
    }

    // Shared with the rest of the program and not owned; it must outlive the window.
    State& m_state;
    QLineEdit* m_writer = nullptr;
    QLineEdit* m_id = nullptr;
    QPushButton* m_add = nullptr;
    QListWidget* m_list = nullptr;
    QLineEdit* m_memo = nullptr;
    // True while a question or memo prompt of this window is open. It keeps the deactivation the
    // prompt causes from closing, and so deleting, the window under its own handler.
    bool m_asking = false;
};

}  // namespace

// The caller does not own the returned window and must not keep the pointer beyond its closing,
// since it deletes itself then.
QWidget* OpenIDList(State& state, QWidget* opener, bool canRegister, const QString& writer,
                    const QString& writerID) {
    auto* w = new IDListWindow(state, opener, canRegister, writer, writerID);
    if (opener) {
        const QRect o = opener->frameGeometry();
        // Half the difference in size is added to the opener's edge: an opener 600 wide at 100 and
        // a window 300 wide give 100 + 150 = 250. A window larger than its opener sticks out
        // equally on both sides.
        w->move(o.left() + (o.width() - w->width()) / 2, o.top() + (o.height() - w->height()) / 2);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

}  // namespace qwd
