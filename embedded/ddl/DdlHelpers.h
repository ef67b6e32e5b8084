#pragma once

// What the DDL files share: quoting, storage names, sizes, sequence numbers and constraint
// copies. For embedded/ddl/ only.

#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/sql/Ast.h"
#include "embedded/sql/Parser.h"
#include "embedded/translate/Translator.h"

#include <QDateTime>
#include <cmath>
#include <optional>

namespace nevdb::ddl {

inline QString q(const QString &name) {
    return Translator::quoteName(name);
}
inline QString storageName(const QString &owner, const QString &name) {
    return q(owner + QLatin1Char('.') + name);
}

inline QString sqliteType(const QString &oracleType) {
    // an INTERVAL is kept as its number of months or seconds
    if (oracleType == QLatin1String("NUMBER") || oracleType == QLatin1String("FLOAT") ||
        oracleType.startsWith(QLatin1String("BINARY_")) ||
        oracleType.startsWith(QLatin1String("INTERVAL")))
        return QStringLiteral("NUMERIC");
    if (oracleType == QLatin1String("BLOB") || oracleType == QLatin1String("LONG RAW"))
        return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

inline qint64 bytesOf(const QString &size) {
    if (size.isEmpty())
        return 104857600;
    const QChar unit = size.back().toUpper();
    const qint64 n = size.left(size.size() - (unit.isLetter() ? 1 : 0)).toLongLong();
    switch (unit.toLatin1()) {
    case 'K':
        return n * 1024;
    case 'M':
        return n * 1024 * 1024;
    case 'G':
        return n * 1024 * 1024 * 1024;
    default:
        return n;
    }
}

inline QString now() {
    return dateText(QDateTime::currentDateTime());
}

// A sequence's number as written ("1E28" too). A bound beyond what the engine counts to
// (Oracle's default maximum is 1E28) is no bound: NULL.
inline QVariant sequenceBound(const QString &text) {
    if (text.isEmpty())
        return QVariant();
    const std::optional<double> n = parseNumber(text);
    if (!n)
        raise(1722);
    if (std::fabs(*n) >= 9.0e18)
        return QVariant();
    return QVariant(qint64(std::llround(*n)));
}

inline qint64 sequenceNumber(const QString &text) {
    const QVariant v = sequenceBound(text);
    if (v.isNull() && !text.isEmpty())
        raise(1426); // numeric overflow
    return v.toLongLong();
}

// A constraint of a statement for the dictionary: the statement's own tree stays with it,
// the CHECK condition is parsed again from its text.
inline ConstraintDef copyConstraint(const ConstraintDef &c) {
    ConstraintDef copy;
    copy.name = c.name;
    copy.type = c.type;
    copy.columns = c.columns;
    copy.refTable = c.refTable;
    copy.refColumns = c.refColumns;
    copy.deleteRule = c.deleteRule;
    copy.condition = c.condition;
    copy.notNull = c.notNull;
    copy.disabled = c.disabled;
    copy.defer = c.defer;
    copy.usingIndex = c.usingIndex;
    if (c.check)
        copy.check = parseExpression(c.condition);
    return copy;
}

} // namespace nevdb::ddl
