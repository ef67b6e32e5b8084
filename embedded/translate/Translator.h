#pragma once

// Turns the syntax tree of a query or DML statement into SQLite SQL: names resolved through
// the dictionary, Oracle's semantics made explicit ('' is NULL, || skips NULLs, division is
// never integer division, DATE arithmetic, NULLs sorted last, ROWNUM as a limit).

#include "embedded/catalog/Dictionary.h"
#include "embedded/catalog/Privileges.h"
#include "embedded/sql/Ast.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace nevdb {

// Where names are looked up: the database (main or an attached link) and default schema.
struct NameContext {
    QString schema;  // SQLite schema of the database: empty for the main one
    QString user;    // default schema for unqualified names
    Grantee grantee; // whose privileges decide; an empty user: nobody is checked
};

// What a name is looked up for: a table or view read, a sequence, or the table a DML
// statement changes (a linked database is then opened for writing).
enum class Lookup { Relation, Sequence, WriteTarget };

// A name that SQL does not know but the surrounding PL/SQL does: a variable (a bind value
// when the statement runs) or a stored function (a call into the interpreter).
struct HostName {
    QString sql;
    ColumnInfo type;
};

// What the translator asks of the session.
class TranslatorHost {
public:
    virtual ~TranslatorHost() = default;
    // A PL/SQL variable, record field or package variable of that name, if any.
    virtual std::optional<HostName> variable(const QStringList &parts) {
        Q_UNUSED(parts);
        return std::nullopt;
    }
    // A call of a stored function with already translated arguments, if one of that name
    // exists.
    // `names` holds the parameter name of each argument given by name (empty: positional).
    virtual std::optional<HostName> storedFunction(const QStringList &parts, const QString &link,
                                                   const QStringList &arguments,
                                                   const QStringList &names) {
        Q_UNUSED(parts);
        Q_UNUSED(link);
        Q_UNUSED(arguments);
        Q_UNUSED(names);
        return std::nullopt;
    }
    // Whether a name is a PL/SQL collection variable, and its element as SQL: `index` is the
    // translated subscript, `fields` the record fields after it.
    virtual bool isCollection(const QStringList &parts) {
        Q_UNUSED(parts);
        return false;
    }
    virtual std::optional<HostName>
    collectionElement(const QStringList &parts, const QString &index, const QStringList &fields) {
        Q_UNUSED(parts);
        Q_UNUSED(index);
        Q_UNUSED(fields);
        return std::nullopt;
    }
    // The table, view or sequence named; ORA-00942 (ORA-02289 for sequences) when missing.
    // A name with a link is looked up in the linked database as the link's user. With an
    // access, ORA-00942 or ORA-01031 unless the context's grantee (the link's user over a
    // link) may access the object so.
    virtual ObjectInfo resolveObject(const ObjectName &name, const NameContext &context,
                                     Lookup lookup,
                                     std::optional<Access> access = std::nullopt) = 0;
    virtual NameContext defaultContext() = 0;
    // Whether the context's grantee may call the built-in package (DBMS_CRYPTO needs a grant).
    virtual bool mayUsePackage(const QString &package, const NameContext &context) {
        Q_UNUSED(package);
        Q_UNUSED(context);
        return true;
    }
    // Whether the table has enabled BEFORE INSERT row triggers (which may change :NEW).
    virtual bool hasBeforeInsertTriggers(const ObjectInfo &table) {
        Q_UNUSED(table);
        return false;
    }
    // When the table has enabled BEFORE UPDATE row triggers: the :NEW columns they assign.
    virtual std::optional<QStringList> beforeUpdateColumns(const ObjectInfo &table) {
        Q_UNUSED(table);
        return std::nullopt;
    }
};

struct ResultColumn {
    QString name;
    ColumnInfo type;
};

