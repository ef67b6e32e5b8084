#pragma once

// The recursive-descent parser of the Oracle dialect. Expressions, queries and DML are
// parsed here; DDL in ParserDdl.cpp; entry points in Parser.cpp.

#include "Ast.h"
#include "Lexer.h"
#include "embedded/OraError.h"

#include <QSet>

namespace nevdb::detail {

// Words that end an expression or a name list and therefore are never taken as aliases.
const QSet<QString> &reservedWords();

// Recursive descent over the token list. Each parse function names the rule it parses.
class Parser {
public:
    explicit Parser(const QString &text) : text_(text), tokens_(tokenize(text)) {}
    virtual ~Parser() = default;

    StatementPtr statement();
    ExprPtr standaloneExpression() {
        ExprPtr e = expression();
        expectEnd();
        return e;
    }

protected:
    // ---- token helpers ----
    const Token &peek(int ahead = 0) const {
        const size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[i];
    }
    const Token &next() {
        const Token &t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return t;
    }
    bool atEnd() const { return peek().is(TokenKind::End); }
    bool word(const char *w) const { return peek().isWord(w); }
    bool symbol(const char *s) const { return peek().isSymbol(s); }
    bool acceptWord(const char *w) {
        if (!word(w))
            return false;
        next();
        return true;
    }
    bool acceptSymbol(const char *s) {
        if (!symbol(s))
            return false;
        next();
        return true;
    }
    void expectWord(const char *w, int code = 905) {
        if (!acceptWord(w))
            fail(code);
    }
    void expectSymbol(const char *s);
    void expectEnd() {
        acceptSymbol(";");
        if (!atEnd())
            fail(933);
    }
    [[noreturn]] void fail(int code) {
        if (atEnd() && (code == 936 || code == 905 || code == 907 || code == 906))
            raise(code == 907 ? 907 : 921);
        raise(code);
    }
    QString restOfStatement(int fromOffset) const {
        QString rest = text_.mid(fromOffset).trimmed();
        while (rest.endsWith(QLatin1Char(';')))
            rest.chop(1);
        return rest.trimmed();
    }

    // identifier -> unquoted-word | "quoted"
    bool isName(const Token &t) const {
        return t.is(TokenKind::QuotedIdentifier) ||
               (t.is(TokenKind::Identifier) && !reservedWords().contains(t.text));
    }
    QString name();
    ObjectName objectName();
    // link -> name {'.' name}   (a link name may carry a domain: SID.WORLD)
    QString linkName() {
        QString link = name();
        while (acceptSymbol("."))
            link += QLatin1Char('.') + name();
        return link;
    }
    // alias -> [AS] name
    QString optionalAlias(bool allowAs) {
        if (allowAs && acceptWord("AS"))
            return name();
        if (isName(peek()) || peek().is(TokenKind::QuotedIdentifier))
            return next().text;
        return {};
    }

    // ---- expressions ----
    ExprPtr make(ExprKind kind, int offset) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->offset = offset;
        return e;
    }
    ExprPtr binary(const QString &op, ExprPtr l, ExprPtr r) {
        auto e = make(ExprKind::Binary, l->offset);
        e->text = op;
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return e;
    }
    void finishSource(Expr &e, int startToken) { e.sourceText = textFrom(size_t(startToken)); }

