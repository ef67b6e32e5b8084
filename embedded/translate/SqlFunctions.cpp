#include "SqlFunctions.h"

#include "DatetimeFunctions.h"
#include "PackageFunctions.h"
#include "SqlFunctionArgs.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/catalog/Dictionary.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>

namespace nevdb {

// ---- the value helpers every function file shares (SqlFunctionArgs.h) ----

bool anyNull(int argc, Args argv) {
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return true;
    return false;
}

double numberOf(sqlite3_value *v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default: {
        const std::optional<double> n = parseNumber(textOf(v));
        if (!n)
            raise(1722);
        return *n;
    }
    }
}

// A whole number argument (a position, a length, a count of months); one past int's range
// stands at its end, where the function's own limits then answer.
int intOf(sqlite3_value *v) {
    const double n = std::trunc(numberOf(v));
    if (std::isnan(n))
        raise(1722);
    return int(std::clamp(n, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

QDateTime dateOf(sqlite3_context *ctx, sqlite3_value *v) {
    const QString text = textOf(v);
    if (std::optional<QDateTime> dt = parseDateText(text))
        return *dt;
    // Text in the session's date format, converted as Oracle converts it implicitly.
    SessionContext *s = sessionOf(ctx);
    return parseDate(text, s ? s->dateFormat() : QStringLiteral("DD-MON-RR"));
}

bool isDateValue(sqlite3_value *v) {
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    // a DATE, or a TIMESTAMP (its fraction after the date's 19 characters)
    const int bytes = sqlite3_value_bytes(v);
    return (bytes == 19 || (bytes > 20 && bytes <= 29)) &&
           (bytes == 19 ? parseDateText(textOf(v)).has_value()
                        : parseTimestampText(textOf(v)).has_value());
}

void resultNumber(sqlite3_context *ctx, double value) {
    if (std::isnan(value)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (value == std::floor(value) && std::fabs(value) < 9.0e15)
        sqlite3_result_int64(ctx, sqlite3_int64(value));
    else
        sqlite3_result_double(ctx, value);
}

// A date past Oracle's calendar (or none: QDate's arithmetic past its own range) is an error,
// never an empty text that would read as NULL.
void resultDate(sqlite3_context *ctx, const QDateTime &dt) {
    if (!dt.isValid() || dt.date().year() < -4712 || dt.date().year() > 9999)
        raise(1841);
    resultText(ctx, dateText(dt));
}

namespace {

// Runs a function body; an ORA- error becomes the SQLite error text the session maps back.
template <typename Body> void guarded(sqlite3_context *ctx, const Body &body) {
    try {
        body();
    } catch (const OraError &e) {
        sqlite3_result_error(ctx, e.message().toUtf8().constData(), -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) { // nothing may unwind through SQLite's C frames
        sqlite3_result_error(ctx, "ORA-00600: internal error code, arguments: [unexpected error]",
                             -1);
    }
}

using Impl = void (*)(sqlite3_context *, int, Args);

// ---- strings ----

// The longest text a function may give: a VARCHAR2 of SQL (4,000 bytes), or of PL/SQL (32,767)
// while the interpreter evaluates one of its expressions here.
qsizetype textLimit(sqlite3_context *ctx) {
    SessionContext *s = sessionOf(ctx);
    return s ? s->textLimit() : 4000;
}

// A result past the limit: ORA-01489 in SQL, ORA-06502 in PL/SQL.
[[noreturn]] void textTooLong(qsizetype limit) {
    if (limit > 4000)
        throw OraError(6502, QStringLiteral("PL/SQL: numeric or value error: character string "
                                            "buffer too small"));
    raise(1489);
}

void concat(sqlite3_context *ctx, int, Args a) {
    const qsizetype limit = textLimit(ctx);
    if (qsizetype(sqlite3_value_bytes(a[0])) + sqlite3_value_bytes(a[1]) > limit)
        textTooLong(limit);
    resultText(ctx, textOf(a[0]) + textOf(a[1]));
}

void substr(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const QString s = textOf(a[0]);
    int pos = intOf(a[1]);
    if (pos == 0)
        pos = 1;
    if (pos < 0)
        pos = int(s.size()) + pos + 1;
    if (pos < 1 || pos > s.size())
        return sqlite3_result_null(ctx);
    if (argc == 3) {
        const int len = intOf(a[2]);
        if (len < 1)
            return sqlite3_result_null(ctx);
        return resultText(ctx, s.mid(pos - 1, len));
    }
    resultText(ctx, s.mid(pos - 1));
}

void instr(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const QString s = textOf(a[0]);
    const QString sub = textOf(a[1]);
    const int start = argc >= 3 ? intOf(a[2]) : 1;
    const int occurrence = argc >= 4 ? intOf(a[3]) : 1;
    if (start == 0 || occurrence < 1)
        return sqlite3_result_int64(ctx, 0);
    int found = 0;
    if (start > 0) {
        qsizetype from = start - 1;
        for (int k = 0; k < occurrence; ++k) {
            found = int(s.indexOf(sub, from)) + 1;
            if (found == 0)
                break;
            from = found;
        }
    } else {
        qsizetype from = s.size() + start;
        for (int k = 0; k < occurrence; ++k) {
            found = from < 0 ? 0 : int(s.lastIndexOf(sub, from)) + 1;
            if (found == 0)
                break;
            from = found - 2;
        }
    }
    sqlite3_result_int64(ctx, found);
}

void length(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, textOf(a[0]).size());
}

void padText(sqlite3_context *ctx, int argc, Args a, bool left) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const QString s = textOf(a[0]);
    int width = intOf(a[1]);
    const QString fill = argc == 3 ? textOf(a[2]) : QStringLiteral(" ");
    if (width <= 0)
        return sqlite3_result_null(ctx);
    // SQL gives at most a VARCHAR2's 4,000 bytes, as Oracle cuts it; PL/SQL refuses more
    // than its 32,767. Either way no billion-character string is ever built.
    const qsizetype limit = textLimit(ctx);
    if (width > limit) {
        if (limit > 4000)
            textTooLong(limit);
        width = int(limit);
    }
    if (s.size() >= width)
        return resultText(ctx, s.left(width));
    QString padding;
    while (padding.size() < width - s.size())
        padding += fill;
    padding.truncate(width - s.size());
    QString result = left ? padding + s : s + padding;
    while (result.toUtf8().size() > limit) // multi-byte characters: cut to the bytes
        result.chop(1);
    resultText(ctx, result);
}
void lpad(sqlite3_context *ctx, int argc, Args a) {
    padText(ctx, argc, a, true);
}
void rpad(sqlite3_context *ctx, int argc, Args a) {
    padText(ctx, argc, a, false);
}

QString trimmed(const QString &s, const QString &set, bool leading, bool trailing) {
    int start = 0, end = int(s.size());
    if (leading)
        while (start < end && set.contains(s[start]))
            ++start;
    if (trailing)
        while (end > start && set.contains(s[end - 1]))
            --end;
    return s.mid(start, end - start);
}

// ora_trim(mode, set, text): mode B, L or T.
void trim3(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const QString mode = textOf(a[0]);
    resultText(ctx, trimmed(textOf(a[2]), textOf(a[1]), mode != QLatin1String("T"),
                            mode != QLatin1String("L")));
}
void ltrim(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    resultText(ctx,
               trimmed(textOf(a[0]), argc == 2 ? textOf(a[1]) : QStringLiteral(" "), true, false));
}
void rtrim(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    resultText(ctx,
               trimmed(textOf(a[0]), argc == 2 ? textOf(a[1]) : QStringLiteral(" "), false, true));
}

void replace(sqlite3_context *ctx, int argc, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    QString s = textOf(a[0]);
    const QString from = textOf(a[1]);
    if (from.isEmpty())
        return resultText(ctx, s);
    const QString to = argc == 3 ? textOf(a[2]) : QString();
    // Its length is known before it is built: past the limit it is never made.
    const qsizetype limit = textLimit(ctx);
    if (s.size() + s.count(from) * (to.size() - from.size()) > limit)
        textTooLong(limit);
    s.replace(from, to);
    if (s.toUtf8().size() > limit)
        textTooLong(limit);
    resultText(ctx, s);
}

// TRANSLATE(s, from, to): each character of `from` becomes the one at its place in `to`, or
// goes when `to` is shorter; a NULL argument gives NULL ('' is NULL too).
void translate(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2]))
        return sqlite3_result_null(ctx);
    const QString s = textOf(a[0]), from = textOf(a[1]), to = textOf(a[2]);
    if (s.isEmpty() || from.isEmpty() || to.isEmpty())
        return sqlite3_result_null(ctx);
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const qsizetype at = from.indexOf(c);
        if (at < 0)
            out.append(c);
        else if (at < to.size())
            out.append(to[at]);
    }
    resultText(ctx, out);
}

