#pragma once
// Starting programs from a command line without waiting. The command line is
// split as a shell would split it. Tests replace the starter.

#include <QString>
#include <QStringList>
#include <functional>

namespace qwd {

// Starts the program detached; returns its process ID, or 0 when it could
// not be started.
using ProcessStarter = std::function<long long(const QString& commandLine)>;

long long StartDetached(const QString& commandLine);

// Splits a command line into words as a POSIX shell does: blanks separate
// words, '...' and "..." group them, a backslash takes the next character
// literally. Nothing else (no variables, no globbing) is interpreted.
QStringList SplitCommandLine(const QString& commandLine);
// Test seam: replaces the starter (an empty function restores the real one).
void SetProcessStarter(ProcessStarter starter);

}  // namespace qwd
