#pragma once

// Runs PL/SQL: anonymous blocks with host variables, stored procedures, functions and
// packages of one session. SQL inside PL/SQL runs through the session, with the variables
// it names bound as values; expressions run natively where that is simple and through
// SQLite otherwise, so that both follow the same rules.

#include "PlsqlAst.h"
#include "embedded/catalog/Dictionary.h"

#include <QHash>
#include <atomic>
#include <functional>
#include <map>
#include <optional>

namespace nevdb {
class Session;
class Prepared;
} // namespace nevdb

namespace nevdb::plsql {

class UtlTcp;
struct Collection;

// A value with its declared type; a record has fields instead, a collection its elements.
struct Variable {
    QString name;
    ColumnInfo type; // dataType "BOOLEAN", "RECORD" for records, "COLLECTION" for collections
    QVariant value;
    bool constant = false;
    bool notNull = false;
    std::vector<Variable> fields;           // records
    std::shared_ptr<Collection> collection; // collections
    Variable *field(const QString &fieldName);
};

// A collection: an associative array (INDEX BY, numeric or text keys), a nested table or a
// VARRAY (keys 1..n, NULL until constructed). Assignment copies it whole.
struct Collection {
    enum class Kind { Associative, Nested, Varray };
    struct KeyLess {
        bool text = false;
        bool operator()(const QVariant &a, const QVariant &b) const;
    };
    Collection(Kind k, bool text) : kind(k), textKeys(text), elements(KeyLess{text}) {}
    Kind kind;
    bool textKeys;
    int limit = 0;            // a VARRAY's
    bool initialized = false; // a nested table or VARRAY is NULL until constructed
    qint64 allocated = 0;     // a nested table's or VARRAY's size, deleted elements included
    Variable prototype;       // an element as declared
    std::map<QVariant, Variable, KeyLess> elements;
    qint64 sqlId = 0; // how SQL statements refer to it; 0 until they do
};

struct CursorState;

// A frame's number, unique in the process: a copy is another scope and gets a number of its own.
struct FrameId {
    quint64 value = next();
    FrameId() = default;
    FrameId(const FrameId &) : value(next()) {}
    FrameId &operator=(const FrameId &) {
        value = next();
        return *this;
    }
    static quint64 next();
};

// A scope's variables by name. Every declaration made anywhere counts a generation, which is
// what lets a name's resolution (ResolvedName) be kept until something could shadow it.
class FrameVariables {
public:
    using Map = std::map<QString, Variable>;
    static quint64 generation() { return generation_.load(std::memory_order_relaxed); }
    static void changed() { generation_.fetch_add(1, std::memory_order_relaxed); }
    Map::iterator find(const QString &name) { return map_.find(name); }
    bool empty() const { return map_.empty(); }
    Map::iterator end() { return map_.end(); }
    Variable &at(const QString &name) { return map_.at(name); }
    Variable &operator[](const QString &name) {
        changed();
        return map_[name];
    }
    template <typename... Args> auto emplace(Args &&...args) {
        changed();
        return map_.emplace(std::forward<Args>(args)...);
    }

private:
    Map map_;
    static std::atomic<quint64> generation_;
};

// One scope: a block's or routine's declarations, or a package's.
struct Frame {
    Frame *parent = nullptr;
    FrameId id;
    FrameVariables variables;
    std::map<QString, const CursorDecl *> cursors;
    std::map<QString, const TypeDecl *> types;
    std::map<QString, std::shared_ptr<CursorState>> openCursors;
    std::map<QString, int> exceptions;
    std::map<QString, std::shared_ptr<Routine>> routines;
    QString packageOwner, packageName; // set on a package's frame
    QVariantList *binds = nullptr;     // host variables of an anonymous block
    const QStringList *bindNames = nullptr;
};

// An error travelling through PL/SQL: Oracle's code (positive for ORA-, 1 for a user
// exception, 100 for NO_DATA_FOUND) and message.
struct PlsqlError {
    int code = 0;
    QString message;
    QString exceptionName; // for user exceptions
};

// While a definer's-rights unit runs: the session's names and privileges are its owner's.
class UnitOwnerGuard {
public:
    UnitOwnerGuard(Session &session, const QString &owner); // empty owner: no change
    ~UnitOwnerGuard();
    UnitOwnerGuard(const UnitOwnerGuard &) = delete;
    UnitOwnerGuard &operator=(const UnitOwnerGuard &) = delete;

private:
    Session &session_;
    QString before_;
    bool active_ = false;
};

class Interpreter {
public:
    explicit Interpreter(Session &session);
    ~Interpreter();