void upper(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(a[0]).toUpper());
}
void lower(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(a[0]).toLower());
}
void initcap(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    QString s = textOf(a[0]).toLower();
    bool start = true;
    for (QChar &c : s) {
        if (c.isLetterOrNumber()) {
            if (start)
                c = c.toUpper();
            start = false;
        } else {
            start = true;
        }
    }
    resultText(ctx, s);
}
void chr(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, QString(QChar(char16_t(intOf(a[0]) & 0xFFFF))));
}
void ascii(sqlite3_context *ctx, int, Args a) {
    const QString s = textOf(a[0]);
    if (s.isEmpty())
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, s[0].unicode());
}

// ---- numbers ----

void num(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultNumber(ctx, numberOf(a[0]));
}
void divide(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const double d = numberOf(a[1]);
    if (d == 0.0)
        raise(1476);
    resultNumber(ctx, numberOf(a[0]) / d);
}
void mod(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const double m = numberOf(a[0]), n = numberOf(a[1]);
    resultNumber(ctx, n == 0.0 ? m : m - n * std::trunc(m / n));
}
void sign(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const double v = numberOf(a[0]);
    sqlite3_result_int64(ctx, v > 0 ? 1 : v < 0 ? -1 : 0);
}
void absolute(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultNumber(ctx, std::fabs(numberOf(a[0])));
}
void floorFn(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultNumber(ctx, std::floor(numberOf(a[0])));
}
void ceilFn(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultNumber(ctx, std::ceil(numberOf(a[0])));
}
void power(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    resultNumber(ctx, std::pow(numberOf(a[0]), numberOf(a[1])));
}
void squareRoot(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const double v = numberOf(a[0]);
    if (v < 0)
        throw OraError(1428, QStringLiteral("argument '%1' is out of range").arg(numberText(v)));
    resultNumber(ctx, std::sqrt(v));
}

