#pragma once

// The values PL/SQL computes with, and its errors: what the interpreter's parts share.

#include "Interpreter.h"
#include "embedded/OraError.h"

#include <QVariant>
#include <cmath>

namespace nevdb::plsql {

constexpr int kNoDataFound = 100;
constexpr int kUserException = -1; // internal: no ORA- number; SQLCODE gives +1

PlsqlError fromOra(const OraError &e);
// What SQL and the caller of a block see of a PL/SQL error: an unhandled user exception is
// ORA-06510, NO_DATA_FOUND ORA-01403, any other its own code and text.
OraError toOra(const PlsqlError &e);
[[noreturn]] void fail(int code, const QString &text);
[[noreturn]] void valueError(const QString &detail);
inline bool isNumeric(const QVariant &v) {
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::Int ||
           t == QMetaType::ULongLong;
}
// A number's value, read in place for the two kinds PL/SQL makes (Qt's general conversion is
// what a loop's arithmetic spent most of its time in).
inline double numericValue(const QVariant &v) {
    const int t = v.typeId();
    if (t == QMetaType::LongLong)
        return double(*static_cast<const qlonglong *>(v.constData()));
    if (t == QMetaType::Double)
        return *static_cast<const double *>(v.constData());
    return v.toDouble();
}
double toNumber(const QVariant &v);
// A whole number is kept as one (it prints and binds as an integer).
inline QVariant numberValue(double d) {
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        return QVariant(qlonglong(d));
    return QVariant(d);
}
QString textOf(const QVariant &v);
// NULL as PL/SQL sees it: no value, or an empty text.
bool isNull(const QVariant &v);

} // namespace nevdb::plsql
