/*
 * Decides, one line at a time, when a SQL*Plus statement is complete. `add` keeps `collecting_`
 * and `plsql_` between calls. The first line clears the old lines and fixes whether the statement
 * is PL/SQL. Later lines can end it with "/" (run), "." (discard) or, for SQL only, a blank line.
 * A SQL line ending in ";" runs it with the ";" dropped. The lines stay in `lines_` after the
 * statement ends, so the last statement can be run again.
 */
#include "StatementBuffer.h"

#include <QRegularExpression>

namespace nevsql {

bool StatementBuffer::startsPlsql(const QString &line) {
    // Asked of every statement's first line: most are told apart by their first word alone.
    const QStringView start = QStringView(line).trimmed();
    // This cheap prefix test turns away most statements before the regular expression is run.
    if (!start.startsWith(QLatin1String("DECLARE"), Qt::CaseInsensitive) &&
        !start.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive) &&
        !start.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive))
        return false;
    // For example, "CREATE OR REPLACE PROCEDURE p" matches, while "CREATE TABLE t" passes the
    // prefix test, fails here, and so ends at ";".
    static const QRegularExpression plsql(
        QStringLiteral(
            R"(^\s*(DECLARE|BEGIN)\b|^\s*CREATE\s+(OR\s+REPLACE\s+)?((NON)?EDITIONABLE\s+)?)"
            R"((PROCEDURE|FUNCTION|PACKAGE|TRIGGER|TYPE|LIBRARY|JAVA)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return plsql.match(line).hasMatch();
}

StatementBuffer::Outcome StatementBuffer::add(const QString &line, bool sqlBlankLines) {
    const QString trimmed = line.trimmed();
    if (!collecting_) {
        lines_.clear();
        collecting_ = true;
        // The terminator tests below apply only from the second line on, so a first line is always
        // kept, and "SELECT 1 FROM dual;" runs at once.
        plsql_ = startsPlsql(line);
    } else {
        if (trimmed == QLatin1String("/")) {
            collecting_ = false;
            return Outcome::Run;
        }
        if (trimmed == QLatin1String(".")) {
            collecting_ = false;
            return Outcome::Discarded;
        }
        // A blank line inside PL/SQL is kept as part of the text.
        if (!plsql_ && trimmed.isEmpty() && !sqlBlankLines) {
            collecting_ = false;
            return Outcome::Discarded;
        }
    }
    if (!plsql_) {
        QString body = line;
        // Trailing spaces are stripped only to find the ";", so "x;  " runs as "x".
        while (!body.isEmpty() && body.back().isSpace())
            body.chop(1);
        if (body.endsWith(QLatin1Char(';'))) {
            body.chop(1);
            lines_.append(body);
            collecting_ = false;
            return Outcome::Run;
        }
    }
    lines_.append(line);
    return Outcome::Collecting;
}

} // namespace nevsql