// TRUNC and ROUND work on dates and numbers alike.
void truncOrRound(sqlite3_context *ctx, int argc, Args a, bool round) {
    if (isNull(a[0]) || (argc == 2 && isNull(a[1])))
        return sqlite3_result_null(ctx);
    if (isDateValue(a[0])) {
        const QDateTime dt = dateOf(ctx, a[0]);
        const QString fmt = argc == 2 ? textOf(a[1]) : QString();
        return resultDate(ctx, round ? roundDate(dt, fmt) : truncDate(dt, fmt));
    }
    const int places = argc == 2 ? intOf(a[1]) : 0;
    const double v = numberOf(a[0]);
    resultNumber(ctx, round ? roundNumber(v, places) : truncNumber(v, places));
}
void trunc(sqlite3_context *ctx, int argc, Args a) {
    truncOrRound(ctx, argc, a, false);
}
void roundFn(sqlite3_context *ctx, int argc, Args a) {
    truncOrRound(ctx, argc, a, true);
}

// GREATEST and LEAST compare as the first argument's type; NULL when any argument is.
void extreme(sqlite3_context *ctx, int argc, Args a, bool greatest) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const bool numeric =
        sqlite3_value_type(a[0]) == SQLITE_INTEGER || sqlite3_value_type(a[0]) == SQLITE_FLOAT;
    int best = 0;
    for (int i = 1; i < argc; ++i) {
        const int cmp = numeric ? (numberOf(a[i]) > numberOf(a[best])   ? 1
                                   : numberOf(a[i]) < numberOf(a[best]) ? -1
                                                                        : 0)
                                : QString::compare(textOf(a[i]), textOf(a[best]));
        if ((greatest && cmp > 0) || (!greatest && cmp < 0))
            best = i;
    }
    if (numeric)
        resultNumber(ctx, numberOf(a[best]));
    else
        resultText(ctx, textOf(a[best]));
}
void greatest(sqlite3_context *ctx, int argc, Args a) {
    extreme(ctx, argc, a, true);
}
void least(sqlite3_context *ctx, int argc, Args a) {
    extreme(ctx, argc, a, false);
}

// ---- conversions ----

