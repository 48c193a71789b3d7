#include "ui/viewer/article_list_model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "core/text/chars.h"

namespace qwd {

namespace {

// Titles start no further right than this, however long a prefix is.
constexpr size_t kMaxTabColumns = 40;

}  // namespace

void ArticleListModel::SetRows(std::vector<ArticleRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_tabColumns = 0;
    for (const ArticleRow& row : m_rows) {
        const size_t tab = row.text.find('\t');
        if (tab != std::string::npos) {
            m_tabColumns =
                std::max(m_tabColumns, TextWidth(std::string_view(row.text).substr(0, tab)));
        }
    }
    m_tabColumns = std::min(m_tabColumns, kMaxTabColumns);
    endResetModel();
}

int64_t ArticleListModel::Position(long row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return 0;
    }
    return m_rows[static_cast<size_t>(row)].position;
}

int ArticleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ArticleListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() ||
        static_cast<size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    return QString::fromStdString(m_rows[static_cast<size_t>(index.row())].text);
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
    const int titleX = r.x() + static_cast<int>(m_model->TabColumns() + 1) * column;

    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, role));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->drawText(QRect(r.x(), r.y(), titleX - r.x(), r.height()), flags, text.left(tab));
    painter->drawText(QRect(titleX, r.y(), std::max(0, r.right() - titleX + 1), r.height()), flags,
                      text.mid(tab + 1));
    painter->restore();
}

}  // namespace qwd
