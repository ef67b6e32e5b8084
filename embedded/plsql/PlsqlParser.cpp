// The PL/SQL parser: built on the SQL parser's tokens, helpers and expressions.
#include "PlsqlParser.h"

#include "embedded/OraError.h"
#include "embedded/sql/ParserCore.h"

namespace nevdb::plsql {

namespace {

// Holds the line, column and message of the most recent failed parse on the calling thread.
// parsePlsql fills it just before rethrowing, and lastCompileError returns a copy. A successful
// parse leaves the previous value in place.
thread_local CompileError lastError;

// A recursive-descent parser for PL/SQL units on top of the SQL parser's token stream and
// expression parser; unit() is its only public entry. Embedded SQL (cursor queries, DML, SELECT
// INTO) is not parsed into trees: it is kept as source text sliced from text_ by token offsets,
// and only its INTO targets and host variables are pulled out.
class PlsqlParser : public detail::Parser {
public:
    explicit PlsqlParser(const QString &text) : Parser(text) {}

    // Parses a whole input: either a CREATE [OR REPLACE] of a procedure, function, package (spec
    // or body) or trigger, or an anonymous block. The bind names and occurrences are collected
    // last, after every token has been consumed, so they include all host variables registered
    // while the statements were read.
    ParsedUnit unit() {
        ParsedUnit u;
        if (acceptWord("CREATE")) {
            if (acceptWord("OR")) {
                expectWord("REPLACE");
                u.orReplace = true;
            }
            if (!acceptWord("EDITIONABLE"))
                acceptWord("NONEDITIONABLE");
            // The stored source starts at the kind keyword, after the CREATE OR REPLACE and
            // EDITIONABLE prefix; for "CREATE OR REPLACE PROCEDURE p IS ..." it begins "PROCEDURE
            // p IS ...".
            const int sourceStart = peek().offset;
            // FUNCTION is only tested here, not consumed, so that the next line can consume it and
            // learn the routine kind from the same call.
            if (acceptWord("PROCEDURE") || word("FUNCTION")) {
                const bool function = acceptWord("FUNCTION");
                u.kind = function ? ParsedUnit::Kind::Function : ParsedUnit::Kind::Procedure;
                u.routine = routine(function, true);
                u.owner = u.routine->owner;
                u.name = u.routine->name;
            } else if (acceptWord("PACKAGE")) {
                const bool body = acceptWord("BODY");
                u.kind = body ? ParsedUnit::Kind::PackageBody : ParsedUnit::Kind::PackageSpec;
                u.package = package(body);
                u.owner = u.package->owner;
                u.name = u.package->name;
            } else if (acceptWord("TRIGGER")) {
                u.kind = ParsedUnit::Kind::Trigger;
                u.trigger = trigger();
                u.owner = u.trigger->owner;
                u.name = u.trigger->name;
            } else if (word("TYPE")) {
                raiseUnsupported(QStringLiteral("CREATE TYPE"));
            } else {
                fail(901);
            }
            // Trailing "/" terminators are cut from the end: "... END;\n/" is trimmed, loses its
            // slash and is trimmed again, giving "... END;".
            u.source = text_.mid(sourceStart).trimmed();
            while (u.source.endsWith(QLatin1Char('/')))
                u.source.chop(1);
            u.source = u.source.trimmed();
        } else {
            // The semicolon after the anonymous block's END is optional, so both "BEGIN NULL; END"
            // and "BEGIN NULL; END;" parse.
            u.block = block();
            acceptSymbol(";");
        }
        // After the unit only the end of input or a "/" may follow, and the "/" is left
        // unconsumed. Any other token raises error 933.
        if (!atEnd() && !symbol("/"))
            fail(933);
        u.bindNames = bindNames();
        u.bindOccurrences = bindOccurrences();
        return u;
    }

private:
    // The line of the current, not yet consumed token, which is where the next construct begins.
    int line() const { return peek().line; }

    // Parses one expression with the SQL expression parser and also keeps its exact source text.
    // The text runs from the first consumed token's offset to the end of the last consumed token.
    // For "a + 1" at offset 10, first.offset is 10 and last ("1") has offset 14 and length 1, so
    // mid(10, 5) gives "a + 1".
    PExprPtr pexpr() {
        auto p = std::make_shared<PExpr>();
        const size_t start = pos_;
        p->line = line();
        p->expr = expression();
        const Token &first = tokens_[start];
        const Token &last = tokens_[pos_ - 1];
        p->text = text_.mid(first.offset, last.offset + last.length - first.offset);
        return p;
    }

    // name-path -> name {'.' name}
    QStringList namePath() {
        // The loop stops before two "." tokens in a row, so in a range written "lo..hi" with
        // separate dots the path is just "lo". The comma expression consumes the "." and then
        // appends the following name.
        QStringList parts{name()};
        while (symbol(".") && !peek(1).isSymbol("."))
            parts.append((next(), name()));
        return parts;
    }

    // Lets typeRef tell built-in type words from user or package type names. An unqualified word
    // outside this set is read as a named type.
    static bool isBuiltinTypeName(const QString &n) {
        static const QSet<QString> names = {
            "VARCHAR2",       "VARCHAR",        "NVARCHAR2",   "CHAR",          "NCHAR",
            "NUMBER",         "NUMERIC",        "DECIMAL",     "INTEGER",       "INT",
            "SMALLINT",       "FLOAT",          "REAL",        "DATE",          "CLOB",
            "NCLOB",          "LONG",           "BLOB",        "RAW",           "TIMESTAMP",
            "INTERVAL",       "BINARY_INTEGER", "PLS_INTEGER", "BINARY_FLOAT",  "BINARY_DOUBLE",
            "ROWID",          "CHARACTER",      "BOOLEAN",     "NATURAL",       "POSITIVE",
            "SIMPLE_INTEGER", "STRING",         "DOUBLE",      "SYS_REFCURSOR", "REF"};
        return names.contains(n);
    }