    // Runs an anonymous block; `binds` holds the host variables in the order of the
    // block's bind names and receives what the block assigns to them.
    void runBlock(const Block &block, const QStringList &bindNames, QVariantList &binds);

    // Calls a stored function from SQL: owner, package (may be empty), name, arguments.
    QVariant callFromSql(const QString &owner, const QString &package, const QString &name,
                         const QVariantList &arguments);

    // The routine a name in SQL refers to, as owner/package/name, if one exists.
    struct RoutineRef {
        QString owner, package, name;
        std::shared_ptr<Routine> routine;
        Frame *scope = nullptr; // a local routine runs inside the block that declares it
    };
    std::optional<RoutineRef> findRoutine(const QStringList &parts, bool function,
                                          Frame *frame = nullptr);

    // Runs a row trigger for one row: a BEFORE trigger's :NEW changes go back to `newValues`,
    // an AFTER trigger takes the values out of it.
    void fireTrigger(const Trigger &trigger, const std::vector<ColumnInfo> &columns, QChar event,
                     QVariantList &newValues, const QVariantList &oldValues);

    // Drops the prepared trigger frames (their triggers were parsed again).
    void forgetTriggers() {
        triggerFrames_.clear();
        FrameVariables::changed();
    }

    // Drops what was parsed or initialised for a unit (after CREATE OR REPLACE or DROP).
    void forget(const QString &owner, const QString &name);

private:
    enum class Flow { Normal, Exit, Continue, Return, Goto };
    // A GOTO that left the unit without finding its label.
    void noGotoLeft(Flow flow);
    enum class LoopStep { Next, Leave, Propagate };
    LoopStep loopStep(Flow flow, const QString &label);
    std::pair<qint64, qint64> loopBounds(const Stmt &s, Frame &frame);
    Variable &loopIndex(const Stmt &s, Frame &loop);

    Flow execList(const StmtList &list, Frame &frame);
    Flow exec(const Stmt &s, Frame &frame);
    Flow execLoop(const Stmt &s, Frame &frame);
    Flow execForAll(const Stmt &s, Frame &frame);
    Flow execCase(const Stmt &s, Frame &frame);
    Flow execForNumeric(const Stmt &s, Frame &frame);
    Flow execForCursor(const Stmt &s, Frame &frame);
    [[noreturn]] Flow raiseApplicationError(const Stmt &s, Frame &frame);
    Flow execFetch(const Stmt &s, Frame &frame);
    void closeCursor(const QString &name, Frame &frame);
    [[noreturn]] void reraise();
    Flow execBlock(const Block &block, Frame &frame);
    Flow execBlockBody(const Block &block, Frame &frame);
    void declare(const Block &block, Frame &frame);
    Variable makeVariable(const QString &name, const TypeRef &type, Frame &frame);
    ColumnInfo resolveType(const TypeRef &type, Frame &frame, std::vector<Variable> *fields,
                           std::shared_ptr<Collection> *collection = nullptr);

