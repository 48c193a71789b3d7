/*
 * Picks the short help text and shows it in one reusable read-only window. HelpFileToShow chooses
 * the path, an empty one meaning there is nothing to show. ShowHelpWindow reads and decodes that
 * file before it touches the window, so a failed read leaves an open help window as it was. Later
 * calls refill the window held in g_window.
 */
#include "ui/platform/help_window.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/settings/paths.h"
#include "core/text/text_file.h"
#include "core/text/text_format.h"
#include "ui/platform/fonts.h"
#include "ui/platform/qstr.h"
#include "ui/platform/text_box.h"

namespace qwd {

namespace {

class HelpWindow : public QWidget {
  public:
    explicit HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
        setObjectName(QStringLiteral("MiniHelp"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(QStringLiteral("txtHelp"));
        m_text->setReadOnly(true);
        // Read-only, yet the caret moves and text can be selected and copied.
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_text->setFont(DesignTextFont());
        layout->addWidget(m_text);
        const QFontMetrics fm(m_text->font());
        resize(fm.horizontalAdvance(QLatin1Char('0')) * 84, fm.lineSpacing() * 32);
    }

    void Show(const QString& title, const QString& text) {
        setWindowTitle(title);
        m_text->setPlainText(text);
        m_text->moveCursor(QTextCursor::Start);
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(e);
    }

  private:
    QPlainTextEdit* m_text = nullptr;
};

// The window is deleted after closing (WA_DeleteOnClose) or along with its owner; the QPointer
// then becomes null by itself, so the next call builds a new window.
QPointer<HelpWindow> g_window;

}  // namespace

std::string HelpFileToShow(const std::string& configured, const std::string& defaultPath) {
    if (FileExists(configured)) {
        return configured;
    }
    // Only the default path has a substitute; any other missing file gives an empty path.
    if (configured != defaultPath) {
        return {};
    }
    return InstalledDataFile(ExecutableFolder(nullptr), FileNamePart(defaultPath));
}

bool ShowHelpWindow(const std::string& path, Charset cs, QWidget* parent, OpenProblem* problem) {
    std::string bytes;
    const FileResult read =
        path.empty() ? FileUnread(path, OpenProblem::Missing) : ReadFileBytes(path, bytes);
    if (!read) {
        if (problem != nullptr) {
            *problem = read.problem;
        }
        return false;
    }
    const QString text = ToBoxText(DecodeText(bytes, DetectTextFormat(bytes, cs)));
    if (!g_window) {
        // The parent counts only at creation: a reused window keeps its first owner and its place.
        QWidget* owner = parent ? parent->window() : nullptr;
        g_window = new HelpWindow(owner);
        // Over the window it was asked from, a little below its top left.
        if (owner) {
            g_window->move(owner->frameGeometry().topLeft() + QPoint(40, 40));
        }
    }
    g_window->Show(Q(FileNamePart(path)) + QStringLiteral(" - ヘルプ"), text);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return true;
}

}  // namespace qwd
