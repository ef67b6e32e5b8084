#include "DailyLog.h"

#include <QDir>
#include <QMutexLocker>

namespace nevral {

QString DailyLog::fileFor(const QDate &day) const {
    return QDir(folder_).filePath(QStringLiteral("Connections_") +
                                  day.toString(QStringLiteral("yyyyMMdd")) +
                                  QStringLiteral(".log"));
}

bool DailyLog::append(const QDate &day, const QString &line, QString *newError) {
    const QMutexLocker lock(&mutex_);
    auto failed = [&] {
        const QString error =
            QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString());
        file_.close();
        if (newError && error != lastError_)
            *newError = error;
        lastError_ = error;
        return false;
    };
    if (openDay_ != day || !file_.isOpen()) {
        file_.close();
        file_.setFileName(fileFor(day));
        // Created for its owner alone; an existing file is narrowed to that too.
        if (!file_.open(QIODevice::Append | QIODevice::Text,
                        QFile::ReadOwner | QFile::WriteOwner) ||
            !file_.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return failed();
        openDay_ = day;
    }
    // One write of the whole line, then to the system: the line survives this process.
    if (file_.write((line + QLatin1Char('\n')).toLocal8Bit()) < 0 || !file_.flush())
        return failed();
    lastError_.clear();
    return true;
}

} // namespace nevral
