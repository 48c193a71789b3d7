#include "ui/platform/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "ui/platform/units.h"

namespace qwd {

namespace {

// How often and how long to look for the frame a window manager adds.
constexpr int kFramePollMs = 20;
constexpr int kFramePolls = 150;

Geometry ToTwips(const QRect& r) {
    return {PxToTwips(r.x()), PxToTwips(r.y()), PxToTwips(r.width()), PxToTwips(r.height())};
}

// Shown, and the window system has said where and how large its frame is.
bool FrameKnown(const QWidget* window) {
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

QMargins FrameMargins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QRect NormalFrame(const QWidget* window) {
    if (!(window->isMinimized() || window->isMaximized()) || !window->normalGeometry().isValid()) {
        return window->frameGeometry();
    }
    // The normal client rectangle with the frame the window has now.
    return window->normalGeometry().marginsAdded(FrameMargins(window));
}

// The available area of the screen the rectangle mostly stands on.
QRect AvailableAreaFor(const QRect& outer, const QWidget* window) {
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    if (!screen) {
        screen = window->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

// Calls `run` once the window's frame is known (at once when it is), as
// long as the window lives; gives up after a while without a frame.
void WhenFrameKnown(QWidget* window, std::function<void()> run, int pollsLeft = kFramePolls) {
    if (FrameKnown(window) || pollsLeft <= 0) {
        run();
        return;
    }
    QPointer<QWidget> guard(window);
    QTimer::singleShot(kFramePollMs, window, [guard, run = std::move(run), pollsLeft] {
        if (QWidget* alive = guard.data()) {
            WhenFrameKnown(alive, run, pollsLeft - 1);
        }
    });
}

// The geometry applied to one window and what it became on the screen.
class WindowPlacement : public QObject {
  public:
    explicit WindowPlacement(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QStringLiteral("qwdWindowPlacement"));
        window->installEventFilter(this);
    }

    static WindowPlacement* Of(const QWidget* window) {
        return window->findChild<WindowPlacement*>(QStringLiteral("qwdWindowPlacement"),
                                                   Qt::FindDirectChildrenOnly);
    }

    void Apply(const Geometry& g) {
        m_applied = g;
        m_has = true;
        Place();
        m_pending = !FrameKnown(m_window);
        if (m_pending && m_window->isVisible()) {
            WaitForFrame();
        }
    }

    void Settle() {
        if (m_pending && FrameKnown(m_window)) {
            m_pending = false;
            Place();
        }
    }

    Geometry Saved() const {
        if (!m_has) {
            return NormalTwipsGeometry(m_window);
        }
        if (!m_shown || (m_pending && !FrameKnown(m_window))) {
            return m_applied;  // never placed with its real frame: nothing moved it
        }
        const QRect frame = NormalFrame(m_window);
        return frame == m_appliedPx ? m_applied : ToTwips(frame);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_window && e->type() == QEvent::Show) {
            m_shown = true;
            if (m_pending) {
                WaitForFrame();
            }
        }
        return false;
    }

  private:
    void WaitForFrame() {
        WhenFrameKnown(m_window, [this] { Settle(); });
    }

    // Frame at the applied values (a size of 0 or less keeps the size),
    // fitted onto the screen; the fitted values count as the applied ones.
    void Place() {
        const QMargins m = FrameMargins(m_window);
        const QRect current = m_window->frameGeometry();
        QRect outer(TwipsToPx(m_applied.Left), TwipsToPx(m_applied.Top),
                    m_applied.Width > 0 ? TwipsToPx(m_applied.Width) : current.width(),
                    m_applied.Height > 0 ? TwipsToPx(m_applied.Height) : current.height());
        const QRect requested = outer;
        const QRect area = AvailableAreaFor(outer, m_window);
        if (area.isValid()) {
            outer = FitInto(outer, area);
        }
        // The frame's corner: Qt asks the window manager to put the frame,
        // not the inside, at this point.
        m_window->move(outer.topLeft());
        m_window->resize(std::max(1, outer.width() - m.left() - m.right()),
                         std::max(1, outer.height() - m.top() - m.bottom()));
        m_appliedPx = outer;
        if (outer != requested) {
            m_applied = ToTwips(outer);
        }
    }

    QWidget* m_window;
    Geometry m_applied;
    QRect m_appliedPx;
    bool m_has = false;
    bool m_pending = false;
    bool m_shown = false;
};

}  // namespace

Geometry TwipsGeometry(const QWidget* window) {
    return ToTwips(window->frameGeometry());
}

Geometry NormalTwipsGeometry(const QWidget* window) {
    return ToTwips(NormalFrame(window));
}

Geometry WithDesignValues(const Geometry& design, const Geometry& read, unsigned keys) {
    return {keys & kGeometryLeft ? read.Left : design.Left,
            keys & kGeometryTop ? read.Top : design.Top,
            keys & kGeometryWidth ? read.Width : design.Width,
            keys & kGeometryHeight ? read.Height : design.Height};
}

QRect FitInto(QRect outer, const QRect& area) {
    outer.setWidth(std::min(outer.width(), area.width()));
    outer.setHeight(std::min(outer.height(), area.height()));
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() - outer.width() + 1));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() - outer.height() + 1));
    return outer;
}

