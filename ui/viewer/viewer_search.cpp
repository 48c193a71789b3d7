// The viewer's search command and showing a search result.

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "core/app/state.h"
#include "ui/platform/qstr.h"
#include "ui/viewer/article_list_model.h"
#include "ui/viewer/log_view.h"
#include "ui/viewer/search_window.h"

namespace qwd {

// The jobs object is created on first need, either here or in ShowSearch, and then reused by both.
void LogView::UpdateSearchIndex() {
    if (!m_searchJobs) {
        m_searchJobs = std::make_unique<SearchJobs>();
    }
    m_searchJobs->UpdateArchive(m_state);
}

// The window is built once and afterwards only brought to the front. The jobs must exist before
// it, since its constructor is given a reference to them.
void LogView::ShowSearch() {
    if (m_searchWindow == nullptr) {
        if (!m_searchJobs) {
            m_searchJobs = std::make_unique<SearchJobs>();
        }
        m_searchWindow = new SearchWindow(m_state, *m_searchJobs, this);
        connect(m_searchWindow, &SearchWindow::ResultChosen, this, &LogView::ShowSearchResult);
        // The index is brought up to date while the user types.
        UpdateSearchIndex();
    }
    m_searchWindow->show();
    m_searchWindow->raise();
    m_searchWindow->activateWindow();
}

// Brings up the log, then the board, then the row of the hit, and last highlights the words in the
// displayed text. A log that cannot be opened or a hit that no longer fits ends it early.
void LogView::ShowSearchResult(const SearchRow& row, const std::vector<std::string>& words) {
    // Canonical paths are compared so that a relative path or a symbolic link to the open log
    // counts as the same log and it is not opened again.
    const bool sameLog =
        m_state.LogOpened && QFileInfo(Q(m_state.LogFileName)).canonicalFilePath() ==
                                 QFileInfo(Q(row.path)).canonicalFilePath();
    if (!sameLog && !OpenLog(Q(row.path))) {
        return;
    }
    if (sameLog) {
        FollowLogChanges();  // the hit names the log as it is now
    }
    const bool mail = row.hit.kind == ArticleKind::Mail;
    const ArticleTable& table = mail ? m_state.log.MailArticles : m_state.log.BBSArticles;
    // The hit's index counts from 1, so index 1 is table element 0. Zero is ruled out before the
    // subtraction, and the range before the position is read.
    if (row.hit.index == 0 || row.hit.index > table.size() ||
        table.Position(row.hit.index - 1) != row.hit.position) {
        return;  // the log changed since the search
    }
    int entry = 0;
    if (!mail) {
        // Stays -1 when the article's board is not in the table, which skips the row search and
        // leads to the direct ShowArticle below.
        entry = -1;
        const std::string_view id = table.BoardID(row.hit.index - 1);
        for (size_t k = 0; k < m_state.log.Boards.size(); ++k) {
            if (m_state.log.Boards[k].BoardID == id) {
                entry = static_cast<int>(k) + 1;
                break;
            }
        }
    }
    bool shown = false;
    if (entry >= 0) {
        if (SelectedBoard() != entry) {
            SelectBoard(entry);
        }
        for (size_t r = 0; r < RowCount(); ++r) {
            if (m_model->Position(static_cast<long>(r)) == row.hit.position) {
                // Selecting a row that is already selected would change nothing, so the article is
                // shown directly in that case.
                if (SelectedRow() == static_cast<long>(r)) {
                    ShowArticle(row.hit.position);
                } else {
                    SelectRow(static_cast<long>(r));
                }
                shown = true;
                break;
            }
        }
    }
    if (!shown) {
        ShowArticle(row.hit.position);  // an article of no listed board
    }
    // Has to follow the showing of the article, because the spans are offsets into the text now
    // displayed. Extra selections are only painted over the text and do not alter the document.
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat format;
    format.setBackground(QColor(255, 255, 0));
    format.setForeground(QColor(0, 0, 0));
    for (auto [b, e] : MatchSpans(m_logText->toPlainText(), words)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_logText->document());
        mark.cursor.setPosition(b);
        // KeepAnchor leaves the anchor at b while the cursor moves to e, which selects the
        // characters from b up to but not including e.
        mark.cursor.setPosition(e, QTextCursor::KeepAnchor);
        mark.format = format;
        marks.append(mark);
    }
    // Replaces the marks of an earlier result; an empty list just clears them.
    m_logText->setExtraSelections(marks);
    if (!marks.isEmpty()) {
        QTextCursor at = m_logText->textCursor();
        // Moving without KeepAnchor leaves no ordinary selection to cover the first mark, and the
        // view then scrolls to it.
        at.setPosition(marks.front().cursor.selectionStart());
        m_logText->setTextCursor(at);
        m_logText->ensureCursorVisible();
    }
}

}  // namespace qwd
