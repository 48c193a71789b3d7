#include "ui/dialogs/mini_help.h"

#include "core/app/state.h"
#include "core/settings/paths.h"
#include "ui/platform/help_window.h"

namespace qwd {

void ShowMiniHelp(State& state, QWidget* parent) {
    const std::string path = state.Path(
        state.settings.MiniHelpFile.empty() ? std::string("QWD.txt") : state.settings.MiniHelpFile);
    const std::string defaultPath = state.Path(AddPath(state.programDir, "QWD.txt"));
    const std::string shown = HelpFileToShow(path, defaultPath);
    OpenProblem problem = OpenProblem::None;
    if (ShowHelpWindow(shown, state.net.charset, parent, &problem)) {
        return;
    }
    if (problem == OpenProblem::TooLarge) {
        state.fb().Message(OpenProblemText(shown, problem, {}), Icon::Stop, kAppTitle, Buttons::Ok,
                           Answer::Ok);
        return;
    }
    state.fb().Message("[メモ帳]がありません", Icon::None, kAppTitle, Buttons::Ok, Answer::Ok);
}

}  // namespace qwd