void ApplyTwipsGeometry(QWidget* window, const Geometry& g) {
    WindowPlacement* p = WindowPlacement::Of(window);
    if (!p) {
        p = new WindowPlacement(window);
    }
    p->Apply(g);
}

void SettleTwipsGeometry(QWidget* window) {
    if (WindowPlacement* p = WindowPlacement::Of(window)) {
        p->Settle();
    }
}

Geometry SavedTwipsGeometry(const QWidget* window) {
    const WindowPlacement* p = WindowPlacement::Of(window);
    return p ? p->Saved() : NormalTwipsGeometry(window);
}

namespace {

// Puts the dialog's frame back on the centre of its owner's frame each time
// the owner moves or changes size while the dialog is open: a window manager
// may frame, place or size the owner only after the dialog was put.
class OwnerFollower : public QObject {
  public:
    OwnerFollower(QWidget* dialog, std::function<void()> centre)
        : QObject(dialog), m_centre(std::move(centre)) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize) {
            m_centre();
        }
        return false;
    }

  private:
    std::function<void()> m_centre;
};

}  // namespace

void FitOnScreen(QWidget* window, const QWidget* owner) {
    QPointer<const QWidget> ownerGuard(owner ? owner->window() : nullptr);
    auto fit = [window, ownerGuard] {
        const QWidget* ownerNow = ownerGuard.data();
        const QMargins frame = FrameKnown(window)                 ? FrameMargins(window)
                               : ownerNow && FrameKnown(ownerNow) ? FrameMargins(ownerNow)
                                                                  : QMargins();
        const QRect outer(window->pos(), window->size().grownBy(frame));
        const QRect area = AvailableAreaFor(outer, window);
        if (!area.isValid()) {
            return;
        }
        const QRect fitted = FitInto(outer, area);
        if (fitted.size() != outer.size()) {
            window->resize(fitted.size().shrunkBy(frame));
        }
        window->move(fitted.topLeft());
    };
    fit();
    QPointer<QWidget> guard(window);
    QTimer::singleShot(0, window, [guard, fit] {
        if (QWidget* shown = guard.data()) {
            WhenFrameKnown(shown, [guard, fit] {
                const QWidget* now = guard.data();
                if (now && FrameKnown(now)) {
                    fit();
                }
            });
        }
    });
}

void CentreOnOwner(QWidget* dialog, const QWidget* owner) {
    if (!owner) {
        return;
    }
    QWidget* ownerWindow = owner->window();
    QPointer<const QWidget> ownerGuard(ownerWindow);
    // Before the dialog's own frame is known, the owner's is the best guess
    // (the same window manager draws both).
    auto centre = [dialog, ownerGuard] {
        const QWidget* ownerNow = ownerGuard.data();
        if (!ownerNow) {
            return;
        }
        const QMargins frame = FrameKnown(dialog)     ? FrameMargins(dialog)
                               : FrameKnown(ownerNow) ? FrameMargins(ownerNow)
                                                      : QMargins();
        const QRect o = ownerNow->frameGeometry();
        const QSize size = dialog->size().grownBy(frame);
        QRect outer(QPoint(o.left() + (o.width() - size.width()) / 2,
                           o.top() + (o.height() - size.height()) / 2),
                    size);
        const QRect area = AvailableAreaFor(o, ownerNow);
        if (area.isValid()) {
            outer = FitInto(outer, area);
        }
        dialog->move(outer.topLeft());
    };
    dialog->adjustSize();
    centre();
    ownerWindow->installEventFilter(new OwnerFollower(dialog, centre));
    // Once more with the dialog's own frame.
    QPointer<QWidget> guard(dialog);
    QTimer::singleShot(0, dialog, [guard, centre] {
        if (QWidget* shown = guard.data()) {
            WhenFrameKnown(shown, [guard, centre] {
                const QWidget* now = guard.data();
                if (now && FrameKnown(now)) {
                    centre();
                }
            });
        }
    });
}

}  // namespace qwd
