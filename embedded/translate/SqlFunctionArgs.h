#pragma once

// What every SQL function of the engine does with its arguments and its result: SQLite's
// values read as Oracle's text ('' is NULL), and the session the function belongs to.

#include "SqlFunctions.h"
#include "embedded/Values.h"

#include <QDateTime>
#include <QString>
#include <sqlite3.h>

namespace nevdb {

using Args = sqlite3_value **;

inline SessionContext *sessionOf(sqlite3_context *ctx) {
    return static_cast<SessionContext *>(sqlite3_user_data(ctx));
}

inline bool isNull(sqlite3_value *v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

inline QString textOf(sqlite3_value *v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return numberText(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return numberText(sqlite3_value_double(v));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    }
}

// The text of an argument that stays the same for every row (a routine's name): converted once
// per statement, SQLite keeping it with the statement for as long as the argument is constant.
inline QString constantTextOf(sqlite3_context *ctx, Args a, int i) {
    if (const auto *kept = static_cast<const QString *>(sqlite3_get_auxdata(ctx, i)))
        return *kept;
    const QString text = textOf(a[i]);
    sqlite3_set_auxdata(ctx, i, new QString(text),
                        [](void *kept) { delete static_cast<QString *>(kept); });
    return text;
}

inline void resultText(sqlite3_context *ctx, const QString &text) {
    if (text.isEmpty()) { // '' is NULL
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = text.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Defined in SqlFunctions.cpp.
bool anyNull(int argc, Args argv);
// A number argument (text converted as TO_NUMBER does: ORA-01722 otherwise).
double numberOf(sqlite3_value *v);
// A whole number argument (a position, a length, a count of months); one past int's range
// stands at its end, where the function's own limits then answer.
int intOf(sqlite3_value *v);
// A date argument: a stored date or timestamp (its fraction cut), or text in the session's
// date format.
QDateTime dateOf(sqlite3_context *ctx, sqlite3_value *v);
// Whether the argument is a stored date or timestamp.
bool isDateValue(sqlite3_value *v);
void resultNumber(sqlite3_context *ctx, double value);
// ORA-01841 for a date past Oracle's calendar.
void resultDate(sqlite3_context *ctx, const QDateTime &dt);

} // namespace nevdb
