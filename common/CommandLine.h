#pragma once

// What every program answers on its command line: its version (one for the whole suite, the
// build's) and, for a program with a window, --help and --version on the terminal before any
// window opens, so that neither needs a display.

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace nevral {

QString ProgramVersion();

// When argv asks for --help (-h) or --version (-v), prints the answer to standard output and
// returns true (the program then ends with 0); otherwise returns false and touches nothing.
// `description` opens the help; `options` are the program's own, listed in it.
bool AnswerHelpOrVersion(int argc, char **argv, const QString &description,
                         const QList<QCommandLineOption> &options = {});

} // namespace nevral
