#include "Parser.h"

#include "ParserCore.h"

namespace nevdb {

namespace detail {

// statement -> query | insert | update | delete | COMMIT | ROLLBACK | SAVEPOINT | create
//            | alter | drop | truncate | grant | revoke | comment | PL/SQL
// (one branch per statement's first words, as the rule above lists them)
StatementPtr Parser::statement() {
    const Token &first = peek();
    if (first.is(TokenKind::End))
        raise(900);
    StatementPtr s;
    if (first.isWord("SELECT") || first.isWord("WITH") || first.isSymbol("(")) {
        auto sel = std::make_unique<SelectStatement>();
        sel->query = query();
        s = std::move(sel);
    } else if (first.isWord("INSERT")) {
        next();
        s = insertStatement();
    } else if (first.isWord("UPDATE")) {
        next();
        s = updateStatement();
    } else if (first.isWord("DELETE")) {
        next();
        s = deleteStatement();
    } else if (first.isWord("MERGE")) {
        next();
        s = mergeStatement();
    } else if (first.isWord("COMMIT")) {
        next();
        acceptWord("WORK");
        s = std::make_unique<SimpleStatement>(StatementKind::Commit);
    } else if (first.isWord("ROLLBACK")) {
        next();
        acceptWord("WORK");
        auto r = std::make_unique<SimpleStatement>(StatementKind::Rollback);
        if (acceptWord("TO")) {
            acceptWord("SAVEPOINT");
            r->name = name();
        }
        s = std::move(r);
    } else if (first.isWord("SAVEPOINT")) {
        next();
        auto r = std::make_unique<SimpleStatement>(StatementKind::Savepoint);
        r->name = name();
        s = std::move(r);
    } else if (first.isWord("CREATE")) {
        next();
        s = createStatement();
    } else if (first.isWord("ALTER")) {
        next();
        s = alterStatement();
    } else if (first.isWord("DROP")) {
        next();
        s = dropStatement();
    } else if (first.isWord("TRUNCATE")) {
        next();
        s = truncateStatement();
    } else if (first.isWord("GRANT")) {
        next();
        s = grantStatement(false);
    } else if (first.isWord("REVOKE")) {
        next();
        s = grantStatement(true);
    } else if (first.isWord("SET") &&
               (peek(1).isWord("CONSTRAINT") || peek(1).isWord("CONSTRAINTS"))) {
        next();
        next();
        auto c = std::make_unique<SetConstraintsStatement>();
        if (!acceptWord("ALL")) {
            do
                c->names.push_back(objectName());
            while (acceptSymbol(","));
        }
        if (acceptWord("DEFERRED"))
            c->deferred = true;
        else
            expectWord("IMMEDIATE");
        s = std::move(c);
    } else if (first.isWord("COMMENT")) {
        next();
        s = commentStatement();
    } else if (first.isWord("LOCK") || first.isWord("ANALYZE") || first.isWord("EXPLAIN") ||
               first.isWord("RENAME") || first.isWord("AUDIT") || first.isWord("FLASHBACK") ||
               first.isWord("PURGE") || first.isWord("CALL")) {
        raiseUnsupported(first.text);
    } else {
        raise(900);
    }
    if (s->kind != StatementKind::PlSql)
        expectEnd();
    return s;
}

} // namespace detail

namespace {
// The first words of a text, skipping blanks and comments, upper-cased.
QStringList leadingWords(const QString &text, int count) {
    QStringList words;
    int i = 0;
    const int n = int(text.size());
    while (i < n && words.size() < count) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const int end = int(text.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else if (c.isLetter()) {
            const int start = i;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_') ||
                             text[i] == QLatin1Char('$') || text[i] == QLatin1Char('#')))
                ++i;
            words.append(text.mid(start, i - start).toUpper());
        } else {
            break;
        }
    }
    return words;
}
} // namespace

bool isPlSqlText(const QString &text) {
    const QStringList w = leadingWords(text, 6);
    if (w.isEmpty())
        return false;
    if (w[0] == "BEGIN" || w[0] == "DECLARE")
        return true;
    if (w[0] != "CREATE")
        return false;
    int k = 1;
    if (k + 1 < w.size() && w[k] == "OR" && w[k + 1] == "REPLACE")
        k += 2;
    if (k < w.size() && (w[k] == "EDITIONABLE" || w[k] == "NONEDITIONABLE"))
        ++k;
    static const QStringList units = {"PROCEDURE", "FUNCTION", "PACKAGE", "TRIGGER", "TYPE"};
    return k < w.size() && units.contains(w[k]);
}

StatementPtr parseStatement(const QString &text) {
    if (isPlSqlText(text)) {
        auto s = std::make_unique<PlSqlStatement>();
        s->text = text;
        return s;
    }
    detail::Parser parser(text);
    StatementPtr s = parser.statement();
    s->text = text;
    s->bindNames = parser.bindNames();
    s->bindOccurrences = parser.bindOccurrences();
    s->bindCount = int(s->bindNames.size());
    return s;
}

ExprPtr parseExpression(const QString &text) {
    detail::Parser parser(text);
    return parser.standaloneExpression();
}

} // namespace nevdb