    // TYPE name IS RECORD (field type [NOT NULL] [:= expr], ...); | SUBTYPE name IS type;
    TypeDecl typeDeclaration() {
        // The caller has already checked for TYPE or SUBTYPE, so the first token is consumed here
        // to decide between them. The word after IS then selects RECORD, REF CURSOR, TABLE OF or,
        // for anything else, VARRAY / VARYING ARRAY.
        TypeDecl d;
        const bool subtype = next().text == QLatin1String("SUBTYPE");
        d.name = name();
        expectWord("IS");
        if (subtype) {
            d.kind = TypeDecl::Kind::Subtype;
            d.subtypeOf = typeRef();
            if (acceptWord("NOT")) {
                expectWord("NULL");
                d.notNull = true;
            }
        } else if (acceptWord("RECORD")) {
            expectSymbol("(");
            do {
                VarDecl f;
                f.name = name();
                f.type = typeRef();
                if (acceptWord("NOT")) {
                    expectWord("NULL");
                    f.notNull = true;
                }
                // A record field may carry a default; both ":=" and DEFAULT are accepted.
                if (acceptSymbol(":=") || acceptWord("DEFAULT"))
                    f.init = pexpr();
                d.fields.push_back(std::move(f));
            } while (acceptSymbol(","));
            expectSymbol(")");
        } else if (word("REF")) {
            // TYPE c IS REF CURSOR [RETURN type]: a cursor variable's type (the rows it
            // returns are whatever its OPEN ... FOR query gives).
            d.kind = TypeDecl::Kind::Subtype;
            // typeRef sees REF and turns "REF CURSOR" into the "REF CURSOR" spec. Any RETURN row
            // type is parsed and then discarded.
            d.subtypeOf = typeRef();
            if (acceptWord("RETURN"))
                typeRef();
        } else if (acceptWord("TABLE")) {
            d.kind = TypeDecl::Kind::Table;
            expectWord("OF");
            d.element = typeRef();
            // A NOT NULL on the element type is accepted but not recorded.
            if (acceptWord("NOT"))
                expectWord("NULL");
            // INDEX BY makes an associative array. Its keys count as text when the key type's spec
            // name is VARCHAR2 or CHAR, or when the key is anchored with %TYPE/%ROWTYPE. INDEX BY
            // BINARY_INTEGER is mapped by typeRef to PLS_INTEGER, so textKeys is false.
            if (acceptWord("INDEX")) {
                expectWord("BY");
                d.indexBy = true;
                const TypeRef key = typeRef();
                d.textKeys = key.spec.name == QLatin1String("VARCHAR2") ||
                             key.spec.name == QLatin1String("CHAR") || !key.anchor.isEmpty();
            }
        } else {
            if (acceptWord("VARYING"))
                expectWord("ARRAY");
            else
                expectWord("VARRAY");
            d.kind = TypeDecl::Kind::Varray;
            expectSymbol("(");
            // The size limit is read straight from the token text; a token that is not a number
            // gives 0.
            d.limit = next().text.toInt();
            expectSymbol(")");
            expectWord("OF");
            d.element = typeRef();
            if (acceptWord("NOT"))
                expectWord("NULL");
        }
        // Every type declaration ends with ";", and it is consumed here so that declarations() can
        // read the next item.
        expectSymbol(";");
        return d;
    }

    // type -> name [(n [, s])] | path%TYPE | path%ROWTYPE | BOOLEAN | PLS_INTEGER ...
    TypeRef typeRef() {
        // The lookahead below scans a dotted identifier path without consuming anything. For
        // "emp.sal%TYPE", k moves from emp (0) to sal (2) and stops because token 3 is "%". Token
        // 4 is TYPE, so the reference is anchored.
        TypeRef t;
        // anchored types first: path followed by %TYPE or %ROWTYPE
        int k = 0;
        while (peek(k).is(TokenKind::Identifier) || peek(k).is(TokenKind::QuotedIdentifier)) {
            if (peek(k + 1).isSymbol("."))
                k += 2;
            else
                break;
        }
        if (peek(k + 1).isSymbol("%") &&
            (peek(k + 2).isWord("TYPE") || peek(k + 2).isWord("ROWTYPE"))) {
            t.anchor = namePath();
            expectSymbol("%");
            // Reading TYPE or ROWTYPE consumes the word after "%"; only ROWTYPE sets rowType.
            t.rowType = next().text == QLatin1String("ROWTYPE");
            return t;
        }
        // n is the first word of the type. Dotted paths (k > 0), quoted names and words that are
        // not built-in all become named type references, such as "pkg.t_rec" or "t_list".
        const QString n = peek().text;
        if (k > 0 || peek().is(TokenKind::QuotedIdentifier) || !isBuiltinTypeName(n)) {
            t.named = namePath(); // a type declared with TYPE or SUBTYPE, or a package's
            return t;
        }
        // Every integer subtype keeps only the name PLS_INTEGER, while BOOLEAN keeps its own name.
        if (n == QLatin1String("BOOLEAN") || n == QLatin1String("PLS_INTEGER") ||
            n == QLatin1String("BINARY_INTEGER") || n == QLatin1String("NATURAL") ||
            n == QLatin1String("POSITIVE") || n == QLatin1String("SIMPLE_INTEGER")) {
            next();
            t.spec.name = n == QLatin1String("BOOLEAN") ? n : QStringLiteral("PLS_INTEGER");
            return t;
        }
        // STRING becomes VARCHAR2, with an optional length such as STRING(20) giving length 20.
        if (n == QLatin1String("STRING")) {
            next();
            t.spec.name = QStringLiteral("VARCHAR2");
            if (acceptSymbol("(")) {
                t.spec.length = next().text.toInt();
                expectSymbol(")");
            }
            return t;
        }
        // Only the unsized forms are handled here: CHAR keeps its name and the others, RAW
        // included, become VARCHAR2. A sized form like VARCHAR2(30) falls through to typeSpec.
        if ((n == QLatin1String("VARCHAR2") || n == QLatin1String("VARCHAR") ||
             n == QLatin1String("NVARCHAR2") || n == QLatin1String("CHAR") ||
             n == QLatin1String("RAW")) &&
            !peek(1).isSymbol("(")) {
            // Parameters and return types have no length.
            next();
            t.spec.name = n == QLatin1String("CHAR") ? n : QStringLiteral("VARCHAR2");
            return t;
        }
        // SYS_REFCURSOR and "REF CURSOR" both produce the spec name "REF CURSOR".
        if (n == QLatin1String("SYS_REFCURSOR") || n == QLatin1String("REF")) {
            next();
            if (n == QLatin1String("REF"))
                expectWord("CURSOR");
            t.spec.name = QStringLiteral("REF CURSOR");
            return t;
        }
        // All remaining built-ins (NUMBER(10,2), DATE, TIMESTAMP, sized strings and so on) go to
        // the SQL parser's type specification.
        t.spec = typeSpec();
        return t;
    }

