#pragma once

// The syntax tree of the Oracle dialect: expressions, queries, DML and DDL statements.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace nevdb {

struct Select;
struct Expr;
struct WindowSpec;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;

// [owner.]name[@link]; names are already upper-cased unless they were quoted.
struct ObjectName {
    QString owner;
    QString name;
    QString link;
    QString display() const { return owner.isEmpty() ? name : owner + QLatin1Char('.') + name; }
};

enum class ExprKind {
    Number, // text: the literal
    String, // text: the value ('' never reaches here: it is Null)
    Null,
    Bind,     // text: name (upper-cased) or empty for '?'; index: position among binds
    Column,   // parts: [owner.][table.]column, or a pseudo column (SYSDATE, USER, ROWNUM...)
    Unary,    // text: "-", "+", "NOT", "PRIOR"; args[0]
    Binary,   // text: operator ("+", "||", "=", "AND", ...); args[0], args[1]
    Function, // parts: [owner.][package.]name; link; args; distinct; star for COUNT(*)
    Case,     // args: [operand] when, then, when, then ... [else]
    Subquery, // query (scalar)
    Exists,   // query; negated
    In,       // args[0] IN (args[1..]) or args[0] IN (query); negated
    Between,  // args[0] BETWEEN args[1] AND args[2]; negated
    Like,     // args[0] LIKE args[1] [ESCAPE args[2]]; negated
    IsNull,   // args[0] IS [NOT] NULL; negated
    Sequence, // parts: [owner.]sequence; text: "NEXTVAL" or "CURRVAL"
    List,     // (a, b): a row of values, for (a, b) IN (...) and SET (a, b) = (...)
};

// What a name stood for the last time PL/SQL's interpreter evaluated it, so that a loop does not
// look the same name up on every turn: valid while no declaration was added anywhere since
// (`generation`), in the same scope (`scope`, a frame's number) or in another frame of the same
// code whose `depth` enclosing frames declare nothing and lead to the same frame (`home`) that
// holds it (a block entered again, a trigger fired again). `target` is the interpreter's own (a
// variable).
struct ResolvedName {
    quint64 scope = 0;
    quint64 generation = 0;
    quint64 home = 0;
    int depth = 0;
    void *target = nullptr;
};

struct Expr {
    ExprKind kind = ExprKind::Null;
    QString text;
    QStringList parts;
    QString link;
    std::vector<ExprPtr> args;
    SelectPtr query;
    bool negated = false;
    bool distinct = false;
    bool star = false;
    bool hasOperand = false; // CASE x WHEN ...
    bool hasElse = false;
    bool outerJoin = false; // column(+): the column's table is outer-joined in WHERE
    int index = 0;          // bind position
    int offset = 0;         // where the expression starts in the statement text
    QString sourceText;     // the expression as written, for column headings
    QStringList members;    // f(x).a.b: fields of what a call gives (a PL/SQL collection element)
    std::shared_ptr<const WindowSpec> over; // f(x) OVER (...): an analytic function
    mutable ResolvedName resolved;          // a PL/SQL variable's name (Column)
    mutable std::optional<double> number;   // a Number literal's value once PL/SQL read it
};

struct SelectItem {
    ExprPtr expr; // null for a star
    QString alias;
    bool star = false; // * or prefix.*
    QStringList starPrefix;
};

enum class JoinType { Comma, Inner, Left, Right, Full, Cross };

struct FromItem {
    ObjectName table; // when no subquery
    SelectPtr subquery;
    QString alias;
    JoinType join = JoinType::Comma;
    ExprPtr on;
    bool natural = false;     // NATURAL JOIN: on the columns both sides have
    QStringList usingColumns; // JOIN ... USING (columns)
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
    int nulls = 0; // 0 as Oracle's default, 1 NULLS FIRST, 2 NULLS LAST
};

// OVER ([PARTITION BY ...] [ORDER BY ...] [ROWS | RANGE ...]) of an analytic function.
struct WindowSpec {
    std::vector<ExprPtr> partitionBy;
    std::vector<OrderItem> orderBy;
    QString frame; // "ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW", or empty
};

// WITH name [(columns)] AS (query): a query named for the query that follows it.
struct WithQuery {
    QString name;
    QStringList columns;
    SelectPtr query;
};

