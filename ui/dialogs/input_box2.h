#pragma once
// The one-line prompt window.

#include <QDialog>
#include <QString>

#include "ui/platform/input_method.h"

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
    void SetInputMethodMode(InputMethodMode mode);
    // The default text starts selected at the first activation.
    void SelectAnswerAtActivation() { m_selectAtActivation = true; }
    // True once the user cancelled, and for a prompt that never became active.
    bool Cancelled() const { return m_cancelled || m_selectAtActivation; }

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
    bool m_selectAtActivation = false;
    bool m_cancelled = false;
    bool m_shownNotYetActive = false;
};

}  // namespace qwd
