// What the viewer remembers between runs: each log's board and article, the
// read marks (unread rows drawn apart, the next unread article, marking a
// board or the log read), the recent logs of the file menu, and the way from
// a response to the article it answers and back.

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>

#include "core/app/saved_state.h"
#include "core/app/state.h"
#include "core/log/article_rows.h"
#include "core/settings/paths.h"
#include "core/text/feedback.h"
#include "ui/platform/qstr.h"
#include "ui/viewer/article_list_model.h"
#include "ui/viewer/article_list_view.h"
#include "ui/viewer/log_view.h"
#include "ui/viewer/search_window.h"

namespace qwd {
namespace {

// Callers append this only for a count above zero; a count of 3 gives "（未読3）".
QString UnreadSuffix(size_t unread) {
    return QStringLiteral("（未読%1）").arg(unread);
}

// The board list's entries with their unread counts; the entry texts
// themselves stay the board names.
class BoardUnreadDelegate : public QStyledItemDelegate {
  public:
    // The view and the state are borrowed, so both must outlive the delegate. The flags are
    // fetched through the view at each styling, so when they are replaced a repaint is enough.
    BoardUnreadDelegate(const LogView* view, const State& state, QObject* parent)
        : QStyledItemDelegate(parent), m_view(view), m_state(state) {}

  protected:
    // The base call has to come first, because it fills in the text and font that are then
    // extended. The row number serves directly as the entry number: row 0 is mail, row k + 1 is
    // Boards[k].
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const size_t unread = m_view->readFlags().Unread(static_cast<size_t>(index.row()));
        // Without a saved state read marks are not kept, so no count is drawn; BoardEntryText and
        // ApplyUnreadFont make the same test.
        if (m_state.saved != nullptr && unread > 0) {
            option->text += UnreadSuffix(unread);
            option->font.setBold(true);
        }
    }

  private:
    const LogView* m_view;
    const State& m_state;
};

}  // namespace

// The log text and the board list must already exist when this runs, since the last steps attach a
// menu and a delegate to them.
void LogView::BuildReadingMenus(QMenu* file, QMenu* move) {
    // The recent logs join the menu only when there are some (FillRecentLogs).
    for (size_t i = 0; i < m_recentLogs.size(); ++i) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("mnuRecentLog_%1").arg(i + 1));
        // The slot number is captured, not a path. OpenRecentLog reads the path from the action's
        // data when it is triggered, so FillRecentLogs can give a slot another log without
        // reconnecting.
        connect(action, &QAction::triggered, this,
                [this, i] { OpenRecentLog(static_cast<int>(i)); });
        m_recentLogs[i] = action;
    }
    m_recentSep = new QAction(this);
    m_recentSep->setSeparator(true);
    m_recentSep->setObjectName(QStringLiteral("mnuRecentSep"));
    // The refill happens just before each showing, so the menu follows logs opened since the last
    // time.
    connect(file, &QMenu::aboutToShow, this, [this, file] { FillRecentLogs(file); });

    move->addSeparator()->setObjectName(QStringLiteral("mnuReadSep"));
    AddAction(move, "mnuNextUnread", QStringLiteral("次の未読記事(&U)"),
              QKeySequence(Qt::CTRL | Qt::Key_U), &LogView::NextUnread);
    // This action and the next are kept in members because ShowLogTextMenu offers the same two
    // objects in the context menu.
    m_goAnswered = AddAction(move, "mnuGoResFrom", QStringLiteral("返信先の記事へ(&R)"),
                             QKeySequence(Qt::CTRL | Qt::Key_R), &LogView::GoAnswered);
    m_goBack = AddAction(move, "mnuGoBack", QStringLiteral("返信先から戻る(&K)"),
                         QKeySequence(Qt::CTRL | Qt::Key_B), &LogView::GoBack);
    AddAction(move, "mnuMarkBoardRead", QStringLiteral("このボードを既読にする(&D)"), {},
              &LogView::MarkBoardRead);
    AddAction(move, "mnuMarkAllRead", QStringLiteral("ログ全体を既読にする(&A)"), {},
              &LogView::MarkAllRead);

    // With this policy the widget emits the signal instead of showing its own menu, which lets
    // ShowLogTextMenu extend the standard one.
    m_logText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_logText, &QWidget::customContextMenuRequested, this, &LogView::ShowLogTextMenu);
    // Qt does not take ownership of an item delegate, so the board list is also passed as its
    // parent and destroys it.
    m_boardList->setItemDelegate(new BoardUnreadDelegate(this, m_state, m_boardList));
}