    // parameter -> name [IN | OUT | IN OUT] [NOCOPY] type [(:= | DEFAULT) expr]
    std::vector<Param> parameters() {
        // Without "(" the routine or cursor has no parameters and an empty list is returned.
        std::vector<Param> params;
        if (!acceptSymbol("("))
            return params;
        do {
            Param p;
            p.name = name();
            // "IN OUT" gives InOut, "IN" alone gives In and "OUT" gives Out. With no mode word,
            // p.mode keeps its default. NOCOPY is accepted and ignored.
            if (acceptWord("IN")) {
                p.mode = acceptWord("OUT") ? Param::Mode::InOut : Param::Mode::In;
            } else if (acceptWord("OUT")) {
                p.mode = Param::Mode::Out;
            }
            acceptWord("NOCOPY");
            p.type = typeRef();
            if (acceptSymbol(":=") || acceptWord("DEFAULT"))
                p.defaultValue = pexpr();
            params.push_back(std::move(p));
        } while (acceptSymbol(","));
        expectSymbol(")");
        return params;
    }

    // routine -> name [(params)] [RETURN type] [AUTHID ...] (IS | AS) declarations body
    //          | name [(params)] [RETURN type] ;            (a declaration only)
    std::shared_ptr<Routine> routine(bool function, bool standalone) {
        // Parses a routine header and, unless it is a forward declaration, its body. The last path
        // element is the name and the one before it the owner: "scott.p" gives owner scott and
        // name p, and for "a.b.c" the part "a" is dropped.
        auto r = std::make_shared<Routine>();
        r->kind = function ? Routine::Kind::Function : Routine::Kind::Procedure;
        QStringList path = namePath();
        r->name = path.takeLast();
        if (!path.isEmpty())
            r->owner = path.takeLast();
        r->params = parameters();
        if (function) {
            expectWord("RETURN");
            r->returnType = typeRef();
        }
        // Routine modifiers may come in any order. AUTHID sets invokerRights only when the
        // following word is CURRENT_USER (DEFINER gives false); each other modifier consumes just
        // its own word.
        while (word("AUTHID") || word("DETERMINISTIC") || word("PIPELINED") ||
               word("PARALLEL_ENABLE") || word("RESULT_CACHE")) {
            if (acceptWord("AUTHID"))
                r->invokerRights = next().text.toUpper() == QLatin1String("CURRENT_USER");
            else
                next();
        }
        // Only nested routines may be forward declarations ending in ";"; a standalone CREATE
        // always needs IS or AS and a body.
        if (!standalone && acceptSymbol(";"))
            return r; // declaration only
        if (!acceptWord("IS"))
            expectWord("AS");
        // Call specifications (LANGUAGE ... or EXTERNAL after IS/AS) are rejected as unsupported.
        if (word("LANGUAGE") || word("EXTERNAL"))
            raiseUnsupported(QStringLiteral("external routines"));
        r->block = std::make_shared<Block>();
        declarations(*r->block);
        blockBody(*r->block);
        // Skips the optional routine name repeated after END, as in "END my_proc;", before the
        // closing ";" is required.
        if (isName(peek()) || peek().is(TokenKind::Identifier))
            if (!symbol(";"))
                next(); // END name
        expectSymbol(";");
        return r;
    }

    // package -> [owner.]name (IS | AS) declarations [BEGIN statements] END [name] ;
    std::shared_ptr<Package> package(bool body) {
        // The package's declarations go into a Block, the same structure used for block
        // declarations. Only a body may have a BEGIN initialization section; in a spec a BEGIN
        // stops declarations() and then fails the END check below.
        auto p = std::make_shared<Package>();
        QStringList path = namePath();
        p->name = path.takeLast();
        if (!path.isEmpty())
            p->owner = path.takeLast();
        if (acceptWord("AUTHID"))
            p->invokerRights = next().text.toUpper() == QLatin1String("CURRENT_USER");
        if (!acceptWord("IS"))
            expectWord("AS");
        p->declarations = std::make_shared<Block>();
        declarations(*p->declarations);
        if (body && acceptWord("BEGIN"))
            p->initialization = statements({"END"});
        expectWord("END");
        // The name repeated after END is optional and is not compared with the package name.
        if (!symbol(";"))
            name();
        expectSymbol(";");
        return p;
    }

