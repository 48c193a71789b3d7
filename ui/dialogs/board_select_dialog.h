#pragma once
// The board selection window: the viewer's board list in one large list box.
// It ends with the chosen entry, with Cancel, or with none when it lost the
// activation to another window of the program.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "ui/dialogs/pickers.h"

class QListWidget;
class QListWidgetItem;

namespace qwd {

class BoardSelectWindow : public QDialog {
    Q_OBJECT

  public:
    BoardSelectWindow(const QStringList& entries, QWidget* parent = nullptr);
    BoardChoice Choice() const { return m_choice; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  public slots:
    void reject() override;

  private:
    void Choose(int row);
    void Finish(BoardChoice::Outcome outcome, int entry = -1);

    QListWidget* m_list = nullptr;
    BoardChoice m_choice;
};

}  // namespace qwd
