/*
 * Implements the SQLite callbacks for TIMESTAMP and INTERVAL values. Each one reads its arguments
 * through timestampOf or intervalOf, computes with QDateTime or plain doubles, and writes the
 * result back through resultTimestamp, resultText or resultNumber. Most functions return SQL NULL
 * when their first argument, or any argument, is NULL. Text arguments are read with the session's
 * timestamp format, and a fixed default is used when the context has no session. Timestamps
 * outside years -4712 to 9999 raise ORA-01841.
 */
#include "DatetimeFunctions.h"

#include "SqlFunctionArgs.h"
#include "embedded/OraError.h"

#include <chrono>
#include <cmath>

namespace nevdb::datetime {

namespace {

QString timestampFormatOf(sqlite3_context *ctx) {
    SessionContext *s = sessionOf(ctx);
    // This default applies only when sessionOf finds no session for the context.
    return s ? s->timestampFormat() : QStringLiteral("DD-MON-RR HH.MI.SSXFF AM");
}

void resultTimestamp(sqlite3_context *ctx, const Timestamp &ts) {
    // The range is checked before any text is written, so a result never carries a year that
    // cannot be stored.
    if (!ts.at.isValid() || ts.at.date().year() < -4712 || ts.at.date().year() > 9999)
        raise(1841);
    resultText(ctx, timestampText(ts));
}

// A timestamp argument: a stored date or timestamp, or text in the session's timestamp format
// (as Oracle converts text implicitly).
Timestamp timestampOf(sqlite3_context *ctx, sqlite3_value *v) {
    const QString text = textOf(v);
    // Text already in the stored form is taken as it is; only other text goes through parseDate
    // with the session format, which also fills the nanoseconds.
    if (std::optional<Timestamp> ts = parseTimestampText(text))
        return *ts;
    Timestamp ts;
    ts.at = parseDate(text, timestampFormatOf(ctx), &ts.nanos);
    return ts;
}

bool isYearMonth(sqlite3_value *kind) {
    return textOf(kind) == QLatin1String("Y");
}

// The value of interval text as Oracle writes it ("+01-06", "-3 04:05:06.5"); a number is
// already an interval's value.
double intervalOf(sqlite3_value *v, bool yearMonth) {
    // A stored number is already a count of months or seconds; only text is parsed, using the
    // field layout of its kind.
    if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT)
        return sqlite3_value_double(v);
    return parseIntervalText(textOf(v), yearMonth ? QStringLiteral("YEAR:9:MONTH")
                                                  : QStringLiteral("DAY:9:SECOND"));
}

} // namespace

void systimestamp(sqlite3_context *ctx, int, sqlite3_value **) {
    using namespace std::chrono;
    const qint64 micros =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // The microseconds are split into whole seconds and a fraction in nanoseconds:
    // 1700000000123456 µs gives 1700000000 s and 123456000 ns.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(micros / 1000000);
    resultTimestamp(ctx, Timestamp{at, int(micros % 1000000) * 1000});
}

void toTimestamp(sqlite3_context *ctx, int argc, sqlite3_value **a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    // Text in the stored timestamp form skips the format argument entirely.
    if (std::optional<Timestamp> ts = parseTimestampText(textOf(a[0])))
        return resultTimestamp(ctx, *ts);
    Timestamp ts;
    // The format argument counts only when it is present and not NULL.
    const QString format = argc >= 2 && !isNull(a[1]) ? textOf(a[1]) : timestampFormatOf(ctx);
    ts.at = parseDate(textOf(a[0]), format, &ts.nanos);
    resultTimestamp(ctx, ts);
}

void timestampText(sqlite3_context *ctx, int, sqlite3_value **a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const Timestamp ts = timestampOf(ctx, a[0]);
    // A NULL format falls back to the session's format; a[2] gives how many fraction digits are
    // written.
    const QString format = isNull(a[1]) ? timestampFormatOf(ctx) : textOf(a[1]);
    resultText(ctx, formatDate(ts.at, format, ts.nanos, intOf(a[2])));
}

void addSeconds(sqlite3_context *ctx, int argc, sqlite3_value **a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const Timestamp ts = timestampOf(ctx, a[0]);
    const double seconds = numberOf(a[1]);
    // The condition is written as a negation so that NaN, which fails every comparison, is
    // rejected too.
    if (!(std::fabs(seconds) < 1e12)) // past any date of the calendar (and NaN)
        raise(1841);
    // whole seconds and nanoseconds apart, so that no fraction is lost to a large count
    const double whole = std::floor(seconds);
    // Tracing -1.25 s from a fraction of 0.5 s: whole is -2 and the fraction is 0.75, so nanos is
    // 1250000000; that carries 1 into secs, giving secs -1 and nanos 250000000.
    qint64 nanos = qint64(ts.nanos) + std::llround((seconds - whole) * 1e9);
    qint64 secs = qint64(whole) + nanos / 1000000000;
    nanos %= 1000000000;
    resultTimestamp(ctx, Timestamp{ts.at.addSecs(secs), int(nanos)});
}

// The same day n months on, which must exist (no last-day rule, unlike ADD_MONTHS): ORA-01839
// for 31 January + 1 month. A timestamp keeps its fraction; a date stays a date.
void addMonths(sqlite3_context *ctx, int argc, sqlite3_value **a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const Timestamp ts = timestampOf(ctx, a[0]);
    // Counting from the 1st keeps QDate from clamping the day: 31 Jan + 1 month lands on 1 Feb,
    // whose 28 or 29 days are fewer than 31, so ORA-01839 is raised.
    const QDate first = QDate(ts.at.date().year(), ts.at.date().month(), 1).addMonths(intOf(a[1]));
    if (!first.isValid())
        raise(1841);
    if (ts.at.date().day() > first.daysInMonth())
        raise(1839);
    resultTimestamp(ctx, Timestamp{QDateTime(QDate(first.year(), first.month(), ts.at.date().day()),
                                             ts.at.time()),
                                   ts.nanos});
}

