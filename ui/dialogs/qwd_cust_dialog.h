#pragma once
// The settings dialog QWDCust: a notebook of three pages (viewer options and
// external commands; text font, size and colours; a page not yet in use).
// Filled from the settings, it hands them back only after OK.

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QWidget;

namespace qwd {

class Feedback;
struct Settings;

class QWDCust : public QDialog {
    Q_OBJECT

  public:
    explicit QWDCust(Feedback& feedback, QWidget* parent = nullptr);

    // Puts the settings into the controls, in the order the dialog's own
    // click rules expect (the combo boxes follow their check boxes).
    void Fill(const Settings& s);
    // Writes the controls back into `s`. `captions`, when given, receives the
    // captions of the four external-command menu items ("なし" for an unused
    // entry).
    void WriteBack(Settings& s, std::array<QString, 4>* captions = nullptr) const;

    // True after OK; false after Cancel, Esc or the refused close.
    bool Accepted() const { return m_accepted; }

    // The page in front (0 or 1). ShowPage is what a tab click or Alt+1..3
    // does: page 2 only answers that it is not available yet.
    int FrontPage() const { return m_front; }
    void ShowPage(int k);

    // The colour values of the two swatches (red in the lowest byte, or a
    // system colour reference).
    uint32_t ForeSwatch() const { return m_colors[0]; }
    uint32_t BackSwatch() const { return m_colors[1]; }

    void done(int r) override;

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildViewerPage(QWidget* page);
    void BuildFontPage(QWidget* page);
    void FillFontList();
    QListWidgetItem* SelectedEntry() const;
    void CommandSelected();
    void CommentLeft();
    void CommandLeft();
    void BrowseCommand();
    void SizeChosen(int k);
    void SelectColor(int k);
    void DefaultColor(int k);
    void SetSwatch(int k, uint32_t value);
    void UpdateSampleFont();
    void UpdateSampleColors();
    void ShowLinesLeft();

    Feedback& m_feedback;
    bool m_accepted = false;
    int m_front = 0;
    std::array<QWidget*, 3> m_pages{};

    std::array<QCheckBox*, 4> m_chkArticleList{};
    QCheckBox* m_chkTreeView = nullptr;
    QComboBox* m_cmbTreeShowLocate = nullptr;
    QLineEdit* m_txtShowLines = nullptr;
    QListWidget* m_lstCommands = nullptr;
    QLineEdit* m_txtComment = nullptr;
    QLineEdit* m_txtCommand = nullptr;
    QCheckBox* m_chkBoardSkip = nullptr;
    QCheckBox* m_chkNoCutting = nullptr;
    QCheckBox* m_chkSideKeyLock = nullptr;
    QComboBox* m_cmbSideKeyWork = nullptr;

    QComboBox* m_cmbFonts = nullptr;
    std::array<QRadioButton*, 3> m_optFontsize{};
    QCheckBox* m_chkFontBold = nullptr;
    std::array<QLabel*, 2> m_swatches{};
    QLineEdit* m_txtSample = nullptr;

    std::array<double, 3> m_stepSizes{9.75, 12.0, 13.5};  // Small, Middle, Large
    std::array<uint32_t, 2> m_colors{};                   // fore, back
    QString m_sampleFamily;
    double m_sampleSize = 12.0;
    bool m_sampleBold = false;
};

}  // namespace qwd
