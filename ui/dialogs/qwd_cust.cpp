/*
 * Runs the settings dialog as one modal round trip: build, place, fill from the settings, execute,
 * write back. The settings are written only after an accepted run, so Cancel needs no undo.
 */
#include "ui/dialogs/qwd_cust.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <optional>

#include "core/app/state.h"
#include "ui/dialogs/qwd_cust_dialog.h"

namespace qwd {

namespace {

// Centred on the viewer by outer sizes, kept on the screen.
void CentreOnViewer(QWidget* dialog, QWidget* viewer) {
    QScreen* screen = viewer ? viewer->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QSize own = dialog->frameGeometry().size();
    QPoint pos = avail.center() - QPoint(own.width() / 2, own.height() / 2);
    if (viewer) {
        const QRect outer = viewer->window()->frameGeometry();
        // The dialog gets its frame only when shown; the viewer's frame is the
        // best estimate of it.
        own += outer.size() - viewer->window()->size();
        pos = QPoint(outer.left() + (outer.width() - own.width()) / 2,
                     outer.top() + (outer.height() - own.height()) / 2);
    }
    // The inner max keeps clamp's upper bound from falling below its lower one, so a dialog wider
    // than the screen sits at the left edge.
    pos.setX(
        std::clamp(pos.x(), avail.left(), std::max(avail.left(), avail.right() - own.width())));
    pos.setY(
        std::clamp(pos.y(), avail.top(), std::max(avail.top(), avail.bottom() - own.height())));
    dialog->move(pos);
}

}  // namespace

bool ShowSettingsDialog(State& state, QWidget* viewer, std::array<QString, 4>* commandCaptions) {
    // Held in an optional so that it can end before exec(): the busy state covers building and
    // filling, not the user's time in the dialog.
    std::optional<BusyScope> busy(std::in_place, state.fb());
    QWDCust dialog(state.fb(), viewer ? viewer->window() : nullptr);
    CentreOnViewer(&dialog, viewer);
    dialog.Fill(state.settings);
    busy.reset();
    dialog.exec();
    if (!dialog.Accepted()) {
        return false;
    }
    dialog.WriteBack(state.settings, commandCaptions);
    return true;
}

}  // namespace qwd