struct Select {
    std::vector<WithQuery> with; // on the first block of a query
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<FromItem> from;
    ExprPtr where;
    // A hierarchical query: [START WITH startWith] CONNECT BY [NOCYCLE] connectBy, with
    // PRIOR (a Unary) naming the parent row's values; orderBy orders siblings when
    // orderSiblings.
    ExprPtr startWith;
    ExprPtr connectBy;
    bool noCycle = false;
    bool orderSiblings = false;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    // UNION [ALL] / INTERSECT / MINUS with the following query blocks, left to right.
    std::vector<std::pair<QString, SelectPtr>> compound;
    std::vector<OrderItem> orderBy;
    bool forUpdate = false;
};

// ---- statements ----

enum class StatementKind {
    Select,
    Insert,
    Update,
    Delete,
    Merge,
    Commit,
    Rollback,
    Savepoint,
    CreateTable,
    AlterTable,
    DropTable,
    TruncateTable,
    CreateIndex,
    DropIndex,
    CreateView,
    DropView,
    CreateSequence,
    AlterSequence,
    DropSequence,
    CreateSynonym,
    DropSynonym,
    CreateUser,
    AlterUser,
    DropUser,
    CreateRole,
    DropRole,
    Grant,
    Revoke,
    CreateTablespace,
    DropTablespace,
    CreateDatabaseLink,
    DropDatabaseLink,
    AlterSession,
    AlterSystem,
    Comment,
    SetConstraints,
    DropPlSqlUnit, // DROP PROCEDURE/FUNCTION/PACKAGE/TRIGGER/TYPE: the PL/SQL layer
    PlSql,         // anonymous blocks and stored units, run by the PL/SQL layer
};

struct Statement {
    explicit Statement(StatementKind k) : kind(k) {}
    virtual ~Statement() = default;
    StatementKind kind;
    QString text; // the statement as sent
    int bindCount = 0;
    QStringList bindNames;      // per variable, in order of first appearance; empty for '?'
    QList<int> bindOccurrences; // per placeholder as written: its variable's index
};
using StatementPtr = std::unique_ptr<Statement>;

struct SelectStatement : Statement {
    SelectStatement() : Statement(StatementKind::Select) {}
    SelectPtr query;
};

struct InsertStatement : Statement {
    InsertStatement() : Statement(StatementKind::Insert) {}
    ObjectName table;
    QString alias;
    QStringList columns;
    std::vector<ExprPtr> values;
    SelectPtr query;
    std::vector<ExprPtr> returning; // RETURNING expr, ... (its INTO belongs to PL/SQL)
};

struct Assignment {
    QStringList columns; // one, or several for SET (a, b) = (subquery)
    ExprPtr value;
};

struct UpdateStatement : Statement {
    UpdateStatement() : Statement(StatementKind::Update) {}
    ObjectName table;
    QString alias;
    std::vector<Assignment> assignments;
    ExprPtr where;
    std::vector<ExprPtr> returning;
};

// MERGE INTO target USING source ON (cond) WHEN MATCHED THEN UPDATE ... WHEN NOT MATCHED THEN
// INSERT ...: run as the UPDATE and then the INSERT (or DELETE) statements it stands for, in
// Oracle's own dialect, so that each is checked, triggered and logged as any other.
struct MergeStatement : Statement {
    MergeStatement() : Statement(StatementKind::Merge) {}
    QString update; // each empty when the MERGE has no such part
    QString remove;
    QString insert;
};

struct DeleteStatement : Statement {
    DeleteStatement() : Statement(StatementKind::Delete) {}
    ObjectName table;
    QString alias;
    ExprPtr where;
    std::vector<ExprPtr> returning;
};

struct SimpleStatement : Statement { // COMMIT, ROLLBACK [TO] name, SAVEPOINT name
    using Statement::Statement;
    QString name;
};

// SET CONSTRAINT[S] {ALL | name, ...} {DEFERRED | IMMEDIATE}
struct SetConstraintsStatement : Statement {
    SetConstraintsStatement() : Statement(StatementKind::SetConstraints) {}
    std::vector<ObjectName> names; // empty: ALL
    bool deferred = false;
};

// Data types as written: VARCHAR2(30), NUMBER(10,2), DATE ...
struct TypeSpec {
    QString name; // VARCHAR2, CHAR, NUMBER, DATE, CLOB, LONG, BLOB, RAW, INTEGER, FLOAT ...
    int length = 0;
    int precision = -1; // -1: not given
    int scale = -1;
};

struct ConstraintDef {
    QString name;    // empty: the system names it SYS_Cnnnnnn
    char type = 'C'; // P primary key, U unique, R foreign key, C check (also NOT NULL)
    QStringList columns;
    ObjectName refTable;
    QStringList refColumns;
    QString deleteRule;   // CASCADE, SET NULL or empty
    QString condition;    // CHECK text as written
    ExprPtr check;        // CHECK parsed
    bool notNull = false; // the NOT NULL form of C
    bool disabled = false;
    int defer = 0; // 0 NOT DEFERRABLE, 1 DEFERRABLE (INITIALLY IMMEDIATE), 2 INITIALLY DEFERRED
    QString usingIndex; // USING INDEX name: the index that enforces a key
};

