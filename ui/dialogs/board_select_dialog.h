#pragma once
// The board selection window: the viewer's board list in one large list box.
// Its result (tag) is the 1-based position of the chosen entry, "Cancel", or
// empty when it lost the activation to another window of the program.

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;

namespace qwd {

class BoardSelectWindow : public QDialog {
    Q_OBJECT

  public:
    BoardSelectWindow(const QStringList& entries, QWidget* parent = nullptr);
    QString Tag() const { return m_tag; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  public slots:
    void reject() override;

  private:
    void Choose(int row);
    void Finish(const QString& tag);

    QListWidget* m_list = nullptr;
    QString m_tag;
};

}  // namespace qwd
