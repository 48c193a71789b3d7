#include "ui/platform/window_system.h"

namespace qwd {

namespace {

// Builds without X11: other programs' windows cannot be found or typed into;
// the hand-over then leaves the block on the clipboard for the user.
class GenericWindowSystem : public WindowSystem {
  public:
    bool CanDriveWindows() override { return false; }
    bool ProcessRunning(long long) override { return false; }
    std::vector<WindowHandle> WindowsOfProcess(long long) override { return {}; }
    bool RestoreAndRaise(WindowHandle) override { return false; }
    bool SendKeys(const std::vector<KeyStroke>&) override { return false; }
};

}  // namespace

std::unique_ptr<WindowSystem> CreatePlatformWindowSystem() {
    return std::make_unique<GenericWindowSystem>();
}

}  // namespace qwd
