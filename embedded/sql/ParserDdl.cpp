// DDL statements of the Oracle dialect. Physical attributes (storage, logging, parallel...)
// are accepted and skipped: the embedded database has no physical storage to tune.
#include "ParserCore.h"

namespace nevdb::detail {

// type -> name ['(' n [',' s] [BYTE|CHAR] ')'] | DOUBLE PRECISION | LONG RAW
//       | TIMESTAMP ['(' p ')'] [WITH LOCAL TIME ZONE]
//       | INTERVAL YEAR ['(' p ')'] TO MONTH | INTERVAL DAY ['(' p ')'] TO SECOND ['(' s ')']
TypeSpec Parser::typeSpec() {
    TypeSpec t;
    t.name = name();
    // A precision of a datetime field: 0 to 9 (ORA-30088), `otherwise` when not given.
    const auto fieldPrecision = [&](int otherwise) {
        // Returns `otherwise` without consuming anything when no '(' follows, so TIMESTAMP gets 6
        // and TIMESTAMP(3) gets 3.
        if (!acceptSymbol("("))
            return otherwise;
        const Token &n = next();
        if (!n.is(TokenKind::Number))
            raise(30088);
        const int p = n.text.toInt();
        // The dot test is needed because QString::toInt gives 0 for text it cannot convert, so
        // "3.0" would otherwise pass as precision 0 instead of raising 30088.
        if (p < 0 || p > 9 || n.text.contains(QLatin1Char('.')))
            raise(30088);
        expectSymbol(")");
        return p;
    };
    // For TIMESTAMP, `scale` holds the fractional-second digits (default 6) and `length` is fixed
    // at 11 whatever the precision, and the type returns early, before the generic '(' handling
    // below.
    if (t.name == "TIMESTAMP") {
        t.scale = fieldPrecision(6);
        if (acceptWord("WITH")) {
            // The session's own time is what a LOCAL TIME ZONE value shows: a plain TIMESTAMP
            // here. A value that keeps its zone has no type of the engine.
            if (!acceptWord("LOCAL"))
                raiseUnsupported(QStringLiteral("datatype TIMESTAMP WITH TIME ZONE"));
            // After LOCAL the words TIME ZONE must follow, and the name stays TIMESTAMP, so WITH
            // LOCAL TIME ZONE and a bare TIMESTAMP give the same TypeSpec.
            expectWord("TIME");
            expectWord("ZONE");
        }
        t.length = 11;
        return t;
    }
    // INTERVAL must go on with YEAR or DAY, or 902 is raised. The leading precision defaults to 2;
    // the trailing SECOND precision defaults to 6 and goes to `scale`. Example: INTERVAL DAY(3) TO
    // SECOND(2) gives precision 3, scale 2, name "INTERVAL DAY TO SECOND", length 11.
    if (t.name == "INTERVAL") {
        const bool yearMonth = acceptWord("YEAR");
        if (!yearMonth && !acceptWord("DAY"))
            raise(902);
        t.precision = fieldPrecision(2);
        expectWord("TO");
        expectWord(yearMonth ? "MONTH" : "SECOND");
        t.scale = yearMonth ? 0 : fieldPrecision(6);
        t.name = yearMonth ? QStringLiteral("INTERVAL YEAR TO MONTH")
                           : QStringLiteral("INTERVAL DAY TO SECOND");
        t.length = yearMonth ? 5 : 11;
        return t;
    }
    // Two-word spellings are folded before the `known` check, so DOUBLE PRECISION passes as FLOAT.
    // DOUBLE without PRECISION stays "DOUBLE" and is rejected with 902.
    if (t.name == "DOUBLE" && acceptWord("PRECISION"))
        t.name = QStringLiteral("FLOAT");
    if (t.name == "LONG" && acceptWord("RAW"))
        t.name = QStringLiteral("LONG RAW");
    if (t.name == "CHARACTER" && acceptWord("VARYING"))
        t.name = QStringLiteral("VARCHAR2");
    // This set is checked only after the folding above, which is why "LONG RAW" appears here as
    // one entry. INTERVAL is absent because it has already returned.
    static const QSet<QString> known = {
        "VARCHAR2",  "VARCHAR",        "NVARCHAR2",   "CHAR",         "NCHAR",
        "NUMBER",    "NUMERIC",        "DECIMAL",     "INTEGER",      "INT",
        "SMALLINT",  "FLOAT",          "REAL",        "DATE",         "CLOB",
        "NCLOB",     "LONG",           "BLOB",        "RAW",          "LONG RAW",
        "TIMESTAMP", "BINARY_INTEGER", "PLS_INTEGER", "BINARY_FLOAT", "BINARY_DOUBLE",
        "ROWID",     "CHARACTER",      "BOOLEAN"};
    if (!known.contains(t.name))
        raise(902);
    // Optional '(' precision [',' scale] [BYTE|CHAR] ')'. A '*' stores precision -1, as in
    // NUMBER(*,2), so the NUMBER rules below treat it as "no precision".
    if (acceptSymbol("(")) {
        if (acceptSymbol("*")) {
            t.precision = -1;
        } else {
            const Token &n = next();
            if (!n.is(TokenKind::Number))
                raise(902);
            t.precision = n.text.toInt();
        }
        if (acceptSymbol(",")) {
            // A negative scale comes as a separate '-' symbol token followed by an unsigned number
            // token, and the sign is applied here.
            const bool negative = acceptSymbol("-");
            const Token &sc = next();
            if (!sc.is(TokenKind::Number))
                raise(902);
            t.scale = negative ? -sc.text.toInt() : sc.text.toInt();
        }
        // BYTE or CHAR length semantics are accepted and dropped; no field records which one was
        // written.
        if (!acceptWord("BYTE"))
            acceptWord("CHAR");
        expectSymbol(")");
    }
    // Character and RAW types keep their size in `length` and clear `precision` to -1. Example:
    // VARCHAR2(20 CHAR) gives length 20, precision -1. VARCHAR and NVARCHAR2 fold to VARCHAR2;
    // NCHAR and CHARACTER fold to CHAR.
    if (t.name == "VARCHAR2" || t.name == "VARCHAR" || t.name == "NVARCHAR2" || t.name == "CHAR" ||
        t.name == "NCHAR" || t.name == "RAW" || t.name == "CHARACTER") {
        if (t.name == "VARCHAR" || t.name == "NVARCHAR2")
            t.name = QStringLiteral("VARCHAR2");
        if (t.name == "NCHAR" || t.name == "CHARACTER")
            t.name = QStringLiteral("CHAR");
        // A precision below zero, as '(*)' leaves it, is allowed only for CHAR, which then gets
        // length 1. VARCHAR2 and RAW raise 906 instead.
        if (t.precision < 0) {
            if (t.name != "CHAR")
                raise(906);
            t.precision = 1;
        }
        t.length = t.precision;
        t.precision = -1;
    } else if (t.name == "INTEGER" || t.name == "INT" || t.name == "SMALLINT") {
        t.name = QStringLiteral("NUMBER");
        t.precision = 38;
        t.scale = 0;
    } else if (t.name == "NUMERIC" || t.name == "DECIMAL") {
        t.name = QStringLiteral("NUMBER");
        // Once a precision is given, a scale below zero is stored as 0. NUMERIC or DECIMAL with no
        // precision keeps its scale as it stands.
        if (t.scale < 0 && t.precision >= 0)
            t.scale = 0;
    } else if (t.name == "NUMBER" && t.precision >= 0 && t.scale < 0) {
        t.scale = 0;
    } else if (t.name == "NCLOB") {
        t.name = QStringLiteral("CLOB");
    }
    return t;
}

// Skips one balanced parenthesised group starting at "(".
void Parser::skipParenthesized() {
    // Depth counting lets nested groups pass: for "(a (b) c)" the depth goes 1, 2, 1, 0 and the
    // loop stops just after the matching ')'.
    expectSymbol("(");
    int depth = 1;
    while (depth > 0) {
        // Running out of tokens before the group closes fails with 907; fail keeps 907 as it is
        // even at the end of the input.
        if (atEnd())
            fail(907);
        const Token &t = next();
        if (t.isSymbol("("))
            ++depth;
        else if (t.isSymbol(")"))
            --depth;
    }
}

// A value of a physical option: number with unit (10M), word, or string.
QString Parser::optionValue() {
    // Takes whatever token comes next, unchecked. A digit-led value followed by a one-letter
    // identifier is joined with it, so "100 M" becomes "100M".
    QString v = next().text;
    if (peek().is(TokenKind::Identifier) && v.size() && v[0].isDigit() && peek().text.size() == 1)
        v += next().text; // 100 M
    return v;
}

// physical-attributes -> {TABLESPACE name | STORAGE (...) | PCTFREE n | LOGGING | ...}
void Parser::skipPhysicalAttributes(QString *tablespace) {
    // Loops over any mix of physical options in any order and returns at the first word it does
    // not know, leaving that token for the caller.
    for (;;) {
        // The tablespace name is kept only when the caller passes somewhere to store it; every
        // other option here is consumed and discarded.
        if (acceptWord("TABLESPACE")) {
            const QString ts = name();
            if (tablespace)
                *tablespace = ts;
        } else if (word("STORAGE") || word("LOB")) {
            // STORAGE is followed only by its group. LOB is followed by its column group, then
            // STORE AS, an optional segment name and an optional parameter group.
            const bool lob = word("LOB");
            next();
            skipParenthesized();
            if (lob) {
                expectWord("STORE");
                expectWord("AS");
                if (!symbol("("))
                    optionValue();
                if (symbol("("))
                    skipParenthesized();
            }
        } else if (word("PCTFREE") || word("PCTUSED") || word("INITRANS") || word("MAXTRANS") ||
                   word("FREELISTS") || word("PCTINCREASE")) {
            next();
            optionValue();
        } else if (word("PARALLEL")) {
            // PARALLEL may take a degree number, a parenthesised group, or nothing at all.
            next();
            if (peek().is(TokenKind::Number))
                next();
            else if (symbol("("))
                skipParenthesized();
        } else if (word("LOGGING") || word("NOLOGGING") || word("CACHE") || word("NOCACHE") ||
                   word("NOPARALLEL") || word("NOCOMPRESS") || word("MONITORING") ||
                   word("NOMONITORING") || word("ROWDEPENDENCIES") || word("NOROWDEPENDENCIES") ||
                   word("ONLINE") || word("REVERSE") || word("NOSORT") || word("VISIBLE")) {
            next();
        } else if (acceptWord("COMPRESS")) {
            if (peek().is(TokenKind::Number)) // the prefix length of a key
                next();
        } else if (word("COMPUTE")) {
            next();
            expectWord("STATISTICS");
        } else if (word("ORGANIZATION")) {
            // ORGANIZATION INDEX sets the member indexOrganized_, which createTable resets before
            // this call and reads just after it. HEAP is accepted with no effect, and any other
            // organization is unsupported.
            next();
            if (acceptWord("INDEX"))
                indexOrganized_ = true; // kept as a table with its key
            else if (!acceptWord("HEAP"))
                raiseUnsupported(QStringLiteral("ORGANIZATION ") + peek().text);
        } else if (acceptWord("PCTTHRESHOLD")) { // an index-organized table's own attributes
            optionValue();
        } else if (acceptWord("INCLUDING")) {
            name();
        } else if (acceptWord("OVERFLOW") || acceptWord("NOMAPPING")) {
        } else if (acceptWord("MAPPING")) {
            expectWord("TABLE");
        } else if (word("SEGMENT")) {
            // SEGMENT CREATION consumes one more token of any kind, such as IMMEDIATE or DEFERRED,
            // without checking it.
            next();
            expectWord("CREATION");
            next();
        } else {
            // The only exit from the loop, so an attribute list ends at the first word that no
            // branch above accepts.
            return;
        }
    }
}

// inline-constraint -> [CONSTRAINT name] (NOT NULL | NULL | PRIMARY KEY | UNIQUE | CHECK (cond)
//                      | REFERENCES object [(cols)] [ON DELETE CASCADE|SET NULL]) [state]
bool Parser::constraintClause(std::vector<ConstraintDef> &out, const QString &column) {
    ConstraintDef c;
    // Returns false without consuming anything when no constraint starts here, which ends the loop
    // in columnDef. After CONSTRAINT name, a kind word must follow or 905 is raised at the end of
    // the chain.
    if (acceptWord("CONSTRAINT"))
        c.name = name();
    else if (!(word("NOT") || word("NULL") || word("PRIMARY") || word("UNIQUE") || word("CHECK") ||
               word("REFERENCES")))
        return false;
    if (acceptWord("NOT")) {
        // NOT NULL is stored as a check constraint with a written-out condition: for column AMOUNT
        // the condition is "AMOUNT" IS NOT NULL, in double quotes. NOT followed by anything but
        // NULL fails with 908.
        expectWord("NULL", 908);
        c.type = 'C';
        c.notNull = true;
        c.condition = QLatin1Char('"') + column + QStringLiteral("\" IS NOT NULL");
    } else if (acceptWord("NULL")) {
        // A bare NULL adds nothing; even a name given with CONSTRAINT before it is dropped.
        return true; // explicitly nullable
    } else if (acceptWord("PRIMARY")) {
        expectWord("KEY");
        c.type = 'P';
    } else if (acceptWord("UNIQUE")) {
        c.type = 'U';
    } else if (acceptWord("CHECK")) {
        c.type = 'C';
        expectSymbol("(");
        // `from` is the first token inside the parentheses and pos_-1 is the last token of the
        // expression, so CHECK (x > 0) stores both the parsed expression and the text "x > 0".
        const size_t from = pos_;
        c.check = expression();
        c.condition = condition(int(from), int(pos_ - 1));
        expectSymbol(")");
    } else if (acceptWord("REFERENCES")) {
        c.type = 'R';
        // REFERENCES takes a possibly qualified table, optional column names, and ON DELETE
        // CASCADE or SET NULL. Without ON DELETE, deleteRule is left as it was.
        c.refTable = objectName();
        if (acceptSymbol("(")) {
            do
                c.refColumns.append(name());
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        if (acceptWord("ON")) {
            expectWord("DELETE");
            if (acceptWord("CASCADE"))
                c.deleteRule = QStringLiteral("CASCADE");
            else {
                expectWord("SET");
                expectWord("NULL");
                c.deleteRule = QStringLiteral("SET NULL");
            }
        }
    } else {
        fail(905);
    }
    // An empty column, as outOfLineConstraint passes, leaves `columns` to be filled by that
    // caller.
    if (!column.isEmpty())
        c.columns = QStringList{column};
    // Every inline kind gets its state clause parsed here, so outOfLineConstraint does not parse
    // it again for FOREIGN KEY and CHECK.
    constraintState(c);
    out.push_back(std::move(c));
    return true;
}

// out-of-line-constraint -> [CONSTRAINT name] (PRIMARY KEY (cols) | UNIQUE (cols) | CHECK (cond)
//                           | FOREIGN KEY (cols) REFERENCES object [(cols)] [ON DELETE ...])
//                           [state]
ConstraintDef Parser::outOfLineConstraint() {
    QString constraintName;
    if (acceptWord("CONSTRAINT"))
        constraintName = name();
    QStringList columns;
    // Fills the shared `columns` list; one name is required, and further names are separated by
    // commas.
    auto columnList = [&] {
        expectSymbol("(");
        do
            columns.append(name());
        while (acceptSymbol(","));
        expectSymbol(")");
    };
    // `one` lets FOREIGN KEY and CHECK reuse constraintClause, which appends to a vector; PRIMARY
    // KEY and UNIQUE build their entry directly.
    std::vector<ConstraintDef> one;
    if (acceptWord("PRIMARY")) {
        expectWord("KEY");
        columnList();
        ConstraintDef c;
        c.type = 'P';
        one.push_back(std::move(c));
    } else if (acceptWord("UNIQUE")) {
        columnList();
        ConstraintDef c;
        c.type = 'U';
        one.push_back(std::move(c));
    } else if (acceptWord("FOREIGN")) {
        expectWord("KEY");
        columnList();
        constraintClause(one, QString()); // REFERENCES ...
        // constraintClause may add nothing (NULL, or a word that does not start a constraint) or
        // add a non-reference kind (NOT NULL). Either way a FOREIGN KEY without REFERENCES fails
        // with 905.
        if (one.empty() || one.back().type != 'R')
            fail(905);
    } else if (word("CHECK")) {
        constraintClause(one, QString());
    } else {
        // Only PRIMARY, UNIQUE, FOREIGN and CHECK can follow here, matching the words that
        // atConstraintStart checks.
        fail(904);
    }
    ConstraintDef c = std::move(one.back());
    // State is parsed here only for the kinds built in this function; R and C already had theirs
    // parsed inside constraintClause.
    if (c.type == 'P' || c.type == 'U')
        constraintState(c);
    // The name comes from this function's own CONSTRAINT prefix; constraintClause never saw that
    // prefix, so its name field is empty.
    c.name = constraintName;
    // A CHECK has no column list, so it is given none. Every other kind takes the names read by
    // columnList.
    if (c.type != 'C')
        c.columns = columns;
    else
        c.columns.clear();
    return c;
}

// column -> name type [DEFAULT expr] {inline-constraint}; in MODIFY the type may be left out.
// Named constraints and all but unnamed NOT NULL go to `constraints`.
ColumnDef Parser::columnDef(bool forModify, std::vector<ConstraintDef> &constraints) {
    ColumnDef col;
    col.name = name();
    // In MODIFY the type may be left out when DEFAULT, NOT, NULL or CONSTRAINT follows the name,
    // as in MODIFY (x NOT NULL); col.type then keeps its default value.
    if (!(forModify && (word("DEFAULT") || word("NOT") || word("NULL") || word("CONSTRAINT"))))
        col.type = typeSpec();
    if (acceptWord("DEFAULT")) {
        // The default's source text is cut from the tokens exactly as for CHECK, so DEFAULT
        // SYSDATE stores "SYSDATE" next to the parsed expression.
        const size_t from = pos_;
        col.defaultExpr = expression();
        col.defaultText = condition(int(from), int(pos_ - 1));
    }
    std::vector<ConstraintDef> inlineConstraints;
    // Takes any number of inline constraints until constraintClause reports that none starts here.
    while (constraintClause(inlineConstraints, col.name)) {
    }
    // An unnamed NOT NULL only marks the column. Every other inline constraint, including a named
    // NOT NULL, goes to the shared list. Example: id NUMBER CONSTRAINT pk PRIMARY KEY NOT NULL
    // gives notNull true plus constraint pk.
    for (ConstraintDef &c : inlineConstraints) {
        if (c.notNull && c.name.isEmpty())
            col.notNull = true;
        else
            constraints.push_back(std::move(c));
    }
    return col;
}

// Marks the start of an out-of-line element in a table or ADD list. NOT, NULL and REFERENCES are
// missing because they only begin inline constraints.
bool Parser::atConstraintStart() const {
    return word("CONSTRAINT") || word("PRIMARY") || word("UNIQUE") || word("CHECK") ||
           word("FOREIGN");
}

// Tells USING INDEX whether the next word belongs to the constraint state or starts the next
// inline constraint (NOT, CONSTRAINT), rather than naming an existing index.
bool Parser::atConstraintStateWord() const {
    for (const char *w : {"USING", "ENABLE", "DISABLE", "VALIDATE", "NOVALIDATE", "RELY", "NORELY",
                          "DEFERRABLE", "INITIALLY", "NOT", "CONSTRAINT"})
        if (word(w))
            return true;
    return false;
}

// constraint-state -> {USING INDEX (index | attrs | '(' ... ')') | ENABLE | DISABLE | [NO]VALIDATE
//                     | [NO]RELY | [NOT] DEFERRABLE | INITIALLY (IMMEDIATE|DEFERRED)}
void Parser::constraintState(ConstraintDef &c) {
    for (;;) {
        // USING INDEX takes either a parenthesised group, physical attributes, or the name of an
        // existing index. The position check makes the name form apply only when neither of the
        // others consumed anything.
        if (acceptWord("USING")) {
            expectWord("INDEX");
            const size_t before = position();
            if (symbol("("))
                skipParenthesized();
            else
                skipPhysicalAttributes(nullptr);
            // USING INDEX [schema.]index: an index made before enforces the key.
            if (position() == before && isName(peek()) && !atConstraintStateWord())
                c.usingIndex = objectName().name;
        } else if (acceptWord("ENABLE") || acceptWord("VALIDATE") || acceptWord("NOVALIDATE") ||
                   acceptWord("RELY") || acceptWord("NORELY")) {
        } else if (acceptWord("DISABLE")) {
            c.disabled = true;
        } else if (acceptWord("DEFERRABLE")) {
            // `defer` reads 0 for not deferrable, 1 for deferrable and 2 for initially deferred.
            // max keeps a 2 that was set earlier, so INITIALLY DEFERRED DEFERRABLE ends at 2.
            // INITIALLY IMMEDIATE leaves the value unchanged.
            c.defer = std::max(c.defer, 1);
        } else if (acceptWord("INITIALLY")) {
            if (acceptWord("DEFERRED"))
                c.defer = 2;
            else
                expectWord("IMMEDIATE");
        } else if (word("NOT") && peek(1).isWord("DEFERRABLE")) {
            // NOT is taken only when DEFERRABLE follows it; a lone NOT ends the state so that the
            // caller can read it as NOT NULL.
            next();
            next();
            c.defer = 0;
        } else {
            return;
        }
    }
}

// create-table -> CREATE [GLOBAL TEMPORARY] TABLE object '(' element {',' element} ')'
//                 [physical-attributes] [ON COMMIT ...] [AS query]
StatementPtr Parser::createTable(bool temporary) {
    auto s = std::make_unique<CreateTableStatement>();
    s->temporary = temporary;
    s->table = objectName();
    // The element list is optional; without it a CREATE TABLE must have AS query.
    if (acceptSymbol("(")) {
        do {
            // Each element is an out-of-line constraint or a column. columnDef adds the column's
            // named inline constraints to the same s->constraints list, in written order.
            if (atConstraintStart())
                s->constraints.push_back(outOfLineConstraint());
            else
                s->columns.push_back(columnDef(false, s->constraints));
        } while (acceptSymbol(","));
        expectSymbol(")");
    }
    // ON COMMIT DELETE ROWS or PRESERVE ROWS is checked and not recorded.
    if (acceptWord("ON")) {
        expectWord("COMMIT");
        if (!acceptWord("DELETE"))
            expectWord("PRESERVE");
        expectWord("ROWS");
    }
    // indexOrganized_ is a parser member that only skipPhysicalAttributes sets, so it is cleared
    // first and copied right after, leaving no value behind from an earlier table.
    indexOrganized_ = false;
    skipPhysicalAttributes(&s->tablespace);
    s->indexOrganized = indexOrganized_;
    if (acceptWord("AS"))
        s->asQuery = query();
    else if (s->columns.empty())
        fail(906);
    return s;
}

// create-index -> CREATE [UNIQUE|BITMAP] INDEX object ON object '(' expr [ASC|DESC] {...} ')'
// [attrs]
StatementPtr Parser::createIndex(bool unique) {
    auto s = std::make_unique<CreateIndexStatement>();
    // BITMAP reaches this function with unique false, so it is stored as an ordinary non-unique
    // index.
    s->unique = unique;
    s->index = objectName();
    expectWord("ON");
    s->table = objectName();
    expectSymbol("(");
    do {
        const size_t from = pos_;
        // Each key is a full expression. A single-part column keeps just its name; anything else
        // keeps its source text, so UPPER(name) stores "UPPER(name)" and t.c stores "t.c".
        ExprPtr e = expression();
        s->columns.append(e->kind == ExprKind::Column && e->parts.size() == 1
                              ? e->parts.first()
                              : condition(int(from), int(pos_ - 1)));
        bool desc = false;
        if (acceptWord("DESC"))
            desc = true;
        else
            acceptWord("ASC");
        // `descending` runs parallel to `columns`, one flag per key; ASC and no keyword both give
        // false.
        s->descending.push_back(desc);
    } while (acceptSymbol(","));
    expectSymbol(")");
    skipPhysicalAttributes(&s->tablespace);
    return s;
}

// create-view -> CREATE [OR REPLACE] [[NO] FORCE] VIEW object ['(' names ')'] AS query
//                [WITH READ ONLY | WITH CHECK OPTION]
StatementPtr Parser::createView(bool orReplace, bool force) {
    auto s = std::make_unique<CreateViewStatement>();
    s->orReplace = orReplace;
    s->force = force;
    s->view = objectName();
    if (acceptSymbol("(")) {
        do
            s->columns.append(name());
        while (acceptSymbol(","));
        expectSymbol(")");
    }
    expectWord("AS");
    // The view's text runs from the first query token to the token after the query, or to the end
    // of the text, so the WITH clause after it never becomes part of queryText.
    const int from = peek().offset;
    s->query = query();
    int end = peek().offset;
    if (atEnd())
        end = int(text_.size());
    // WITH READ ONLY or WITH CHECK OPTION, with an optional CONSTRAINT name, is checked and not
    // recorded.
    if (word("WITH")) {
        next();
        if (acceptWord("READ"))
            expectWord("ONLY");
        else {
            expectWord("CHECK");
            expectWord("OPTION");
        }
        if (acceptWord("CONSTRAINT"))
            name();
    }
    // Trailing semicolons and spaces are removed, so "SELECT 1 FROM dual;" is stored as "SELECT 1
    // FROM dual".
    QString q = text_.mid(from, end - from).trimmed();
    while (q.endsWith(QLatin1Char(';')))
        q.chop(1);
    s->queryText = q.trimmed();
    return s;
}

// sequence -> (CREATE|ALTER) SEQUENCE object {INCREMENT BY n | START WITH n | [NO]MAXVALUE [n]
//             | [NO]MINVALUE [n] | [NO]CYCLE | CACHE n | NOCACHE | [NO]ORDER}
StatementPtr Parser::sequenceStatement(StatementKind kind) {
    auto s = std::make_unique<SequenceStatement>(kind);
    s->sequence = objectName();
    // Returns the number as signed text; a leading '+' is dropped, and anything but a number token
    // raises 1722.
    auto number = [&] {
        QString sign;
        if (acceptSymbol("-"))
            sign = QStringLiteral("-");
        else
            acceptSymbol("+");
        const Token &t = next();
        if (!t.is(TokenKind::Number))
            raise(1722);
        return sign + t.text;
    };
    // Options may come in any order and may repeat, and the last one wins. The has* flags mark
    // which options appeared apart from their values: NOMAXVALUE leaves maxValue empty with hasMax
    // true.
    for (;;) {
        if (acceptWord("INCREMENT")) {
            expectWord("BY");
            s->increment = number();
            s->hasIncrement = true;
        } else if (acceptWord("START")) {
            expectWord("WITH");
            s->start = number();
            s->hasStart = true;
        } else if (acceptWord("MAXVALUE")) {
            s->maxValue = number();
            s->hasMax = true;
        } else if (acceptWord("NOMAXVALUE")) {
            s->maxValue.clear();
            s->hasMax = true;
        } else if (acceptWord("MINVALUE")) {
            s->minValue = number();
            s->hasMin = true;
        } else if (acceptWord("NOMINVALUE")) {
            s->minValue.clear();
            s->hasMin = true;
        } else if (acceptWord("CYCLE")) {
            s->cycle = true;
            s->hasCycle = true;
        } else if (acceptWord("NOCYCLE")) {
            s->cycle = false;
            s->hasCycle = true;
        } else if (acceptWord("CACHE")) {
            // CACHE converts its signed text with toInt, so "-5" gives -5 and a value toInt cannot
            // convert, like "1.5", gives 0.
            s->cache = number().toInt();
            s->hasCache = true;
        } else if (acceptWord("NOCACHE")) {
            s->cache = 0;
            s->hasCache = true;
        } else if (acceptWord("ORDER")) {
            // ORDER and NOORDER have no has-flag; only the value records them.
            s->order = true;
        } else if (acceptWord("NOORDER")) {
            s->order = false;
        } else {
            break;
        }
    }
    return s;
}

// synonym -> CREATE [OR REPLACE] [PUBLIC] SYNONYM object FOR object
StatementPtr Parser::createSynonym(bool orReplace, bool isPublic) {
    auto s = std::make_unique<SynonymStatement>();
    s->orReplace = orReplace;
    s->isPublic = isPublic;
    s->synonym = objectName();
    expectWord("FOR");
    s->target = objectName();
    return s;
}

// user -> (CREATE|ALTER) USER name {IDENTIFIED BY pw | DEFAULT TABLESPACE t
//         | TEMPORARY TABLESPACE t | QUOTA (n|UNLIMITED) ON t | PROFILE p | ACCOUNT LOCK|UNLOCK
//         | PASSWORD EXPIRE}
StatementPtr Parser::userStatement(StatementKind kind) {
    auto s = std::make_unique<UserStatement>(kind);
    s->user = name();
    for (;;) {
        // The password is read with name(), so it must be an identifier token, quoted or unquoted
        // and not reserved, rather than a string literal.
        if (acceptWord("IDENTIFIED")) {
            if (acceptWord("EXTERNALLY") || acceptWord("GLOBALLY"))
                raiseUnsupported(QStringLiteral("external users"));
            expectWord("BY");
            s->password = name();
            s->hasPassword = true;
        } else if (acceptWord("DEFAULT")) {
            // DEFAULT ROLE consumes one token per role, separated by commas, and discards them.
            // continue goes back to the option loop without running the TABLESPACE branch.
            if (acceptWord("ROLE")) {
                do
                    next();
                while (acceptSymbol(","));
                continue;
            }
            expectWord("TABLESPACE");
            s->defaultTablespace = name();
        } else if (acceptWord("TEMPORARY")) {
            expectWord("TABLESPACE");
            s->temporaryTablespace = name();
        } else if (acceptWord("QUOTA")) {
            // QUOTA's amount and tablespace are consumed and discarded.
            optionValue();
            expectWord("ON");
            name();
        } else if (acceptWord("PROFILE")) {
            name();
        } else if (acceptWord("ACCOUNT")) {
            // LOCK and UNLOCK set separate flags rather than one value.
            if (acceptWord("LOCK"))
                s->lock = true;
            else {
                expectWord("UNLOCK");
                s->unlock = true;
            }
        } else if (acceptWord("PASSWORD")) {
            expectWord("EXPIRE");
        } else {
            break;
        }
    }
    return s;
}

// tablespace -> CREATE [TEMPORARY] TABLESPACE name (DATAFILE|TEMPFILE) 'file' [SIZE n] [...]
StatementPtr Parser::createTablespace(bool temporary) {
    auto s = std::make_unique<TablespaceStatement>(StatementKind::CreateTablespace);
    s->temporary = temporary;
    s->name = name();
    // The file must be a string token, or 905 is raised, which becomes 921 at the end of the
    // input. SIZE goes through optionValue, so SIZE 100 M is stored as "100M".
    if (acceptWord("DATAFILE") || acceptWord("TEMPFILE")) {
        const Token &f = next();
        if (!f.is(TokenKind::String))
            fail(905);
        s->datafile = f.text;
        if (acceptWord("SIZE"))
            s->size = optionValue();
    }
    // Everything after the file (REUSE, AUTOEXTEND, EXTENT MANAGEMENT, ...) only tunes
    // storage: accepted as written.
    while (!atEnd() && !symbol(";"))
        next();
    return s;
}

// link -> CREATE [PUBLIC] DATABASE LINK name CONNECT TO user IDENTIFIED BY pw USING 'sid'
StatementPtr Parser::createDatabaseLink(bool isPublic) {
    auto s = std::make_unique<DatabaseLinkStatement>();
    s->isPublic = isPublic;
    // The link name may be dotted, such as SID.WORLD, and is kept as one string.
    s->link.name = linkName();
    if (acceptWord("CONNECT")) {
        expectWord("TO");
        s->user = name();
        expectWord("IDENTIFIED");
        expectWord("BY");
        s->password = name();
    }
    if (acceptWord("USING")) {
        const Token &t = next();
        if (!t.is(TokenKind::String))
            fail(905);
        s->usingText = t.text;
    }
    return s;
}

StatementPtr Parser::createStatement() {
    // OR REPLACE is accepted before every kind, but only views and synonyms are passed the flag.
    bool orReplace = false;
    if (acceptWord("OR")) {
        expectWord("REPLACE");
        orReplace = true;
    }
    // PUBLIC applies only to a synonym or a database link; any other word after it fails at
    // DATABASE.
    if (acceptWord("PUBLIC")) {
        if (acceptWord("SYNONYM"))
            return createSynonym(orReplace, true);
        expectWord("DATABASE");
        expectWord("LINK");
        return createDatabaseLink(true);
    }
    if (acceptWord("GLOBAL")) {
        expectWord("TEMPORARY");
        expectWord("TABLE");
        return createTable(true);
    }
    if (acceptWord("TABLE"))
        return createTable(false);
    if (acceptWord("UNIQUE")) {
        expectWord("INDEX");
        return createIndex(true);
    }
    if (acceptWord("BITMAP")) {
        expectWord("INDEX");
        return createIndex(false);
    }
    if (acceptWord("INDEX"))
        return createIndex(false);
    // FORCE and NOFORCE set the flag passed on to createView; a plain VIEW passes false.
    if (acceptWord("FORCE") || (acceptWord("NO") && acceptWord("FORCE"))) {
        expectWord("VIEW");
        return createView(orReplace, true);
    }
    if (acceptWord("NOFORCE")) {
        expectWord("VIEW");
        return createView(orReplace, false);
    }
    if (acceptWord("VIEW"))
        return createView(orReplace, false);
    if (acceptWord("SEQUENCE"))
        return sequenceStatement(StatementKind::CreateSequence);
    if (acceptWord("SYNONYM"))
        return createSynonym(orReplace, false);
    if (acceptWord("USER"))
        return userStatement(StatementKind::CreateUser);
    if (acceptWord("TEMPORARY")) {
        expectWord("TABLESPACE");
        return createTablespace(true);
    }
    if (acceptWord("TABLESPACE"))
        return createTablespace(false);
    if (acceptWord("DATABASE")) {
        expectWord("LINK");
        return createDatabaseLink(false);
    }
    // CREATE ROLE reuses UserStatement with the CreateRole kind. NOT IDENTIFIED is accepted, and a
    // bare IDENTIFIED is unsupported.
    if (acceptWord("ROLE")) {
        // CREATE ROLE name [NOT IDENTIFIED]: roles without passwords.
        auto s = std::make_unique<UserStatement>(StatementKind::CreateRole);
        s->user = name();
        if (acceptWord("NOT"))
            expectWord("IDENTIFIED");
        else if (word("IDENTIFIED"))
            raiseUnsupported(QStringLiteral("roles identified by a password"));
        return s;
    }
    if (word("PROFILE") || word("DIRECTORY") || word("CLUSTER") || word("MATERIALIZED") ||
        word("SNAPSHOT") || word("CONTEXT") || word("LIBRARY") || word("JAVA") || word("TYPE"))
        raiseUnsupported(QStringLiteral("CREATE ") + peek().text);
    // Any word not handled above fails with 901.
    fail(901);
}

// alter-table -> ALTER TABLE object (ADD ... | MODIFY ... | DROP ... | RENAME ... | attrs)
// (one branch per action, as the rule above lists them)
StatementPtr Parser::alterTable() {
    auto s = std::make_unique<AlterTableStatement>();
    s->table = objectName();
    using A = AlterTableStatement::Action;
    // ADD takes one element, or a parenthesised comma list of elements. Without parentheses the
    // loop runs once.
    if (acceptWord("ADD")) {
        const bool paren = acceptSymbol("(");
        do {
            if (atConstraintStart())
                s->constraints.push_back(outOfLineConstraint());
            else
                s->columns.push_back(columnDef(false, s->constraints));
        } while (paren && acceptSymbol(","));
        if (paren)
            expectSymbol(")");
        // AddConstraints is used only when no column was added. A mix of columns and constraints
        // counts as AddColumns, with the constraints carried along.
        s->action = s->columns.empty() ? A::AddConstraints : A::AddColumns;
        if (!s->columns.empty() && !s->constraints.empty())
            s->action = A::AddColumns; // columns first, then their constraints
    } else if (acceptWord("MODIFY")) {
        // MODIFY CONSTRAINT name needs DISABLE or ENABLE and returns at once. The comma expression
        // runs expectWord before giving EnableConstraint.
        if (acceptWord("CONSTRAINT")) {
            s->names.append(name());
            s->action = acceptWord("DISABLE") ? A::DisableConstraint
                                              : (expectWord("ENABLE"), A::EnableConstraint);
            return s;
        }
        // Columns are parsed with forModify true, so a bare NOT NULL or DEFAULT without a type is
        // accepted.
        const bool paren = acceptSymbol("(");
        do
            s->columns.push_back(columnDef(true, s->constraints));
        while (paren && acceptSymbol(","));
        if (paren)
            expectSymbol(")");
        s->action = A::ModifyColumns;
    } else if (acceptWord("DROP")) {
        if (acceptWord("CONSTRAINT")) {
            s->names.append(name());
            s->action = A::DropConstraint;
            s->cascade = acceptWord("CASCADE");
        } else if (acceptWord("PRIMARY")) {
            expectWord("KEY");
            s->action = A::DropPrimaryKey;
            s->cascade = acceptWord("CASCADE");
        } else if (acceptWord("COLUMN")) {
            s->names.append(name());
            s->action = A::DropColumns;
        } else if (acceptSymbol("(")) {
            do
                s->names.append(name());
            while (acceptSymbol(","));
            expectSymbol(")");
            s->action = A::DropColumns;
        } else {
            fail(905);
        }
        // A trailing CASCADE CONSTRAINTS is accepted after any DROP form. The && means CONSTRAINTS
        // is tried only once CASCADE has been taken.
        acceptWord("CASCADE") && acceptWord("CONSTRAINTS");
    } else if (acceptWord("RENAME")) {
        // RENAME TO stores only the new table name; RENAME COLUMN stores the old name, then the
        // new one, in `names`.
        if (acceptWord("TO")) {
            s->names.append(name());
            s->action = A::RenameTable;
        } else {
            expectWord("COLUMN");
            s->names.append(name());
            expectWord("TO");
            s->names.append(name());
            s->action = A::RenameColumn;
        }
    } else if (word("ENABLE") || word("DISABLE")) {
        // Reads ENABLE or DISABLE. Only the CONSTRAINT form records anything; other forms skip the
        // rest of the statement.
        const bool enable = next().text == "ENABLE";
        if (acceptWord("CONSTRAINT")) {
            s->names.append(name());
            s->action = enable ? A::EnableConstraint : A::DisableConstraint;
        } else {
            // ENABLE/DISABLE ALL TRIGGERS, ROW MOVEMENT, TABLE LOCK: nothing to keep.
            while (!atEnd() && !symbol(";"))
                next();
        }
    } else {
        // Anything else is tried as physical attributes. MOVE, ALLOCATE, DEALLOCATE and SHRINK
        // skip the rest of the statement, and all of these end as Noop.
        skipPhysicalAttributes(nullptr);
        if (word("MOVE") || word("ALLOCATE") || word("DEALLOCATE") || word("SHRINK")) {
            while (!atEnd() && !symbol(";"))
                next();
        }
        s->action = A::Noop;
    }
    return s;
}

// parameters -> ALTER (SESSION|SYSTEM) SET name = value {name = value} [SCOPE = x]
//             | ALTER SYSTEM KILL SESSION 'sid,serial#' [IMMEDIATE]
StatementPtr Parser::setParameters(StatementKind kind) {
    auto s = std::make_unique<SetParameterStatement>(kind);
    // KILL SESSION stores the quoted 'sid,serial#' text as one string without splitting it.
    if (kind == StatementKind::AlterSystem && acceptWord("KILL")) {
        expectWord("SESSION");
        const Token &t = next();
        if (!t.is(TokenKind::String))
            fail(905);
        s->killSession = t.text;
        acceptWord("IMMEDIATE");
        return s;
    }
    // ALTER SESSION ENABLE, DISABLE or FORCE is skipped whole and returns with no settings.
    if (kind == StatementKind::AlterSession &&
        (word("ENABLE") || word("DISABLE") || word("FORCE"))) {
        while (!atEnd() && !symbol(";"))
            next();
        return s;
    }
    expectWord("SET");
    // Reads name '=' value pairs until ';' or the end; a comma between pairs is optional.
    while (!atEnd() && !symbol(";")) {
        const QString key = name();
        expectSymbol("=");
        // SCOPE and SID take the raw text of one token and do not count as settings.
        if (key == "SCOPE" || key == "SID") {
            s->scope = next().text;
            continue;
        }
        QString value;
        const Token &v = next();
        value = v.text;
        // A minus sign followed by a number is joined into one value, so "- 5" is stored as "-5".
        if (v.is(TokenKind::Symbol) && v.text == "-" && peek().is(TokenKind::Number))
            value += next().text;
        s->settings.emplace_back(key, value);
        acceptSymbol(",");
    }
    // A SET that held only SCOPE or SID, such as SET SCOPE=MEMORY, has no settings and fails with
    // 921.
    if (s->settings.empty())
        fail(921);
    return s;
}

StatementPtr Parser::alterStatement() {
    if (acceptWord("TABLE"))
        return alterTable();
    if (acceptWord("SEQUENCE"))
        return sequenceStatement(StatementKind::AlterSequence);
    if (acceptWord("USER"))
        return userStatement(StatementKind::AlterUser);
    if (acceptWord("SESSION"))
        return setParameters(StatementKind::AlterSession);
    if (acceptWord("SYSTEM"))
        return setParameters(StatementKind::AlterSystem);
    // ALTER of a PL/SQL unit returns an empty PlSqlStatement here without consuming the words that
    // follow.
    if (word("PACKAGE") || word("PROCEDURE") || word("FUNCTION") || word("TRIGGER") || word("TYPE"))
        return std::make_unique<PlSqlStatement>();
    if (word("INDEX") || word("VIEW") || word("TABLESPACE") || word("DATABASE") ||
        word("PROFILE") || word("ROLE") || word("SYNONYM"))
        raiseUnsupported(QStringLiteral("ALTER ") + peek().text);
    fail(900);
}

StatementPtr Parser::dropStatement() {
    bool isPublic = acceptWord("PUBLIC");
    // The object kind is read with name(); DATABASE LINK, PACKAGE BODY and TYPE BODY are then
    // joined into the two-word keys of the table below.
    QString type = name();
    if (type == "DATABASE") {
        expectWord("LINK");
        type = QStringLiteral("DATABASE LINK");
    } else if (type == "PACKAGE" && acceptWord("BODY")) {
        type = QStringLiteral("PACKAGE BODY");
    } else if (type == "TYPE" && acceptWord("BODY")) {
        type = QStringLiteral("TYPE BODY");
    }
    static const QHash<QString, StatementKind> kinds = {
        {"TABLE", StatementKind::DropTable},
        {"VIEW", StatementKind::DropView},
        {"INDEX", StatementKind::DropIndex},
        {"SEQUENCE", StatementKind::DropSequence},
        {"SYNONYM", StatementKind::DropSynonym},
        {"USER", StatementKind::DropUser},
        {"ROLE", StatementKind::DropRole},
        {"TABLESPACE", StatementKind::DropTablespace},
        {"DATABASE LINK", StatementKind::DropDatabaseLink},
        {"PROCEDURE", StatementKind::DropPlSqlUnit},
        {"FUNCTION", StatementKind::DropPlSqlUnit},
        {"PACKAGE", StatementKind::DropPlSqlUnit},
        {"PACKAGE BODY", StatementKind::DropPlSqlUnit},
        {"TRIGGER", StatementKind::DropPlSqlUnit},
        {"TYPE", StatementKind::DropPlSqlUnit},
        {"TYPE BODY", StatementKind::DropPlSqlUnit},
    };
    // Any kind missing from the table is unsupported; DROP MATERIALIZED VIEW, for example, stops
    // at "MATERIALIZED".
    if (!kinds.contains(type))
        raiseUnsupported(QStringLiteral("DROP ") + type);
    auto s = std::make_unique<DropStatement>(kinds.value(type));
    s->objectType = type;
    s->isPublic = isPublic;
    // A database link takes a dotted name, a user or tablespace takes a single name, and every
    // other kind takes a possibly schema-qualified object name.
    if (type == "DATABASE LINK")
        s->object.name = linkName();
    else if (type == "USER" || type == "TABLESPACE")
        s->object.name = name();
    else
        s->object = objectName();
    // Trailing options come in any order. INCLUDING CONTENTS also sets cascade, and may go on with
    // AND DATAFILES and CASCADE CONSTRAINTS. FORCE is accepted with no effect.
    for (;;) {
        if (acceptWord("CASCADE")) {
            s->cascade = true;
            acceptWord("CONSTRAINTS");
        } else if (acceptWord("PURGE")) {
            s->purge = true;
        } else if (acceptWord("INCLUDING")) {
            expectWord("CONTENTS");
            s->cascade = true;
            if (acceptWord("AND")) {
                expectWord("DATAFILES");
            }
            if (acceptWord("CASCADE"))
                acceptWord("CONSTRAINTS");
        } else if (acceptWord("FORCE")) {
        } else {
            break;
        }
    }
    return s;
}

// truncate -> TRUNCATE TABLE object [DROP|REUSE STORAGE]
StatementPtr Parser::truncateStatement() {
    expectWord("TABLE");
    // TRUNCATE reuses DropStatement with the TruncateTable kind; DROP STORAGE or REUSE STORAGE is
    // checked and not recorded.
    auto s = std::make_unique<DropStatement>(StatementKind::TruncateTable);
    s->objectType = QStringLiteral("TABLE");
    s->object = objectName();
    if (acceptWord("DROP") || acceptWord("REUSE"))
        expectWord("STORAGE");
    return s;
}

// grant -> GRANT privilege {',' privilege} [ON object] TO grantee {',' grantee} [WITH (GRANT|ADMIN)
// OPTION] revoke -> REVOKE privilege {',' privilege} [ON object] FROM grantee {',' grantee}
StatementPtr Parser::grantStatement(bool revoke) {
    auto s =
        std::make_unique<GrantStatement>(revoke ? StatementKind::Revoke : StatementKind::Grant);
    do {
        // A privilege is every token up to ',', ON, TO, FROM or '(', upper-cased and joined by
        // single spaces, so "select any table" becomes "SELECT ANY TABLE".
        QStringList words;
        while (!atEnd() && !symbol(",") && !word("ON") && !word("TO") && !word("FROM") &&
               !symbol("("))
            words.append(next().text.toUpper());
        if (symbol("("))
            skipParenthesized(); // column lists of UPDATE/REFERENCES privileges
        // An empty privilege, as in "GRANT TO x", fails with 905.
        if (words.isEmpty())
            fail(905);
        s->privileges.append(words.join(QLatin1Char(' ')));
    } while (acceptSymbol(","));
    if (acceptWord("ON")) {
        // The DIRECTORY or JAVA keyword before the object is dropped, and only the object name is
        // kept.
        if (word("DIRECTORY") || word("JAVA"))
            next();
        s->object = objectName();
    }
    if (revoke)
        expectWord("FROM");
    else
        expectWord("TO");
    do
        s->grantees.append(name());
    while (acceptSymbol(","));
    // WITH GRANT OPTION and WITH ADMIN OPTION both set the same flag, and are accepted after
    // REVOKE as well.
    if (acceptWord("WITH")) {
        if (!acceptWord("GRANT"))
            expectWord("ADMIN");
        expectWord("OPTION");
        s->withOption = true;
    }
    if (acceptWord("CASCADE"))
        acceptWord("CONSTRAINTS");
    return s;
}

// comment -> COMMENT ON (TABLE|COLUMN) name IS 'text'
StatementPtr Parser::commentStatement() {
    expectWord("ON");
    if (!acceptWord("TABLE") && !acceptWord("COLUMN"))
        fail(905);
    // The target and its comment text are checked and discarded; the returned statement carries
    // only its kind.
    nameChain();
    expectWord("IS");
    if (!next().is(TokenKind::String))
        fail(905);
    return std::make_unique<Statement>(StatementKind::Comment);
}

} // namespace nevdb::detail
