#pragma once

// Oracle's value semantics on top of SQLite's storage classes: numbers as text, dates, the
// date format models of TO_CHAR and TO_DATE, the number format models of TO_CHAR.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace nevdb {

// How Oracle writes a number as text: no trailing zeros, no leading zero before the decimal
// point (".5", "-.25"), no exponent for ordinary magnitudes.
QString numberText(double value);
QString numberText(qint64 value);

// A number read from text as TO_NUMBER does (blanks around allowed); nullopt when invalid.
std::optional<double> parseNumber(const QString &text);

// Dates are kept as text "YYYY-MM-DD HH:MM:SS", which sorts in time order.
QString dateText(const QDateTime &dt);
std::optional<QDateTime> parseDateText(const QString &text);

// A TIMESTAMP: the date and time to the second, and the fraction of the second in
// nanoseconds. Kept as text "YYYY-MM-DD HH:MM:SS[.f...]" with the fraction's trailing zeros
// dropped, so that timestamps and dates compare and sort as text, and a timestamp without a
// fraction is the text of the date.
struct Timestamp {
    QDateTime at;
    int nanos = 0;
};
QString timestampText(const Timestamp &ts);
std::optional<Timestamp> parseTimestampText(const QString &text);
// The fraction rounded to `digits` decimals (a TIMESTAMP(p) keeps p).
Timestamp roundFraction(const Timestamp &ts, int digits);

// Where values travel without their column's type (PL/SQL variables, binds), a TIMESTAMP and
// an INTERVAL carry their type's precision with them, so that they print as Oracle prints them
// and bind as the engine keeps them (text and a number).
struct TypedTimestamp {
    Timestamp value;
    int fractional = 6;
};
struct Interval {
    double value = 0; // months or seconds
    bool yearMonth = false;
    int leading = 2;
    int fractional = 6;
};

// TO_CHAR(date, format) and TO_DATE(text, format) with Oracle's format elements (YYYY, YY,
// RR, MM, MON, MONTH, DD, DY, DAY, HH, HH12, HH24, MI, SS, AM/PM, J-less subset, quoted text,
// punctuation, FX and FM). Errors raise ORA-01821, ORA-01861, ORA-01843, ORA-01847. The
// fraction elements FF, FF1 to FF9 and the radix X write `nanos`; parseDate reads them only
// when given where to put the fraction (ORA-01821 otherwise, as TO_DATE refuses them). FF
// alone writes `fractionDigits` digits (the precision of the timestamp's type).
QString formatDate(const QDateTime &dt, const QString &format, int nanos = 0,
                   int fractionDigits = 9);
QDateTime parseDate(const QString &text, const QString &format, int *nanos = nullptr);

// INTERVAL values: YEAR TO MONTH kept as a number of months, DAY TO SECOND as a number of
// seconds (exact to the microsecond for any span of centuries).
//
// The value of interval text for its fields, written "FIRST:leading precision:LAST" ("DAY::SECOND",
// "YEAR:3:"; an empty LAST is FIRST): ORA-01867 for text that does not match the fields,
// ORA-01873 for a leading field of more digits than its precision (2 unless given), ORA-30089
// for fields in the wrong order, ORA-30088 for a leading precision past 9.
double parseIntervalText(const QString &text, const QString &fields);
// Whether the fields are YEAR, MONTH or YEAR TO MONTH.
bool isYearMonthFields(const QString &fields);
// Oracle's text of an interval: "+01-06", "-03 04:05:06.500000", the leading field at least
// `leading` digits wide, `fractional` digits of the second (none for 0).
QString intervalText(double value, bool yearMonth, int leading, int fractional);
// ORA-01873 when the leading field (years or days) of the value needs more than `leading`
// digits (or is no number). intervalText raises it past nine digits.
void checkIntervalPrecision(double value, bool yearMonth, int leading);
// The value rounded as an INTERVAL DAY TO SECOND(fractional) keeps it.
double roundIntervalSeconds(double seconds, int fractional);

// TO_CHAR(number, format) with the elements 9, 0, '.', ',', D, G, FM, S, MI, $.
QString formatNumber(double value, const QString &format);

// ROUND and TRUNC of numbers to `places` decimal places (negative: left of the point),
// computed on the decimal text so that ROUND(2.675, 2) is 2.68 as in Oracle.
double roundNumber(double value, int places);
double truncNumber(double value, int places);

// ROUND and TRUNC of dates by format (DD, MM, MON, YYYY, YEAR, HH, HH24, MI, Q, D, DAY, IW).
QDateTime truncDate(const QDateTime &dt, const QString &format);
QDateTime roundDate(const QDateTime &dt, const QString &format);

} // namespace nevdb

Q_DECLARE_METATYPE(nevdb::TypedTimestamp)
Q_DECLARE_METATYPE(nevdb::Interval)