// Builds the text on request and leaves the stored item untouched, under the same conditions as
// the delegate, so that both show the same count.
QString LogView::BoardEntryText(int entry) const {
    QString text = m_boardList->itemText(entry);
    const size_t unread = m_read.Unread(static_cast<size_t>(std::max(0, entry)));
    if (m_state.saved != nullptr && unread > 0) {
        text += UnreadSuffix(unread);
    }
    return text;
}

// The standard menu is made anew for each request and belongs to the caller. exec returns once the
// menu is closed, so it can be deleted right after. The two shared actions survive that, because
// adding an action to a menu does not hand over ownership.
void LogView::ShowLogTextMenu(const QPoint& pos) {
    QMenu* menu = m_logText->createStandardContextMenu(pos);
    menu->setObjectName(QStringLiteral("mnuLogTextContext"));
    menu->addSeparator();
    menu->addAction(m_goAnswered);
    menu->addAction(m_goBack);
    menu->exec(m_logText->viewport()->mapToGlobal(pos));
    delete menu;
}

// Looks at the list's font at the time of the call, so a change of that font needs another call.
// The model is given the address of m_read; NoteArticleShown and MarkEntriesRead change that
// object in place and then call ReadMarksChanged.
void LogView::ApplyUnreadFont() {
    if (m_state.saved == nullptr) {
        m_model->SetReadFlags(nullptr, {});
        return;
    }
    // Bold, or underlined where all text is bold already.
    QFont unread;
    if (m_articleList->font().bold()) {
        unread.setUnderline(true);
    } else {
        unread.setBold(true);
    }
    m_model->SetReadFlags(&m_read, unread);
}

// NetDataIndex counts from 1, so index 1 reads NetDataPath[0]. An index below 1 or above the count
// gives an empty name; the lower bound is tested first so that a negative index is never cast to
// an unsigned one.
QString LogView::NetworkName() const {
    const Settings& s = m_state.settings;
    if (s.NetDataIndex < 1 || static_cast<size_t>(s.NetDataIndex) > s.NetDataCount()) {
        return {};
    }
    return Q(FileNamePart(s.NetDataPath[static_cast<size_t>(s.NetDataIndex - 1)]));
}

// First half of a pair with EndLogOpen. While m_opening is set, NoteArticleShown and NotePlace
// return at once, so rows selected during loading are neither marked read nor stored as the place
// left.
void LogView::BeginLogOpen() {
    if (m_searchWindow != nullptr) {
        m_searchWindow->OpenLogChanging();
    }
    m_opening = true;
    // The trail holds entries and file positions of the log being left, which mean nothing in the
    // next one.
    m_trail.clear();
    // Empty flag vectors make NoteArticleShown's bounds test fail, so flags of the old log cannot
    // be applied to articles of the new one.
    m_read = {};
}

// A failed open only lifts the guard and leaves the flags empty. A successful one computes the
// flags, restores the place and then counts the selected article as read, in that order.
void LogView::EndLogOpen(bool ok) {
    if (!ok) {
        m_opening = false;
        return;
    }
    SavedState* saved = m_state.saved;
    const std::vector<MarkRow> marks =
        saved ? saved->MarksOf(m_state.LogFileName) : std::vector<MarkRow>();
    m_read = ComputeReadFlags(m_state.log, marks);
    // The replacement marks are derived from the flags just computed, so this cannot move ahead of
    // ComputeReadFlags.
    if (saved != nullptr && ManyStaleMarks(marks.size(), m_read)) {
        saved->ReplaceMarks(m_state.LogFileName, MarksOfRead(m_state.log, m_read));
    }
    ApplyUnreadFont();
    if (saved != nullptr && !m_openAtStart) {
        if (const std::optional<LogPlace> place = saved->PlaceOf(m_state.LogFileName)) {
            RestorePlace(*place);
        }
    }
    // The guard stays up through RestorePlace, so a row selected on the way to the saved one
    // remains unread. It must be down before the next call, which would otherwise return without
    // marking the article finally shown or storing the place.
    m_opening = false;
    NoteArticleShown(SelectedRow());
    ShowCounter();
}

