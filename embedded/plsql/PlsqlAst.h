#pragma once

// The syntax tree of PL/SQL: blocks, declarations, statements and stored units. Expressions
// are those of SQL (Ast.h); SQL statements inside PL/SQL are kept as text and translated
// where they run, with the PL/SQL variables they name turned into bind values.

#include "embedded/sql/Ast.h"

#include <QSet>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace nevdb {
struct ColumnInfo;
}

namespace nevdb::plsql {

// A type as declared: a SQL type, BOOLEAN, PLS_INTEGER, or anchored (x%TYPE, t%ROWTYPE).
struct TypeRef {
    TypeSpec spec;      // name empty when anchored or named
    QStringList anchor; // the name before %TYPE / %ROWTYPE
    bool rowType = false;
    QStringList named; // a declared type: [[owner.]package.]name, or UTL_TCP.CONNECTION
    // What a SQL type (neither anchored nor named) stands for, worked out once: a routine's
    // parameters are typed again at every call.
    mutable std::shared_ptr<const ColumnInfo> plain;
};

// An expression with its text, so that it can also be run by SQLite.
struct PExpr {
    ExprPtr expr;
    QString text;
    int line = 0;
};
using PExprPtr = std::shared_ptr<PExpr>;

struct VarDecl {
    QString name;
    TypeRef type;
    bool constant = false;
    bool notNull = false;
    PExprPtr init;
};

// TYPE name IS RECORD (fields) | TABLE OF type [INDEX BY key] | VARRAY(n) OF type, or
// SUBTYPE name IS type.
struct TypeDecl {
    enum class Kind { Record, Subtype, Table, Varray };
    Kind kind = Kind::Record;
    QString name;
    std::vector<VarDecl> fields; // a record's
    std::optional<TypeRef> subtypeOf;
    bool notNull = false;
    std::optional<TypeRef> element; // a collection's
    bool indexBy = false;           // an associative array (INDEX BY)
    bool textKeys = false;          // INDEX BY VARCHAR2
    int limit = 0;                  // a VARRAY's
};

struct Param {
    enum class Mode { In, Out, InOut };
    QString name;
    Mode mode = Mode::In;
    TypeRef type;
    PExprPtr defaultValue;
};

struct CursorDecl {
    QString name;
    std::vector<Param> params;
    QString query; // the SELECT as written
};

struct ExceptionDecl {
    QString name;
    int code = 0; // the ORA- number of PRAGMA EXCEPTION_INIT; 0 for a user exception
};

struct Stmt;
using StmtPtr = std::shared_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

struct Handler {
    QStringList names; // exception names; "OTHERS" catches all
    StmtList body;
};

struct Block {
    std::vector<TypeDecl> types;
    std::vector<VarDecl> variables;
    std::vector<CursorDecl> cursors;
    std::vector<ExceptionDecl> exceptions;
    std::vector<std::shared_ptr<struct Routine>> routines; // local procedures and functions
    StmtList body;
    std::vector<Handler> handlers;
    QString label;
    bool autonomous = false; // PRAGMA AUTONOMOUS_TRANSACTION: its work is a transaction of its own
};

enum class StmtKind {
    Null,
    Assign,
    If,
    Loop,
    While,
    ForNumeric,
    ForCursor,
    Exit,
    Continue,
    Return,
    Sql,
    SelectInto,
    Call,
    Raise,
    RaiseApplicationError,
    Block,
    Commit,
    Rollback,
    ExecuteImmediate,
    Open,
    Fetch,
    Close,
    Case,
    Goto,
    ForAll,
};

struct Stmt {
    StmtKind kind = StmtKind::Null;
    int line = 0;
    // Assign: target (a variable, record field or bind) and value; a collection's element:
    // target(targetIndex).targetFields
    QStringList target;
    mutable ResolvedName resolvedTarget;
    PExprPtr value;
    PExprPtr targetIndex;
    QStringList targetFields;
    // If / Case: conditions and branches; else branch last when hasElse
    std::vector<PExprPtr> conditions;
    std::vector<StmtList> branches;
    bool hasElse = false;
    PExprPtr selector; // CASE x WHEN ...
    // <<labels>> before the statement: where a GOTO may go
    QStringList gotoLabels;
    // Loops (and GOTO: its target)
    QString label;
    QString loopVariable;
    PExprPtr low, high;
    bool reverse = false;
    bool saveExceptions = false; // FORALL ... SAVE EXCEPTIONS
    QString cursorName;          // FOR r IN cursor / OPEN / FETCH / CLOSE
    std::vector<PExprPtr> cursorArgs;
    QString query; // FOR r IN (query)
    StmtList body;
    // Exit / Continue: WHEN condition (in value) and label
    // Sql / SelectInto / ExecuteImmediate: statement text, INTO targets, USING values
    QString sql;
    std::vector<QStringList> into;
    bool bulk = false; // BULK COLLECT INTO collections
    PExprPtr limit;    // FETCH ... BULK COLLECT INTO ... LIMIT n
    std::vector<PExprPtr> usingValues;
    std::vector<Param::Mode> usingModes;
    // Call: routine name parts, link, arguments (named ones carry their name)
    QStringList routine;
    QString link;
    std::vector<PExprPtr> arguments;
    QStringList argumentNames;
    // Raise: exception name (empty: re-raise); RAISE_APPLICATION_ERROR uses arguments
    QString exceptionName;
    // Block
    std::shared_ptr<Block> block;
};

struct Routine {
    enum class Kind { Procedure, Function };
    Kind kind = Kind::Procedure;
    QString owner;
    QString name;
    std::vector<Param> params;
    TypeRef returnType;
    std::shared_ptr<Block> block; // null for a declaration only (in a package's declaration part)
    bool invokerRights = false;   // AUTHID CURRENT_USER: runs with the caller's privileges
};

// A DML trigger: when it fires and what it runs.
struct Trigger {
    enum class Timing { Before, After };
    QString owner, name;
    Timing timing = Timing::After;
    bool onInsert = false, onUpdate = false, onDelete = false;
    // System triggers: events such as TRUNCATE, DDL, CREATE on the database or a schema
    // (`table.owner` names the schema, empty for the trigger owner's).
    enum class Base { Table, Database, Schema };
    Base base = Base::Table;
    QStringList systemEvents;
    QStringList updateColumns; // UPDATE OF ...
    ObjectName table;
    QString newName = QStringLiteral("NEW"), oldName = QStringLiteral("OLD");
    bool forEachRow = false;
    bool disabled = false; // created DISABLE
    PExprPtr when;
    std::shared_ptr<Block> block;
};

// A package (its declaration part) or a package body.
struct Package {
    QString owner;
    QString name;
    bool invokerRights = false;          // AUTHID CURRENT_USER
    std::shared_ptr<Block> declarations; // variables, cursors, exceptions, routines
    StmtList initialization;             // body only
};

// The fields of a record (a trigger's :NEW) that statements assign, by assignment or INTO.
QSet<QString> assignedFields(const StmtList &list, const QString &record);

} // namespace nevdb::plsql
