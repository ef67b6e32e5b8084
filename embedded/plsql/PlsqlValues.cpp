#include "PlsqlValues.h"

#include "embedded/Values.h"

#include <cmath>

namespace nevdb::plsql {

PlsqlError fromOra(const OraError &e) {
    PlsqlError p;
    p.code = e.code() == 1403 ? kNoDataFound : e.code();
    p.message = e.message();
    return p;
}

OraError toOra(const PlsqlError &e) {
    if (e.code == kUserException)
        return OraError(6510, QStringLiteral("PL/SQL: unhandled user-defined exception"));
    if (e.code == kNoDataFound)
        return OraError(1403, QStringLiteral("no data found"));
    return OraError(e.code, withoutOraPrefix(e.message));
}

[[noreturn]] void fail(int code, const QString &text) {
    PlsqlError e;
    e.code = code;
    e.message = oraMessage(code, text);
    throw e;
}

[[noreturn]] void valueError(const QString &detail) {
    fail(6502, QStringLiteral("PL/SQL: numeric or value error: ") + detail);
}

double toNumber(const QVariant &v) {
    if (isNumeric(v))
        return numericValue(v);
    if (v.typeId() == QMetaType::Bool)
        valueError(QStringLiteral("BOOLEAN used as a number"));
    const std::optional<double> n = parseNumber(v.toString());
    if (!n)
        fail(6502, QStringLiteral(
                       "PL/SQL: numeric or value error: character to number conversion error"));
    return *n;
}

QString textOf(const QVariant &v) {
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::Double)
        return numberText(v.toDouble());
    if (isNumeric(v))
        return numberText(v.toLongLong());
    if (v.typeId() == QMetaType::Bool)
        valueError(QStringLiteral("BOOLEAN used as text"));
    if (v.typeId() == QMetaType::QDateTime)
        return dateText(v.toDateTime());
    if (v.metaType() == QMetaType::fromType<Interval>()) {
        const Interval i = v.value<Interval>();
        return intervalText(i.value, i.yearMonth, i.leading, i.fractional);
    }
    if (v.metaType() == QMetaType::fromType<TypedTimestamp>()) // without a session's format
        return timestampText(v.value<TypedTimestamp>().value);
    return v.toString();
}

bool isNull(const QVariant &v) {
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace nevdb::plsql