    QVariant eval(const PExpr &e, Frame &frame);
    bool condition(const PExpr &e, Frame &frame);
    QVariant evalNative(const Expr &e, Frame &frame, bool &handled);
    QVariant evalNativeBinary(const Expr &e, Frame &frame, bool &handled);
    const QVariant *operandInPlace(const Expr &e, Frame &frame, QVariant &scratch);
    QVariant evalNativeLogical(const Expr &e, Frame &frame, bool &handled);
    QVariant evalThroughSql(const PExpr &e, Frame &frame);
    // SQLCODE and SQLERRM of the exception being handled.
    qlonglong errorCode() const;
    QString errorMessage() const;

    Variable *findVariable(const QStringList &parts, Frame &frame);
    // The same, kept in `resolved` for the next time in the same scope.
    Variable *findVariable(const QStringList &parts, Frame &frame, ResolvedName &resolved);
    // `home`, `depth`: the frame that holds it and how many enclosing frames away it is.
    Variable *scopeVariable(const QString &name, Frame &frame, Frame **home = nullptr,
                            int *depth = nullptr);
    static bool resolvedHere(const ResolvedName &resolved, const Frame &frame);
    QVariant *bindSlot(const QString &name, Frame &frame);
    void assign(const QStringList &target, const QVariant &value, Frame &frame,
                ResolvedName *resolved = nullptr);
    QVariant convert(const QVariant &value, const ColumnInfo &type, const QString &what);
    static bool storedAsIs(const QVariant &value, const ColumnInfo &type);
    QVariant convertDatetime(const QVariant &value, const ColumnInfo &type);
    // A value as text, a timestamp in the session's NLS_TIMESTAMP_FORMAT.
    QString text(const QVariant &value) const;
    // Reads and sets a variable's value, records included (as maps of their fields) and
    // collections (a shared pointer that put() copies).
    QVariant valueOf(const Variable &v);
    void put(Variable &v, const QVariant &value);
    std::pair<const TypeDecl *, Frame *> findType(const QStringList &parts, Frame &frame);
    // ---- collections (Collections.cpp) ----
    std::shared_ptr<Collection> newCollection(const TypeDecl &decl, Frame &where);
    static std::shared_ptr<Collection> copyOf(const Collection &c);
    Variable *collectionVariable(const QStringList &parts, Frame &frame);
    QVariant keyOf(const Collection &c, const QVariant &index);
    // The element at `index` (created for an assignment when `create`), with Oracle's errors.
    Variable &element(Collection &c, const QVariant &index, bool create);
    Variable &memberOf(Variable &v, const QStringList &fields);
    // Elements, methods (COUNT, NEXT(i) ...) and constructors in expressions; nothing when
    // the expression is none of these.
    std::optional<QVariant> collectionExpression(const Expr &e, Frame &frame);
    bool collectionMethod(const Stmt &s, Frame &frame); // EXTEND, DELETE, TRIM
    void assignElement(const Stmt &s, Frame &frame);
    // BULK COLLECT: the rows of `rows` (at most `limit`) into the collections `into`.
    int bulkCollect(const std::vector<QStringList> &into, Prepared &rows, Frame &frame,
                    qint64 limit);
    QVariant sqlValue(Variable &v); // what a variable binds to in SQL
    std::map<qint64, std::weak_ptr<Collection>> sqlCollections_;
    qint64 nextSqlCollection_ = 0;

public:
    // The names of the built-in packages (SYS's, granted as Oracle's are).
    static QStringList builtinPackageNames();
    // An element of a collection that SQL refers to (ora_element).
    QVariant sqlElement(qint64 collection, const QVariant &index, const QString &fields);

private:
    // Record types of built-in packages (UTL_TCP.CONNECTION).
    std::optional<std::vector<Variable>> builtinRecordType(const QStringList &parts);

