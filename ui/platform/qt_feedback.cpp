#include "ui/platform/qt_feedback.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QProgressDialog>

#include "ui/platform/qstr.h"
#include "ui/platform/window_geometry.h"

namespace qwd {

namespace {

// Work shorter than this shows no progress window.
constexpr qint64 kProgressDelayMs = 500;
// Repaint at most this often while reporting progress.
constexpr qint64 kProgressRepaintMs = 50;

// The window a message belongs to: the active one; before the window manager
// has activated any (the start question), the one main window shown.
QWidget* MessageOwner() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() == Qt::Window) {
            if (shown) {
                return nullptr;  // more than one: no guess
            }
            shown = w;
        }
    }
    return shown;
}

// A short message makes a box narrower than its title, which the window
// manager then cuts ("オフ… WD"): the box is made as wide as the title needs,
// with room for the title bar's icon and buttons.
void WideEnoughForTitle(QMessageBox* box, const QString& title) {
    constexpr int kTitleBarButtonsPx = 110;
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(title) * 6 / 5 + kTitleBarButtonsPx;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

QMessageBox::Icon ToBoxIcon(Icon icon) {
    switch (icon) {
        case Icon::Stop:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToBoxButtons(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return QMessageBox::Ok;
        case Buttons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ToBoxButton(Answer a) {
    switch (a) {
        case Answer::Ok:
            return QMessageBox::Ok;
        case Answer::Cancel:
            return QMessageBox::Cancel;
        case Answer::Yes:
            return QMessageBox::Yes;
        case Answer::No:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// A default that is not in the set falls back to the set's first button.
Answer ValidDefault(Buttons buttons, Answer a) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
            return (a == Answer::Ok || a == Answer::Cancel) ? a : Answer::Ok;
        case Buttons::YesNo:
            return (a == Answer::Yes || a == Answer::No) ? a : Answer::Yes;
        case Buttons::YesNoCancel:
            return (a == Answer::Ok) ? Answer::Yes : a;
    }
    return a;
}

// Closing the box without a button (Esc, window close) answers like the
// button that stands for "no further": Cancel, else No, else OK.
Answer EscapeAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::OkCancel:
        case Buttons::YesNoCancel:
            break;
    }
    return Answer::Cancel;
}

}  // namespace

QtFeedback::QtFeedback() = default;

QtFeedback::~QtFeedback() {
    while (m_busy > 0) {
        EndBusy();
    }
    delete m_progress;
    delete m_progressClock;
}

void QtFeedback::Beep() {
    QApplication::beep();
}

Answer QtFeedback::Message(const std::string& text, Icon icon, const std::string& title,
                           Buttons buttons, Answer defaultButton) {
    const Answer def = ValidDefault(buttons, defaultButton);
    const QString boxTitle = title.empty() ? QString::fromUtf8(kAppTitle) : Q(title);
    QWidget* owner = MessageOwner();
    QMessageBox box(ToBoxIcon(icon), boxTitle, Q(text), ToBoxButtons(buttons), owner);
    WideEnoughForTitle(&box, boxTitle);
    CentreOnOwner(&box, owner);
    box.setDefaultButton(ToBoxButton(def));
    if (buttons == Buttons::YesNo) {
        box.setEscapeButton(QMessageBox::No);
    }
    // A question must not wait behind an hourglass.
    const bool busy = m_busy > 0;
    if (busy) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    box.exec();
    if (busy) {
        QApplication::restoreOverrideCursor();
    }
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return EscapeAnswer(buttons);
    }
}

void QtFeedback::BeginBusy() {
    ++m_busy;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtFeedback::EndBusy() {
    if (m_busy == 0) {
        return;
    }
    --m_busy;
    QApplication::restoreOverrideCursor();
    if (m_busy == 0) {
        // The outermost piece of work is over: so is its progress.
        delete m_progress;
        m_progress = nullptr;
        delete m_progressClock;
        m_progressClock = nullptr;
    }
}

void QtFeedback::Progress(const std::string& what, long long done, long long total) {
    if (total > 0 && done >= total) {
        delete m_progress;
        m_progress = nullptr;
        delete m_progressClock;
        m_progressClock = nullptr;
        return;
    }
    if (!m_progressClock) {
        m_progressClock = new QElapsedTimer;
        m_progressClock->start();
        m_lastRepaintMs = 0;
        return;
    }
    const qint64 elapsed = m_progressClock->elapsed();
    if (elapsed - m_lastRepaintMs < kProgressRepaintMs) {
        return;
    }
    m_lastRepaintMs = elapsed;
    if (!m_progress) {
        if (elapsed < kProgressDelayMs) {
            return;
        }
        m_progress = new QProgressDialog(QApplication::activeWindow());
        m_progress->setObjectName(QStringLiteral("Progress"));
        m_progress->setWindowTitle(QString::fromUtf8(kAppTitle));
        m_progress->setCancelButton(nullptr);
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
    }
    // Ranges are int in Qt: scale large counts down to per-mille.
    if (total > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(static_cast<int>(done * 1000 / total));
    } else {
        m_progress->setRange(0, 0);
    }
    m_progress->setLabelText(Q(what));
    if (!m_progress->isVisible()) {
        m_progress->show();
    }
    // Keep the windows painted; user input waits until the work is done so
    // that no command can start in the middle of this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace qwd