void toChar(sqlite3_context *ctx, int argc, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    if (isDateValue(a[0])) {
        SessionContext *s = sessionOf(ctx);
        const QString fmt = argc >= 2 && !isNull(a[1])
                                ? textOf(a[1])
                                : (s ? s->dateFormat() : QStringLiteral("DD-MON-RR"));
        return resultText(ctx, formatDate(dateOf(ctx, a[0]), fmt));
    }
    if (argc >= 2 && !isNull(a[1]))
        return resultText(ctx, formatNumber(numberOf(a[0]), textOf(a[1])));
    resultText(ctx, textOf(a[0]));
}
void toDate(sqlite3_context *ctx, int argc, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    // a stored date is one already; a timestamp without a format loses its fraction
    if (isDateValue(a[0]) && (sqlite3_value_bytes(a[0]) == 19 || argc < 2 || isNull(a[1])))
        return resultDate(ctx, dateOf(ctx, a[0]));
    SessionContext *s = sessionOf(ctx);
    const QString fmt = argc >= 2 && !isNull(a[1])
                            ? textOf(a[1])
                            : (s ? s->dateFormat() : QStringLiteral("DD-MON-RR"));
    resultDate(ctx, parseDate(textOf(a[0]), fmt));
}
void toNumber(sqlite3_context *ctx, int argc, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    if (argc >= 2) {
        QString t = textOf(a[0]);
        t.remove(QLatin1Char(',')).remove(QLatin1Char('$'));
        const std::optional<double> n = parseNumber(t);
        if (!n)
            raise(1722);
        return resultNumber(ctx, *n);
    }
    resultNumber(ctx, numberOf(a[0]));
}

// ---- dates ----

void sysdate(sqlite3_context *ctx, int, Args) {
    const QDateTime now = QDateTime::currentDateTime();
    resultDate(ctx, QDateTime(now.date(),
                              QTime(now.time().hour(), now.time().minute(), now.time().second())));
}
void dateAdd(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const double days = numberOf(a[1]);
    if (!(std::abs(days) < 1e7)) // past any date of the calendar (and NaN)
        raise(1841);
    resultDate(ctx, dateOf(ctx, a[0]).addSecs(qint64(std::llround(days * 86400.0))));
}
void dateDiff(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    resultNumber(ctx, double(dateOf(ctx, a[1]).secsTo(dateOf(ctx, a[0]))) / 86400.0);
}
void addMonths(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const QDateTime dt = dateOf(ctx, a[0]);
    const int months = intOf(a[1]);
    QDate d = dt.date().addMonths(months);
    // The last day of a month stays the last day.
    if (dt.date().day() == dt.date().daysInMonth())
        d = QDate(d.year(), d.month(), d.daysInMonth());
    resultDate(ctx, QDateTime(d, dt.time()));
}
void monthsBetween(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    const QDateTime x = dateOf(ctx, a[0]), y = dateOf(ctx, a[1]);
    const int months =
        (x.date().year() - y.date().year()) * 12 + x.date().month() - y.date().month();
    const bool bothLast =
        x.date().day() == x.date().daysInMonth() && y.date().day() == y.date().daysInMonth();
    if (x.date().day() == y.date().day() || bothLast)
        return resultNumber(ctx, months);
    const double seconds = (x.date().day() - y.date().day()) * 86400.0 + y.time().secsTo(x.time());
    resultNumber(ctx, months + seconds / (31.0 * 86400.0));
}
void lastDay(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const QDateTime dt = dateOf(ctx, a[0]);
    resultDate(ctx, QDateTime(QDate(dt.date().year(), dt.date().month(), dt.date().daysInMonth()),
                              dt.time()));
}

// ---- session ----

void currentUser(sqlite3_context *ctx, int, Args) {
    SessionContext *s = sessionOf(ctx);
    resultText(ctx, s ? s->currentUser() : QStringLiteral("SYS"));
}
void sysContext(sqlite3_context *ctx, int argc, Args a) {
    if (anyNull(argc, a))
        return sqlite3_result_null(ctx);
    SessionContext *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    resultText(ctx, s->sysContext(textOf(a[0]).toUpper(), textOf(a[1]).toUpper()));
}
void nextval(sqlite3_context *ctx, int, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s)
        raise(2289);
    sqlite3_result_int64(ctx, s->nextValue(textOf(a[0]), textOf(a[1])));
}
void currval(sqlite3_context *ctx, int, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s)
        raise(2289);
    sqlite3_result_int64(ctx, s->currentValue(textOf(a[0]), textOf(a[1])));
}
void objectType(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, objectTypeName(sqlite3_value_int(a[0])));
}

// ora_default(): stands for an argument left out of a stored function call.
const QByteArray kDefaultMarker = QByteArrayLiteral("\x01NEVDB-DEFAULT\x01");
void defaultMarker(sqlite3_context *ctx, int, Args) {
    sqlite3_result_blob(ctx, kDefaultMarker.constData(), int(kDefaultMarker.size()), SQLITE_STATIC);
}

