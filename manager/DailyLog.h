#pragma once

// The daily log file: every log line is appended, as it is written, to
// "Connections_" + yyyymmdd + ".log" of its day in the program's folder, so that a server
// that is killed or crashes keeps every line it logged. The file is readable and writable by
// its owner only (its lines name databases and schemas). Lines from several threads are
// appended one at a time, each whole.

#include <QDate>
#include <QFile>
#include <QMutex>
#include <QString>

namespace nevral {

class DailyLog {
public:
    explicit DailyLog(QString folder) : folder_(std::move(folder)) {}

    QString fileFor(const QDate &day) const;
    // Appends the line to the day's file and hands it to the system before it returns.
    // False when it could not be written (the next line tries again); `newError` then gets
    // the error's text, unless it is the one the last failure gave.
    bool append(const QDate &day, const QString &line, QString *newError);

private:
    QString folder_;
    QMutex mutex_;
    QDate openDay_;
    QFile file_;
    QString lastError_;
};

} // namespace nevral
