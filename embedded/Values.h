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

// TO_CHAR(date, format) and TO_DATE(text, format) with Oracle's format elements (YYYY, YY,
// RR, MM, MON, MONTH, DD, DY, DAY, HH, HH12, HH24, MI, SS, AM/PM, J-less subset, quoted text,
// punctuation, FX and FM). Errors raise ORA-01821, ORA-01861, ORA-01843, ORA-01847.
QString formatDate(const QDateTime &dt, const QString &format);
QDateTime parseDate(const QString &text, const QString &format);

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