struct Translation {
    QString sql;
    std::vector<ResultColumn> columns; // of a query, or of a DML statement's RETURNING
    bool returns = false;              // DML with RETURNING
    bool writes = false;               // changes data (DML, NEXTVAL): runs in a transaction
    ObjectInfo target;                 // the table a DML statement changes
    // DML on a table of another database runs in a session there, with its triggers: shipped
    // whole (the statement without its "@link") when it reads nothing of this database;
    // otherwise an INSERT's rows are made here by `sql` and inserted there by
    // `remoteInsert`. Empty: the statement runs here.
    QString remoteLink;
    bool shipped = false;
    QString remoteInsert;
};

class Translator {
public:
    explicit Translator(TranslatorHost &host) : host_(host) {}

    Translation query(const Select &select);
    Translation insert(const InsertStatement &s);
    Translation update(const UpdateStatement &s);
    Translation remove(const DeleteStatement &s);
    // A CHECK condition or an index expression over the columns of one table, with bare
    // column names.
    QString tableExpression(const Expr &e, const ObjectInfo &table);
    // A column default, evaluated where the value is inserted.
    QString defaultValue(const ColumnInfo &column, const ObjectInfo &table);
    // The output columns of a query, for CREATE VIEW and CREATE TABLE AS.
    std::vector<ResultColumn> columnsOf(const Select &select);

    // The SQLite text of a string literal.
    static QString quoteText(const QString &text);
    static QString quoteName(const QString &name);

private:
    struct Typed {
        QString sql;
        ColumnInfo type; // dataType empty when unknown
    };
    struct ScopeTable {
        QString qualifier;   // alias, or the table's name when it has none
        QString owner, name; // for owner.table.column
        bool aliased = false;
        QString sqlAlias; // emitted alias; empty: bare column names
        std::vector<ColumnInfo> columns;
        bool hasRowid = false;
    };
    struct MergedColumn { // a column of NATURAL JOIN or JOIN ... USING: one for both sides
        QString name;
        QString sql;
        ColumnInfo type;
    };
    struct Scope {
        std::vector<ScopeTable> tables;
        std::vector<MergedColumn> merged;
        Scope *outer = nullptr;
        const std::vector<SelectItem> *selectItems = nullptr; // for ORDER BY aliases
        bool outerAggregates = false; // sits where the enclosing query may aggregate
    };

