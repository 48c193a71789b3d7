#pragma once
// The file picker window: a drive list (the mounted volumes), a folder list, a
// file list filtered by ";"-separated patterns, and the name box SFN whose
// text is the answer.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qwd {

class Feedback;

class Filer : public QDialog {
    Q_OBJECT

  public:
    // `feedback` (the program's) shows the drive message and the beep.
    explicit Filer(Feedback& feedback, QWidget* parent = nullptr);
    ~Filer() override;

    // The folder-change behaviour: the lists show `path` and the name box gets
    // its path. A folder that cannot be read changes nothing and gives false.
    bool SetFolder(const QString& path);
    QString Folder() const { return m_path; }
    // Patterns such as "*.exe;*.com;*.pif"; "*.*" shows every file.
    void SetPattern(const QString& pattern);
    void SetName(const QString& text);
    // The name box: the answer once the window is hidden.
    QString Name() const;

    // Root paths offered by the drive list.
    QStringList Drives() const;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  public slots:
    void reject() override;

  private:
    void FillDrives();
    int DriveIndexOf(const QString& path) const;
    void ChangeDrive(int index);
    void FillFolders();
    void FillFiles();
    void OpenFolderItem(QListWidgetItem* item);
    void FileClicked(QListWidgetItem* item);
    void FileChosen(QListWidgetItem* item);
    void Ok();
    void Cancel();
    // The name box set by the window itself, not typed.
    void ShowName(const QString& text);

    QComboBox* m_drive = nullptr;
    QListWidget* m_dir = nullptr;
    QListWidget* m_file = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

    QString m_path;
    QStringList m_patterns{QStringLiteral("*")};
    bool m_typed = false;                       // the name box holds what the user typed
    std::map<QString, QString> m_driveFolders;  // root -> last folder shown there
    Feedback& m_feedback;
};

}  // namespace qwd