// The arguments of a stored function call as values; one left out (ora_default()) becomes a
// null byte array, which the interpreter reads as "use the parameter's default".
void appendArguments(QVariantList &arguments, int from, int argc, Args a) {
    for (int i = from; i < argc; ++i) {
        switch (sqlite3_value_type(a[i])) {
        case SQLITE_NULL:
            arguments.append(QVariant());
            break;
        case SQLITE_INTEGER:
            arguments.append(qlonglong(sqlite3_value_int64(a[i])));
            break;
        case SQLITE_FLOAT:
            arguments.append(sqlite3_value_double(a[i]));
            break;
        case SQLITE_BLOB:
            if (QByteArray(static_cast<const char *>(sqlite3_value_blob(a[i])),
                           sqlite3_value_bytes(a[i])) == kDefaultMarker) {
                arguments.append(QVariant(QMetaType(QMetaType::QByteArray)));
                break;
            }
            [[fallthrough]];
        default:
            arguments.append(textOf(a[i]));
        }
    }
}

QVariantList callArguments(int from, int argc, Args a) {
    QVariantList arguments;
    arguments.reserve(std::max(0, argc - from));
    appendArguments(arguments, from, argc, a);
    return arguments;
}

void resultValue(sqlite3_context *ctx, const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return sqlite3_result_null(ctx);
    if (v.metaType() == QMetaType::fromType<Interval>())
        return sqlite3_result_double(ctx, v.value<Interval>().value);
    if (v.metaType() == QMetaType::fromType<TypedTimestamp>())
        return resultText(ctx, timestampText(v.value<TypedTimestamp>().value));
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
    case QMetaType::LongLong:
    case QMetaType::Int:
        return sqlite3_result_int64(ctx, v.toLongLong());
    case QMetaType::Double:
        return resultNumber(ctx, v.toDouble());
    case QMetaType::QDateTime:
        return resultDate(ctx, v.toDateTime());
    default:
        return resultText(ctx, v.toString());
    }
}

// ora_call(owner, package, name, arguments...): a stored PL/SQL function.
void storedCall(sqlite3_context *ctx, int argc, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s || argc < 3)
        raise(904, {QStringLiteral("function")});
    resultValue(ctx, s->callStored(constantTextOf(ctx, a, 0), constantTextOf(ctx, a, 1),
                                   constantTextOf(ctx, a, 2), callArguments(3, argc, a)));
}

// ora_link_call(link, 'name.parts', arguments...): a function of another database.
void linkCall(sqlite3_context *ctx, int argc, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s || argc < 2)
        raise(904, {QStringLiteral("function")});
    resultValue(ctx, s->callRemote(textOf(a[0]), textOf(a[1]).split(QLatin1Char('.')),
                                   callArguments(2, argc, a)));
}

// The :NEW and :OLD lists of the firings under way in this thread, one pair for each depth (a
// trigger's statements may fire triggers): kept from one firing to the next at the same
// depth, so that filling them allocates nothing.
struct FiringRows {
    QVariantList newValues, oldValues;
};
thread_local std::deque<FiringRows> firingRows;
thread_local size_t firingDepth = 0;

// ora_fire(database, trigger, event, columns, :NEW values..., :OLD values...): a row trigger.
void fireTrigger(sqlite3_context *ctx, int argc, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s || argc < 4)
        return sqlite3_result_null(ctx);
    const int columns = std::clamp(sqlite3_value_int(a[3]), 0, (argc - 4) / 2);
    if (firingRows.size() <= firingDepth)
        firingRows.emplace_back();
    FiringRows &rows = firingRows[firingDepth];
    const QScopedValueRollback<size_t> deeper(firingDepth, firingDepth + 1);
    const auto emptied = qScopeGuard([&rows] { // no value outlives its firing
        rows.newValues.clear();
        rows.oldValues.clear();
    });
    appendArguments(rows.newValues, 4, 4 + columns, a);
    appendArguments(rows.oldValues, 4 + columns, 4 + 2 * columns, a);
    const auto *database = sqlite3_value_text(a[0]);
    const QByteArrayView databaseText(database, sqlite3_value_bytes(a[0]));
    const auto *event = sqlite3_value_text(a[2]);
    s->fireRowTrigger(databaseText, sqlite3_value_int64(a[1]),
                      event && *event ? QChar(char16_t(*event)) : QChar(), rows.newValues,
                      rows.oldValues);
    sqlite3_result_null(ctx);
}

