/*
 * Runs a modal window filled by one list and turns every handled way of leaving it into a
 * BoardChoice. Double click and Enter pass through Choose, the other exits go straight to Finish,
 * which stores the result and ends the dialog. BoardSelect places the window, runs it and reads
 * the stored choice afterwards.
 */
#include "ui/dialogs/board_select_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>

#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/units.h"

namespace qwd {

BoardSelectWindow::BoardSelectWindow(const QStringList& entries, QWidget* parent)
    : QDialog(parent, kFixedDialogFlags) {
    setObjectName(QStringLiteral("BoardSelect"));
    setWindowTitle(QStringLiteral("ボードを選択してください"));
    setFixedSize(TwipsSize(7245, 2460));
    SetBackground(this, kGrey);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("BoardList"));
    m_list->setGeometry(TwipsRect(0, 0, 7245, 2460));
    m_list->addItems(entries);
    m_list->setAccessibleName(QStringLiteral("ボード"));
    if (m_list->count() > 0) {
        // An empty list keeps no current row, so Enter then gives -1 to Choose.
        m_list->setCurrentRow(0);
    }
    m_list->setFocus();
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Choose(m_list->row(item)); });
}

void BoardSelectWindow::Choose(int row) {
    // No highlighted entry means no position to go to.
    if (row >= 0) {
        Finish(BoardChoice::Outcome::Chosen, row);
    } else {
        Finish(BoardChoice::Outcome::None);
    }
}

// None also ends as Accepted, so the dialog code cannot tell it from Chosen; callers must read
// Choice().
void BoardSelectWindow::Finish(BoardChoice::Outcome outcome, int entry) {
    m_choice = {outcome, entry};
    done(outcome == BoardChoice::Outcome::Cancelled ? QDialog::Rejected : QDialog::Accepted);
}

void BoardSelectWindow::reject() {
    Finish(BoardChoice::Outcome::Cancelled);
}

void BoardSelectWindow::closeEvent(QCloseEvent* e) {
    // The system's close is refused and means Cancel.
    e->ignore();
    // A hidden window already has its result, which a second Finish would overwrite.
    if (isVisible()) {
        Finish(BoardChoice::Outcome::Cancelled);
    }
}

void BoardSelectWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isVisible() || isActiveWindow()) {
        return;
    }
    // Null when another application took the activation; the window then stays open.
    QWidget* now = QApplication::activeWindow();
    if (now && now != this) {
        Finish(BoardChoice::Outcome::None);
    }
}

bool BoardSelectWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_list && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose(m_list->currentRow());
            // Consumes the key so that neither the list nor the dialog acts on it again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

BoardChoice BoardSelect(QWidget* viewer, const QStringList& entries) {
    QWidget* owner = ProgramActiveWindow(viewer);
    BoardSelectWindow window(entries, owner);
    PlaceOn(&window, owner, Placement::CentredByInnerHeight);
    window.exec();
    return window.Choice();
}

}  // namespace qwd