struct ColumnDef {
    QString name;
    TypeSpec type;
    QString defaultText; // as written
    ExprPtr defaultExpr;
    bool notNull = false;
};

struct CreateTableStatement : Statement {
    CreateTableStatement() : Statement(StatementKind::CreateTable) {}
    ObjectName table;
    std::vector<ColumnDef> columns;
    std::vector<ConstraintDef> constraints;
    QString tablespace;
    bool temporary = false;
    bool indexOrganized = false; // ORGANIZATION INDEX: needs a primary key
    SelectPtr asQuery;
};

struct AlterTableStatement : Statement {
    AlterTableStatement() : Statement(StatementKind::AlterTable) {}
    ObjectName table;
    enum class Action {
        AddColumns,
        ModifyColumns,
        DropColumns,
        AddConstraints,
        DropConstraint,
        DropPrimaryKey,
        RenameTable,
        RenameColumn,
        EnableConstraint,
        DisableConstraint,
        Noop
    } action = Action::Noop;
    std::vector<ColumnDef> columns;
    std::vector<ConstraintDef> constraints;
    QStringList names; // dropped columns, constraint name, new name
    bool cascade = false;
};

struct DropStatement : Statement { // DROP TABLE/VIEW/SEQUENCE/INDEX/SYNONYM/USER/... and TRUNCATE
    using Statement::Statement;
    ObjectName object;
    bool cascade = false;  // CASCADE [CONSTRAINTS]
    bool isPublic = false; // DROP PUBLIC SYNONYM / DATABASE LINK
    bool purge = false;
    QString objectType; // TABLE, VIEW, PACKAGE BODY ...
};

struct CreateIndexStatement : Statement {
    CreateIndexStatement() : Statement(StatementKind::CreateIndex) {}
    ObjectName index;
    ObjectName table;
    QStringList columns; // expressions as written, upper-cased when plain names
    std::vector<bool> descending;
    bool unique = false;
    QString tablespace;
};

struct CreateViewStatement : Statement {
    CreateViewStatement() : Statement(StatementKind::CreateView) {}
    ObjectName view;
    QStringList columns;
    bool orReplace = false;
    bool force = false;
    QString queryText; // kept verbatim
    SelectPtr query;
};

struct SequenceStatement : Statement { // CREATE and ALTER SEQUENCE
    using Statement::Statement;
    ObjectName sequence;
    bool hasIncrement = false, hasStart = false, hasMin = false, hasMax = false, hasCycle = false,
         hasCache = false;
    QString increment = QStringLiteral("1"), start, minValue, maxValue;
    bool cycle = false;
    int cache = 20;
    bool order = false;
};

struct SynonymStatement : Statement {
    SynonymStatement() : Statement(StatementKind::CreateSynonym) {}
    ObjectName synonym;
    ObjectName target;
    bool isPublic = false;
    bool orReplace = false;
};

struct UserStatement : Statement { // CREATE USER / ALTER USER
    using Statement::Statement;
    QString user;
    QString password;
    bool hasPassword = false;
    QString defaultTablespace, temporaryTablespace;
    bool lock = false, unlock = false;
};

struct GrantStatement : Statement { // GRANT and REVOKE
    using Statement::Statement;
    QStringList privileges; // upper-cased: SELECT, INSERT, CREATE SESSION, DBA ...
    ObjectName object;      // empty for system privileges and roles
    QStringList grantees;
    bool withOption = false;
};

struct TablespaceStatement : Statement {
    using Statement::Statement;
    QString name;
    QString datafile;
    QString size;
    bool temporary = false;
    bool includingContents = false;
};

struct DatabaseLinkStatement : Statement {
    DatabaseLinkStatement() : Statement(StatementKind::CreateDatabaseLink) {}
    ObjectName link; // owner empty: the session's schema
    bool isPublic = false;
    QString user, password, usingText;
};

struct SetParameterStatement : Statement { // ALTER SESSION SET / ALTER SYSTEM SET / KILL SESSION
    using Statement::Statement;
    std::vector<std::pair<QString, QString>> settings; // name upper-cased, value as written
    QString killSession;                               // 'sid,serial#' for KILL SESSION
    QString scope;
};

struct PlSqlStatement : Statement {
    PlSqlStatement() : Statement(StatementKind::PlSql) {}
};

} // namespace nevdb
