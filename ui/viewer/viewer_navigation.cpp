// Board and article navigation of LogView.

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/article_rows.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/qstr.h"
#include "ui/platform/text_box.h"
#include "ui/viewer/article_list_model.h"
#include "ui/viewer/article_list_view.h"
#include "ui/viewer/log_view.h"

namespace qwd {

// Moves between boards and articles and keeps the list, text box and counter in step. The current
// board and row are held by the two widgets themselves, so every move goes through SelectBoard or
// SelectRow, and the handlers BoardSelected and OnRowChanged then fill the list or show the
// article. The moves call FollowLogChanges first, because a log indexed again can change the
// boards and rows they count from.
int LogView::SelectedBoard() const {
    return m_boardList->currentIndex();
}

long LogView::SelectedRow() const {
    const QModelIndex current = m_articleList->currentIndex();
    // -1 stands for no current row, and callers test for it or count on it in comparisons.
    return current.isValid() ? current.row() : -1;
}

size_t LogView::RowCount() const {
    return m_model->RowCount();
}

void LogView::SelectBoard(int entry) {
    // Numbers outside the list are ignored, including the -1 of a cancelled choice.
    if (entry >= 0 && entry < m_boardList->count()) {
        m_boardList->setCurrentIndex(entry);
    }
}

void LogView::SelectRow(long row) {
    if (row < 0 || static_cast<size_t>(row) >= RowCount()) {
        return;
    }
    const QModelIndex index = m_model->index(static_cast<int>(row));
    m_articleList->setCurrentIndex(index);
    m_articleList->scrollTo(index);
}

void LogView::ShowNoArticle() {
    m_logText->setPlainText(QStringLiteral("記事がありません"));
}

void LogView::ShowArticle(int64_t position) {
    // Positions of a log that changed since it was indexed point anywhere:
    // index it again (which shows the article nearest this one).
    if (FollowLogChanges()) {
        return;
    }
    std::string text;
    m_logText->setExtraSelections({});  // marks of a search result belong to that article
    if (ReadArticleText(m_state.LogFileName, m_state.net, position, text, m_state.fb())) {
        m_logText->setPlainText(ToBoxText(text));
    } else {
        // The message was shown; no stale article stays in view.
        m_logText->clear();
    }
}

void LogView::OnRowChanged() {
    if (FollowLogChanges()) {
        return;  // the row named an article of the log as it was; the nearest one is shown
    }
    const long row = SelectedRow();
    if (row >= 0) {
        // A row is a place in the list as shown; the model turns it into the article's position in
        // the log.
        ShowArticle(m_model->Position(row));
        NoteArticleShown(row);
    }
    ShowCounter();
}

void LogView::BoardSelected() {
    const int entry = std::max(0, SelectedBoard());
    size_t tabColumns = 0;
    RowList rows = BoardRowList(m_state.settings, m_state.log, static_cast<size_t>(entry),
                                ArticleListModel::kMaxTabColumns, &tabColumns);
    if (rows.empty()) {
        m_model->Clear();
        m_articleList->setEnabled(false);
        ShowNoArticle();
        ShowCounter();
        return;
    }
    m_articleList->setEnabled(true);
    // The model needs its rows before SelectRow, which checks the row against RowCount.
    m_model->SetRows(m_state.log, std::move(rows), tabColumns);
    SelectRow(0);  // shows the first article
    ShowCounter();
}

void LogView::ShowCounter() {
    QString text = Q(CounterText(m_state.log, SelectedRow(), RowCount()));
    // The unread count is added only when m_state.saved is set and something is unread.
    if (m_state.saved != nullptr) {
        if (const size_t unread = m_read.Unread(static_cast<size_t>(std::max(0, SelectedBoard())));
            unread > 0) {
            text += QStringLiteral(" 未読%1").arg(unread);
        }
    }
    m_counter->setText(text);
}

void LogView::NextArticle() {
    FollowLogChanges();  // the move starts from the article as the log now has it
    const long row = SelectedRow();
    // With 3 rows, row 2 is the last and moves on to the next board. With no current row, -1 leads
    // to row 0, or to the next board if the list is empty.
    if (row < static_cast<long>(RowCount()) - 1) {
        SelectRow(row + 1);
    } else {
        NextBoard();
    }
}

void LogView::PreviousArticle() {
    FollowLogChanges();
    const long row = SelectedRow();
    if (row > 0) {
        SelectRow(row - 1);
        return;
    }
    PreviousBoard();
    if (RowCount() > 0) {
        // A newly filled list starts at row 0, so going backwards needs this extra step: in a
        // board of 12 articles it selects row 11.
        SelectRow(static_cast<long>(RowCount()) - 1);
    }
}

void LogView::NextBoard() {
    FollowLogChanges();
    // Counted after FollowLogChanges, which can change the number of boards.
    const int last = m_boardList->count() - 1;
    if (SelectedBoard() < last) {
        SelectBoard(SelectedBoard() + 1);
    }
    // Skips empty boards if the setting asks for it: from board 1, with 2 and 3 empty, it ends on
    // 4. If all the rest are empty it stops on the last. RowCount is read again after each step,
    // so selecting a board must refill the list at once.
    while (RowCount() == 0 && m_state.settings.ChkBoardSkip && SelectedBoard() < last) {
        SelectBoard(SelectedBoard() + 1);
    }
}

void LogView::PreviousBoard() {
    FollowLogChanges();
    if (SelectedBoard() > 0) {
        SelectBoard(SelectedBoard() - 1);
    }
    // The same skip backwards, ending at entry 0 at the latest, even if that is empty.
    while (RowCount() == 0 && m_state.settings.ChkBoardSkip && SelectedBoard() > 0) {
        SelectBoard(SelectedBoard() - 1);
    }
}

int LogView::ChooseBoard() {
    QStringList entries;
    for (int i = 0; i < m_boardList->count(); ++i) {
        // Texts are added in list order, so the chosen entry can be used directly as a board list
        // index.
        entries.append(BoardEntryText(i));
    }
    const BoardChoice choice = BoardSelect(this, entries);
    return choice.outcome == BoardChoice::Outcome::Chosen ? choice.entry : -1;
}

void LogView::BoardMove() {
    const int entry = ChooseBoard();
    if (entry >= 0) {
        SelectBoard(entry);
    }
}

}  // namespace qwd