    // trigger -> name (BEFORE | AFTER) event {OR event} ON object [REFERENCING ...]
    //            [FOR EACH ROW] [ENABLE | DISABLE] [WHEN (condition)] block
    // event -> INSERT | DELETE | UPDATE [OF column {, column}]
    std::shared_ptr<Trigger> trigger() {
        // Parses the trigger header and its body block. DML events set flags, and system events
        // are collected by name. The table, schema or database it hangs on sets base.
        auto t = std::make_shared<Trigger>();
        QStringList path = namePath();
        t->name = path.takeLast();
        if (!path.isEmpty())
            t->owner = path.takeLast();
        if (acceptWord("BEFORE"))
            t->timing = Trigger::Timing::Before;
        else if (acceptWord("AFTER"))
            t->timing = Trigger::Timing::After;
        else if (word("INSTEAD"))
            raiseUnsupported(QStringLiteral("INSTEAD OF triggers"));
        else
            fail(905);
        do {
            if (acceptWord("INSERT")) {
                t->onInsert = true;
            } else if (acceptWord("DELETE")) {
                t->onDelete = true;
            } else if (acceptWord("UPDATE")) {
                t->onUpdate = true;
                if (acceptWord("OF")) {
                    do
                        t->updateColumns.append(name());
                    while (acceptSymbol(","));
                }
            } else if (word("TRUNCATE") || word("DDL") || word("CREATE") || word("ALTER") ||
                       word("DROP") || word("GRANT") || word("REVOKE")) {
                // System event names are stored upper-cased, so "create" and "CREATE" record the
                // same event.
                t->systemEvents.append(next().text.toUpper());
            } else {
                raiseUnsupported(QStringLiteral("system triggers on ") + peek().text);
            }
        } while (acceptWord("OR"));
        expectWord("ON");
        if (acceptWord("DATABASE")) {
            t->base = Trigger::Base::Database;
        } else {
            // "ON SCHEMA" is read as an object name and recognised by its name; for any other
            // object the base is left at its default.
            t->table = objectName();
            if (t->table.name == QLatin1String("SCHEMA"))
                t->base = Trigger::Base::Schema;
        }
        // DML events belong to tables, DDL events to the database or a schema.
        if ((t->base == Trigger::Base::Table) != t->systemEvents.isEmpty() ||
            (!t->systemEvents.isEmpty() && (t->onInsert || t->onUpdate || t->onDelete)))
            throw OraError(4072, QStringLiteral("invalid trigger type"));
        if (acceptWord("REFERENCING")) {
            // Aliases may be given in any order and number; NEW and OLD set the names the body
            // uses for row references, and a PARENT alias is read and dropped.
            while (word("NEW") || word("OLD") || word("PARENT")) {
                const QString which = next().text;
                acceptWord("AS");
                const QString alias = name();
                if (which == QLatin1String("NEW"))
                    t->newName = alias;
                else if (which == QLatin1String("OLD"))
                    t->oldName = alias;
            }
        }
        if (acceptWord("FOR")) {
            expectWord("EACH");
            expectWord("ROW");
            t->forEachRow = true;
        }
        // DISABLE is recorded; ENABLE is the default and is simply skipped.
        if (acceptWord("DISABLE"))
            t->disabled = true;
        else
            acceptWord("ENABLE");
        if (acceptWord("WHEN")) {
            expectSymbol("(");
            t->when = pexpr();
            expectSymbol(")");
        }
        // The trigger body is an ordinary block, so DECLARE is optional.
        t->block = block();
        acceptSymbol(";");
        return t;
    }

    // declarations -> { variable | constant | EXCEPTION | CURSOR | PRAGMA | PROCEDURE | FUNCTION |
    // TYPE }
    void declarations(Block &b) {
        // Reads items until BEGIN, END or the end of input. END ends a package spec or a body with
        // no initialization part. An item that starts with none of the keywords below is a
        // variable, constant or exception.
        for (;;) {
            if (word("BEGIN") || word("END") || atEnd())
                return;
            if (acceptWord("PRAGMA")) {
                if (acceptWord("EXCEPTION_INIT")) {
                    expectSymbol("(");
                    const QString ex = name();
                    expectSymbol(",");
                    const bool negative = acceptSymbol("-");
                    const int code = next().text.toInt();
                    expectSymbol(")");
                    for (ExceptionDecl &e : b.exceptions)
                        if (e.name == ex)
                            e.code = negative ? code : -code;
                } else if (acceptWord("AUTONOMOUS_TRANSACTION")) {
                    b.autonomous = true;
                } else {
                    next(); // SERIALLY_REUSABLE, RESTRICT_REFERENCES ...
                    if (symbol("("))
                        skipParenthesized();
                }
                expectSymbol(";");
                continue;
            }
            // A cursor keeps its parameters and its query text up to the ";". A RETURN row type is
            // parsed and discarded.
            if (acceptWord("CURSOR")) {
                CursorDecl c;
                c.name = name();
                c.params = parameters();
                if (acceptWord("RETURN"))
                    typeRef();
                expectWord("IS");
                c.query = sqlText();
                b.cursors.push_back(std::move(c));
                continue;
            }
            if (word("PROCEDURE") || word("FUNCTION")) {
                const bool function = next().text == QLatin1String("FUNCTION");
                // Nested routines are parsed as non-standalone, so "PROCEDURE p(x NUMBER);" is
                // accepted as a forward declaration.
                b.routines.push_back(routine(function, false));
                continue;
            }
            if (word("TYPE") || word("SUBTYPE")) {
                b.types.push_back(typeDeclaration());
                continue;
            }
            // What remains is "name EXCEPTION;" or "name [CONSTANT] type [NOT NULL] [:= | DEFAULT
            // expr];". Exceptions start with code 0 until a later EXCEPTION_INIT sets it.
            VarDecl v;
            v.name = name();
            if (acceptWord("EXCEPTION")) {
                expectSymbol(";");
                b.exceptions.push_back({v.name, 0});
                continue;
            }
            v.constant = acceptWord("CONSTANT");
            v.type = typeRef();
            if (acceptWord("NOT")) {
                expectWord("NULL");
                v.notNull = true;
            }
            if (acceptSymbol(":=") || acceptWord("DEFAULT"))
                v.init = pexpr();
            expectSymbol(";");
            b.variables.push_back(std::move(v));
        }
    }

    // block -> [<<label>>] [DECLARE declarations] BEGIN statements [EXCEPTION handlers] END [label]
    std::shared_ptr<Block> block() {
        // Labels before the block are read by statement(), not here. After END an identifier is
        // skipped as the closing label. The ";" is left to the caller, which treats it
        // differently: required for a nested block, optional for an anonymous unit or trigger.
        auto b = std::make_shared<Block>();
        if (acceptWord("DECLARE"))
            declarations(*b);
        blockBody(*b);
        if (!symbol(";") && !atEnd() &&
            (peek().is(TokenKind::Identifier) || peek().is(TokenKind::QuotedIdentifier)))
            next(); // END label
        return b;
    }

