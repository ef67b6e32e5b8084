#pragma once

// How setup runs SQL*Plus and the kernel's command files: hidden, waiting for the end, the
// output collected but not examined (a script's own failures are found by the steps that
// verify, such as the user count and the link test). No password reaches a command line,
// where every user of the computer could read it: the connection and the script's arguments
// go to SQL*Plus on its standard input ("connect ...", "@script arguments", "exit"), and a
// command file is read by the shell from its standard input after "set -- arguments".

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace nevral::setup {

struct ScriptRun {
    QString folder;  // the working folder the script's relative names start from
    QString connect; // "user/password@service", or empty to start without a logon
    QString script;  // as named after "@": relative to the folder or a full path
    QStringList arguments;
    QList<int> secretArguments; // positions of the arguments that are passwords
    bool commandFile = false;   // the kernel's shell command file instead of a SQL*Plus script

    // The run as a command line, passwords shown as "***": for logs and the console.
    QString shown() const;
    // What SQL*Plus (or the shell) reads on its standard input.
    QByteArray input() const;
};

// Runs one script; setup ignores whether it worked.
using ScriptRunner = std::function<void(const ScriptRun &)>;

// Told each run (as shown) and its output, or why it could not be started.
using RunSink = std::function<void(const QString &shown, const QString &output)>;

// The runner that starts SQL*Plus (SqlPlusProgram()) or "sh" and waits for it. A program that
// cannot be started is skipped; the sink is told why.
ScriptRunner ProcessRunner(RunSink sink = {});

} // namespace nevral::setup