// ora_before_insert(table, values...) and ora_new(handle, column): see SessionContext.
void beforeInsert(sqlite3_context *ctx, int argc, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s || argc < 1)
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx,
                         s->fireBeforeInsert(sqlite3_value_int64(a[0]), callArguments(1, argc, a)));
}

// ora_before_update(table, 'SET,COLUMNS', :NEW values..., :OLD values...)
void beforeUpdate(sqlite3_context *ctx, int argc, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s || argc < 2)
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, s->fireBeforeUpdate(sqlite3_value_int64(a[0]),
                                                  textOf(a[1]).split(QLatin1Char(',')),
                                                  callArguments(2, argc, a)));
}

// ora_new(handle, column[, last])
void insertedValue(sqlite3_context *ctx, int argc, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s || argc < 2)
        return sqlite3_result_null(ctx);
    resultValue(ctx, s->insertedValue(sqlite3_value_int64(a[0]), sqlite3_value_int(a[1]),
                                      argc > 2 && sqlite3_value_int(a[2]) != 0));
}

// ora_element(collection, index, 'field.path'): an element of a PL/SQL collection.
void plsqlElement(sqlite3_context *ctx, int, Args a) {
    SessionContext *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    resultValue(ctx, s->plsqlElement(sqlite3_value_int64(a[0]), callArguments(1, 2, a).value(0),
                                     textOf(a[2])));
}

// ora_error(code): raises ORA-<code>, for checks the translated SQL makes itself.
void oracleError(sqlite3_context *, int, Args a) {
    raise(sqlite3_value_int(a[0]));
}

// ---- storing into a column ----

// Text as a CHAR of `bytes` keeps it: blank-padded to that many bytes (not characters, so
// text of several bytes a character takes fewer blanks); 0 or fewer bytes than the text: as it
// is.
void resultBlankPadded(sqlite3_context *ctx, QByteArrayView text, int bytes) {
    if (text.size() >= bytes)
        return sqlite3_result_text(ctx, text.data(), int(text.size()), SQLITE_TRANSIENT);
    auto *padded = static_cast<char *>(sqlite3_malloc(bytes));
    if (!padded)
        return sqlite3_result_error_nomem(ctx);
    std::memcpy(padded, text.data(), size_t(text.size()));
    std::memset(padded + text.size(), ' ', size_t(bytes - text.size()));
    sqlite3_result_text(ctx, padded, bytes, sqlite3_free);
}

// ora_store(value, kind, length, precision, scale, column, null error): the value as the
// column keeps it; a NULL for a mandatory column raises the given error (0: none): '' is NULL,
// VARCHAR2 checks its length, NUMBER rounds to its scale and checks its precision, DATE converts
// text in the session's format.
void store(sqlite3_context *ctx, int, Args a) {
    const int type = sqlite3_value_type(a[0]);
    if (type == SQLITE_NULL || (type == SQLITE_TEXT && sqlite3_value_bytes(a[0]) == 0)) {
        if (const int error = sqlite3_value_int(a[6]))
            raise(error, {textOf(a[5])});
        return sqlite3_result_null(ctx);
    }
    const char kind = static_cast<char>(*sqlite3_value_text(a[1]));
    if (kind == 'N') {
        const bool hasScale = !isNull(a[4]);
        const int scale = hasScale ? sqlite3_value_int(a[4]) : 0;
        const bool hasPrecision = !isNull(a[3]);
        const int precision = hasPrecision ? sqlite3_value_int(a[3]) : 0;
        if (type == SQLITE_INTEGER && (!hasScale || scale >= 0)) {
            // An integer needs no rounding; only its number of digits is checked.
            const sqlite3_int64 v = sqlite3_value_int64(a[0]);
            if (hasPrecision && precision - scale < 19) {
                sqlite3_int64 limit = 1;
                for (int i = 0; i < precision - scale; ++i)
                    limit *= 10;
                if (v >= limit || v <= -limit)
                    raise(1438);
            }
            return sqlite3_result_int64(ctx, v);
        }
        double v = numberOf(a[0]);
        if (hasScale) {
            // Decimal rounding only when the value has more decimals than the column keeps.
            const double shifted = v * std::pow(10.0, scale);
            if (shifted != std::floor(shifted))
                v = roundNumber(v, scale);
        }
        if (hasPrecision && std::fabs(v) >= std::pow(10.0, precision - scale))
            raise(1438);
        return resultNumber(ctx, v);
    }
    if (kind == 'D') {
        // a TIMESTAMP's fraction is cut, as Oracle cuts it
        if (isDateValue(a[0]) && sqlite3_value_bytes(a[0]) == 19)
            return sqlite3_result_value(ctx, a[0]);
        return resultDate(ctx, dateOf(ctx, a[0]));
    }
    if (kind == 'T' || kind == 'Y' || kind == 'S')
        return datetime::store(ctx, kind, a);
    const int maxLength = sqlite3_value_int(a[2]);
    if (type == SQLITE_TEXT && kind != 'C') {
        // Text goes in as it is: '' becomes NULL and a VARCHAR2 keeps its byte limit.
        const int bytes = sqlite3_value_bytes(a[0]);
        if (bytes == 0)
            return sqlite3_result_null(ctx);
        if (kind == 'V' && maxLength > 0 && bytes > maxLength)
            raise(12899, {textOf(a[5]), QString::number(bytes), QString::number(maxLength)});
        return sqlite3_result_value(ctx, a[0]);
    }
    if (kind == 'C' || kind == 'V') {
        // The column's length counts bytes; a number is written as Oracle writes it (.5).
        const QByteArray converted = type == SQLITE_TEXT ? QByteArray() : textOf(a[0]).toUtf8();
        const int bytes = type == SQLITE_TEXT ? sqlite3_value_bytes(a[0]) : int(converted.size());
        const QByteArrayView text =
            type == SQLITE_TEXT ? QByteArrayView(sqlite3_value_text(a[0]), bytes) : converted;
        if (bytes == 0)
            return sqlite3_result_null(ctx);
        if (maxLength > 0 && bytes > maxLength)
            raise(12899, {textOf(a[5]), QString::number(bytes), QString::number(maxLength)});
        return resultBlankPadded(ctx, text, kind == 'C' ? maxLength : 0);
    }
    resultText(ctx, textOf(a[0]));
}