    // Statements run until EXCEPTION or END. Each handler lists one or more dotted names joined by
    // OR: "WHEN pkg.err OR NO_DATA_FOUND THEN" gives names "pkg.err" and "NO_DATA_FOUND". Its
    // statements run until the next WHEN or END.
    void blockBody(Block &b) {
        expectWord("BEGIN");
        b.body = statements({"EXCEPTION", "END"});
        if (acceptWord("EXCEPTION")) {
            while (acceptWord("WHEN")) {
                Handler h;
                do
                    h.names.append(namePath().join(QLatin1Char('.')));
                while (acceptWord("OR"));
                expectWord("THEN");
                h.body = statements({"WHEN", "END"});
                b.handlers.push_back(std::move(h));
            }
        }
        expectWord("END");
    }

    // True when the current token is any of the given words; nothing is consumed.
    bool atAny(const std::initializer_list<const char *> &words) const {
        for (const char *w : words)
            if (word(w))
                return true;
        return false;
    }

    // A program nested deeper than the engine's one limit (blocks, loops, IFs, expressions).
    [[noreturn]] void tooDeep() override {
        // Called by the base parser's nesting check, and reported as a PLS-00123 compile error at
        // the current token's line and column.
        throw OraError(6550, QStringLiteral("line %1, column %2:\nPLS-00123: program too large")
                                 .arg(line())
                                 .arg(peek().column));
    }

    // Reads statements until one of the terminator words or the end of input; the terminator
    // itself is left for the caller. enterNesting is paired with the decrement below, so nesting
    // depth follows the statement-list structure. An empty list raises PLS-00103 naming the token
    // found: "BEGIN END;" fails at END, and an empty body must be written "BEGIN NULL; END;".
    StmtList statements(std::initializer_list<const char *> terminators) {
        StmtList list;
        enterNesting();
        while (!atEnd() && !atAny(terminators))
            list.push_back(statement());
        --depth_;
        if (list.empty())
            throw OraError(6550,
                           QStringLiteral("line %1, column %2:\nPLS-00103: Encountered the symbol "
                                          "\"%3\" when expecting one of the following statements")
                               .arg(line())
                               .arg(peek().column)
                               .arg(peek().text));
        return list;
    }

    // Passes over a token of SQL kept as text; its host variables (:name) are the block's.
    void skipToken() {
        // Host variables in embedded SQL are registered through bind(). A bind followed by "." (a
        // trigger row reference such as :NEW.sal) is only stepped over.
        if (peek().is(TokenKind::Bind) && !peek(1).isSymbol("."))
            bind();
        else
            next();
    }

    // The text of a SQL statement up to its ";" (at parenthesis depth 0); the ";" is consumed.
    QString sqlText() {
        // Parentheses are counted so that only a ";" at depth 0 ends the statement. The text
        // returned excludes the ";". If the input ends first, expectSymbol raises the error.
        const int start = peek().offset;
        int depth = 0;
        while (!atEnd()) {
            if (symbol("("))
                ++depth;
            else if (symbol(")"))
                --depth;
            else if (symbol(";") && depth == 0)
                break;
            skipToken();
        }
        const QString text = text_.mid(start, peek().offset - start).trimmed();
        expectSymbol(";");
        return text;
    }

    // The line passed in is the one where the statement began, recorded before any of its tokens
    // were consumed.
    StmtPtr make(StmtKind kind, int atLine) {
        auto s = std::make_shared<Stmt>();
        s->kind = kind;
        s->line = atLine;
        return s;
    }

    // statement -> {<<label>>} unlabeled-statement
    StmtPtr statement() {
        // Each "<<name>>" arrives as separate "<" and ">" symbols. All labels become GOTO targets,
        // and only the last names the loop or block: "<<outer>> <<l2>> LOOP" gets label l2 and
        // gotoLabels [outer, l2].
        QStringList labels;
        while (symbol("<") && peek(1).isSymbol("<")) {
            next();
            next();
            labels.append(name());
            expectSymbol(">");
            expectSymbol(">");
        }
        StmtPtr s = unlabeledStatement(labels.isEmpty() ? QString() : labels.last());
        s->gotoLabels = labels;
        return s;
    }

