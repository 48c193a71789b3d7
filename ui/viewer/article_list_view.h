#pragma once
// ArticleList: a one-column table that looks and behaves like a list. Its
// rows are sections of one fixed height (a text line of its font), which
// costs nothing per row: a list view would place every row of a board of
// 1,000,000 articles before it shows the first.

#include <QTableView>

namespace qwd {

class ArticleListView : public QTableView {
    Q_OBJECT
  public:
    explicit ArticleListView(QWidget* parent);

  protected:
    void changeEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    void FitRowHeight();
};

}  // namespace qwd
