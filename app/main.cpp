// The qwd program: the viewer LogView and the editor OffEdit on one State.

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "core/app/saved_state.h"
#include "core/app/startup.h"
#include "core/app/state.h"
#include "core/app/version.h"
#include "core/settings/paths.h"
#include "ui/editor/off_edit.h"
#include "ui/platform/display.h"
#include "ui/platform/fonts.h"
#include "ui/platform/qt_feedback.h"
#include "ui/platform/translations.h"
#include "ui/platform/ui_services.h"
#include "ui/viewer/log_view.h"

namespace {

const char kUsage[] =
    "usage: qwd [FILE]\n"
    "\n"
    "QWD (オフ書きツール ＱＷＤ) reads the logs of Japanese bulletin-board networks\n"
    "offline and writes posts, responses and mail for the next connection.\n"
    "\n"
    "FILE, when given, is handled at start: the network's upload or mail file opens\n"
    "in the editor, its view log in the viewer, and any other file is offered for\n"
    "cutting into a view log. All words after qwd are taken as one path.\n"
    "\n"
    "The setup (QWD.INI and the files it names) is read from $QWD_HOME when that is\n"
    "set, else from the program's folder when QWD.INI is there, else from\n"
    "$XDG_CONFIG_HOME/qwd (~/.config/qwd). The first start without a setup offers\n"
    "to make a starter setup there.\n"
    "\n"
    "options:\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "See also qwdtool(1) for cutting and listing logs without a window.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts: they need no display.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qwd %s\n", qwd::ProgramVersion());
        return 0;
    }
    if (const std::string why = qwd::MissingDisplay(argc, argv); !why.empty()) {
        std::fprintf(stderr, "qwd: %s.\nqwd is a desktop program; qwdtool works without one.\n",
                     why.c_str());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qwd"));
    QApplication::setApplicationVersion(QString::fromLatin1(qwd::ProgramVersion()));
    QApplication::setDesktopFileName(QStringLiteral("qwd"));
    qwd::InstallQtTranslations(app);
    // The installed theme icon when there is one, else our own copy.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("qwd"), QIcon(QStringLiteral(":/qwd.png"))));
    // The viewer ends the program itself, after its question and WriteIni.
    QApplication::setQuitOnLastWindowClosed(false);

    qwd::QtFeedback feedback;
    qwd::ReportMissingJapaneseFont(feedback, stderr);
    qwd::State state(feedback);
    const qwd::SetupEnvironment env = qwd::CurrentSetupEnvironment(argv[0]);
    const qwd::SetupFolder where = qwd::FindSetupFolder(env);
    state.programDir = where.folder;

    // What the last runs left (the logs shown, read marks, cuts); outlives the windows.
    std::unique_ptr<qwd::SavedState> saved;

    // Both windows are created hidden, before any setting is known.
    qwd::UiServices services;
    qwd::LogView view(state, services, nullptr);
    qwd::OffEdit editor(state, services);
    editor.SetViewer(&view);
    view.SetEditor(&editor);

    // The starter's short help text only where the full one is not installed.
    const bool helpInstalled = !qwd::InstalledDataFile(env.exeFolder, "QWD.txt").empty();
    if (!qwd::OfferStarterSetup(feedback, where, {.helpText = !helpInstalled}) ||
        !qwd::RunStartupReaders(state)) {
        return 1;
    }
    saved = qwd::SavedState::Open(state.programDir);
    state.saved = saved.get();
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