    StmtPtr unlabeledStatement(const QString &label) {
        // Dispatches on the leading keyword; the checks run in this order, and whatever matches
        // none of them is an assignment or a procedure call.
        const int at = line();
        if (acceptWord("NULL")) {
            expectSymbol(";");
            return make(StmtKind::Null, at);
        }
        if (word("BEGIN") || word("DECLARE")) {
            // A nested block takes the statement's label and, unlike an anonymous unit, must end
            // with ";".
            auto s = make(StmtKind::Block, at);
            s->block = block();
            s->block->label = label;
            expectSymbol(";");
            return s;
        }
        if (acceptWord("IF")) {
            // Conditions and branches are parallel lists, and the ELSE branch, when present, is
            // appended last. "IF a THEN ... ELSIF b THEN ... ELSE ... END IF;" gives 2 conditions
            // and 3 branches with hasElse set.
            auto s = make(StmtKind::If, at);
            s->conditions.push_back(pexpr());
            expectWord("THEN");
            s->branches.push_back(statements({"ELSIF", "ELSE", "END"}));
            while (acceptWord("ELSIF")) {
                s->conditions.push_back(pexpr());
                expectWord("THEN");
                s->branches.push_back(statements({"ELSIF", "ELSE", "END"}));
            }
            if (acceptWord("ELSE")) {
                s->hasElse = true;
                s->branches.push_back(statements({"END"}));
            }
            expectWord("END");
            expectWord("IF");
            expectSymbol(";");
            return s;
        }
        if (acceptWord("CASE")) {
            auto s = make(StmtKind::Case, at);
            // With no selector before the first WHEN this is a searched CASE, and each WHEN holds
            // a condition; otherwise each WHEN holds a value compared with the selector.
            if (!word("WHEN"))
                s->selector = pexpr();
            while (acceptWord("WHEN")) {
                s->conditions.push_back(pexpr());
                expectWord("THEN");
                s->branches.push_back(statements({"WHEN", "ELSE", "END"}));
            }
            if (acceptWord("ELSE")) {
                s->hasElse = true;
                s->branches.push_back(statements({"END"}));
            }
            expectWord("END");
            expectWord("CASE");
            expectSymbol(";");
            return s;
        }
        if (acceptWord("FORALL")) { // FORALL i IN low .. high dml;
            // Only the "low .. high" bounds form is read. The body is exactly one INSERT, UPDATE,
            // DELETE or EXECUTE statement, parsed by statement(), and anything else raises 6550.
            auto s = make(StmtKind::ForAll, at);
            s->loopVariable = name();
            expectWord("IN");
            if (word("INDICES") || word("VALUES"))
                raiseUnsupported(QStringLiteral("FORALL ... IN ") + peek().text + " OF");
            s->low = pexpr();
            expectSymbol("..");
            s->high = pexpr();
            if (acceptWord("SAVE")) {
                expectWord("EXCEPTIONS");
                s->saveExceptions = true;
            }
            if (!(word("INSERT") || word("UPDATE") || word("DELETE") || word("EXECUTE")))
                fail(6550);
            s->body.push_back(statement());
            return s;
        }
        // WHILE, FOR and bare LOOP all share the closing "LOOP ... END LOOP [label];" part below.
        if (word("LOOP") || word("WHILE") || word("FOR")) {
            StmtPtr s;
            if (acceptWord("WHILE")) {
                s = make(StmtKind::While, at);
                s->value = pexpr();
            } else if (acceptWord("FOR")) {
                const QString variable = name();
                expectWord("IN");
                const bool reverse = acceptWord("REVERSE");
                // An implicit cursor "FOR r IN (SELECT ...)" keeps the query text between the
                // parentheses. depth starts at 1 because the "(" is consumed first. For "(SELECT
                // (a) FROM t)" depth goes 1, 2, 1, 0, and it stops at the last ")".
                if (symbol("(") && (peek(1).isWord("SELECT") || peek(1).isWord("WITH"))) {
                    s = make(StmtKind::ForCursor, at);
                    next();
                    const int start = peek().offset;
                    int depth = 1;
                    while (!atEnd()) {
                        if (symbol("("))
                            ++depth;
                        else if (symbol(")") && --depth == 0)
                            break;
                        skipToken();
                    }
                    s->query = text_.mid(start, peek().offset - start).trimmed();
                    expectSymbol(")");
                } else if (isName(peek()) && !peek(1).isSymbol("..") && !peek(1).isSymbol("+") &&
                           !peek(1).isSymbol("-") && !peek(1).isSymbol("*") &&
                           !peek(1).isSymbol(".")) {
                    s = make(StmtKind::ForCursor, at);
                    s->cursorName = name();
                    if (acceptSymbol("(")) {
                        do
                            s->cursorArgs.push_back(pexpr());
                        while (acceptSymbol(","));
                        expectSymbol(")");
                    }
                } else {
                    s = make(StmtKind::ForNumeric, at);
                    s->reverse = reverse;
                    s->low = pexpr();
                    expectSymbol("..");
                    s->high = pexpr();
                }
                s->loopVariable = variable;
            } else {
                s = make(StmtKind::Loop, at);
            }
            expectWord("LOOP");
            s->body = statements({"END"});
            expectWord("END");
            expectWord("LOOP");
            // The label repeated after END LOOP is optional and is not compared with the loop's
            // label.
            if (!symbol(";"))
                name();
            expectSymbol(";");
            s->label = label;
            return s;
        }
        if (word("EXIT") || word("CONTINUE")) {
            auto s = make(
                next().text == QLatin1String("EXIT") ? StmtKind::Exit : StmtKind::Continue, at);
            // A following identifier other than WHEN is the target label; the WHEN condition is
            // kept in value.
            if ((peek().is(TokenKind::Identifier) || peek().is(TokenKind::QuotedIdentifier)) &&
                !word("WHEN"))
                s->label = name(); // labels may be any word, reserved ones too
            if (acceptWord("WHEN"))
                s->value = pexpr();
            expectSymbol(";");
            return s;
        }
        if (acceptWord("RETURN")) {
            auto s = make(StmtKind::Return, at);
            // A bare "RETURN;" leaves value empty.
            if (!symbol(";"))
                s->value = pexpr();
            expectSymbol(";");
            return s;
        }
        if (acceptWord("RAISE")) {
            auto s = make(StmtKind::Raise, at);
            // A bare "RAISE;" leaves exceptionName empty.
            if (!symbol(";"))
                s->exceptionName = namePath().join(QLatin1Char('.'));
            expectSymbol(";");
            return s;
        }
        if (acceptWord("GOTO")) {
            auto s = make(StmtKind::Goto, at);
            s->label = name();
            expectSymbol(";");
            return s;
        }
        // Transaction control, SET and LOCK statements are passed on as SQL text unchanged.
        if (word("COMMIT") || word("ROLLBACK") || word("SAVEPOINT") || word("SET") ||
            word("LOCK")) {
            auto s = make(StmtKind::Sql, at);
            s->sql = sqlText();
            return s;
        }
        if (word("SELECT") || word("WITH")) {
            // A SELECT or WITH query in PL/SQL must have an INTO, which selectInto takes out of
            // the text.
            auto s = make(StmtKind::SelectInto, at);
            selectInto(*s);
            return s;
        }
        if (word("INSERT") || word("UPDATE") || word("DELETE") || word("MERGE")) {
            // DML is kept as text, with any RETURNING ... INTO targets taken out by
            // dmlReturningInto.
            auto s = make(StmtKind::Sql, at);
            dmlReturningInto(*s);
            return s;
        }
        if (word("EXECUTE") && peek(1).isWord("IMMEDIATE")) {
            next();
            next();
            auto s = make(StmtKind::ExecuteImmediate, at);
            // The dynamic statement is an expression. BULK COLLECT must be followed by INTO (error
            // 925).
            s->value = pexpr();
            if (acceptWord("BULK")) {
                expectWord("COLLECT");
                s->bulk = true;
                if (!word("INTO"))
                    fail(925);
            }
            if (acceptWord("INTO")) {
                do
                    s->into.push_back(intoTarget());
                while (acceptSymbol(","));
            }
            if (acceptWord("USING")) {
                do {
                    // USING modes and values are parallel lists, and a value with no mode word is
                    // IN.
                    Param::Mode mode = Param::Mode::In;
                    if (acceptWord("IN"))
                        mode = acceptWord("OUT") ? Param::Mode::InOut : Param::Mode::In;
                    else if (acceptWord("OUT"))
                        mode = Param::Mode::Out;
                    s->usingModes.push_back(mode);
                    s->usingValues.push_back(pexpr());
                } while (acceptSymbol(","));
            }
            expectSymbol(";");
            return s;
        }
        if (acceptWord("OPEN")) {
            auto s = make(StmtKind::Open, at);
            s->cursorName = name();
            if (acceptSymbol("(")) {
                do
                    s->cursorArgs.push_back(pexpr());
                while (acceptSymbol(","));
                expectSymbol(")");
            }
            // OPEN cursor-variable FOR query | FOR text [USING values]
            if (acceptWord("FOR")) {
                if (word("SELECT") || word("WITH") || symbol("(")) {
                    s->query = sqlText();
                    return s;
                }
                s->value = pexpr();
                if (acceptWord("USING"))
                    do {
                        acceptWord("IN");
                        s->usingValues.push_back(pexpr());
                    } while (acceptSymbol(","));
            }
            expectSymbol(";");
            return s;
        }
        if (acceptWord("FETCH")) {
            auto s = make(StmtKind::Fetch, at);
            s->cursorName = name();
            if (acceptWord("BULK")) {
                expectWord("COLLECT");
                s->bulk = true;
            }
            expectWord("INTO");
            do
                s->into.push_back(intoTarget());
            while (acceptSymbol(","));
            // LIMIT is read only after BULK COLLECT.
            if (s->bulk && acceptWord("LIMIT"))
                s->limit = pexpr();
            expectSymbol(";");
            return s;
        }
        if (acceptWord("CLOSE")) {
            auto s = make(StmtKind::Close, at);
            s->cursorName = name();
            expectSymbol(";");
            return s;
        }
        // Assignment or call.
        QStringList target;
        // Three target forms: a trigger row reference such as ":NEW.sal", kept as [":NEW", "sal"];
        // a host variable, kept with its colon and registered through bind(); or a dotted name
        // path.
        if (peek().is(TokenKind::Bind) && peek(1).isSymbol(".")) {
            target.append(QLatin1Char(':') + next().text); // :NEW.column of a trigger
            while (acceptSymbol("."))
                target.append(name());
        } else if (peek().is(TokenKind::Bind)) {
            target.append(QLatin1Char(':') + peek().text);
            bind(); // registers the host variable
        } else {
            target = namePath();
        }
        if (acceptSymbol(":=")) {
            auto s = make(StmtKind::Assign, at);
            s->target = target;
            s->value = pexpr();
            expectSymbol(";");
            return s;
        }
        // Anything that is not an assignment is a call, with an optional "@link". The argument
        // names list runs parallel to the arguments, with an empty name for a positional argument
        // and the name from "name => value" otherwise.
        auto s = make(StmtKind::Call, at);
        s->routine = target;
        if (acceptSymbol("@"))
            s->link = linkName();
        if (acceptSymbol("(")) {
            if (!symbol(")")) {
                do {
                    QString argName;
                    if (isName(peek()) && peek(1).isSymbol("=>")) {
                        argName = next().text;
                        next();
                    }
                    s->argumentNames.append(argName);
                    s->arguments.push_back(pexpr());
                } while (acceptSymbol(","));
            }
            expectSymbol(")");
        }
        // A one-argument "call" followed by ":=" or "." is an indexed collection assignment.
        // "tab(i).sal := 5" gives target [tab], targetIndex i, targetFields [sal] and value 5; a
        // named argument's name is discarded. A call with a database link is never read this way.
        if ((symbol(":=") || symbol(".")) && s->arguments.size() == 1 && s->link.isEmpty()) {
            // coll(i) := value, coll(i).field := value
            s->kind = StmtKind::Assign;
            s->targetIndex = s->arguments[0];
            s->arguments.clear();
            s->argumentNames.clear();
            s->target = target;
            s->routine.clear();
            while (acceptSymbol("."))
                s->targetFields.append(name());
            expectSymbol(":=");
            s->value = pexpr();
            expectSymbol(";");
            return s;
        }
        // Only the unqualified name RAISE_APPLICATION_ERROR gets its own kind; its arguments stay
        // as call arguments.
        if (target.size() == 1 && target[0] == QLatin1String("RAISE_APPLICATION_ERROR"))
            s->kind = StmtKind::RaiseApplicationError;
        expectSymbol(";");
        return s;
    }

