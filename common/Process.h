#pragma once

#include <QStringList>

namespace nevral {

// How the window of a started program is shown. Programs run without console windows
// here, so the mode is carried along for the caller's intent only.
enum class ShowMode { Hidden, Normal, Minimized, Maximized };

// Starts the command line as a process of its own and does not wait. The command line is
// split as a shell would split it (double quotes group words). Result: whether it started.
bool ExecProcess(const QString &commandLine, ShowMode mode);

// As ExecProcess; returns the new process's identifier, 0 when the start failed.
qint64 StartProcess(const QString &commandLine, ShowMode mode);

// Why the command line's program cannot be started (the system's text for it: "No such
// file or directory", "Permission denied"), or an empty text when it can be.
QString StartProblem(const QString &commandLine);

// Runs the command line and waits for its end. Returns its exit code; when it cannot be
// started, the system's error code for the failure (ENOENT for a missing program, EACCES
// for one that may not be run, ECHILD otherwise); -1 when a signal ended it.
int ExecAndWait(const QString &commandLine, ShowMode mode);

// Runs the command hidden, waits for its end and replaces `lines` by its standard output
// (standard error goes where the caller's goes; standard input is empty, so the command
// never reads its own output). An output of exactly one line leaves the list empty.
// Returns false, leaving `lines` as it was, when the command cannot be started.
bool RunAndCapture(const QString &commandLine, QStringList &lines);

// The lines of a text as a text list holds them: split at CR LF, LF or CR, no empty line
// after a final line break.
QStringList TextToLines(const QString &text);

} // namespace nevral
