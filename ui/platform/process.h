#pragma once
// Starting programs without waiting, from ready words (a command line split
// as a shell would split it gives them).

#include <QString>
#include <QStringList>
#include <functional>

namespace qwd {

// Starts argv[0] detached with the other words as its arguments; returns its
// process ID, or 0 when it could not be started.
using ProcessStarter = std::function<long long(const QStringList& argv)>;

long long StartProgram(const QStringList& argv);

// Splits a command line into words as a POSIX shell does: blanks separate
// words, '...' and "..." group them, a backslash takes the next character
// literally. Nothing else (no variables, no globbing) is interpreted.
QStringList SplitCommandLine(const QString& commandLine);

}  // namespace qwd