// Finds the article by its file position and then compares the header hash, since a rewritten log
// can hold a different article at the same position. If either fails, the selection is left as it
// is.
void LogView::RestorePlace(const LogPlace& place) {
    // Only where the article left is still there: a rewritten view log
    // starts at its beginning, as always.
    const LogModel& log = m_state.log;
    const bool mail = place.entry == 0;
    const ArticleTable& table = mail ? log.MailArticles : log.BBSArticles;
    size_t i = 0;
    while (i < table.size() && table.Position(i) != place.position) {
        ++i;
    }
    // The end-of-table test must precede HeaderHash, which would otherwise be given an index past
    // the last article.
    if (place.position == 0 || i == table.size() || HeaderHash(table, i) != place.hash) {
        return;
    }
    int entry = 0;
    // Entries are one above the board index, as entry 0 is mail: a match at Boards[2] gives entry
    // 3. With no match entry stays -1, which ShowPlace refuses.
    if (!mail) {
        // The board table may have changed: the article's board decides.
        entry = -1;
        for (size_t k = 0; k < log.Boards.size() && entry < 0; ++k) {
            if (log.Boards[k].BoardID == table.BoardID(i)) {
                entry = static_cast<int>(k + 1);
            }
        }
    }
    ShowPlace(entry, place.position);
}

// Returns false for an entry outside the list or a position not among the rows. In the second case
// the board has already been switched and stays so. Rows can be searched only after SelectBoard,
// because they are those of the board shown.
bool LogView::ShowPlace(int entry, int64_t position) {
    if (entry < 0 || entry >= m_boardList->count()) {
        return false;
    }
    if (SelectedBoard() != entry) {
        SelectBoard(entry);
    }
    const long row = RowOfPosition(position);
    if (row < 0) {
        return false;
    }
    SelectRow(row);
    return true;
}

// Scans the rows of the board now shown and returns -1 when none has the position. Places are kept
// as positions because a row number has meaning only within the current rows.
long LogView::RowOfPosition(int64_t position) const {
    for (size_t r = 0; r < RowCount(); ++r) {
        if (m_model->Position(static_cast<long>(r)) == position) {
            return static_cast<long>(r);
        }
    }
    return -1;
}

// Marks the row's article read the first time it is shown and then stores the place. With row -1
// nothing is marked, but the place is still noted.
void LogView::NoteArticleShown(long row) {
    if (m_opening) {
        return;
    }
    if (row >= 0) {
        const bool mail = m_model->MailRows();
        const size_t article = m_model->Article(row);
        const ArticleTable& table = mail ? m_state.log.MailArticles : m_state.log.BBSArticles;
        std::vector<uint8_t>& flags = mail ? m_read.mail : m_read.bbs;
        // Only a flag going from 0 to 1 counts, so showing an article twice lowers the unread
        // count once, say from 5 to 4, and saves one mark.
        if (article < flags.size() && flags[article] == 0) {
            flags[article] = 1;
            const auto entry = static_cast<size_t>(std::max(0, SelectedBoard()));
            // The test above zero keeps the count from running below it.
            if (entry < m_read.unread.size() && m_read.unread[entry] > 0) {
                --m_read.unread[entry];
            }
            if (m_state.saved != nullptr) {
                m_state.saved->MarkRead(m_state.LogFileName,
                                        {{table.Position(article), HeaderHash(table, article)}});
            }
            m_model->ReadMarksChanged();
        }
    }
    NotePlace();
}

// Keeps quiet while a log is opening, as the row selected then would overwrite the stored place
// before EndLogOpen has read it.
void LogView::NotePlace() {
    if (m_state.saved == nullptr || !m_state.LogOpened || m_opening) {
        return;
    }
    LogPlace place;
    place.entry = std::max(0, SelectedBoard());
    if (place.entry > 0 && static_cast<size_t>(place.entry) <= m_state.log.Boards.size()) {
        place.boardID = m_state.log.Boards[static_cast<size_t>(place.entry - 1)].BoardID;
    }
    if (const long row = SelectedRow(); row >= 0) {
        const ArticleTable& t =
            m_model->MailRows() ? m_state.log.MailArticles : m_state.log.BBSArticles;
        place.position = m_model->Position(row);
        // The hash goes along with the position so that RestorePlace can tell whether the same
        // article is still there.
        place.hash = HeaderHash(t, m_model->Article(row));
    }
    m_state.saved->NoteShown(m_state.LogFileName, S(NetworkName()), place);
}

