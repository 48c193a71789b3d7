#pragma once
// What the windows use of the world outside the program: other programs'
// windows, starting programs and the clock. `main` owns the program's and
// hands it to each window as it hands the State; tests set their own parts.

#include <functional>
#include <memory>

#include "core/text/date_time.h"
#include "ui/platform/process.h"
#include "ui/platform/window_system.h"

namespace qwd {

struct UiServices {
    // The window system in use: `windows` when set, else the platform's,
    // made when first needed (it connects to the display).
    WindowSystem& Windows();

    WindowSystem* windows = nullptr;
    ProcessStarter startProgram = StartProgram;
    std::function<DateTime()> clock = NowLocal;

  private:
    std::unique_ptr<WindowSystem> m_platform;
};

}  // namespace qwd
