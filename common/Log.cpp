#include "Log.h"

#include "KeyValue.h"

#include <QLocale>
#include <QRegularExpression>
#include <atomic>

namespace nevral {

namespace {
std::atomic<LogTarget *> currentTarget{nullptr};

// The first character of a format that is neither a format letter nor a blank.
QChar separatorIn(const QString &format, QChar fallback) {
    for (const QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    return fallback;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

void SetLogTarget(LogTarget *target) {
    currentTarget = target;
}

QChar SystemDateSeparator() {
    return separatorIn(QLocale::system().dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
}

QChar SystemTimeSeparator() {
    return separatorIn(QLocale::system().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

QString FormatLogLine(const QDateTime &when, const QString &context, const QString &message,
                      QChar dateSeparator, QChar timeSeparator) {
    const QDate d = when.date();
    const QTime t = when.time();
    const QString stamp =
        twoDigits(d.day()) + dateSeparator + twoDigits(d.month()) + dateSeparator +
        QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') +
        twoDigits(t.hour()) + timeSeparator + twoDigits(t.minute()) + timeSeparator +
        twoDigits(t.second()) + QLatin1Char('.') +
        QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
    return QLatin1Char('[') + stamp + QStringLiteral("]-[") +
           ValueOf(QStringLiteral("ACTION"), context) + QLatin1Char(' ') +
           ValueOf(QStringLiteral("IP"), context) + QStringLiteral("]> ") + message;
}

QString MaskSecrets(const QString &text) {
    static const QRegularExpression field(QStringLiteral(R"((PASSWORD\s*[=:]\s*)[^|\r\n]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression identified(
        QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|[^\s;|]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(field, QStringLiteral("\\1****"));
    masked.replace(identified, QStringLiteral("\\1****"));
    return masked;
}

void WriteLog(const QString &context, const QString &message) {
    LogTarget *target = currentTarget;
    if (!target)
        return;
    target->insertFirstLine(
        MaskSecrets(FormatLogLine(QDateTime::currentDateTime(), context, message,
                                  SystemDateSeparator(), SystemTimeSeparator())));
}

} // namespace nevral
