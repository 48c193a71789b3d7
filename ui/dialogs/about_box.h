#pragma once
// The about box: title and version and two maker lines, each drawn twice for
// an engraved look. Not modal; it goes away at the first click, character key
// or switch to another window of the program.

#include <QWidget>

class QLabel;

namespace qwd {

inline constexpr const char* kAboutTitle = "オフ書きツール  ＱＷＤ";
inline constexpr const char* kAboutVersion = "Version 1.06";

class AboutBox : public QWidget {
    Q_OBJECT

  public:
    explicit AboutBox(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void ShowTitle();
};

}  // namespace qwd
