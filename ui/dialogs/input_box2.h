#pragma once
// The one-line prompt window. Its tag: "select" until the window is first
// activated (then the default text starts selected), afterwards empty, and
// "cancel" once the user cancelled.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qwd {

class InputBox2 : public QDialog {
    Q_OBJECT

  public:
    explicit InputBox2(QWidget* parent = nullptr);

    void SetPrompt(const QString& prompt);
    void SetAnswer(const QString& text);
    QString Answer() const;
    // Font family of the answer box (its size stays).
    void SetAnswerFont(const QString& fontName);
    void SetInputMethodMode(int mode);
    void SetTag(const QString& tag) { m_tag = tag; }
    QString Tag() const { return m_tag; }

  protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  public slots:
    void reject() override;

  private:
    void Activated();
    void Ok();
    void Cancel();

    QLabel* m_direction = nullptr;
    QLineEdit* m_answer = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_tag;
    bool m_shownNotYetActive = false;
};

}  // namespace qwd
