#pragma once
// A window system for tests: windows belong to the processes a test says,
// and raising and typing are recorded.

#include <map>
#include <vector>

#include "ui/platform/window_system.h"

namespace qwd::test {

class FakeWindowSystem : public WindowSystem {
  public:
    bool CanDriveWindows() override { return canDrive; }
    bool ProcessRunning(long long pid) override {
        return windows.count(pid) > 0 || running.count(pid) > 0;
    }
    std::vector<WindowHandle> WindowsOfProcess(long long pid) override {
        ++searches;
        auto it = windows.find(pid);
        return it == windows.end() ? std::vector<WindowHandle>{} : it->second;
    }
    bool RestoreAndRaise(WindowHandle w) override {
        raised.push_back(w);
        return true;
    }
    bool SendKeys(const std::vector<KeyStroke>& k) override {
        keys.insert(keys.end(), k.begin(), k.end());
        return true;
    }

    bool canDrive = true;
    std::map<long long, std::vector<WindowHandle>> windows;  // pid -> top levels
    std::map<long long, bool> running;                       // processes without windows here
    std::vector<WindowHandle> raised;
    std::vector<KeyStroke> keys;
    int searches = 0;
};

}  // namespace qwd::test