    // `names`, when given, renames the output columns in order (view column lists).
    QString queryText(const Select &s, Scope *outer, std::vector<ResultColumn> *columns,
                      const QStringList *names = nullptr);
    QString blockText(const Select &s, Scope *outer, std::vector<ResultColumn> *columns,
                      const QStringList *names, bool allowOrder, bool *limited = nullptr);
    QString fromItemText(const FromItem &item, Scope &scope);
    std::optional<QString> withQueryText(const FromItem &item, Scope &scope);
    ScopeTable derivedTable(const QString &alias, const std::vector<ResultColumn> &columns);
    QString fromClause(const Select &s, Scope &scope, QStringList *sources);
    QString joinOnColumns(const FromItem &item, Scope &scope);
    QStringList selectList(const Select &s, Scope &scope, std::vector<ResultColumn> *columns,
                           const QStringList *names);
    QString firstRowsOf(const QString &from, const QStringList &where, const QString &limit,
                        const ScopeTable &source, bool byRowid);
    // A WHERE condition with the outer-join marker: its SQL, its marked table and the other
    // tables it names (by their emitted aliases).
    struct OuterCondition {
        QString sql;
        QString table;
        std::set<QString> uses;
    };
    // The hierarchical query's values where its expressions are translated: LEVEL's SQL, the
    // parent's scope for PRIOR (in CONNECT BY only), and the carried SYS_CONNECT_BY_PATH and
    // CONNECT_BY_ROOT values.
    struct Hierarchy {
        QString level;
        QString isLeaf, isCycle; // the columns of CONNECT_BY_ISLEAF and _ISCYCLE, when asked for
        Scope *prior = nullptr;
        std::map<const Expr *, Typed> carried;
    };
    QString hierarchicalSource(const Select &s, Scope &scope, const QStringList &sources,
                               Hierarchy &outcome);
    std::optional<Typed> hierarchicalExpr(const Expr &e);
    // TIMESTAMP and INTERVAL values (Datetimes.cpp)
    static std::optional<Typed> intervalLiteral(const Expr &e);
    static QString asText(const Typed &t);
    static QString valueFor(const Typed &value, const ColumnInfo &c);
    Typed castExpression(const Expr &e, Scope &scope);
    std::optional<Typed> datetimeOperation(const QString &op, const Typed &l, const Typed &r);
    std::optional<Typed> datetimeFunction(const Expr &e, Scope &scope);
    static bool hasOuterMarker(const Expr &e);
    OuterCondition outerCondition(const Expr &e, Scope &scope);
    QString outerJoinedFrom(const QStringList &sources, const Scope &scope,
                            const std::vector<OuterCondition> &outer, QStringList &where);
    QStringList whereAndRownum(const Select &s, Scope &scope, QString &limit,
                               std::vector<OuterCondition> &outer);
    void checkGroupedSelect(const Select &s, Scope &scope, const QStringList &groups,
                            const std::vector<ResultColumn> &columns);
    QString orderByText(const Select &s, Scope &scope, const std::vector<ResultColumn> &columns,
                        const QStringList &groups, bool grouped);
    ScopeTable tableOf(const ObjectInfo &info, const QString &alias);
    QString objectSource(const ObjectInfo &info);
    Typed expr(const Expr &e, Scope &scope);
    Typed caseExpression(const Expr &e, Scope &scope);
    Typed inExpression(const Expr &e, Scope &scope);
    Typed betweenExpression(const Expr &e, Scope &scope);
    Typed sequenceExpression(const Expr &e);
    Typed column(const Expr &e, Scope &scope);
    void noteColumn(const Expr &e, const ScopeTable &table);
    static std::optional<Typed> columnOf(const ScopeTable &t, const QString &name);
    QString triggeredSet(const ObjectInfo &table, const ScopeTable &st,
                         const QHash<QString, QString> &newValues, const QStringList &setNames,
                         const QStringList &triggered);
    std::optional<Typed> pseudoColumn(const QString &name);
    Typed function(const Expr &e, Scope &scope);
    // fn(arguments) of SQLite (or of our SQL functions), with `min`..`max` arguments.
    // `firstType`, when given, receives the first argument's type.
    Typed sqliteCall(const Expr &e, Scope &scope, const char *fn, const char *type, int min,
                     int max, ColumnInfo *firstType = nullptr);
    static QString orderDirection(const OrderItem &o);
    static QString notPosition(const QString &term);
    Typed aggregateFunction(const Expr &e, Scope &scope);
    Typed windowFunction(const Expr &e, Scope &scope);
    std::optional<Typed> nullFunction(const Expr &e, Scope &scope);
    Typed builtinFunction(const Expr &e, Scope &scope);
    std::optional<Typed> storedCall(const Expr &e, Scope &scope);
    Typed binary(const Expr &e, Scope &scope);
    QString asNumber(const Typed &t);
    QString asDate(const Typed &t);
    QString condition(const Expr &e, Scope &scope);
    QString storeValue(const QString &value, const ColumnInfo &column, const ObjectInfo &table);
    Translation insertThroughTriggers(const InsertStatement &s, Translation t,
                                      const std::vector<const ColumnInfo *> &targets);
    ObjectInfo dmlTarget(const ObjectName &name, Access access);
    // Where the statement reads: the databases of the objects it names.
    void noteRead(const ObjectInfo &info);
    void noteFunction(const QString &link);
    // Decides where DML on a linked table runs (see Translation::remoteLink).
    bool shipToLink(Translation &t, const ObjectName &target);
    void returning(Translation &t, const std::vector<ExprPtr> &items, const QString &alias);
    Translation remoteInsert(const InsertStatement &s, Translation t,
                             const std::vector<const ColumnInfo *> &targets);
    [[noreturn]] void invalidIdentifier(const QStringList &parts);

