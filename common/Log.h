#pragma once

#include <QDateTime>
#include <QString>

namespace nevral {

// Where WriteLog puts its lines: the manager server's log view implements it. WriteLog
// calls it on the caller's thread; an implementation that shows the line in a window hands
// it over to the window's thread itself.
class LogTarget {
public:
    virtual ~LogTarget() = default;
    virtual void insertFirstLine(const QString &line) = 0;
};

// Installs the target for WriteLog (nullptr: lines are dropped). The target must outlive
// its installation.
void SetLogTarget(LogTarget *target);

// "[dd/mm/yyyy hh:nn:ss.zzz]-[ACTION IP]> message", with the system's date and time
// separators in place of "/" and ":", ACTION and IP looked up in the context text.
QString FormatLogLine(const QDateTime &when, const QString &context, const QString &message,
                      QChar dateSeparator, QChar timeSeparator);

// The separators of the system locale's short date and time formats ("/" and ":" when the
// locale has none).
QChar SystemDateSeparator();
QChar SystemTimeSeparator();

// The text with the value of every password in it replaced by "****": a PASSWORD field of
// the manager's line protocol in any case and spacing ("PASSWORD=x", "password = x"), and
// the password of IDENTIFIED BY.
QString MaskSecrets(const QString &text);

// Writes one line, stamped now, at the top of the installed log target; passwords masked.
void WriteLog(const QString &context, const QString &message);

} // namespace nevral
