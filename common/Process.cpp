#include "Process.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace nevral {

namespace {
struct Command {
    QString program;
    QStringList arguments;
    bool valid() const { return !program.isEmpty(); }
};

Command splitCommand(const QString &commandLine) {
    QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty())
        return {};
    Command c;
    c.program = words.takeFirst();
    c.arguments = words;
    return c;
}

int startFailureCode(const QString &program) {
    const QString found =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(found);
    if (found.isEmpty() || !info.exists())
        return ENOENT;
    if (!info.isExecutable() || info.isDir())
        return EACCES;
    return ECHILD;
}
} // namespace

QString StartProblem(const QString &commandLine) {
    const Command c = splitCommand(commandLine);
    if (!c.valid())
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    const int code = startFailureCode(c.program);
    return code == ECHILD ? QString() : QString::fromLocal8Bit(std::strerror(code));
}

qint64 StartProcess(const QString &commandLine, ShowMode) {
    const Command c = splitCommand(commandLine);
    qint64 pid = 0;
    if (!c.valid() || !QProcess::startDetached(c.program, c.arguments, QString(), &pid))
        return 0;
    return pid;
}

bool ExecProcess(const QString &commandLine, ShowMode mode) {
    return StartProcess(commandLine, mode) != 0;
}

int ExecAndWait(const QString &commandLine, ShowMode) {
    const Command c = splitCommand(commandLine);
    if (!c.valid())
        return ENOENT;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(c.program, c.arguments);
    if (!process.waitForStarted(-1))
        return startFailureCode(c.program);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList TextToLines(const QString &text) {
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (normalized.isEmpty())
        return {};
    if (normalized.endsWith(QLatin1Char('\n')))
        normalized.chop(1);
    return normalized.split(QLatin1Char('\n'));
}

bool RunAndCapture(const QString &commandLine, QStringList &lines) {
    const Command c = splitCommand(commandLine);
    if (!c.valid())
        return false;
    QProcess process;
    // Qt drains the pipe into its own buffer while waiting, so a command that writes more
    // than a pipe holds is never stalled; the null device as input keeps the command from
    // reading anything back.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(c.program, c.arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    lines = TextToLines(QString::fromLocal8Bit(process.readAllStandardOutput()));
    if (lines.size() == 1)
        lines.clear();
    return true;
}

} // namespace nevral
