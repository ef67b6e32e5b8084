/*
 * Builds the line SQL*Plus prints after a statement that is not a query, and the line that closes
 * a query's rows. feedbackFor() first checks the statement's first word for the four DML verbs and
 * returns a row-count line. Otherwise it reads up to eight upper-cased words and picks a fixed
 * message, or for CREATE, ALTER and DROP builds one from the object kind through objectKind().
 * Words are split at blanks, "(" and ";".
 */
#include "Feedback.h"

#include <QStringList>

namespace nevsql {

namespace {

// For example, rows 3 with "updated" gives "3 rows updated.", and rows 0 gives "0 rows updated.".
QString rowsText(int rows, const char *verb) {
    // The cache is per thread, so threads do not share it. verb != lastVerb compares the texts, so
    // the line is rebuilt only when the verb changes.
    if (rows == 1) { // a script's commonest line: made once for each verb in a row
        thread_local QByteArray lastVerb;
        thread_local QString line;
        if (verb != lastVerb) {
            line = QStringLiteral("1 row ") + QLatin1String(verb) + QLatin1Char('.');
            lastVerb = verb;
        }
        return line;
    }
    return QString::number(rows) + QStringLiteral(" rows ") + QLatin1String(verb) +
           QLatin1Char('.');
}

// The object kind after CREATE, ALTER or DROP, as SQL*Plus names it ("Package body").
QString objectKind(const QStringList &words, int at) {
    // Modifiers that may stand between the verb and the kind are skipped. For example, "CREATE OR
    // REPLACE PACKAGE BODY" moves past OR and REPLACE to PACKAGE.
    static const QStringList skipped = {"OR",     "REPLACE",     "PUBLIC",         "UNIQUE",
                                        "BITMAP", "GLOBAL",      "TEMPORARY",      "FORCE",
                                        "NO",     "EDITIONABLE", "NONEDITIONABLE", "SHARED"};
    while (at < words.size() && skipped.contains(words[at]))
        ++at;
    const QString kind = words.value(at);
    const QString next = words.value(at + 1);
    // PACKAGE BODY gives "Package body" and TYPE BODY gives "Type body": the first letter stays
    // upper-case and the rest is lowered.
    if ((kind == QLatin1String("PACKAGE") || kind == QLatin1String("TYPE")) &&
        next == QLatin1String("BODY"))
        return kind.left(1) + kind.mid(1).toLower() + QStringLiteral(" body");
    if (kind == QLatin1String("DATABASE") && next == QLatin1String("LINK"))
        return QStringLiteral("Database link");
    if (kind == QLatin1String("MATERIALIZED") && next == QLatin1String("VIEW"))
        return QStringLiteral("Materialized view");
    // A bare "CREATE" with no further word gives "Statement created.".
    if (kind.isEmpty())
        return QStringLiteral("Statement");
    // A one-word kind is capitalised, so "CREATE UNIQUE INDEX i" gives "Index created.".
    return kind.left(1) + kind.mid(1).toLower();
}

} // namespace

QString feedbackFor(const QString &statement, int rows) {
    const QStringView text(statement);
    qsizetype i = 0;
    auto separator = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(';');
    };
    // DML, a script's commonest statement by far, is told by its first word alone.
    {
        // Leading blanks, "(" and ";" are skipped, so "  (insert" still yields the word "insert".
        qsizetype start = 0;
        while (start < text.size() && separator(text[start]))
            ++start;
        qsizetype end = start;
        while (end < text.size() && !separator(text[end]))
            ++end;
        const QStringView first = text.mid(start, end - start);
        static const std::pair<QLatin1String, const char *> dml[] = {
            {QLatin1String("INSERT"), "created"},
            {QLatin1String("UPDATE"), "updated"},
            {QLatin1String("DELETE"), "deleted"},
            {QLatin1String("MERGE"), "merged"}};
        // The match ignores case, so "Update" and "update" both give "updated".
        for (const auto &[word, verb] : dml)
            if (first.compare(word, Qt::CaseInsensitive) == 0)
                return rowsText(rows, verb);
    }
    // The first words, up to a blank, "(" or ";".
    QStringList words;
    // The scan stops after eight words or at the end of the text, where an empty word ends the
    // loop.
    while (words.size() < 8) {
        while (i < text.size() && separator(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !separator(text[i]))
            ++i;
        if (i == start)
            break;
        words.append(text.mid(start, i - start).toString().toUpper());
        const QString &w = words.first();
        if (w == QLatin1String("INSERT") || w == QLatin1String("UPDATE") ||
            w == QLatin1String("DELETE") || w == QLatin1String("MERGE"))
            break;
    }
    const QString first = words.value(0);
    if (first == QLatin1String("INSERT"))
        return rowsText(rows, "created");
    if (first == QLatin1String("UPDATE"))
        return rowsText(rows, "updated");
    if (first == QLatin1String("DELETE"))
        return rowsText(rows, "deleted");
    if (first == QLatin1String("MERGE"))
        return rowsText(rows, "merged");
    // An anonymous block, whether it starts with BEGIN or DECLARE, reports as a procedure, as
    // SQL*Plus does.
    if (first == QLatin1String("BEGIN") || first == QLatin1String("DECLARE"))
        return QStringLiteral("PL/SQL procedure successfully completed.");
    if (first == QLatin1String("COMMIT"))
        return QStringLiteral("Commit complete.");
    if (first == QLatin1String("ROLLBACK"))
        return QStringLiteral("Rollback complete.");
    if (first == QLatin1String("SAVEPOINT"))
        return QStringLiteral("Savepoint created.");
    if (first == QLatin1String("GRANT"))
        return QStringLiteral("Grant succeeded.");
    if (first == QLatin1String("REVOKE"))
        return QStringLiteral("Revoke succeeded.");
    if (first == QLatin1String("TRUNCATE"))
        return QStringLiteral("Table truncated.");
    if (first == QLatin1String("COMMENT"))
        return QStringLiteral("Comment created.");
    // "CONSTRAINTS" also matches here because the test is startsWith.
    if (first == QLatin1String("SET") && words.value(1).startsWith(QLatin1String("CONSTRAINT")))
        return QStringLiteral("Constraint set.");
    // ALTER SESSION and ALTER SYSTEM get "Session altered." or "System altered." instead of an
    // object kind.
    if (first == QLatin1String("ALTER") &&
        (words.value(1) == QLatin1String("SESSION") || words.value(1) == QLatin1String("SYSTEM")))
        return words.value(1).left(1) + words.value(1).mid(1).toLower() +
               QStringLiteral(" altered.");
    // For example, "create materialized view mv as ..." gives "Materialized view created.".
    if (first == QLatin1String("CREATE"))
        return objectKind(words, 1) + QStringLiteral(" created.");
    if (first == QLatin1String("ALTER"))
        return objectKind(words, 1) + QStringLiteral(" altered.");
    if (first == QLatin1String("DROP"))
        return objectKind(words, 1) + QStringLiteral(" dropped.");
    // Any other first word, such as EXPLAIN or LOCK, gets the generic message.
    return QStringLiteral("Statement processed.");
}

QString rowsSelected(int rows) {
    // Zero rows has its own text without a count; otherwise rowsText gives "1 row selected." or "N
    // rows selected.".
    if (rows == 0)
        return QStringLiteral("no rows selected");
    return rowsText(rows, "selected");
}

} // namespace nevsql
