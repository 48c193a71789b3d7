#include "ui/viewer/article_list_model.h"

#include <QFontMetrics>

namespace qwd {

void ArticleListModel::SetRows(std::vector<ArticleRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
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

}  // namespace qwd
