#include "DailyLog.h"

#include <QDir>
#include <QSaveFile>

namespace nevral {

QString DailyLog::fileFor(const QDate &day) const {
    return QDir(folder_).filePath(QStringLiteral("Connections_") +
                                  day.toString(QStringLiteral("yyyyMMdd")) +
                                  QStringLiteral(".log"));
}

bool DailyLog::tick(const QDate &today, const QStringList &lines, QString *error) {
    if (lastLogDate_.daysTo(today) < 1)
        return false;
    QSaveFile file(fileFor(lastLogDate_));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write((lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? "" : "\n")).toLocal8Bit()) <
            0 ||
        !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    lastLogDate_ = today;
    return true;
}

} // namespace nevral
