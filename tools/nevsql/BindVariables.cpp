/*
 * Holds SQL*Plus bind variables in a map keyed by upper-case name. declare() checks a type text
 * against the types SQL*Plus accepts and stores a fresh entry, which replaces any earlier one of
 * that name and so drops its value. find() looks a name up in any case. set() stores a value
 * converted to the variable's kind.
 */
#include "BindVariables.h"

#include <QRegularExpression>

namespace nevsql {

QString BindVariables::usage() {
    return QStringLiteral(
        "Usage: VAR[IABLE] [ <variable> [ NUMBER | CHAR | CHAR (n [CHAR|BYTE]) |\n"
        "                    VARCHAR2 (n [CHAR|BYTE]) | NCHAR | NCHAR (n) |\n"
        "                    NVARCHAR2 (n) | CLOB | NCLOB | BINARY_FLOAT | BINARY_DOUBLE ] ]");
}

// The type text is first collapsed to single blanks and then matched in any case; group 1 is the
// base type and group 2 the optional size. A name must start with a letter and be at most 30
// characters long.
QString BindVariables::declare(const QString &name, const QString &type) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(NUMBER|BINARY_FLOAT|BINARY_DOUBLE|CLOB|NCLOB|CHAR|NCHAR|VARCHAR2|)"
                       R"(NVARCHAR2)\s*(?:\(\s*(\d+)\s*(?:CHAR|BYTE)?\s*\))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression identifier(QStringLiteral(R"(^[A-Za-z][\w$#]{0,29}$)"));
    const QRegularExpressionMatch m = pattern.match(type.simplified());
    if (!m.hasMatch() || !identifier.match(name).hasMatch())
        return usage();
    BindVariable v;
    const QString base = m.captured(1).toUpper();
    const bool sized = !m.captured(2).isEmpty();
    const int size = m.captured(2).toInt();
    // NUMBER, BINARY_FLOAT and BINARY_DOUBLE count as numbers; every other type holds text.
    v.number = base == QLatin1String("NUMBER") || base.startsWith(QLatin1String("BINARY_"));
    if (base == QLatin1String("VARCHAR2") || base == QLatin1String("NVARCHAR2")) {
        if (!sized) // a VARCHAR2 needs its length
            return usage();
        v.width = size;
    } else if (base == QLatin1String("CHAR") || base == QLatin1String("NCHAR")) {
        // A CHAR or NCHAR without a size is one character wide, so "CHAR" is listed as CHAR(1).
        v.width = sized ? size : 1;
    } else if (sized) {
        return usage();
    }
    // For example, VARCHAR2(40000) is refused here and nothing is stored.
    if (v.width < 0 || v.width > 32767)
        return QStringLiteral("SP2-0652: Illegal variable size specified");
    // For example, "varchar2 ( 30 char )" is listed as "VARCHAR2(30)". A type of width 0, such as
    // NUMBER or CLOB, keeps its bare name.
    v.type = v.width > 0 ? QStringLiteral("%1(%2)").arg(base).arg(v.width) : base;
    variables_.insert(name.toUpper(), v);
    return QString();
}

const BindVariable *BindVariables::find(const QString &name) const {
    auto it = variables_.constFind(name.toUpper());
    return it == variables_.constEnd() ? nullptr : &*it;
}

void BindVariables::set(const QString &name, const QVariant &value) {
    auto it = variables_.find(name.toUpper());
    if (it == variables_.end())
        return;
    // A name that was never declared is ignored. A null, or an empty text for a text variable,
    // leaves the value null. A number variable keeps a double, so "42" is stored as 42.0, and a
    // text variable keeps the text.
    if (value.isNull() || (!it->number && value.toString().isEmpty()))
        it->value = QVariant();
    else if (it->number)
        it->value = value.toDouble();
    else
        it->value = value.toString();
}

} // namespace nevsql