    QStringList intoTarget() {
        // Accepts the same three target forms as an assignment: a trigger row reference, a
        // registered host variable, or a dotted name path.
        if (peek().is(TokenKind::Bind) && peek(1).isSymbol(".")) {
            QStringList t{QLatin1Char(':') + next().text}; // :NEW.column of a trigger
            while (acceptSymbol("."))
                t.append(name());
            return t;
        }
        if (peek().is(TokenKind::Bind)) {
            QStringList t{QLatin1Char(':') + peek().text};
            bind();
            return t;
        }
        return namePath();
    }

    // A statement up to its ";" with its [BULK COLLECT] INTO targets taken out into `s`
    // (only after a RETURNING when `afterReturning`); `returning` tells whether one was met.
    struct IntoSplit {
        // rest is the statement text without its INTO clause; found is whether an INTO was taken,
        // and returning is whether a depth-0 RETURNING was seen.
        QString rest; // the statement without its INTO clause
        bool found = false;
        bool returning = false;
    };
    IntoSplit takeInto(Stmt &s, bool afterReturning) {
        // Scans up to the ";" at depth 0 and takes the first depth-0 INTO (or BULK COLLECT INTO)
        // with its targets. When afterReturning is set, an INTO only counts once RETURNING has
        // been seen, so INSERT's own "INTO t" stays in the text. rest joins the text before the
        // INTO, a space and the text after the targets. "SELECT a, b INTO x, y FROM t" gives
        // targets x and y and rest "SELECT a, b  FROM t".
        const int start = peek().offset;
        int depth = 0;
        IntoSplit split;
        int intoStart = -1, intoEnd = -1;
        while (!atEnd() && !(symbol(";") && depth == 0)) {
            if (symbol("("))
                ++depth;
            else if (symbol(")"))
                --depth;
            if (depth == 0 && word("RETURNING"))
                split.returning = true;
            const bool may = depth == 0 && intoStart < 0 && (split.returning || !afterReturning);
            const bool bulk =
                may && word("BULK") && peek(1).isWord("COLLECT") && peek(2).isWord("INTO");
            if (bulk || (may && word("INTO"))) {
                intoStart = peek().offset;
                if (bulk) {
                    next();
                    next();
                    s.bulk = true;
                }
                next();
                do
                    s.into.push_back(intoTarget());
                while (acceptSymbol(","));
                intoEnd = peek().offset;
                // The targets were consumed by intoTarget, so the scan goes on with the token
                // after them, not through skipToken.
                continue;
            }
            skipToken();
        }
        const int end = peek().offset;
        expectSymbol(";");
        split.found = intoStart >= 0;
        split.rest = split.found ? (text_.mid(start, intoStart - start) + QLatin1Char(' ') +
                                    text_.mid(intoEnd, end - intoEnd))
                                       .trimmed()
                                 : text_.mid(start, end - start).trimmed();
        return split;
    }

