// Interval literals in date arithmetic: `sysdate - interval '7' day`,
// `d + interval '1-6' year to month`. A DATE has no fraction of a second, and the engine has
// no INTERVAL type: a literal is read when the statement is translated, as days (DAY to
// SECOND) or months (YEAR to MONTH), and stands only beside a date it is added to or
// subtracted from.

#include "Translator.h"
#include "embedded/OraError.h"

#include <QRegularExpression>

namespace nevdb {

namespace {

bool isInterval(const Expr &e) {
    return e.kind == ExprKind::Function && e.parts.size() == 1 &&
           e.parts[0] == QLatin1String("NEVRAL$INTERVAL") && e.args.size() == 2;
}

struct Interval {
    bool months = false; // YEAR, MONTH, YEAR TO MONTH
    double amount = 0;   // months, or days
};

// The value of INTERVAL 'text' units: ORA-01867 for text that does not match the units,
// ORA-01873 for a leading field of more digits than its precision (2 unless given).
Interval readInterval(const QString &text, const QString &fields) {
    const QStringList s = fields.split(QLatin1Char(':'));
    const QString first = s.value(0), last = s.value(2).isEmpty() ? first : s.value(2);
    static const QStringList order{"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    const qsizetype from = order.indexOf(first), to = order.indexOf(last);
    const bool yearMonth = from <= 1;
    if (to < from || (yearMonth && to > 1) || (!yearMonth && to < 2))
        raise(30089);
    // Each field of the text, with the separator before it: '-' between years and months,
    // ' ' between days and hours, ':' between hours, minutes and seconds.
    QString pattern = QStringLiteral("^\\s*([-+])?");
    for (qsizetype f = from; f <= to; ++f) {
        if (f > from)
            pattern += f == 1   ? QStringLiteral("-")
                       : f == 3 ? QStringLiteral(" +")
                                : QStringLiteral(":");
        pattern += f == 5 ? QStringLiteral("(\\d+(?:\\.\\d*)?|\\.\\d+)") : QStringLiteral("(\\d+)");
    }
    pattern += QStringLiteral("\\s*$");
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    if (!m.hasMatch())
        raise(1867);
    const int leading = s.value(1).isEmpty() ? 2 : s.value(1).toInt();
    if (m.captured(2).section(QLatin1Char('.'), 0, 0).size() > leading)
        raise(1873);
    static const double kDaysPer[] = {0, 0, 1, 1.0 / 24, 1.0 / 1440, 1.0 / 86400};
    Interval value;
    value.months = yearMonth;
    for (qsizetype f = from; f <= to; ++f) {
        const double n = m.captured(int(f - from) + 2).toDouble();
        // Fields after the first stay within their unit, as Oracle checks them.
        if (f > from && ((f == 1 && n > 11) || (f == 3 && n > 23) || (f >= 4 && n >= 60)))
            raise(1867);
        value.amount += yearMonth ? (f == 0 ? n * 12 : n) : n * kDaysPer[f];
    }
    if (m.captured(1) == QLatin1String("-"))
        value.amount = -value.amount;
    return value;
}

} // namespace

// date ± interval and interval + date; anything else with an interval is ORA-30081.
std::optional<Translator::Typed> Translator::intervalArithmetic(const Expr &e, Scope &scope) {
    if (e.args.size() != 2 || !(isInterval(*e.args[0]) || isInterval(*e.args[1])))
        return std::nullopt;
    const bool plus = e.text == QLatin1String("+");
    const bool leftInterval = isInterval(*e.args[0]);
    if ((!plus && e.text != QLatin1String("-")) || (leftInterval && !plus) ||
        (leftInterval && isInterval(*e.args[1])))
        raise(30081);
    const Expr &literal = *e.args[leftInterval ? 0 : 1];
    Interval value = readInterval(literal.args[0]->text, literal.args[1]->text);
    const Typed date = expr(*e.args[leftInterval ? 1 : 0], scope);
    if (!isDateType(date.type))
        raise(30081);
    if (!plus)
        value.amount = -value.amount;
    const QString amount = QString::number(value.amount, 'g', 17);
    return Typed{value.months
                     ? QStringLiteral("ora_add_interval_months(%1, %2)").arg(date.sql, amount)
                     : QStringLiteral("ora_date_add(%1, %2)").arg(date.sql, amount),
                 typeNamed("DATE")};
}

// An interval anywhere else: no type of the engine holds one.
void Translator::refuseInterval(const Expr &e) {
    if (isInterval(e))
        raiseUnsupported(QStringLiteral("an INTERVAL value other than added to or subtracted "
                                        "from a date"));
}

} // namespace nevdb
