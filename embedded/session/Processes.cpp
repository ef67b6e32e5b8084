#include "Processes.h"

#include <QFile>
#include <QList>
#include <unistd.h>

namespace nevdb {

namespace {
// Field 22 of /proc/<pid>/stat; the command name (field 2) may hold blanks and brackets,
// so the fields are counted after its closing bracket. 0 when the process is gone.
qint64 startTimeOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(end + 2).split(' '); // from field 3 on
    return fields.size() > 19 ? fields[19].toLongLong() : 0;
}
} // namespace

ProcessIdentity currentProcess() {
    const qint64 pid = qint64(::getpid());
    return {pid, startTimeOf(pid)};
}

bool isRunning(const ProcessIdentity &process) {
    if (process.pid <= 0)
        return false;
    const qint64 start = startTimeOf(process.pid);
    return start != 0 && start == process.start;
}

} // namespace nevdb
