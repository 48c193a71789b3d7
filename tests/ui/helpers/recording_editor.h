#pragma once
// An editor for the viewer's tests: it records what the viewer asks of it.

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "core/network/net_data.h"
#include "ui/editor/editor_link.h"

namespace qwd::test {

class RecordingEditor : public EditorLink {
  public:
    QWidget* Window() override { return &window; }
    void ShowEditor() override { ++shown; }
    bool LoadEditFile(const std::string& path, TextKind kind) override {
        loaded.push_back({path, kind});
        return true;
    }
    void HandOver(TextKind kind, const std::string& block) override {
        handed.push_back({kind, block});
    }
    void CloseForProgramEnd() override { ++closed; }
    void ApplySettings() override { ++applied; }
    void NetworkChanged() override { networksSeen.push_back(net ? net->upfilename : ""); }

    QWidget window;
    const NetData* net = nullptr;  // the program's, to see which network was current
    std::vector<std::string> networksSeen;
    int shown = 0;
    int closed = 0;
    int applied = 0;
    std::vector<std::pair<std::string, TextKind>> loaded;
    std::vector<std::pair<TextKind, std::string>> handed;
};

}  // namespace qwd::test