    // SQL inside PL/SQL
    // Runs SQL of PL/SQL. With a `site` (the statement or expression it belongs to) the
    // translation is kept and statements are reused: give them back with recycle().
    // `singleReturn`: a DML statement whose RETURNING goes INTO scalars (one row at most).
    std::unique_ptr<Prepared> runSql(const QString &text, Frame &frame, const void *site = nullptr,
                                     bool singleReturn = false);
    void recycle(const void *site, std::unique_ptr<Prepared> statement);
    struct SqlSite {
        quint64 version = 0;
        QString text;
        QList<QStringList> references;
        std::vector<ResolvedName> resolved; // what each reference named the last time
        std::unique_ptr<Prepared> model;
        std::vector<std::unique_ptr<Prepared>> idle;
        QVariantList values; // a run's bind values, kept for the next run's
        bool valuesInUse = false;
    };
    std::map<const void *, SqlSite> sites_;
    std::function<std::optional<ColumnInfo>(const QStringList &)> resolverFor(Frame &frame);
    void selectInto(const Stmt &s, Frame &frame);
    void returningInto(const Stmt &s, Prepared &p, Frame &frame);
    // One row's values into the INTO targets: a record takes them all, scalars one each.
    void assignRow(const std::vector<QStringList> &into, const QVariantList &row, Frame &frame);
    void executeImmediate(const Stmt &s, Frame &frame);

    // cursors
    CursorState &cursor(const QString &name, Frame &frame);
    // A cursor variable (SYS_REFCURSOR, REF CURSOR type) of that name; null when none is.
    Variable *cursorVariable(const QString &name, Frame &frame);
    void openFor(const Stmt &s, Frame &frame);
    void executeUsing(Prepared &p, const QVariantList &values);
    void openCursor(const QString &name, const std::vector<PExprPtr> &args, Frame &frame);
    std::optional<QVariant> cursorAttribute(const QStringList &parts, Frame &frame);
    bool isCursorAttribute(const QStringList &parts, Frame &frame);

    // calls
    Flow call(const Stmt &s, Frame &frame);
    QVariant invoke(const RoutineRef &ref, std::vector<QVariant> &arguments,
                    const QStringList &argumentNames, std::vector<QStringList> *outTargets,
                    Frame *callerFrame, std::vector<QVariant> *finalValues = nullptr);
    Frame &packageFrame(const QString &owner, const QString &name);
    std::optional<RoutineRef> findStoredRoutine(const QStringList &parts, const QString &schema);
    bool builtinCall(const Stmt &s, Frame &frame);

    // The built-in packages (plsql/lib/, one file each): one table of what PL/SQL calls of
    // their routines do, which calls, functions, exceptions and GRANT all look in.
    struct BuiltinPackage {
        const char *name;
        // A procedure call, its arguments unevaluated (DBMS_JOB.SUBMIT assigns its first);
        // null when the package has none.
        void (Interpreter::*procedure)(const QString &routine, const Stmt &s, Frame &frame);
        // A function call with its arguments evaluated (`names`: the name of each argument
        // given by name); null when PL/SQL calls the package's functions through SQL.
        QVariant (Interpreter::*function)(const QString &routine, const QVariantList &arguments,
                                          const QStringList &names);
        // The code of an exception the package declares (0: none of its); null: none at all.
        int (*exception)(const QString &name);
    };
    static const BuiltinPackage kBuiltinPackages[];
    // The package of PACKAGE.NAME or SYS.PACKAGE.NAME, and NAME; null for any other name.
    static const BuiltinPackage *builtinPackage(const QStringList &parts,
                                                QString *routine = nullptr);
    void dbmsOutput(const QString &routine, const Stmt &s, Frame &frame);
    void dbmsJob(const QString &procedure, const Stmt &s, Frame &frame);
    void dbmsLock(const QString &routine, const Stmt &s, Frame &frame);
    void dbmsJava(const QString &routine, const Stmt &s, Frame &frame);
    void utlTcpProcedure(const QString &routine, const Stmt &s, Frame &frame);
    QVariant utlTcpFunction(const QString &routine, const QVariantList &arguments,
                            const QStringList &names);
    static int utlTcpException(const QString &name);
    // An argument of a built-in call, evaluated here or through SQLite.
    QVariant evalArgument(const Expr &e, Frame &frame);

