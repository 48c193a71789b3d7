/*
 * Feeds a list view from a compact row table: the model holds a pointer to the log, and row text,
 * positions and fonts are worked out from it on request. Row lookups go through one validity
 * check, so a row whose article has gone yields an empty or zero result. The delegate then splits
 * the text at its Tab and draws the two halves separately, taking the title column from the model.
 */
#include "ui/viewer/article_list_model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "core/text/chars.h"

namespace qwd {

void ArticleListModel::SetRows(const LogModel& log, RowList rows, size_t tabColumns) {
    // The reset brackets make attached views drop their indexes and selection, so these fields
    // must change only between them.
    beginResetModel();
    m_log = &log;
    m_rows = std::move(rows);
    m_tabColumns = std::min(tabColumns, kMaxTabColumns);
    endResetModel();
}

void ArticleListModel::Clear() {
    beginResetModel();
    m_log = nullptr;
    m_rows = {};
    m_tabColumns = 0;
    endResetModel();
}

bool ArticleListModel::Valid(long row) const {
    // The null and negative tests come first: the cast would turn -1 into a huge index.
    if (m_log == nullptr || row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return false;
    }
    // A table rebuilt under the list (while a new log is indexed) has no rows for it.
    const size_t article = m_rows.rows[static_cast<size_t>(row)].article;
    return article < (m_rows.mail ? m_log->MailArticles.size() : m_log->BBSArticles.size());
}

std::string ArticleListModel::RowText(long row) const {
    // The qualifier is needed, as the member of the same name hides the free function.
    return Valid(row) ? qwd::RowText(*m_log, m_rows, static_cast<size_t>(row)) : std::string();
}

int64_t ArticleListModel::Position(long row) const {
    return Valid(row) ? RowPosition(*m_log, m_rows, static_cast<size_t>(row)) : 0;
}

std::vector<int64_t> ArticleListModel::Positions() const {
    std::vector<int64_t> out;
    out.reserve(m_rows.size());
    for (size_t r = 0; r < m_rows.size(); ++r) {
        // Invalid rows add 0 rather than being skipped, so entry r always belongs to row r.
        out.push_back(Position(static_cast<long>(r)));
    }
    return out;
}

int ArticleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

void ArticleListModel::SetReadFlags(const ReadFlags* flags, const QFont& unreadFont) {
    m_read = flags;
    m_unreadFont = unreadFont;
    ReadMarksChanged();
}

void ArticleListModel::ReadMarksChanged() {
    // An empty list has no first or last index to report.
    if (!m_rows.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {Qt::FontRole});
    }
}

size_t ArticleListModel::Article(long row) const {
    // 0 is also the index of a real article, so the result alone doesn't show that the row was
    // valid.
    return Valid(row) ? m_rows.rows[static_cast<size_t>(row)].article : 0;
}

bool ArticleListModel::RowRead(long row) const {
    // Without flags, or outside the list, a row counts as read and keeps the normal font.
    return m_read == nullptr || !Valid(row) || m_read->IsRead(m_rows.mail, Article(row));
}

QVariant ArticleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !Valid(index.row())) {
        return {};
    }
    if (role == Qt::FontRole) {
        return RowRead(index.row()) ? QVariant() : QVariant(m_unreadFont);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    return QString::fromStdString(RowText(index.row()));
}

QSize ArticleRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(option.fontMetrics.height());
    return size;
}

void ArticleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Only the first Tab splits the row; later ones stay in the title.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's background and selection, then the two parts of its text.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int column = QFontMetrics(opt.font).horizontalAdvance(QLatin1Char('0'));
    // One blank column follows the prefix: with 6 tab columns and digits 8 pixels wide, titles
    // start 56 pixels in.
    const int titleX = r.x() + static_cast<int>(m_model->TabColumns() + 1) * column;

    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, role));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // The rectangle ends at the title column, so a longer prefix is clipped there.
    painter->drawText(QRect(r.x(), r.y(), titleX - r.x(), r.height()), flags, text.left(tab));
    // QRect::right() is x + width - 1, hence the + 1; a list narrower than the prefix gives width
    // 0.
    painter->drawText(QRect(titleX, r.y(), std::max(0, r.right() - titleX + 1), r.height()), flags,
                      text.mid(tab + 1));
    painter->restore();
}

}  // namespace qwd