    // Where the expression being translated stands: aggregates and ROWNUM are allowed only
    // in some clauses.
    enum class Clause { NoGroup, SelectList, Having, OrderBy };
    struct ClauseGuard {
        ClauseGuard(Translator &t, Clause c) : t_(t), saved_(t.clause_) { t.clause_ = c; }
        ~ClauseGuard() { t_.clause_ = saved_; }
        Translator &t_;
        Clause saved_;
    };
    static bool isAggregate(const Expr &e);
    static bool containsAggregate(const Expr &e);
    bool ofOuterColumns(const Expr &aggregate, Scope &scope);
    void checkGrouped(const Expr &e, Scope &scope, const QStringList &groups, bool hasGroupBy);

    TranslatorHost &host_;
    bool rowValue_ = false; // the List translated next is a comparison's or IN's row
    int rowSubquery_ = 0;   // columns the subquery translated next compares with a row
    Clause clause_ = Clause::NoGroup;
    std::vector<NameContext> contexts_; // view expansion pushes the view owner's context
    int aliasCounter_ = 0;
    // The WITH queries in force, innermost last; `visible` of each list can be named (a WITH
    // query sees the ones before it only).
    struct WithScope {
        const std::vector<WithQuery> *queries;
        size_t visible;
    };
    std::vector<WithScope> withScopes_;
    // The columns a WHERE condition names, while one with the outer-join marker is translated.
    struct ColumnUse {
        QString sqlAlias;
        bool marked;
    };
    std::vector<ColumnUse> *columnUses_ = nullptr;
    // The columns a part of a statement names, collected while it is translated and then
    // passed on to the collector around it.
    struct UseCollector {
        explicit UseCollector(Translator &t) : t_(t), enclosing_(t.columnUses_) {
            t.columnUses_ = &uses;
        }
        ~UseCollector() {
            t_.columnUses_ = enclosing_;
            if (enclosing_)
                enclosing_->insert(enclosing_->end(), uses.begin(), uses.end());
        }
        UseCollector(const UseCollector &) = delete;
        UseCollector &operator=(const UseCollector &) = delete;
        std::vector<ColumnUse> uses;

    private:
        Translator &t_;
        std::vector<ColumnUse> *enclosing_;
    };
    static bool namesRowOf(const std::vector<ColumnUse> &uses, const Scope &scope);
    int orDepth_ = 0;                // the marker is refused in an operand of OR
    Hierarchy *hierarchy_ = nullptr; // of the query block being translated, when it is one
    bool writes_ = false;
    int viewDepth_ = 0;
    int nullError_ = 0;              // ORA-01400 in INSERT, ORA-01407 in UPDATE
    std::set<QString> readSchemas_;  // SQLite schemas read ("" for this database)
    bool readsAnywhere_ = false;     // a function over a link, or in a linked view
    std::set<QString> nextvalTaken_; // sequences whose NEXTVAL the statement already takes
};

// A type of that name with Oracle's lengths (VARCHAR2 4000, NUMBER 22, DATE 7).
ColumnInfo typeNamed(const char *name);
bool isDateType(const ColumnInfo &c);
bool isNumberType(const ColumnInfo &c);
bool isTextType(const ColumnInfo &c);
bool isTimestampType(const ColumnInfo &c);
bool isIntervalType(const ColumnInfo &c); // either kind
bool isYearMonthType(const ColumnInfo &c);
// ORA-00938 or ORA-00939 when a call has fewer than `min` or more than `max` (-1: any)
// arguments.
void checkArgs(const Expr &e, int min, int max);

} // namespace nevdb
