#include "ui/dialogs/input_box2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/pickers.h"
#include "ui/platform/fonts.h"
#include "ui/platform/input_method.h"
#include "ui/platform/units.h"

namespace qwd {

namespace {
constexpr double kDirectionPointSize = 13.5;
constexpr double kMinDirectionPointSize = 8.0;
constexpr double kAnswerPointSize = 12.0;
}  // namespace

InputBox2::InputBox2(QWidget* parent) : QDialog(parent, kFixedDialogFlags) {
    setObjectName(QStringLiteral("InputBox2"));
    setFixedSize(TwipsSize(6375, 1635));
    SetBackground(this, kGrey);

    m_direction = new QLabel(this);
    m_direction->setObjectName(QStringLiteral("Direction"));
    m_direction->setAlignment(Qt::AlignCenter);
    QFont directionFont = QApplication::font();
    directionFont.setPointSizeF(kDirectionPointSize);
    m_direction->setFont(directionFont);
    m_direction->setGeometry(TwipsRect(120, 120, 6135, 375));

    m_answer = new QLineEdit(this);
    m_answer->setObjectName(QStringLiteral("Answer"));
    m_answer->setFrame(false);
    // A grey field in a small font reads as disabled: the answer is typed
    // on the text background, in a size that fills its row.
    QFont answerFont = m_answer->font();
    answerFont.setPointSizeF(kAnswerPointSize);
    m_answer->setFont(answerFont);
    m_answer->setGeometry(TwipsRect(180, 600, 5955, 315));
    m_direction->setBuddy(m_answer);
    AddSunkenFrame(this, 120, 540, 6240, 960);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setGeometry(TwipsRect(480, 1080, 2415, 435));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setGeometry(TwipsRect(3660, 1080, 2235, 435));
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    setTabOrder(m_answer, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_answer->setFocus();
    m_answer->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &InputBox2::Ok);
    connect(m_cancel, &QPushButton::clicked, this, &InputBox2::Cancel);
}

void InputBox2::SetPrompt(const QString& prompt) {
    m_direction->setText(prompt);
    // A long prompt gets a smaller font rather than losing its ends.
    QFont f = m_direction->font();
    f.setPointSizeF(kDirectionPointSize);
    const int room = m_direction->width() - 2;
    while (f.pointSizeF() > kMinDirectionPointSize &&
           QFontMetrics(f).horizontalAdvance(prompt) > room) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    m_direction->setFont(f);
}

void InputBox2::SetAnswer(const QString& text) {
    m_answer->setText(text);
}

QString InputBox2::Answer() const {
    return m_answer->text();
}

void InputBox2::SetAnswerFont(const QString& fontName) {
    if (fontName.isEmpty()) {
        return;
    }
    QFont f = m_answer->font();
    f.setFamily(ResolveFontFamily(fontName));
    m_answer->setFont(f);
}

void InputBox2::SetInputMethodMode(InputMethodMode mode) {
    qwd::SetInputMethodMode(m_answer, mode);
}

void InputBox2::Activated() {
    if (m_selectAtActivation || m_cancelled) {
        // The caret stands at the start: from there to the end is all of it.
        m_answer->setSelection(0, static_cast<int>(m_answer->text().size()));
    } else {
        m_answer->deselect();
        m_answer->end(false);
    }
    m_selectAtActivation = false;
    m_cancelled = false;
}

void InputBox2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The first activation may come late (or, without a window manager, not
    // at all), so the "select" request is served right after the showing and
    // the activation that belongs to it changes nothing. Queued, because the
    // dialog's own focus-in (which selects all) comes after this event.
    m_shownNotYetActive = true;
    QMetaObject::invokeMethod(this, &InputBox2::Activated, Qt::QueuedConnection);
}

void InputBox2::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isVisible() || !isActiveWindow()) {
        return;
    }
    if (m_shownNotYetActive) {
        m_shownNotYetActive = false;
        return;
    }
    Activated();
}

void InputBox2::Ok() {
    done(QDialog::Accepted);
}

void InputBox2::Cancel() {
    m_answer->clear();
    m_cancelled = true;
    done(QDialog::Rejected);
}

void InputBox2::reject() {
    Cancel();
}

void InputBox2::closeEvent(QCloseEvent* e) {
    // The system's close is refused and means Cancel.
    e->ignore();
    if (isVisible()) {
        Cancel();
    }
}

void InputBox2::keyPressEvent(QKeyEvent* e) {
    if (ClickFocusedButton(this, e)) {
        return;
    }
    QDialog::keyPressEvent(e);
}

bool InputBox2::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_answer && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Ok();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

std::optional<QString> InputPrompt(QWidget* active, const QString& title, const QString& prompt,
                                   const QString& defaultText, const PromptOptions& options) {
    QWidget* owner = ProgramActiveWindow(active);
    InputBox2 box(owner);
    box.setWindowTitle(title);
    box.SetPrompt(prompt);
    box.SetAnswer(defaultText);
    box.SetInputMethodMode(options.inputMethod);
    box.SetAnswerFont(options.fontName);
    if (options.selectDefault) {
        box.SelectAnswerAtActivation();
    }
    PlaceOn(&box, owner, Placement::CentredByInnerHeight);
    box.exec();
    if (box.Cancelled()) {
        return std::nullopt;
    }
    return box.Answer();
}

}  // namespace qwd