// Looks below the selected row first, then through the other boards in list order, wrapping round
// at the end. The message appears only when no board yields an unread row.
void LogView::NextUnread() {
    const int count = m_boardList->count();
    if (!m_state.LogOpened || count == 0) {
        return;
    }
    auto firstUnread = [this](long from) {
        const bool mail = m_model->MailRows();
        for (long r = from; r < static_cast<long>(RowCount()); ++r) {
            if (!m_read.IsRead(mail, m_model->Article(r))) {
                return r;
            }
        }
        return -1L;
    };
    const int entry = std::max(0, SelectedBoard());
    // With nothing selected SelectedRow is -1, so the search begins at row 0.
    if (const long r = firstUnread(SelectedRow() + 1); r >= 0) {
        SelectRow(r);
        return;
    }
    // With 4 entries and entry 2 shown, the steps visit 3, 0, 1 and 2. The last step comes back to
    // the starting board, which catches unread rows above the selection.
    for (int step = 1; step <= count; ++step) {
        const int e = (entry + step) % count;
        // Skipping on the count avoids loading boards that have nothing to offer.
        if (m_read.Unread(static_cast<size_t>(e)) == 0) {
            continue;
        }
        // The board's first row is passed by, not read.
        m_opening = true;
        SelectBoard(e);
        // The guard has to be down again before the unread row is shown, or that row would not be
        // marked read.
        m_opening = false;
        const long r = firstUnread(0);
        if (r < 0) {
            continue;
        }
        // SelectBoard may already have selected the wanted row while the guard was up. Selecting
        // it again would change nothing, so the marking and the counter are done directly here.
        if (SelectedRow() == r) {
            NoteArticleShown(r);
            ShowCounter();
        } else {
            SelectRow(r);
        }
        return;
    }
    m_state.fb().Message("未読の記事はありません", Icon::Information, kAppTitle);
}

// A negative entry means the whole log, 0 the mail and a positive one a board: -1 runs both full
// loops, 0 only the mail loop, and 3 the articles of Boards[2].
void LogView::MarkEntriesRead(int entry) {
    if (!m_state.LogOpened) {
        return;
    }
    const LogModel& log = m_state.log;
    std::vector<MarkRow> marks;
    // Collects a mark only for articles still unread, so the saved state gets just the new ones,
    // in a single MarkRead call at the end.
    auto mark = [&](bool mail, size_t i) {
        std::vector<uint8_t>& flags = mail ? m_read.mail : m_read.bbs;
        if (i < flags.size() && flags[i] == 0) {
            flags[i] = 1;
            const ArticleTable& t = mail ? log.MailArticles : log.BBSArticles;
            marks.push_back({t.Position(i), HeaderHash(t, i)});
        }
    };
    BusyScope busy(m_state.fb());
    if (entry <= 0) {
        for (size_t i = 0; i < log.MailArticles.size(); ++i) {
            mark(true, i);
        }
    }
    if (entry < 0) {
        for (size_t i = 0; i < log.BBSArticles.size(); ++i) {
            mark(false, i);
        }
        // The fill also covers the mail count at index 0. The single reset further down is for the
        // other cases, as its test excludes a negative entry.
        std::fill(m_read.unread.begin(), m_read.unread.end(), 0);
    } else if (entry > 0 && static_cast<size_t>(entry) <= log.Boards.size()) {
        for (size_t i :
             BoardArticleIndexes(log, log.Boards[static_cast<size_t>(entry - 1)].BoardID)) {
            mark(false, i);
        }
    }
    if (entry >= 0 && static_cast<size_t>(entry) < m_read.unread.size()) {
        m_read.unread[static_cast<size_t>(entry)] = 0;
    }
    if (m_state.saved != nullptr) {
        m_state.saved->MarkRead(m_state.LogFileName, marks);
    }
    m_model->ReadMarksChanged();
    // The counts are drawn by the delegate and are not part of the item texts, so the list must be
    // repainted to show the new ones.
    m_boardList->update();
    ShowCounter();
}

// The clamp matters: with no board selected, a plain -1 would tell MarkEntriesRead to mark the
// whole log.
void LogView::MarkBoardRead() {
    MarkEntriesRead(std::max(0, SelectedBoard()));
}

void LogView::MarkAllRead() {
    MarkEntriesRead(-1);
}

