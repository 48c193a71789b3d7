#include "modal.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>

namespace qwd::test {

namespace {

constexpr int kPollMs = 10;
// A window that stays inactive this many polls is acted on anyway.
constexpr int kActivationPolls = 20;

struct Pending {
    std::function<void(QWidget*)> act;
    int timeoutMs;
    QPointer<QWidget> before;  // the modal window active at registration
    QElapsedTimer clock;
    int seenInactive = 0;  // polls the window was shown but not yet active
};

// Registrations are served in order, each by a different window.
std::deque<Pending>& Queue() {
    static std::deque<Pending> queue;
    return queue;
}
QPointer<QWidget>& LastServed() {
    static QPointer<QWidget> last;
    return last;
}

QWidget* CurrentModal() {
    if (QWidget* w = QApplication::activeModalWidget()) {
        return w;
    }
    // Some platforms report the dialog as active window before it counts as
    // the active modal widget.
    QWidget* w = QApplication::activeWindow();
    return (w && w->isModal()) ? w : nullptr;
}

void CloseLeftOver(QPointer<QWidget> dialog, int timeoutMs) {
    QTimer::singleShot(timeoutMs, qApp, [dialog] {
        const QWidget* open = dialog.data();
        if (!open || !open->isVisible()) {
            return;
        }
        qWarning() << "WhenModal: closing" << dialog->objectName() << "left open by the test";
        if (auto* d = qobject_cast<QDialog*>(dialog.data())) {
            d->done(QDialog::Rejected);
        } else {
            dialog->hide();
        }
    });
}

void Poll(QTimer* timer) {
    auto& queue = Queue();
    if (queue.empty()) {
        timer->stop();
        return;
    }
    Pending& next = queue.front();
    QWidget* modal = CurrentModal();
    const bool fresh =
        modal && modal->isVisible() && modal != next.before.data() && modal != LastServed().data();
    // Keys go to the focus widget only once the window is active.
    if (fresh && !modal->isActiveWindow() && ++next.seenInactive < kActivationPolls) {
        return;
    }
    if (fresh) {
        auto act = std::move(next.act);
        const int timeoutMs = next.timeoutMs;
        queue.pop_front();
        LastServed() = modal;
        QPointer<QWidget> guard = modal;
        act(modal);
        CloseLeftOver(guard, timeoutMs);
        return;
    }
    if (next.clock.elapsed() > next.timeoutMs) {
        qWarning() << "WhenModal: no modal window appeared";
        queue.pop_front();
    }
}

QTimer* PollTimer() {
    static QTimer* timer = [] {
        auto* t = new QTimer(qApp);
        t->setInterval(kPollMs);
        QObject::connect(t, &QTimer::timeout, t, [t] { Poll(t); });
        return t;
    }();
    return timer;
}

}  // namespace

void WhenModal(std::function<void(QWidget*)> act, int timeoutMs) {
    Pending pending{std::move(act), timeoutMs, CurrentModal(), {}};
    pending.clock.start();
    Queue().push_back(std::move(pending));
    if (!PollTimer()->isActive()) {
        PollTimer()->start();
    }
}

}  // namespace qwd::test
