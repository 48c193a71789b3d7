/*
 * Splits a command line into words and starts a detached program from a word list. The two steps
 * are separate: StartProgram takes its words as they are, with no further splitting or unquoting.
 */
#include "ui/platform/process.h"

#include <QProcess>

namespace qwd {

namespace {

long long RealStart(QStringList args) {
    // The program itself runs: no shell sees the words, so their characters
    // cannot start other commands.
    if (args.isEmpty() || args.first().isEmpty()) {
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

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList words;
    QString word;
    // Kept apart from word being empty, so that '' still yields an empty argument.
    bool inWord = false;
    enum { Plain, Single, Double } quote = Plain;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (quote == Single) {
            if (c == u'\'') {
                quote = Plain;
            } else {
                word += c;
            }
            continue;
        }
        if (quote == Double) {
            if (c == u'"') {
                // Within double quotes a backslash escapes only these four characters; before
                // others it stays, so "a\n" keeps both the backslash and the n.
                quote = Plain;
            } else if (c == u'\\' && i + 1 < commandLine.size() &&
                       QStringLiteral("\"\\$`").contains(commandLine[i + 1])) {
                word += commandLine[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) {
                words << word;
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == u'\'') {
            quote = Single;
        } else if (c == u'"') {
            quote = Double;
        } else if (c == u'\\' && i + 1 < commandLine.size()) {
            word += commandLine[++i];
        } else {
            word += c;
        }
    }
    // The last word has no blank after it; an unclosed quote also ends here, with its text kept.
    if (inWord) {
        words << word;
    }
    return words;
}

long long StartProgram(const QStringList& argv) {
    return RealStart(argv);
}

}  // namespace qwd
