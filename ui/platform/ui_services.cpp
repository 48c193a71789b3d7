/*
 * Uses the window system that was set, else creates the platform's once and keeps it.
 */
#include "ui/platform/ui_services.h"

namespace qwd {

WindowSystem& UiServices::Windows() {
    if (windows) {
        return *windows;
    }
    if (!m_platform) {
        m_platform = CreatePlatformWindowSystem();
    }
    return *m_platform;
}

}  // namespace qwd