// ora_cast_text(text, length, 'V' or 'C'): CAST(x AS VARCHAR2(n) or CHAR(n)); ORA-25137 for
// text longer than the type.
void castText(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const QByteArray text = textOf(a[0]).toUtf8();
    const int length = sqlite3_value_int(a[1]);
    if (text.size() > length)
        raise(25137);
    if (text.isEmpty())
        return sqlite3_result_null(ctx); // '' is NULL
    resultBlankPadded(ctx, text, textOf(a[2]) == QLatin1String("C") ? length : 0);
}

struct Function {
    const char *name;
    int args; // -1: any number
    Impl impl;
    bool deterministic;
};

const Function kFunctions[] = {
    {"ora_concat", 2, concat, true},
    {"ora_substr", 2, substr, true},
    {"ora_substr", 3, substr, true},
    {"ora_instr", 2, instr, true},
    {"ora_instr", 3, instr, true},
    {"ora_instr", 4, instr, true},
    {"ora_length", 1, length, true},
    {"ora_lpad", 2, lpad, true},
    {"ora_lpad", 3, lpad, true},
    {"ora_rpad", 2, rpad, true},
    {"ora_rpad", 3, rpad, true},
    {"ora_trim", 3, trim3, true},
    {"ora_ltrim", 1, ltrim, true},
    {"ora_ltrim", 2, ltrim, true},
    {"ora_rtrim", 1, rtrim, true},
    {"ora_rtrim", 2, rtrim, true},
    {"ora_replace", 2, replace, true},
    {"ora_replace", 3, replace, true},
    {"ora_translate", 3, translate, true},
    {"ora_upper", 1, upper, true},
    {"ora_lower", 1, lower, true},
    {"ora_initcap", 1, initcap, true},
    {"ora_chr", 1, chr, true},
    {"ora_ascii", 1, ascii, true},
    {"ora_num", 1, num, true},
    {"ora_div", 2, divide, true},
    {"ora_mod", 2, mod, true},
    {"ora_sign", 1, sign, true},
    {"ora_abs", 1, absolute, true},
    {"ora_floor", 1, floorFn, true},
    {"ora_ceil", 1, ceilFn, true},
    {"ora_power", 2, power, true},
    {"ora_sqrt", 1, squareRoot, true},
    {"ora_trunc", 1, trunc, true},
    {"ora_trunc", 2, trunc, true},
    {"ora_round", 1, roundFn, true},
    {"ora_round", 2, roundFn, true},
    {"ora_greatest", -1, greatest, true},
    {"ora_least", -1, least, true},
    {"ora_to_char", 1, toChar, false},
    {"ora_to_char", 2, toChar, false},
    {"ora_to_char", 3, toChar, false},
    {"ora_to_date", 1, toDate, false},
    {"ora_to_date", 2, toDate, false},
    {"ora_to_date", 3, toDate, false},
    {"ora_to_number", 1, toNumber, true},
    {"ora_to_number", 2, toNumber, true},
    {"ora_to_number", 3, toNumber, true},
    {"ora_sysdate", 0, sysdate, false},
    {"ora_date_add", 2, dateAdd, false},
    {"ora_date_diff", 2, dateDiff, false},
    {"ora_add_months", 2, addMonths, false},
    // TIMESTAMP and INTERVAL values (DatetimeFunctions.cpp)
    {"ora_add_interval_months", 2, datetime::addMonths, false},
    {"ora_systimestamp", 0, datetime::systimestamp, false},
    {"ora_to_timestamp", -1, datetime::toTimestamp, false},
    {"ora_ts_to_char", 3, datetime::timestampText, false},
    {"ora_ts_add", 2, datetime::addSeconds, false},
    {"ora_ts_diff", 2, datetime::difference, false},
    {"ora_interval_text", 4, datetime::intervalText, true},
    {"ora_to_interval", 2, datetime::toInterval, true},
    {"ora_numto_interval", 3, datetime::numberToInterval, true},
    {"ora_extract", 3, datetime::extract, false},
    {"ora_months_between", 2, monthsBetween, false},
    {"ora_last_day", 1, lastDay, false},
    {"ora_user", 0, currentUser, false},
    {"ora_sys_context", 2, sysContext, false},
    {"ora_nextval", 2, nextval, false},
    {"ora_currval", 2, currval, false},
    {"ora_object_type", 1, objectType, true},
    {"ora_store", 7, store, false},
    {"ora_cast_text", 3, castText, true},
    {"ora_error", 1, oracleError, false},
    {"ora_call", -1, storedCall, false},
    {"ora_link_call", -1, linkCall, false},
    {"ora_default", 0, defaultMarker, false},
    {"ora_fire", -1, fireTrigger, false},
    {"ora_before_insert", -1, beforeInsert, false},
    {"ora_before_update", -1, beforeUpdate, false},
    {"ora_new", -1, insertedValue, false},
    {"ora_element", 3, plsqlElement, false},
    // the built-in packages' (PackageFunctions.cpp)
    {"ora_hextoraw", 1, packages::hexToRaw, false},
    {"ora_cast_to_raw", -1, packages::castToRaw, false},
    {"ora_cast_to_varchar2", -1, packages::castToVarchar2, false},
    {"ora_raw_length", 1, packages::rawLength, false},
    {"ora_crypto_encrypt", -1, packages::cryptoEncrypt, false},
    {"ora_crypto_decrypt", -1, packages::cryptoDecrypt, false},
    {"ora_crypto_randombytes", 1, packages::cryptoRandomBytes, false},
    {"ora_crypto_hash", 2, packages::cryptoHash, false},
    {"ora_assert_noop", 1, packages::assertNoop, false},
    {"ora_assert_enquote_literal", 1, packages::enquoteLiteral, false},
    {"ora_assert_enquote_name", -1, packages::enquoteName, false},
    {"ora_assert_simple_sql_name", 1, packages::simpleSqlName, false},
    {"ora_assert_qualified_sql_name", 1, packages::qualifiedSqlName, false},
    {"ora_assert_schema_name", 1, packages::schemaName, false},
    {"ora_assert_sql_object_name", 1, packages::sqlObjectName, false},
};

template <size_t I> void dispatch(sqlite3_context *ctx, int argc, Args argv) {
    guarded(ctx, [&] { kFunctions[I].impl(ctx, argc, argv); });
}

template <size_t... I> constexpr auto makeTrampolines(std::index_sequence<I...>) {
    return std::array<Impl, sizeof...(I)>{&dispatch<I>...};
}

} // namespace

void registerFunctions(SqliteConnection &db, SessionContext *session) {
    static constexpr auto trampolines =
        makeTrampolines(std::make_index_sequence<std::size(kFunctions)>());
    for (size_t i = 0; i < std::size(kFunctions); ++i) {
        const Function &f = kFunctions[i];
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db.handle(), f.name, f.args, flags, session, trampolines[i],
                                   nullptr, nullptr, nullptr);
    }
    // Oracle's LIKE is case-sensitive.
    db.exec(QStringLiteral("PRAGMA case_sensitive_like = ON"));
}

} // namespace nevdb
