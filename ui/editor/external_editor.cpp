#include "ui/editor/external_editor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "core/app/state.h"
#include "core/writing/edit_file.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/process.h"
#include "ui/platform/qstr.h"
#include "ui/platform/ui_services.h"
#include "ui/platform/window_system.h"

namespace qwd {

namespace {

// How long a freshly started editor may take to show its window.
constexpr int kWindowWaitMs = 10000;

// Finds and raises a window of `pid`; false when it has none.
bool RaiseWindowOf(WindowSystem& ws, long long pid) {
    if (pid <= 0) {
        return false;
    }
    const std::vector<WindowHandle> windows = ws.WindowsOfProcess(pid);
    if (windows.empty()) {
        return false;
    }
    ws.RestoreAndRaise(windows.front());
    return true;
}

// A started editor needs a moment before its window exists.
bool WaitForWindowOf(WindowSystem& ws, long long pid) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (RaiseWindowOf(ws, pid)) {
            return true;
        }
        if (clock.elapsed() > kWindowWaitMs || !ws.ProcessRunning(pid)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
}

enum class Activation { Raised, Started, NotStarted, Unknown };

Activation Activate(State& state, UiServices& services, long long handle, TextKind kind) {
    WindowSystem& ws = services.Windows();
    if (state.TaskFiles[TextSlot(kind)] != state.Path(UploadFile(state.net, kind))) {
        handle = 0;  // started on another network's upload file: never typed into
    }
    if (ws.CanDriveWindows()) {
        if (RaiseWindowOf(ws, handle)) {
            return Activation::Raised;
        }
    } else if (handle > 0 && ws.ProcessRunning(handle)) {
        // Its windows cannot be seen here; it still runs, so no second copy.
        return Activation::Unknown;
    }
    LaunchEditor(state, services, kind);
    return state.TaskIDs[TextSlot(kind)] > 0 ? Activation::Started : Activation::NotStarted;
}

void TellBlockOnClipboard(State& state) {
    state.fb().Message(
        "書き込むテキストをクリップボードに入れました。エディタの最後に貼り付けてください。",
        Icon::Information, kAppTitle, Buttons::Ok, Answer::Ok);
}

}  // namespace

void LaunchEditor(State& state, UiServices& services, TextKind kind) {
    const size_t k = TextSlot(kind);
    // The editor's words as a shell splits them; the file is one more word
    // of its own, whatever characters its path holds.
    QStringList argv = SplitCommandLine(Q(state.net.editor));
    const std::string upload = state.Path(UploadFile(state.net, kind));
    const long long pid = argv.isEmpty() ? 0 : services.startProgram(argv << Q(upload));
    state.TaskIDs[k] = pid;
    state.TaskFiles[k] = upload;
    if (pid == 0) {
        state.fb().Message("外部エディタ " + state.net.editor + " を起動できません。", Icon::Stop,
                           kAppTitle, Buttons::Ok, Answer::Ok);
    }
}

void ActivateEditor(State& state, UiServices& services, long long handle, TextKind kind) {
    Activate(state, services, handle, kind);
}

void HandOverToExternalEditor(State& state, UiServices& services, TextKind kind,
                              const QString& block) {
    const size_t k = TextSlot(kind);
    state.EditFileName = UploadFile(state.net, kind);
    // Line breaks on the clipboard as this desktop's editors expect them.
    QString text = block;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ClipboardSetText(text);

    const Activation a = Activate(state, services, state.TaskIDs[k], kind);
    if (a == Activation::NotStarted) {
        return;  // LaunchEditor said why; the block stays on the clipboard
    }
    WindowSystem& ws = services.Windows();
    if (!ws.CanDriveWindows() ||
        (a == Activation::Started && !WaitForWindowOf(ws, state.TaskIDs[k]))) {
        TellBlockOnClipboard(state);
        return;
    }
    const std::vector<KeyStroke> keys = ParseKeys(Q(state.net.editorkeys));
    if (keys.empty()) {
        TellBlockOnClipboard(state);  // raised, but nothing here pastes it
        return;
    }
    ws.SendKeys(keys);
}

}  // namespace qwd