    int exceptionCode(const QString &name, Frame &frame);
    [[noreturn]] void raiseNamed(const QString &name, Frame &frame);
    QString qualifiedException(const QString &name, Frame &frame);

    Session &session_;
    struct Implicit {
        int rowCount = 0;
        bool found = false;
        bool any = false;
    } sql_;
    QVariant returnValue_;
    QString exitLabel_;
    QString gotoTarget_; // the label a GOTO on its way out looks for
    // SQL%BULK_EXCEPTIONS: the failed iterations of the last FORALL ... SAVE EXCEPTIONS, a
    // collection of records (ERROR_INDEX, ERROR_CODE).
    Variable bulkExceptions_;
    Variable &bulkExceptions();
    static bool evaluatesAgainSafely(const Expr &e);
    std::map<QString, std::unique_ptr<Frame>> packages_;
    std::map<QString, std::shared_ptr<Package>> packageSpecs_, packageBodies_;
    std::map<QString, std::shared_ptr<Routine>> standalone_;
    int depth_ = 0;
    Frame triggerFrame(const Trigger &trigger, const std::vector<ColumnInfo> &columns);
    struct TriggerFrame {
        Frame frame;
        bool busy = false;
        // What every firing sets: the records (also without the colon, for WHEN) and flags.
        Variable *newRecord = nullptr, *oldRecord = nullptr, *whenNew = nullptr, *whenOld = nullptr,
                 *inserting = nullptr, *updating = nullptr, *deleting = nullptr;
        void findRecords(const Trigger &trigger);
    };
    std::map<const Trigger *, TriggerFrame> triggerFrames_;
    // A stored routine's parameters: made once and refilled for every call, so that a call
    // neither builds variables nor declares names (which would end every kept resolution).
    // A call made while its routine's frame is in use (recursion) gets one of its own.
    struct RoutineFrame {
        std::shared_ptr<Routine> routine; // (keeps its address, the key, from being reused)
        Frame frame;
        std::vector<Variable *> params; // in the order of the routine's parameters
        std::optional<ColumnInfo> returnType;
        bool definer = false; // runs with its owner's names and privileges
        bool busy = false;
    };
    std::shared_ptr<RoutineFrame> routineFrame(const RoutineRef &ref, Frame *parent);
    Variable makeParameter(const Param &p, Frame &frame);
    // (shared: a call keeps its frame even when the routine is dropped while it runs)
    std::map<const Routine *, std::shared_ptr<RoutineFrame>> routineFrames_;
    quint64 routineFramesVersion_ = ~quint64(0);
    quint64 steps_ = 0;
    // Stored routines as a schema and grantee see them, by the name written.
    struct RoutineKey {
        QString schema, grantee;
        bool roles = false;
        QStringList parts;
        bool operator<(const RoutineKey &o) const;
        bool matches(const QString &s, const QString &g, bool r, const QStringList &p) const {
            return roles == r && parts == p && schema == s && grantee == g;
        }
    };
    std::map<RoutineKey, std::optional<RoutineRef>> routineCache_;
    // The last routine found: SQL calls one function row after row.
    std::optional<std::pair<RoutineKey, std::optional<RoutineRef>>> lastRoutine_;
    QStringList lastSqlCallName_; // owner, [package,] name of the last call from SQL
    quint64 routineCacheVersion_ = ~quint64(0);
    PlsqlError current_;             // the error a handler is handling (SQLCODE, SQLERRM, RAISE;)
    std::unique_ptr<UtlTcp> utlTcp_; // the session's UTL_TCP connections
};

} // namespace nevdb::plsql

Q_DECLARE_METATYPE(std::shared_ptr<nevdb::plsql::Collection>)
// A cursor variable's value: the cursor it points to (shared by the variables assigned it).
Q_DECLARE_METATYPE(std::shared_ptr<nevdb::plsql::CursorState>)
