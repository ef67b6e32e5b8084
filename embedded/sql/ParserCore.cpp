// The recursive-descent parser of the Oracle dialect: the words that end an expression, the
// token helpers that are more than a line, expressions, queries and DML. DDL is in
// ParserDdl.cpp, the entry points in Parser.cpp.
#include "ParserCore.h"

#include <algorithm>

namespace nevdb::detail {

// Words that end an expression or a name list and therefore are never taken as aliases: a
// table, one word a line.
const QSet<QString> &reservedWords() {
    static const QSet<QString> words = {
        "SELECT",
        "FROM",
        "WHERE",
        "GROUP",
        "HAVING",
        "ORDER",
        "UNION",
        "INTERSECT",
        "MINUS",
        "CONNECT",
        "START",
        "INTO",
        "VALUES",
        "SET",
        "AND",
        "OR",
        "NOT",
        "ON",
        "JOIN",
        "INNER",
        "LEFT",
        "RIGHT",
        "FULL",
        "CROSS",
        "NATURAL",
        "USING",
        "FOR",
        "WITH",
        "IS",
        "NULL",
        "IN",
        "LIKE",
        "BETWEEN",
        "AS",
        "BY",
        "ASC",
        "DESC",
        "WHEN",
        "THEN",
        "ELSE",
        "END",
        "CASE",
        "DISTINCT",
        "ALL",
        "ANY",
        "SOME",
        "EXISTS",
        "PRIOR",
        "UNIQUE",
        "CHECK",
        "DEFAULT",
        "CONSTRAINT",
        "PRIMARY",
        "FOREIGN",
        "REFERENCES",
        "ESCAPE",
        "OUTER",
        "RETURNING",
        "NULLS",
        "LOOP",
        "TABLESPACE",
        "STORAGE",
        "PCTFREE",
        "PCTUSED",
        "INITRANS",
        "MAXTRANS",
        "NOLOGGING",
        "LOGGING",
        "ENABLE",
        "DISABLE",
        "CACHE",
        "NOCACHE",
        "PARALLEL",
        "NOPARALLEL",
        "COMPRESS",
        "NOCOMPRESS",
        "MONITORING",
        "NOMONITORING",
        "LOB",
        "ORGANIZATION",
        "SEGMENT",
        "ROWDEPENDENCIES",
        "NOROWDEPENDENCIES",
        "INITIALLY",
        "DEFERRABLE",
        "RELY",
        "NORELY",
        "VALIDATE",
        "NOVALIDATE",
        "CASCADE",
        "COMPUTE",
    };
    return words;
}

void Parser::expectSymbol(const char *s) {
    if (acceptSymbol(s))
        return;
    if (QLatin1String(s) == QLatin1String("("))
        fail(906);
    if (QLatin1String(s) == QLatin1String(")"))
        fail(907);
    if (QLatin1String(s) == QLatin1String(","))
        fail(917);
    if (QLatin1String(s) == QLatin1String("="))
        fail(927);
    fail(936);
}

QString Parser::name() {
    const Token &t = peek();
    if (t.is(TokenKind::QuotedIdentifier) || t.is(TokenKind::Identifier)) {
        if (t.text.size() > 128)
            raise(972);
        return next().text;
    }
    fail(t.is(TokenKind::End) ? 921 : 904);
}

// object-name -> name ['.' name] ['@' link]
ObjectName Parser::objectName() {
    ObjectName o;
    o.name = name();
    if (acceptSymbol(".")) {
        o.owner = o.name;
        o.name = name();
    }
    if (acceptSymbol("@"))
        o.link = linkName();
    return o;
}

// not -> NOT not | comparison
ExprPtr Parser::notExpr() {
    if (word("NOT")) {
        const int off = next().offset;
        auto e = make(ExprKind::Unary, off);
        e->text = QStringLiteral("NOT");
        enterNesting();
        e->args.push_back(notExpr());
        --depth_;
        return e;
    }
    return comparison();
}

// comparison -> additive [cmp-op additive | IS [NOT] NULL | [NOT] LIKE | [NOT] IN | [NOT]
// BETWEEN]
ExprPtr Parser::comparison() {
    ExprPtr l = additive();
    for (;;) {
        const Token &t = peek();
        if (t.is(TokenKind::Symbol) &&
            (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "^=" || t.text == "<" ||
             t.text == ">" || t.text == "<=" || t.text == ">=")) {
            QString op = next().text;
            if (op == "!=" || op == "^=")
                op = QStringLiteral("<>");
            if (word("ANY") || word("SOME") || word("ALL"))
                raiseUnsupported(QStringLiteral("comparison with ") + peek().text);
            l = binary(op, std::move(l), additive());
            continue;
        }
        if (acceptWord("IS")) {
            auto e = make(ExprKind::IsNull, l->offset);
            e->negated = acceptWord("NOT");
            expectWord("NULL", 908);
            e->args.push_back(std::move(l));
            l = std::move(e);
            continue;
        }
        bool negated = false;
        if (word("NOT") &&
            (peek(1).isWord("LIKE") || peek(1).isWord("IN") || peek(1).isWord("BETWEEN"))) {
            next();
            negated = true;
        }
        if (acceptWord("LIKE")) {
            auto e = make(ExprKind::Like, l->offset);
            e->negated = negated;
            e->args.push_back(std::move(l));
            e->args.push_back(additive());
            if (acceptWord("ESCAPE"))
                e->args.push_back(additive());
            l = std::move(e);
            continue;
        }
        if (acceptWord("IN")) {
            auto e = make(ExprKind::In, l->offset);
            e->negated = negated;
            e->args.push_back(std::move(l));
            expectSymbol("(");
            if (word("SELECT") || word("WITH")) {
                e->query = query();
            } else {
                do
                    e->args.push_back(expression());
                while (acceptSymbol(","));
            }
            expectSymbol(")");
            l = std::move(e);
            continue;
        }
        if (acceptWord("BETWEEN")) {
            auto e = make(ExprKind::Between, l->offset);
            e->negated = negated;
            e->args.push_back(std::move(l));
            e->args.push_back(additive());
            expectWord("AND");
            e->args.push_back(additive());
            l = std::move(e);
            continue;
        }
        if (negated)
            fail(920);
        return l;
    }
}

// additive -> multiplicative {('+' | '-' | '||') multiplicative}
// A chain of || alone is balanced (concatenation is associative, NULLs included); one with
// + or - is evaluated left to right and counts towards the nesting limit.
ExprPtr Parser::additive() {
    std::vector<ExprPtr> terms;
    QStringList ops;
    terms.push_back(multiplicative());
    while (symbol("+") || symbol("-") || symbol("||")) {
        ops.append(next().text);
        terms.push_back(multiplicative());
    }
    if (ops.isEmpty() || ops.count(QStringLiteral("||")) == ops.size())
        return balanced(QStringLiteral("||"), terms, 0, terms.size());
    if (ops.size() > kMaxDepth)
        tooDeep();
    ExprPtr l = std::move(terms[0]);
    for (qsizetype i = 0; i < ops.size(); ++i)
        l = binary(ops[i], std::move(l), std::move(terms[size_t(i + 1)]));
    return l;
}

// multiplicative -> unary {('*' | '/') unary}
ExprPtr Parser::multiplicative() {
    ExprPtr l = unary();
    int terms = 0;
    while (symbol("*") || symbol("/") || symbol("**")) {
        const QString op = next().text;
        if (op == "**")
            raiseUnsupported(QStringLiteral("operator **"));
        if (++terms > kMaxDepth)
            tooDeep();
        l = binary(op, std::move(l), unary());
    }
    return l;
}

// unary -> ('-' | '+' | PRIOR | CONNECT_BY_ROOT) unary | primary
// (PRIOR x: x of the parent row; CONNECT_BY_ROOT x: x of the hierarchy's root row.)
ExprPtr Parser::unary() {
    if (symbol("-") || symbol("+") || word("PRIOR") ||
        (word("CONNECT_BY_ROOT") && (isName(peek(1)) || peek(1).isSymbol("(")))) {
        const Token &t = next();
        auto e = make(ExprKind::Unary, t.offset);
        e->text = t.text;
        enterNesting();
        e->args.push_back(unary());
        --depth_;
        return e;
    }
    const size_t start = pos_;
    ExprPtr e = primary();
    finishSource(*e, int(start));
    return e;
}

// primary -> number | string | NULL | bind | '(' expr {',' expr} ')' | '(' query ')'
//          | CASE ... END | EXISTS '(' query ')' | DATE string | name-chain [call]
// order-item -> expression [ASC | DESC] [NULLS FIRST | NULLS LAST]
OrderItem Parser::orderItem() {
    OrderItem item;
    item.expr = expression();
    if (acceptWord("DESC"))
        item.descending = true;
    else
        acceptWord("ASC");
    if (acceptWord("NULLS")) {
        if (acceptWord("FIRST"))
            item.nulls = 1;
        else {
            expectWord("LAST");
            item.nulls = 2;
        }
    }
    return item;
}

// window -> ( [PARTITION BY expression, ...] [ORDER BY order-item, ...] [frame] )
// frame  -> (ROWS | RANGE) (bound | BETWEEN bound AND bound)
// bound  -> UNBOUNDED (PRECEDING | FOLLOWING) | CURRENT ROW | number (PRECEDING | FOLLOWING)
std::shared_ptr<const WindowSpec> Parser::windowSpec() {
    auto w = std::make_shared<WindowSpec>();
    expectSymbol("(");
    if (acceptWord("PARTITION")) {
        expectWord("BY");
        do
            w->partitionBy.push_back(expression());
        while (acceptSymbol(","));
    }
    if (acceptWord("ORDER")) {
        expectWord("BY");
        do
            w->orderBy.push_back(orderItem());
        while (acceptSymbol(","));
    }
    if (word("ROWS") || word("RANGE")) {
        w->frame = next().text.toUpper();
        auto bound = [&] {
            if (acceptWord("UNBOUNDED")) {
                if (!word("PRECEDING") && !word("FOLLOWING"))
                    fail(905);
                return QStringLiteral("UNBOUNDED ") + next().text.toUpper();
            }
            if (acceptWord("CURRENT")) {
                expectWord("ROW");
                return QStringLiteral("CURRENT ROW");
            }
            if (!peek().is(TokenKind::Number))
                raiseUnsupported(QStringLiteral("a window bound that is not a number"));
            const QString n = next().text;
            if (!word("PRECEDING") && !word("FOLLOWING"))
                fail(905);
            return n + QLatin1Char(' ') + next().text.toUpper();
        };
        if (acceptWord("BETWEEN")) {
            const QString from = bound();
            expectWord("AND");
            w->frame += QStringLiteral(" BETWEEN ") + from + QStringLiteral(" AND ") + bound();
        } else {
            w->frame += QLatin1Char(' ') + bound();
        }
    }
    expectSymbol(")");
    return w;
}

ExprPtr Parser::primary() {
    const Token &t = peek();
    switch (t.kind) {
    case TokenKind::Number: {
        auto e = make(ExprKind::Number, t.offset);
        e->text = next().text;
        return e;
    }
    case TokenKind::String: {
        // '' is NULL in this dialect.
        if (t.text.isEmpty()) {
            next();
            return make(ExprKind::Null, t.offset);
        }
        auto e = make(ExprKind::String, t.offset);
        e->text = next().text;
        return e;
    }
    case TokenKind::Bind:
        return bind();
    case TokenKind::Symbol:
        if (t.text == "(")
            return parenthesized();
        fail(936);
    case TokenKind::End:
        fail(936);
    default:
        break;
    }
    if (t.isWord("NULL")) {
        next();
        return make(ExprKind::Null, t.offset);
    }
    if (t.isWord("CASE"))
        return caseExpr();
    if (t.isWord("EXISTS")) {
        next();
        auto e = make(ExprKind::Exists, t.offset);
        expectSymbol("(");
        e->query = query();
        expectSymbol(")");
        return e;
    }
    // ANSI literals DATE 'yyyy-mm-dd' and TIMESTAMP 'yyyy-mm-dd hh24:mi:ss[.fffffffff]': the
    // conversion of the text in the literal's fixed format
    const bool date = t.isWord("DATE");
    if ((date || t.isWord("TIMESTAMP")) && peek(1).is(TokenKind::String)) {
        next();
        auto e = make(ExprKind::Function, t.offset);
        e->parts = QStringList{date ? QStringLiteral("TO_DATE") : QStringLiteral("TO_TIMESTAMP")};
        auto lit = make(ExprKind::String, t.offset);
        lit->text = next().text;
        auto fmt = make(ExprKind::String, t.offset);
        fmt->text =
            date ? QStringLiteral("YYYY-MM-DD") : QStringLiteral("YYYY-MM-DD HH24:MI:SS.FF9");
        e->args.push_back(std::move(lit));
        e->args.push_back(std::move(fmt));
        return e;
    }
    if (t.isWord("CAST") && peek(1).isSymbol("(")) {
        // CAST(value AS type): the type kept as "NAME|length|precision|scale" in the text
        next();
        next();
        auto e = make(ExprKind::Function, t.offset);
        e->parts = QStringList{QStringLiteral("CAST")};
        e->args.push_back(expression());
        expectWord("AS");
        const TypeSpec type = typeSpec();
        e->text = QStringLiteral("%1|%2|%3|%4")
                      .arg(type.name)
                      .arg(type.length)
                      .arg(type.precision)
                      .arg(type.scale);
        expectSymbol(")");
        return e;
    }
    if (t.isWord("EXTRACT") && peek(1).isSymbol("(") && peek(3).isWord("FROM")) {
        // EXTRACT(field FROM value): the field as the first argument's text; "FROM" in the
        // call's text tells it from a call written EXTRACT(a, b)
        next();
        next();
        auto e = make(ExprKind::Function, t.offset);
        e->parts = QStringList{QStringLiteral("EXTRACT")};
        e->text = QStringLiteral("FROM");
        auto field = make(ExprKind::String, t.offset);
        field->text = name();
        static const QSet<QString> fields{"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
        if (!fields.contains(field->text))
            fail(30089); // missing or invalid <datetime field>
        next();          // FROM
        e->args.push_back(std::move(field));
        e->args.push_back(expression());
        expectSymbol(")");
        return e;
    }
    if (t.isWord("INTERVAL") && peek(1).is(TokenKind::String)) {
        // INTERVAL 'text' unit[(precision)] [TO unit[(precision)]]: kept as its text and its
        // units ("DAY:3:SECOND"), which the date arithmetic around it reads.
        next();
        auto e = make(ExprKind::Function, t.offset);
        e->parts = QStringList{QStringLiteral("NEVRAL$INTERVAL")};
        auto lit = make(ExprKind::String, t.offset);
        lit->text = next().text;
        static const char *const units[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
        const auto unit = [&]() -> QString {
            for (const char *u : units)
                if (acceptWord(u))
                    return QString::fromLatin1(u);
            fail(30089); // missing or invalid <datetime field>
        };
        // "FIRST:leading:LAST:fractional", each precision empty when not given
        QString fractional;
        const auto precision = [&]() -> QString {
            if (!acceptSymbol("("))
                return QString();
            const QString digits = next().text;
            if (acceptSymbol(","))
                fractional = next().text; // SECOND(leading, fractional)
            expectSymbol(")");
            return digits;
        };
        const QString first = unit();
        QString fields = first + QLatin1Char(':') + precision() + QLatin1Char(':');
        if (acceptWord("TO")) {
            const QString last = unit();
            fields += last;
            const QString p = precision();
            if (last == QLatin1String("SECOND") && !p.isEmpty())
                fractional = p;
        }
        fields += QLatin1Char(':') + fractional;
        auto fieldsText = make(ExprKind::String, t.offset);
        fieldsText->text = fields;
        e->args.push_back(std::move(lit));
        e->args.push_back(std::move(fieldsText));
        return e;
    }
    // The words that only end a clause here (a column's or a table's options) are no reserved
    // words to Oracle: where an operand stands they name a column (USER_CONSTRAINTS.DEFERRABLE,
    // USER_TABLES.LOGGING).
    static const QSet<QString> clauseWords{QStringLiteral("DEFERRABLE"),
                                           QStringLiteral("INITIALLY"),
                                           QStringLiteral("RELY"),
                                           QStringLiteral("NORELY"),
                                           QStringLiteral("NOVALIDATE"),
                                           QStringLiteral("CASCADE"),
                                           QStringLiteral("ENABLE"),
                                           QStringLiteral("DISABLE"),
                                           QStringLiteral("CACHE"),
                                           QStringLiteral("NOCACHE"),
                                           QStringLiteral("LOGGING"),
                                           QStringLiteral("NOLOGGING"),
                                           QStringLiteral("MONITORING"),
                                           QStringLiteral("NOMONITORING"),
                                           QStringLiteral("SEGMENT"),
                                           QStringLiteral("LOB"),
                                           QStringLiteral("STORAGE"),
                                           QStringLiteral("TABLESPACE"),
                                           QStringLiteral("PARALLEL"),
                                           QStringLiteral("NOPARALLEL"),
                                           QStringLiteral("INITRANS"),
                                           QStringLiteral("MAXTRANS"),
                                           QStringLiteral("PCTUSED"),
                                           QStringLiteral("ORGANIZATION"),
                                           QStringLiteral("ROWDEPENDENCIES"),
                                           QStringLiteral("NOROWDEPENDENCIES"),
                                           QStringLiteral("COMPUTE")};
    if (t.is(TokenKind::Identifier) && reservedWords().contains(t.text) && !t.isWord("DEFAULT") &&
        !clauseWords.contains(t.text))
        fail(936);
    return nameChain();
}

ExprPtr Parser::bind() {
    const Token &t = next();
    // :NEW.column and :OLD.column of a trigger: fields of its pseudo-records.
    if (symbol(".") &&
        (peek(1).is(TokenKind::Identifier) || peek(1).is(TokenKind::QuotedIdentifier))) {
        auto field = make(ExprKind::Column, t.offset);
        field->parts = QStringList{QLatin1Char(':') + t.text};
        while (acceptSymbol("."))
            field->parts.append(name());
        return field;
    }
    auto e = make(ExprKind::Bind, t.offset);
    e->text = t.text;
    if (t.text.isEmpty()) {
        e->index = int(bindNames_.size());
        bindNames_.append(QString());
    } else {
        // A name used twice is one variable, as Oracle binds by name.
        int at = int(bindNames_.indexOf(t.text));
        if (at < 0) {
            at = int(bindNames_.size());
            bindNames_.append(t.text);
        }
        e->index = at;
    }
    bindOccurrences_.append(e->index);
    // Indicator variables (:v:i) are not part of this dialect.
    return e;
}

ExprPtr Parser::parenthesized() {
    const int off = next().offset; // (
    if (word("SELECT") || word("WITH")) {
        auto e = make(ExprKind::Subquery, off);
        e->query = query();
        expectSymbol(")");
        return e;
    }
    ExprPtr first = expression();
    if (acceptSymbol(")"))
        return first;
    auto list = make(ExprKind::List, off);
    list->args.push_back(std::move(first));
    while (acceptSymbol(","))
        list->args.push_back(expression());
    expectSymbol(")");
    return list;
}

// case -> CASE [operand] WHEN x THEN y {WHEN x THEN y} [ELSE z] END
ExprPtr Parser::caseExpr() {
    auto e = make(ExprKind::Case, next().offset);
    if (!word("WHEN")) {
        e->hasOperand = true;
        e->args.push_back(expression());
    }
    if (!word("WHEN"))
        fail(905);
    while (acceptWord("WHEN")) {
        e->args.push_back(expression());
        expectWord("THEN");
        e->args.push_back(expression());
    }
    if (acceptWord("ELSE")) {
        e->hasElse = true;
        e->args.push_back(expression());
    }
    expectWord("END");
    return e;
}

// name-chain -> name {'.' name} ['@' link] ['(' args ')'] | ... '.' (NEXTVAL | CURRVAL)
ExprPtr Parser::nameChain() {
    const int off = peek().offset;
    QStringList parts{name()};
    while (symbol(".") && !peek(1).isSymbol("*")) {
        next();
        parts.append(name());
    }
    QString link;
    if (acceptSymbol("@"))
        link = linkName();
    // Cursor attributes of PL/SQL: cur%FOUND, SQL%ROWCOUNT ...
    if (symbol("%") && (peek(1).isWord("FOUND") || peek(1).isWord("NOTFOUND") ||
                        peek(1).isWord("ROWCOUNT") || peek(1).isWord("ISOPEN"))) {
        next();
        parts.append(QLatin1Char('%') + next().text);
        auto e = make(ExprKind::Column, off);
        e->parts = parts;
        return e;
    }
    // SQL%BULK_EXCEPTIONS: a collection, read as one (.COUNT, (i).ERROR_INDEX).
    if (symbol("%") && peek(1).isWord("BULK_EXCEPTIONS")) {
        next();
        parts.append(QLatin1Char('%') + next().text);
        while (symbol(".") && isName(peek(1))) {
            next();
            parts.append(name());
        }
    }
    if (parts.size() >= 2 && (parts.last() == "NEXTVAL" || parts.last() == "CURRVAL")) {
        auto e = make(ExprKind::Sequence, off);
        e->text = parts.takeLast();
        e->parts = parts;
        e->link = link;
        return e;
    }
    const bool outerJoin = symbol("(") && peek(1).isSymbol("+") && peek(2).isSymbol(")");
    if (outerJoin) {
        next();
        next();
        next();
    } else if (symbol("(")) {
        next();
        auto e = make(ExprKind::Function, off);
        e->parts = parts;
        e->link = link;
        if (!acceptSymbol(")")) {
            if (acceptSymbol("*")) {
                e->star = true;
            } else {
                if (acceptWord("DISTINCT"))
                    e->distinct = true;
                else
                    acceptWord("ALL");
                do {
                    // Named arguments (name => value) of stored functions.
                    if (isName(peek()) && peek(1).isSymbol("=>")) {
                        const QString argName = next().text;
                        next();
                        ExprPtr v = expression();
                        v->link = QStringLiteral("=>") + argName;
                        e->args.push_back(std::move(v));
                    } else {
                        e->args.push_back(expression());
                    }
                } while (acceptSymbol(","));
            }
            expectSymbol(")");
        }
        if (acceptWord("OVER"))
            e->over = windowSpec();
        while (symbol(".") && isName(peek(1))) { // coll(i).field in PL/SQL
            next();
            e->members.append(name());
        }
        return e;
    }
    auto e = make(ExprKind::Column, off);
    e->parts = parts;
    e->link = link;
    e->outerJoin = outerJoin;
    return e;
}

// query -> [WITH name [(column, ...)] AS (query), ...] block {(UNION [ALL] | INTERSECT | MINUS)
//          block} [ORDER BY order-item, ...] [FOR UPDATE [OF ...]]
SelectPtr Parser::compoundQuery() {
    std::vector<WithQuery> with;
    if (acceptWord("WITH")) {
        do {
            WithQuery w;
            w.name = name();
            if (acceptSymbol("(")) {
                do
                    w.columns.append(name());
                while (acceptSymbol(","));
                expectSymbol(")");
            }
            expectWord("AS");
            expectSymbol("(");
            w.query = query();
            expectSymbol(")");
            with.push_back(std::move(w));
        } while (acceptSymbol(","));
    }
    SelectPtr q = queryBlock();
    q->with = std::move(with);
    for (;;) {
        QString op;
        if (acceptWord("UNION"))
            op = acceptWord("ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
        else if (acceptWord("INTERSECT"))
            op = QStringLiteral("INTERSECT");
        else if (acceptWord("MINUS"))
            op = QStringLiteral("MINUS");
        else
            break;
        q->compound.emplace_back(op, queryBlock());
    }
    if (word("ORDER") && (peek(1).isWord("BY") || peek(1).isWord("SIBLINGS"))) {
        next();
        q->orderSiblings = acceptWord("SIBLINGS");
        expectWord("BY");
        do
            q->orderBy.push_back(orderItem());
        while (acceptSymbol(","));
    }
    if (acceptWord("FOR")) {
        expectWord("UPDATE");
        q->forUpdate = true;
        if (acceptWord("OF")) {
            do
                nameChain();
            while (acceptSymbol(","));
        }
        if (!acceptWord("NOWAIT") && acceptWord("WAIT"))
            next();
    }
    return q;
}

// query-block -> SELECT [DISTINCT|UNIQUE|ALL] items FROM from-list [WHERE cond]
//                [START WITH cond] [CONNECT BY [NOCYCLE] cond] (either first)
//                [GROUP BY exprs] [HAVING cond]
//              | '(' query ')'
SelectPtr Parser::queryBlock() {
    if (symbol("(")) {
        next();
        SelectPtr inner = query();
        expectSymbol(")");
        return inner;
    }
    if (!acceptWord("SELECT"))
        fail(928);
    auto q = std::make_unique<Select>();
    if (acceptWord("DISTINCT") || acceptWord("UNIQUE"))
        q->distinct = true;
    else
        acceptWord("ALL");
    do
        q->items.push_back(selectItem());
    while (acceptSymbol(","));
    if (acceptWord("INTO"))
        raiseUnsupported(QStringLiteral("SELECT ... INTO outside PL/SQL"));
    if (!acceptWord("FROM"))
        fail(923);
    fromList(*q);
    if (acceptWord("WHERE"))
        q->where = expression();
    for (int clause = 0; clause < 2; ++clause) { // START WITH and CONNECT BY, either first
        if (!q->startWith && word("START")) {
            next();
            expectWord("WITH");
            q->startWith = expression();
        } else if (!q->connectBy && word("CONNECT")) {
            next();
            expectWord("BY");
            q->noCycle = acceptWord("NOCYCLE");
            q->connectBy = expression();
        }
    }
    if (q->startWith && !q->connectBy)
        fail(1788);
    if (word("GROUP")) {
        next();
        expectWord("BY");
        do
            q->groupBy.push_back(expression());
        while (acceptSymbol(","));
    }
    if (acceptWord("HAVING"))
        q->having = expression();
    return q;
}

// item -> '*' | name '.' '*' | name '.' name '.' '*' | expr [[AS] alias]
SelectItem Parser::selectItem() {
    SelectItem item;
    if (acceptSymbol("*")) {
        item.star = true;
        return item;
    }
    // prefix.* and owner.table.*
    if (isName(peek())) {
        int k = 0;
        QStringList prefix;
        while (isName(peek(k)) && peek(k + 1).isSymbol(".")) {
            prefix.append(peek(k).text);
            k += 2;
        }
        if (!prefix.isEmpty() && peek(k).isSymbol("*")) {
            for (int i = 0; i <= k; ++i)
                next();
            item.star = true;
            item.starPrefix = prefix;
            return item;
        }
    }
    // the heading of an unnamed column is the whole expression as written ("ID*2")
    const size_t start = pos_;
    item.expr = expression();
    finishSource(*item.expr, int(start));
    item.alias = optionalAlias(true);
    return item;
}

// from-list   -> from-item {',' from-item | join-clause}
// join-clause -> [NATURAL] [INNER | (LEFT | RIGHT | FULL) [OUTER]] JOIN from-item
//                [ON condition | USING '(' column, ... ')'] | CROSS JOIN from-item
void Parser::fromList(Select &q) {
    q.from.push_back(fromItem());
    for (;;) {
        if (acceptSymbol(",")) {
            q.from.push_back(fromItem());
            continue;
        }
        const bool natural = acceptWord("NATURAL");
        JoinType join;
        if (acceptWord("JOIN") || (word("INNER") && peek(1).isWord("JOIN"))) {
            if (peek().isWord("JOIN"))
                next();
            join = JoinType::Inner;
        } else if (word("LEFT") || word("RIGHT") || word("FULL")) {
            const QString kind = next().text;
            acceptWord("OUTER");
            expectWord("JOIN");
            join = kind == "LEFT"    ? JoinType::Left
                   : kind == "RIGHT" ? JoinType::Right
                                     : JoinType::Full;
        } else if (word("CROSS")) {
            next();
            expectWord("JOIN");
            join = JoinType::Cross;
        } else {
            if (natural)
                fail(905);
            return;
        }
        FromItem item = fromItem();
        item.join = join;
        item.natural = natural;
        if (natural && join == JoinType::Cross)
            fail(905);
        if (join != JoinType::Cross && !natural) {
            if (acceptWord("USING")) {
                expectSymbol("(");
                do
                    item.usingColumns.append(name());
                while (acceptSymbol(","));
                expectSymbol(")");
            } else {
                expectWord("ON");
                item.on = expression();
            }
        }
        q.from.push_back(std::move(item));
    }
}

// from-item -> object-name [alias] | '(' query ')' [alias]
FromItem Parser::fromItem() {
    FromItem item;
    if (symbol("(")) {
        next();
        item.subquery = query();
        expectSymbol(")");
    } else {
        if (word("TABLE") && peek(1).isSymbol("("))
            raiseUnsupported(QStringLiteral("TABLE() collection expression"));
        item.table = objectName();
    }
    if (word("SAMPLE") || word("PARTITION"))
        raiseUnsupported(peek().text + QStringLiteral(" clause"));
    item.alias = optionalAlias(false);
    return item;
}

// ---- DML ----
// insert -> INSERT INTO object-name [alias] ['(' columns ')'] (VALUES '(' exprs ')' | query)
StatementPtr Parser::insertStatement() {
    auto s = std::make_unique<InsertStatement>();
    if (word("ALL") || word("FIRST"))
        raiseUnsupported(QStringLiteral("multi-table INSERT"));
    expectWord("INTO", 925);
    s->table = objectName();
    if (isName(peek()) && !word("VALUES") && !word("SELECT"))
        s->alias = next().text;
    if (symbol("(") && !peek(1).isWord("SELECT")) {
        next();
        do
            s->columns.append(columnName());
        while (acceptSymbol(","));
        expectSymbol(")");
    }
    if (acceptWord("VALUES")) {
        expectSymbol("(");
        do
            s->values.push_back(expressionOrDefault());
        while (acceptSymbol(","));
        expectSymbol(")");
    } else if (word("SELECT") || word("WITH") || symbol("(")) {
        s->query = query();
    } else {
        fail(926);
    }
    s->returning = returningClause();
    if (word("LOG"))
        raiseUnsupported(QStringLiteral("LOG ERRORS clause"));
    return s;
}

// update -> UPDATE object-name [alias] SET assignment {',' assignment} [WHERE cond] [returning]
StatementPtr Parser::updateStatement() {
    auto s = std::make_unique<UpdateStatement>();
    s->table = objectName();
    if (isName(peek()))
        s->alias = next().text;
    expectWord("SET");
    do {
        Assignment a;
        if (acceptSymbol("(")) {
            do
                a.columns.append(columnName());
            while (acceptSymbol(","));
            expectSymbol(")");
        } else {
            a.columns.append(columnName());
        }
        expectSymbol("=");
        a.value = expressionOrDefault();
        s->assignments.push_back(std::move(a));
    } while (acceptSymbol(","));
    if (acceptWord("WHERE"))
        s->where = expression();
    s->returning = returningClause();
    return s;
}

// merge -> MERGE INTO object-name [alias] USING (object-name | '(' query ')') [alias]
//          ON '(' cond ')' {WHEN MATCHED THEN UPDATE SET column = expr, ... [WHERE cond]
//          [DELETE WHERE cond] | WHEN NOT MATCHED THEN INSERT ['(' column, ... ')']
//          VALUES '(' expr, ... ')' [WHERE cond]}
// Its parts are kept as written and put together into the statements the MERGE stands for:
// the UPDATE of the target rows that have a source row, the DELETE of updated ones, the
// INSERT of the source rows that have no target row.
StatementPtr Parser::mergeStatement() {
    auto quoteName = [](const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); };
    expectWord("INTO");
    size_t start = pos_;
    const ObjectName target = objectName();
    const QString targetName = textFrom(start);
    QString targetAlias;
    if (isName(peek()) && !word("USING"))
        targetAlias = next().text;
    expectWord("USING");
    start = pos_;
    if (acceptSymbol("(")) {
        query();
        expectSymbol(")");
    } else {
        objectName();
    }
    QString source = textFrom(start);
    if (isName(peek()) && !word("ON"))
        source += QLatin1Char(' ') + quoteName(next().text);
    expectWord("ON");
    expectSymbol("(");
    start = pos_;
    ExprPtr on = expression();
    const QString onText = QLatin1Char('(') + textFrom(start) + QLatin1Char(')');
    expectSymbol(")");

    const QString targetRef =
        targetName +
        (targetAlias.isEmpty() ? QString() : QLatin1Char(' ') + quoteName(targetAlias));
    auto m = std::make_unique<MergeStatement>();
    QStringList updated;
    auto condition = [&] {
        const size_t from = pos_;
        expression();
        return QStringLiteral(" AND (") + textFrom(from) + QLatin1Char(')');
    };
    bool matched = false, notMatched = false;
    while (acceptWord("WHEN")) {
        if (!acceptWord("NOT")) {
            expectWord("MATCHED");
            expectWord("THEN");
            expectWord("UPDATE");
            expectWord("SET");
            if (matched)
                fail(905);
            matched = true;
            QStringList columns, values;
            do {
                updated.append(columnName());
                columns.append(quoteName(updated.last()));
                expectSymbol("=");
                start = pos_;
                if (word("DEFAULT"))
                    raiseUnsupported(QStringLiteral("DEFAULT in MERGE"));
                expression();
                values.append(textFrom(start));
            } while (acceptSymbol(","));
            const QString filter = acceptWord("WHERE") ? condition() : QString();
            m->update = QStringLiteral("UPDATE %1 SET (%2) = (SELECT %3 FROM %4 WHERE %5) WHERE "
                                       "EXISTS (SELECT 1 FROM %4 WHERE %5%6)")
                            .arg(targetRef, columns.join(QStringLiteral(", ")),
                                 values.join(QStringLiteral(", ")), source, onText, filter);
            if (acceptWord("DELETE")) {
                expectWord("WHERE");
                m->remove = QStringLiteral("DELETE FROM %1 WHERE EXISTS (SELECT 1 FROM %2 WHERE "
                                           "%3%4%5)")
                                .arg(targetRef, source, onText, filter, condition());
            }
        } else {
            expectWord("MATCHED");
            expectWord("THEN");
            expectWord("INSERT");
            if (notMatched)
                fail(905);
            notMatched = true;
            QString columns;
            if (symbol("(")) {
                start = pos_;
                next();
                do
                    columnName();
                while (acceptSymbol(","));
                expectSymbol(")");
                columns = QLatin1Char(' ') + textFrom(start);
            }
            expectWord("VALUES");
            expectSymbol("(");
            start = pos_;
            do
                expressionOrDefault();
            while (acceptSymbol(","));
            const QString values = textFrom(start);
            expectSymbol(")");
            const QString filter = acceptWord("WHERE") ? condition() : QString();
            m->insert = QStringLiteral("INSERT INTO %1%2 SELECT %3 FROM %4 WHERE NOT EXISTS "
                                       "(SELECT 1 FROM %5 WHERE %6)%7")
                            .arg(targetName, columns, values, source, targetRef, onText, filter);
        }
    }
    if (!matched && !notMatched)
        fail(905);
    // A deleted row would count as never matched, and its source row be inserted after all.
    if (!m->remove.isEmpty() && notMatched)
        raiseUnsupported(QStringLiteral("MERGE with DELETE WHERE and WHEN NOT MATCHED"));
    // The target rows the ON condition finds must stay found by it.
    const QString targetQualifier = targetAlias.isEmpty() ? target.name : targetAlias;
    std::vector<const Expr *> columns{on.get()};
    while (!columns.empty()) {
        const Expr *e = columns.back();
        columns.pop_back();
        for (const ExprPtr &a : e->args)
            columns.push_back(a.get());
        if (e->kind != ExprKind::Column || !updated.contains(e->parts.last()) ||
            (e->parts.size() > 1 && e->parts[e->parts.size() - 2] != targetQualifier))
            continue;
        raise(38104, {quoteName(targetQualifier) + QLatin1Char('.') + quoteName(e->parts.last())});
    }
    return m;
}

// returning -> RETURNING expr {',' expr}
// The INTO that follows in PL/SQL is the block's: its parser takes it out of the text. Given
// to SQL, as a client's out binds would be, it is refused by name.
std::vector<ExprPtr> Parser::returningClause() {
    std::vector<ExprPtr> items;
    if (!acceptWord("RETURNING"))
        return items;
    do
        items.push_back(expression());
    while (acceptSymbol(","));
    if (word("INTO") || word("BULK"))
        raiseUnsupported(QStringLiteral("RETURNING ... INTO outside PL/SQL"));
    return items;
}

// delete -> DELETE [FROM] object-name [alias] [WHERE cond] [returning]
StatementPtr Parser::deleteStatement() {
    auto s = std::make_unique<DeleteStatement>();
    acceptWord("FROM");
    s->table = objectName();
    if (isName(peek()))
        s->alias = next().text;
    if (acceptWord("WHERE"))
        s->where = expression();
    s->returning = returningClause();
    return s;
}

} // namespace nevdb::detail