// Searches only the rows of the board shown. Mail, and articles whose ResFrom is 0, count as
// answering nothing.
void LogView::GoAnswered() {
    const long row = SelectedRow();
    if (row < 0) {
        return;
    }
    const ArticleTable& t = m_state.log.BBSArticles;
    const size_t a = m_model->Article(row);
    const int32_t answered = m_model->MailRows() ? 0 : t.ResFrom(a);
    if (answered == 0) {
        m_state.fb().Message("この記事は返信ではありません", Icon::Information, kAppTitle);
        return;
    }
    // The article of that number on this board: the nearest one before the
    // response, else the first one after it.
    long before = -1, after = -1;
    size_t beforeArticle = 0;
    // Nearness is judged by article index, not by row. If article 40 answers number 7, and
    // articles 12, 30 and 55 carry that number, before ends at the row of 30 and after at that of
    // 55; 30 is chosen. The response itself is skipped.
    for (long r = 0; r < static_cast<long>(RowCount()); ++r) {
        const size_t b = m_model->Article(r);
        if (t.Number(b) != answered || b == a) {
            continue;
        }
        if (b < a && (before < 0 || b > beforeArticle)) {
            before = r;
            beforeArticle = b;
        } else if (b > a && after < 0) {
            after = r;
        }
    }
    const long target = before >= 0 ? before : after;
    if (target < 0) {
        m_state.fb().Message(
            "返信先の記事（番号" + std::to_string(answered) + "）はこのログにありません",
            Icon::Information, kAppTitle);
        return;
    }
    // Pushed only once a target is certain, so a failed jump leaves no step for GoBack. The
    // position is stored rather than the row, since another board may be shown by then.
    m_trail.emplace_back(std::max(0, SelectedBoard()), t.Position(a));
    SelectRow(target);
}

// Retraces the jumps, latest first. The pair is copied out before the pop, and the step is used up
// even when ShowPlace cannot find the article.
void LogView::GoBack() {
    if (m_trail.empty()) {
        m_state.fb().Beep();
        return;
    }
    const auto [entry, position] = m_trail.back();
    m_trail.pop_back();
    ShowPlace(entry, position);
}

// Gives false without a message when there is no saved state, no recent log or no such file any
// more; otherwise the result is OpenLog's.
bool LogView::OpenLastLog() {
    if (m_state.saved == nullptr) {
        return false;
    }
    const std::vector<RecentLog> recent = m_state.saved->RecentLogs(1);
    if (recent.empty() || !QFileInfo(Q(recent[0].path)).isFile()) {
        return false;
    }
    return OpenLog(Q(recent[0].path));
}

// Takes all slots and the separator out before putting back those in use, so repeated showings do
// not pile up entries. removeAction does not delete, so the same actions serve each time.
void LogView::FillRecentLogs(QMenu* file) {
    const std::vector<RecentLog> recent =
        m_state.saved ? m_state.saved->RecentLogs(m_recentLogs.size()) : std::vector<RecentLog>();
    file->removeAction(m_recentSep);
    for (QAction* a : m_recentLogs) {
        file->removeAction(a);
    }
    if (recent.empty()) {
        return;
    }
    // If no action has that name, before stays null and insertAction appends at the end of the
    // menu.
    QAction* before = nullptr;
    for (QAction* a : file->actions()) {
        if (a->objectName() == QLatin1String("mnuFileSep")) {
            before = a;
        }
    }
    // In a menu text a single ampersand marks the shortcut letter, so one inside a path must be
    // doubled to appear.
    auto escaped = [](const std::string& text) {
        return Q(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
    };
    for (size_t i = 0; i < recent.size(); ++i) {
        // The first log gets "&1" and its path, so key 1 picks it. The path is filled in last, so
        // a "%1" within it is not taken for a placeholder.
        QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(escaped(recent[i].path));
        if (!recent[i].network.empty()) {
            text += QStringLiteral("  [%1]").arg(escaped(recent[i].network));
        }
        m_recentLogs[i]->setText(text);
        // The data keeps the unescaped path, as the text is no longer usable as a file name.
        m_recentLogs[i]->setData(Q(recent[i].path));
        file->insertAction(before, m_recentLogs[i]);
    }
    file->insertAction(before, m_recentSep);
}

// An empty path means the slot has not been filled. The file is checked again at the click because
// it can vanish after the menu was built.
void LogView::OpenRecentLog(int i) {
    if (i < 0 || static_cast<size_t>(i) >= m_recentLogs.size()) {
        return;
    }
    const QString path = m_recentLogs[static_cast<size_t>(i)]->data().toString();
    if (path.isEmpty()) {
        return;
    }
    if (!QFileInfo(path).isFile()) {
        m_state.fb().Message(S(path) + "がありません", Icon::Stop, kAppTitle);
        return;
    }
    OpenLog(path);
}

}  // namespace qwd
