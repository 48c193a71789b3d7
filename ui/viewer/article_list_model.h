#pragma once
// The rows of ArticleList. A model rather than one widget item per row, so
// that a board of 1,000,000 articles is listed at once: each row is kept as
// its article and depth, and its text is made when the view asks for it.

#include <QAbstractListModel>
#include <QFont>
#include <QStyledItemDelegate>
#include <cstdint>
#include <vector>

#include "core/app/saved_state.h"
#include "core/log/article_rows.h"

namespace qwd {

class ArticleListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    // Titles start no further right than this, however long a prefix is.
    static constexpr size_t kMaxTabColumns = 40;

    // The rows of `log`, which must outlive them (or be followed by Clear()
    // before it changes), with their RowTabColumns (at most kMaxTabColumns).
    void SetRows(const LogModel& log, RowList rows, size_t tabColumns);
    void Clear();

    size_t RowCount() const { return m_rows.size(); }
    // The text of a row (0-based); empty outside the list.
    std::string RowText(long row) const;
    // RowPosition of the row (0-based), 0 outside the list.
    int64_t Position(long row) const;
    // The positions of all rows, as the writing commands take them.
    std::vector<int64_t> Positions() const;
    // Display columns of the widest text before a Tab: where the titles start.
    size_t TabColumns() const { return m_tabColumns; }

    // Read marks: rows of unread articles are drawn in `unreadFont` (only the
    // attributes it sets); without flags every row looks alike.
    void SetReadFlags(const ReadFlags* flags, const QFont& unreadFont);
    void ReadMarksChanged();
    bool MailRows() const { return m_rows.mail; }
    // The article (index into its table) of a row.
    size_t Article(long row) const;
    bool RowRead(long row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    bool Valid(long row) const;

    const LogModel* m_log = nullptr;
    RowList m_rows;
    size_t m_tabColumns = 0;
    const ReadFlags* m_read = nullptr;
    QFont m_unreadFont;
};

// Rows exactly one text line of the list's font high, so that a list sized for
// n lines of that font shows n rows. The Tab of a row moves its title to one
// column shared by all rows, so that titles and tree marks line up.
class ArticleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ArticleRowDelegate(const ArticleListModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    const ArticleListModel* m_model;
};

}  // namespace qwd
