// The qwd program: the viewer LogView and the editor OffEdit on one State.

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/settings/paths.h"
#include "ui/editor/off_edit.h"
#include "ui/platform/qt_feedback.h"
#include "ui/viewer/log_view.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qwd"));
    QApplication::setDesktopFileName(QStringLiteral("qwd"));
    // The installed theme icon when there is one, else our own copy.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("qwd"), QIcon(QStringLiteral(":/qwd.png"))));
    // The viewer ends the program itself, after its question and WriteIni.
    QApplication::setQuitOnLastWindowClosed(false);

    qwd::QtFeedback feedback;
    qwd::State state(feedback);
    state.programDir = qwd::ProgramFolder(argv[0]);

    // Both windows are created hidden, before any setting is known.
    qwd::LogView view(state, nullptr);
    qwd::OffEdit editor(state);
    editor.setViewer(&view);
    view.SetEditor(&editor);

    if (!qwd::RunStartupReaders(state)) {
        return 1;
    }
    view.ApplyReadSettings();
    view.FillBoardList();
    editor.ApplyReadSettings();

    // One path; its words are taken together, as one argument.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        view.SetArgument(args.mid(1).join(QLatin1Char(' ')));
    }
    view.show();
    return QApplication::exec();
}