    // Nesting is capped so that a hostile statement ends in an error, not a stack overflow:
    // parentheses, subqueries, NOT, signs, PL/SQL blocks and statements, and the terms of a
    // chain evaluated left to right all count. The one limit of the engine (docs/EMBEDDED.md).
    static constexpr int kMaxDepth = 200;
    [[noreturn]] virtual void tooDeep() {
        raiseUnsupported(QStringLiteral("expression nested deeper than %1 levels").arg(kMaxDepth));
    }
    void enterNesting() {
        if (++depth_ > kMaxDepth)
            tooDeep();
    }
    ExprPtr expression() {
        enterNesting();
        ExprPtr e = orExpr();
        --depth_;
        return e;
    }
    // A chain of one associative operator (AND, OR, ||) as a balanced tree: a condition of a
    // million ANDs is twenty levels deep, not a million, for everything that walks it.
    ExprPtr balanced(const QString &op, std::vector<ExprPtr> &terms, size_t from, size_t to) {
        if (to - from == 1)
            return std::move(terms[from]);
        const size_t middle = from + (to - from) / 2;
        ExprPtr l = balanced(op, terms, from, middle);
        return binary(op, std::move(l), balanced(op, terms, middle, to));
    }
    // or -> and {OR and}
    ExprPtr orExpr() {
        std::vector<ExprPtr> terms;
        terms.push_back(andExpr());
        while (acceptWord("OR"))
            terms.push_back(andExpr());
        return balanced(QStringLiteral("OR"), terms, 0, terms.size());
    }
    // and -> not {AND not}
    ExprPtr andExpr() {
        std::vector<ExprPtr> terms;
        terms.push_back(notExpr());
        while (acceptWord("AND"))
            terms.push_back(notExpr());
        return balanced(QStringLiteral("AND"), terms, 0, terms.size());
    }
    ExprPtr notExpr();
    ExprPtr comparison();
    ExprPtr additive();
    ExprPtr multiplicative();
    ExprPtr unary();
    ExprPtr primary();
    ExprPtr bind();
    ExprPtr parenthesized();
    ExprPtr caseExpr();
    ExprPtr nameChain();
    bool atConstraintStateWord() const;
    bool indexOrganized_ = false; // ORGANIZATION INDEX among a table's attributes
    OrderItem orderItem();
    std::shared_ptr<const WindowSpec> windowSpec();

public:
    // ---- queries ----
    // query -> query-block {(UNION [ALL] | INTERSECT | MINUS) query-block} [ORDER BY ...] [FOR
    // UPDATE]
    SelectPtr query() {
        enterNesting();
        SelectPtr q = compoundQuery();
        --depth_;
        return q;
    }

protected:
    SelectPtr compoundQuery();

protected:
    SelectPtr queryBlock();
    SelectItem selectItem();
    void fromList(Select &q);
    FromItem fromItem();

public:
    StatementPtr insertStatement();
    // A column of a DML target: [alias.]name; the qualifier is dropped.
    QString columnName() {
        QString n = name();
        while (acceptSymbol("."))
            n = name();
        return n;
    }
    ExprPtr expressionOrDefault() {
        if (word("DEFAULT")) {
            auto e = make(ExprKind::Column, next().offset);
            e->parts = QStringList{QStringLiteral("DEFAULT")};
            return e;
        }
        return expression();
    }
    StatementPtr updateStatement();
    StatementPtr mergeStatement();
    // The statement's text from token `startToken` to the last one taken.
    QString textFrom(size_t startToken) const {
        const Token &first = tokens_[startToken];
        const Token &last = tokens_[pos_ > 0 ? pos_ - 1 : 0];
        return text_.mid(first.offset, last.offset + last.length - first.offset);
    }
    StatementPtr deleteStatement();
    std::vector<ExprPtr> returningClause();

    // ---- DDL (in ParserDdl.cpp) ----
    StatementPtr createStatement();
    StatementPtr alterStatement();
    StatementPtr dropStatement();
    StatementPtr truncateStatement();
    StatementPtr grantStatement(bool revoke);
    StatementPtr commentStatement();

protected:
    TypeSpec typeSpec();
    ColumnDef columnDef(bool forModify, std::vector<ConstraintDef> &constraints);
    bool atConstraintStart() const;
    void constraintState(ConstraintDef &c);
    bool constraintClause(std::vector<ConstraintDef> &out, const QString &column);
    ConstraintDef outOfLineConstraint();
    void skipPhysicalAttributes(QString *tablespace);
    void skipParenthesized();
    QString optionValue();
    StatementPtr createTable(bool temporary);
    StatementPtr createIndex(bool unique);
    StatementPtr createView(bool orReplace, bool force);
    StatementPtr sequenceStatement(StatementKind kind);
    StatementPtr createSynonym(bool orReplace, bool isPublic);
    StatementPtr userStatement(StatementKind kind);
    StatementPtr createTablespace(bool temporary);
    StatementPtr createDatabaseLink(bool isPublic);
    StatementPtr alterTable();
    StatementPtr setParameters(StatementKind kind);
    QString condition(int fromToken, int toToken) const {
        const Token &a = tokens_[fromToken];
        const Token &b = tokens_[toToken];
        return text_.mid(a.offset, b.offset + b.length - a.offset);
    }

    const QString &text_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int depth_ = 0;
    QStringList bindNames_;
    QList<int> bindOccurrences_;

public:
    const QStringList &bindNames() const { return bindNames_; }
    const Token &currentToken() const { return peek(); }
    const QList<int> &bindOccurrences() const { return bindOccurrences_; }
    size_t position() const { return pos_; }
    void finish() { expectEnd(); }
};

} // namespace nevdb::detail