    // INSERT, UPDATE or DELETE ... RETURNING exprs [BULK COLLECT] INTO targets: the INTO
    // clause is taken out of the statement, which keeps its RETURNING for the session.
    void dmlReturningInto(Stmt &s) {
        // RETURNING without INTO raises error 925. A statement without RETURNING is kept whole.
        const IntoSplit split = takeInto(s, true);
        if (split.returning && !split.found)
            throw OraError(925, QStringLiteral("missing INTO keyword"));
        s.sql = split.rest;
    }

    // SELECT items INTO targets FROM ...: the INTO clause is taken out of the query.
    void selectInto(Stmt &s) {
        const IntoSplit split = takeInto(s, false);
        s.sql = split.rest;
        if (!split.found) {
            // Missing INTO is raised while parsing, as PLS-00428 at the statement's line with
            // column 1; kind and sql are set first.
            s.kind = StmtKind::Sql; // a query without INTO: Oracle refuses it when it runs
            throw OraError(6550, QStringLiteral("line %1, column %2:\nPLS-00428: an INTO clause is "
                                                "expected in this SELECT statement")
                                     .arg(s.line)
                                     .arg(1));
        }
    }
};

} // namespace

// Parses the text. On an OraError it records the token where parsing stopped (line, column and the
// error's message) and rethrows the same exception. Other exception types pass through unrecorded.
ParsedUnit parsePlsql(const QString &text) {
    PlsqlParser parser(text);
    try {
        return parser.unit();
    } catch (const OraError &e) {
        const Token &t = parser.currentToken();
        lastError = {t.line, t.column, e.message()};
        throw;
    }
}

// Returns the error last recorded by parsePlsql on this thread.
CompileError lastCompileError() {
    return lastError;
}

namespace {
// Walks statements recursively through loop bodies, branches and nested block bodies, collecting
// field names assigned as record.field by ":=" or INTO. The record name is matched exactly. Since
// QStringList::value gives an empty string past the end, a whole-record assignment "r := x"
// inserts "".
void collectAssignedFields(const StmtList &list, const QString &record, QSet<QString> &fields) {
    for (const StmtPtr &s : list) {
        if (s->kind == StmtKind::Assign && s->target.value(0) == record)
            fields.insert(s->target.value(1));
        for (const QStringList &into : s->into)
            if (into.value(0) == record)
                fields.insert(into.value(1));
        collectAssignedFields(s->body, record, fields);
        for (const StmtList &branch : s->branches)
            collectAssignedFields(branch, record, fields);
        if (s->block)
            collectAssignedFields(s->block->body, record, fields);
    }
}
} // namespace

// Returns the fields of `record` assigned anywhere in `list`, in the form of
// collectAssignedFields.
QSet<QString> assignedFields(const StmtList &list, const QString &record) {
    QSet<QString> fields;
    collectAssignedFields(list, record, fields);
    return fields;
}

// Returns the column names a trigger body reads or writes through its NEW and OLD aliases, matched
// without regard to case. With aliases n and o, ":n.sal := :o.sal + 1" gives {sal}. It returns
// nullopt, meaning the set could not be worked out, when the trigger has a WHEN clause, the source
// fails to tokenize, a ":" stands apart from a name, or an alias bind is not followed by "." and
// an identifier.
std::optional<QSet<QString>> rowFieldsNamed(const Trigger &trigger, const QString &source) {
    if (trigger.when) // (it names NEW and OLD without the colon)
        return std::nullopt;
    std::vector<Token> tokens;
    try {
        tokens = tokenize(source);
    } catch (const OraError &) {
        return std::nullopt;
    }
    QSet<QString> fields;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].isSymbol(":")) // (a colon apart from its name: not read here)
            return std::nullopt;
        if (tokens[i].kind != TokenKind::Bind)
            continue;
        const QString &name = tokens[i].text;
        if (name.compare(trigger.newName, Qt::CaseInsensitive) != 0 &&
            name.compare(trigger.oldName, Qt::CaseInsensitive) != 0)
            continue;
        // The two tokens after the alias bind must be "." and an identifier; the bound check keeps
        // i + 2 inside the token vector.
        if (i + 2 >= tokens.size() || !tokens[i + 1].isSymbol(".") ||
            (tokens[i + 2].kind != TokenKind::Identifier &&
             tokens[i + 2].kind != TokenKind::QuotedIdentifier))
            return std::nullopt;
        fields.insert(tokens[i + 2].text);
    }
    return fields;
}

} // namespace nevdb::plsql