void difference(sqlite3_context *ctx, int argc, sqlite3_value **a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const Timestamp x = timestampOf(ctx, a[0]), y = timestampOf(ctx, a[1]);
    // The whole seconds of x - y come from secsTo and the nanoseconds are added separately: 10.2 s
    // minus 9.7 s gives 1 + (-0.5) = 0.5.
    resultNumber(ctx, double(y.at.secsTo(x.at)) + double(x.nanos - y.nanos) / 1e9);
}

void intervalText(sqlite3_context *ctx, int, sqlite3_value **a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    // The letter 'Y' selects year-month; any other letter means day-second.
    const bool yearMonth = isYearMonth(a[1]);
    resultText(
        ctx, nevdb::intervalText(intervalOf(a[0], yearMonth), yearMonth, intOf(a[2]), intOf(a[3])));
}

void toInterval(sqlite3_context *ctx, int, sqlite3_value **a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultNumber(ctx, intervalOf(a[0], isYearMonth(a[1])));
}

void numberToInterval(sqlite3_context *ctx, int argc, sqlite3_value **a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const bool yearMonth = isYearMonth(a[2]);
    const QString unit = textOf(a[1]).trimmed().toUpper();
    const double n = numberOf(a[0]);
    // The two lists are read by the same index: HOUR is index 1, so 1.5 HOUR becomes 5400 seconds.
    static const QStringList dayUnits{"DAY", "HOUR", "MINUTE", "SECOND"};
    static const double kSecondsPer[] = {86400, 3600, 60, 1};
    if (yearMonth) {
        if (unit != QLatin1String("YEAR") && unit != QLatin1String("MONTH"))
            raise(1760);
        // an interval of years and months keeps whole months
        return resultNumber(ctx, std::trunc(unit == QLatin1String("YEAR") ? n * 12 : n));
    }
    const qsizetype u = dayUnits.indexOf(unit);
    if (u < 0)
        raise(1760);
    resultNumber(ctx, roundIntervalSeconds(n * kSecondsPer[u], 9));
}

// EXTRACT(field FROM value): the translator has checked that the value has the field.
void extract(sqlite3_context *ctx, int argc, sqlite3_value **a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const QString field = textOf(a[0]);
    const QString kind = textOf(a[2]);
    // 'D' marks a date or a timestamp; any other kind is an interval letter.
    if (kind == QLatin1String("D")) {
        const Timestamp ts = timestampOf(ctx, a[1]);
        const QDate d = ts.at.date();
        const QTime t = ts.at.time();
        const double value = field == QLatin1String("YEAR")     ? d.year()
                             : field == QLatin1String("MONTH")  ? d.month()
                             : field == QLatin1String("DAY")    ? d.day()
                             : field == QLatin1String("HOUR")   ? t.hour()
                             : field == QLatin1String("MINUTE") ? t.minute()
                                                                : t.second() + ts.nanos / 1e9;
        return resultNumber(ctx, value);
    }
    const double value = intervalOf(a[1], kind == QLatin1String("Y"));
    // Fields are taken from the magnitude and the sign is put back afterwards: -18 months gives
    // YEAR -1 and MONTH -6.
    const double sign = value < 0 ? -1 : 1;
    const double magnitude = std::fabs(value);
    if (kind == QLatin1String("Y")) {
        const double months = std::round(magnitude);
        return resultNumber(ctx, sign * (field == QLatin1String("YEAR") ? std::floor(months / 12)
                                                                        : std::fmod(months, 12)));
    }
    // 90061.5 seconds gives DAY 1, HOUR fmod(25, 24) = 1, MINUTE fmod(1501, 60) = 1 and SECOND
    // 1.5.
    const double seconds = roundIntervalSeconds(magnitude, 9);
    const double whole = std::floor(seconds);
    const double part = field == QLatin1String("DAY")    ? std::floor(whole / 86400)
                        : field == QLatin1String("HOUR") ? std::fmod(std::floor(whole / 3600), 24)
                        : field == QLatin1String("MINUTE")
                            ? std::fmod(std::floor(whole / 60), 60)
                            : roundIntervalSeconds(std::fmod(seconds, 60), 9);
    resultNumber(ctx, sign * part);
}

void store(sqlite3_context *ctx, char kind, sqlite3_value **a) {
    // A NULL for the fraction digits means 6; a NULL leading precision below means 2.
    const int fractional = isNull(a[4]) ? 6 : sqlite3_value_int(a[4]);
    if (kind == 'T')
        return resultTimestamp(ctx, roundFraction(timestampOf(ctx, a[0]), fractional));
    const bool yearMonth = kind == 'Y';
    double value = intervalOf(a[0], yearMonth);
    // The value is truncated or rounded before the precision check, so the check sees the value
    // that is stored.
    value = yearMonth ? std::trunc(value) : roundIntervalSeconds(value, fractional);
    checkIntervalPrecision(value, yearMonth, isNull(a[3]) ? 2 : sqlite3_value_int(a[3]));
    resultNumber(ctx, value);
}

} // namespace nevdb::datetime
