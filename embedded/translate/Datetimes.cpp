// TIMESTAMP and INTERVAL values in SQL: literals, arithmetic, comparisons and the functions
// of these types. A timestamp is kept as the text of a date with its fraction after it, so
// that dates and timestamps compare as they are; an INTERVAL YEAR TO MONTH as a number of
// months and an INTERVAL DAY TO SECOND as a number of seconds, so that intervals of a kind
// compare and add as numbers. Which a value is comes from its type, which the translator
// follows through every expression.

#include "Translator.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"

namespace nevdb {

namespace {

bool isIntervalLiteral(const Expr &e) {
    return e.kind == ExprKind::Function && e.parts.size() == 1 &&
           e.parts[0] == QLatin1String("NEVRAL$INTERVAL") && e.args.size() == 2;
}

// The kinds of value datetime arithmetic tells apart.
enum class Kind { Date, Timestamp, YearMonth, DaySecond, Other };

Kind kindOf(const ColumnInfo &t) {
    if (isDateType(t))
        return Kind::Date;
    if (isTimestampType(t))
        return Kind::Timestamp;
    if (isIntervalType(t))
        return isYearMonthType(t) ? Kind::YearMonth : Kind::DaySecond;
    return Kind::Other;
}

bool isDatetime(Kind k) {
    return k == Kind::Date || k == Kind::Timestamp;
}
bool isInterval(Kind k) {
    return k == Kind::YearMonth || k == Kind::DaySecond;
}

ColumnInfo intervalType(bool yearMonth, int leading, int fractional) {
    ColumnInfo t = typeNamed(yearMonth ? "INTERVAL YEAR TO MONTH" : "INTERVAL DAY TO SECOND");
    t.precision = leading;
    t.scale = yearMonth ? 0 : fractional;
    return t;
}

ColumnInfo timestampType(int fractional) {
    ColumnInfo t = typeNamed("TIMESTAMP");
    t.scale = fractional;
    return t;
}

QString kindLetter(const ColumnInfo &t) {
    return isYearMonthType(t) ? QStringLiteral("'Y'") : QStringLiteral("'S'");
}

// ORA-00932 naming the type that was expected and the one found (text of no known type is
// CHAR to Oracle).
[[noreturn]] void inconsistent(const ColumnInfo &expected, const ColumnInfo &got) {
    const auto name = [](const ColumnInfo &t) {
        return t.dataType.isEmpty() ? QStringLiteral("CHAR") : t.dataType;
    };
    raise(932, {name(expected), name(got)});
}

} // namespace

bool isTimestampType(const ColumnInfo &c) {
    return c.dataType == QLatin1String("TIMESTAMP");
}
bool isIntervalType(const ColumnInfo &c) {
    return c.dataType.startsWith(QLatin1String("INTERVAL "));
}
bool isYearMonthType(const ColumnInfo &c) {
    return c.dataType == QLatin1String("INTERVAL YEAR TO MONTH");
}

// INTERVAL 'text' fields: its value, read when the statement is translated.
std::optional<Translator::Typed> Translator::intervalLiteral(const Expr &e) {
    if (!isIntervalLiteral(e))
        return std::nullopt;
    const QString fields = e.args[1]->text;
    const bool yearMonth = isYearMonthFields(fields);
    const double value = parseIntervalText(e.args[0]->text, fields);
    const QStringList parts = fields.split(QLatin1Char(':'));
    // A literal without SECOND has no fraction; with it, six digits unless given.
    const bool seconds =
        parts.value(0) == QLatin1String("SECOND") || parts.value(2) == QLatin1String("SECOND");
    const int leading = parts.value(1).isEmpty() ? 2 : parts.value(1).toInt();
    const int fractional = parts.value(3).isEmpty() ? (seconds ? 6 : 0) : parts.value(3).toInt();
    return Typed{QString::number(value, 'g', 17), intervalType(yearMonth, leading, fractional)};
}

// A date, timestamp or interval where text is wanted (||): as Oracle writes it, in the
// session's format.
QString Translator::asText(const Typed &t) {
    if (isDateType(t.type))
        return QStringLiteral("ora_to_char(%1)").arg(t.sql);
    if (isTimestampType(t.type))
        return QStringLiteral("ora_ts_to_char(%1, NULL, %2)")
            .arg(t.sql, QString::number(t.type.scale < 0 ? 6 : t.type.scale));
    if (isIntervalType(t.type))
        return QStringLiteral("ora_interval_text(%1, %2, %3, %4)")
            .arg(t.sql, kindLetter(t.type), QString::number(std::max(t.type.precision, 0)),
                 QString::number(std::max(t.type.scale, 0)));
    return t.sql;
}

// l op r when either is a timestamp or an interval, or a date meets an interval: the result
// of Oracle's datetime arithmetic, or of the comparison; none for every other operation.
std::optional<Translator::Typed> Translator::datetimeOperation(const QString &op, const Typed &l,
                                                               const Typed &r) {
    const Kind lk = kindOf(l.type), rk = kindOf(r.type);
    const bool involved =
        lk == Kind::Timestamp || rk == Kind::Timestamp || isInterval(lk) || isInterval(rk);
    if (!involved)
        return std::nullopt;
    static const QStringList comparisons{"=", "<>", "<", ">", "<=", ">="};
    if (comparisons.contains(op)) {
        // Intervals compare with intervals of their kind, timestamps with dates and
        // timestamps; text meets the other side's type, as Oracle converts it implicitly.
        const auto operand = [&](const Typed &value, Kind own, const Typed &other,
                                 Kind theirs) -> QString {
            if (own == theirs || (isDatetime(own) && isDatetime(theirs)))
                return value.sql;
            const bool text = own == Kind::Other && !isNumberType(value.type);
            if (text)
                return isInterval(theirs) ? QStringLiteral("ora_to_interval(%1, %2)")
                                                .arg(value.sql, kindLetter(other.type))
                                          : QStringLiteral("ora_to_timestamp(%1)").arg(value.sql);
            if (theirs == Kind::Other && !isNumberType(other.type))
                return value.sql; // the text is converted to this side's type
            inconsistent(other.type, value.type);
        };
        const QString left = operand(l, lk, r, rk), right = operand(r, rk, l, lk);
        return Typed{QLatin1Char('(') + left + QLatin1Char(' ') + op + QLatin1Char(' ') + right +
                         QLatin1Char(')'),
                     typeNamed("NUMBER")};
    }
    const bool plus = op == QLatin1String("+"), minus = op == QLatin1String("-");
    const QString sign = minus ? QStringLiteral("-") : QString();
    if (plus || minus) {
        // a datetime moved by an interval (the interval may stand first in a sum)
        if ((isDatetime(lk) && isInterval(rk)) || (plus && isInterval(lk) && isDatetime(rk))) {
            const Typed &at = isDatetime(lk) ? l : r;
            const Typed &by = isDatetime(lk) ? r : l;
            if (isYearMonthType(by.type))
                return Typed{
                    QStringLiteral("ora_add_interval_months(%1, %2(%3))").arg(at.sql, sign, by.sql),
                    at.type};
            if (isTimestampType(at.type))
                return Typed{QStringLiteral("ora_ts_add(%1, %2(%3))").arg(at.sql, sign, by.sql),
                             timestampType(std::max(at.type.scale, by.type.scale))};
            return Typed{
                QStringLiteral("ora_date_add(%1, %2(%3) / 86400.0)").arg(at.sql, sign, by.sql),
                at.type};
        }
        if (isDatetime(lk) && isDatetime(rk)) {
            if (plus)
                raise(30087);
            const int fractional = std::max(lk == Kind::Timestamp ? l.type.scale : 0,
                                            rk == Kind::Timestamp ? r.type.scale : 0);
            return Typed{QStringLiteral("ora_ts_diff(%1, %2)").arg(l.sql, r.sql),
                         intervalType(false, 9, fractional)};
        }
        // a timestamp and a number of days: a DATE, as Oracle gives it
        if ((lk == Kind::Timestamp && isNumberType(r.type)) ||
            (plus && isNumberType(l.type) && rk == Kind::Timestamp)) {
            const Typed &at = lk == Kind::Timestamp ? l : r;
            const Typed &days = lk == Kind::Timestamp ? r : l;
            return Typed{QStringLiteral("ora_date_add(%1, %2%3)").arg(at.sql, sign, asNumber(days)),
                         typeNamed("DATE")};
        }
        if (isInterval(lk) && lk == rk)
            return Typed{
                QStringLiteral("(%1 %2 %3)").arg(l.sql, op, r.sql),
                intervalType(lk == Kind::YearMonth, 9, std::max(l.type.scale, r.type.scale))};
        raise(30081);
    }
    // an interval times or divided by a number; a year-month interval keeps whole months
    const bool times = op == QLatin1String("*"), divided = op == QLatin1String("/");
    if ((times && isInterval(lk) && isNumberType(r.type)) ||
        (times && isNumberType(l.type) && isInterval(rk)) ||
        (divided && isInterval(lk) && isNumberType(r.type))) {
        const Typed &interval = isInterval(lk) ? l : r;
        const Typed &number = isInterval(lk) ? r : l;
        QString sql = times ? QStringLiteral("(%1 * %2)").arg(interval.sql, asNumber(number))
                            : QStringLiteral("ora_div(%1, %2)").arg(interval.sql, number.sql);
        if (isYearMonthType(interval.type))
            sql = QStringLiteral("ora_trunc(%1)").arg(sql);
        return Typed{sql, interval.type};
    }
    if (isInterval(lk) || isInterval(rk))
        raise(30081);
    inconsistent(typeNamed("NUMBER"), lk == Kind::Timestamp ? l.type : r.type);
}

// The functions of timestamps and intervals, and TO_CHAR of one; none for any other.
std::optional<Translator::Typed> Translator::datetimeFunction(const Expr &e, Scope &scope) {
    const QString &name = e.parts[0];
    const auto arg = [&](size_t i) { return expr(*e.args[i], scope); };
    if (name == QLatin1String("TO_TIMESTAMP")) {
        Typed t = sqliteCall(e, scope, "ora_to_timestamp", "TIMESTAMP", 1, 3);
        t.type = timestampType(9);
        return t;
    }
    if (name == QLatin1String("TO_CHAR")) {
        checkArgs(e, 1, 3);
        // the value once: translating it twice would name its variables twice
        const Typed value = arg(0);
        QStringList rest;
        for (size_t i = 1; i < e.args.size(); ++i)
            rest.append(arg(i).sql);
        if (isIntervalType(value.type)) // the format is not used for intervals, as in Oracle
            return Typed{asText(value), typeNamed("VARCHAR2")};
        if (isTimestampType(value.type))
            return Typed{QStringLiteral("ora_ts_to_char(%1, %2, %3)")
                             .arg(value.sql, rest.isEmpty() ? QStringLiteral("NULL") : rest[0],
                                  QString::number(value.type.scale < 0 ? 6 : value.type.scale)),
                         typeNamed("VARCHAR2")};
        rest.prepend(value.sql);
        return Typed{QStringLiteral("ora_to_char(%1)").arg(rest.join(QStringLiteral(", "))),
                     typeNamed("VARCHAR2")};
    }
    if (name == QLatin1String("EXTRACT")) {
        static const QStringList fields{"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
        if (e.text != QLatin1String("FROM") || e.args.size() != 2 ||
            !fields.contains(e.args[0]->text))
            raise(905); // EXTRACT(a, b): missing keyword, as Oracle reads it
        const QString field = e.args[0]->text;
        const Typed value = arg(1);
        const Kind k = kindOf(value.type);
        static const QStringList dateFields{"YEAR", "MONTH", "DAY"};
        static const QStringList dayFields{"DAY", "HOUR", "MINUTE", "SECOND"};
        const bool valid = k == Kind::Date ? dateFields.contains(field)
                           : k == Kind::YearMonth
                               ? field == QLatin1String("YEAR") || field == QLatin1String("MONTH")
                           : k == Kind::DaySecond ? dayFields.contains(field)
                                                  : true;
        if (!valid)
            raise(30076);
        const QString kind = isInterval(k) ? kindLetter(value.type) : QStringLiteral("'D'");
        return Typed{QStringLiteral("ora_extract('%1', %2, %3)").arg(field, value.sql, kind),
                     typeNamed("NUMBER")};
    }
    const bool toYm = name == QLatin1String("NUMTOYMINTERVAL");
    if (toYm || name == QLatin1String("NUMTODSINTERVAL")) {
        checkArgs(e, 2, 2);
        return Typed{QStringLiteral("ora_numto_interval(%1, %2, '%3')")
                         .arg(asNumber(arg(0)), arg(1).sql, toYm ? "Y" : "S"),
                     intervalType(toYm, 9, 9)};
    }
    const bool textYm = name == QLatin1String("TO_YMINTERVAL");
    if (textYm || name == QLatin1String("TO_DSINTERVAL")) {
        checkArgs(e, 1, 1);
        return Typed{
            QStringLiteral("ora_to_interval(%1, '%2')").arg(arg(0).sql, textYm ? "Y" : "S"),
            intervalType(textYm, 9, 9)};
    }
    return std::nullopt;
}

} // namespace nevdb
