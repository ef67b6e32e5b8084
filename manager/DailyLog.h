#pragma once

// The daily log file: at the first timer tick of a new day the log's lines go to
// "Connections_" + yyyymmdd of the day they were collected on + ".log" in the program's
// folder, and the log starts again. A file that cannot be written leaves the lines and the
// day as they are, so that the next tick tries again.

#include <QDate>
#include <QStringList>

namespace nevral {

class DailyLog {
public:
    DailyLog(QString folder, QDate today) : folder_(std::move(folder)), lastLogDate_(today) {}

    QDate lastLogDate() const { return lastLogDate_; }
    QString fileFor(const QDate &day) const;
    // What the timer does each second. `lines` are the log's lines, newest first. True when
    // the day changed and the lines were written (the log is then to be emptied); an error
    // text when they could not be.
    bool tick(const QDate &today, const QStringList &lines, QString *error);

private:
    QString folder_;
    QDate lastLogDate_;
};

} // namespace nevral
