#pragma once
// Starting programs without waiting, from a command line split as a shell
// would split it or from ready words. Tests replace the starter.

#include <QString>
#include <QStringList>
#include <functional>

namespace qwd {

// Starts argv[0] detached with the other words as its arguments; returns its
// process ID, or 0 when it could not be started.
using ProcessStarter = std::function<long long(const QStringList& argv)>;

long long StartProgram(const QStringList& argv);
// StartProgram(SplitCommandLine(commandLine)).
long long StartDetached(const QString& commandLine);

// Splits a command line into words as a POSIX shell does: blanks separate
// words, '...' and "..." group them, a backslash takes the next character
// literally. Nothing else (no variables, no globbing) is interpreted.
QStringList SplitCommandLine(const QString& commandLine);
// Test seam: replaces the starter (an empty function restores the real one).
void SetProcessStarter(ProcessStarter starter);

}  // namespace qwd
