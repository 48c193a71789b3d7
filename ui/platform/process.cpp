#include "ui/platform/process.h"

#include <QProcess>

namespace qwd {

namespace {

ProcessStarter& Starter() {
    static ProcessStarter starter;
    return starter;
}

long long RealStart(const QString& commandLine) {
    // Split as a shell would (quotes group words), but run the program itself:
    // no shell sees the text, so its characters cannot start other commands.
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty()) {
        return 0;
    }
    const QString program = args.takeFirst();
    qint64 pid = 0;
    if (!QProcess::startDetached(program, args, QString(), &pid)) {
        return 0;
    }
    return pid;
}

}  // namespace

long long StartDetached(const QString& commandLine) {
    if (Starter()) {
        return Starter()(commandLine);
    }
    return RealStart(commandLine);
}

void SetProcessStarter(ProcessStarter starter) {
    Starter() = std::move(starter);
}

}  // namespace qwd
