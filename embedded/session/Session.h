#pragma once

// One login to an embedded database: the session's own SQLite connection, its user and
// schema, its transaction, the statements it prepares and runs, its database links.

#include "AutonomousJournal.h"
#include "SessionRegistry.h"
#include "embedded/catalog/Dictionary.h"
#include "embedded/storage/DataDirectory.h"
#include "embedded/storage/TextHash.h"
#include "embedded/translate/SqlFunctions.h"
#include "embedded/translate/Translator.h"

#include <QHash>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace nevdb {

namespace plsql {
class Interpreter;
struct ParsedUnit;
struct Trigger;
} // namespace plsql

struct ConnectOptions {
    QString sid;
    QString user;
    QString password;
    bool sysdba = false;
    QString program; // shown in V$SESSION
    // The engine's own sessions (the job queue runs a job as its schema user): no password.
    bool trusted = false;
};

class Session;

// What a session keeps of a statement it prepared, filled in and advanced by the session
// that runs it (the statement's callers read it through Prepared's calls).
struct PreparedState {
    Session *session = nullptr; // the session that runs it (a linked one for shipped DML)
    std::shared_ptr<const Statement> ast;
    Translation translation;
    quint64 version = 0; // the dictionary version it was translated for
    std::unique_ptr<SqliteStatement> stmt;
    bool pendingRow = false;
    bool atEnd = true;
    bool embedded = false; // SQL of PL/SQL, translated with its variables where it runs
    int rowsAffected = 0;
    QVariantList outValues;
    // DML with RETURNING: the rows it gave, read with next() and value() as a query's; with
    // `singleReturn` more than one is ORA-01422 and the statement is undone.
    std::vector<QVariantList> returned;
    size_t returnedRead = 0;
    bool singleReturn = false;
    // The dictionary version at which this DML statement was found to fire no statement
    // triggers: run again at that version, it need not look.
    std::optional<quint64> noStatementTriggersAt;
};

// A statement prepared by a session: parsed and translated once, run many times with new
// bind values. A query keeps its cursor open until the next execution or reset().
class Prepared {
public:
    StatementKind kind() const { return state_.ast->kind; }
    bool isQuery() const { return state_.ast->kind == StatementKind::Select; }
    const QStringList &bindNames() const { return state_.ast->bindNames; }
    const QList<int> &bindOccurrences() const { return state_.ast->bindOccurrences; }
    const std::vector<ResultColumn> &columns() const { return state_.translation.columns; }
    // The next row of a query (or of a DML statement's RETURNING); false at the end.
    bool next();
    // A value of the current row, as Oracle types it: DATE as QDateTime, NUMBER as a
    // number, text as QString, NULL as a null QVariant.
    QVariant value(int column) const;
    // A value SQLite gave for `column`, typed so: a TIMESTAMP as QDateTime (to the
    // millisecond), an INTERVAL as Oracle's text of it ("+01 02:03:04.000000").
    QVariant typed(const QVariant &v, int column) const;
    // The value of the current row as the engine keeps it (a TIMESTAMP's text to the
    // nanosecond, "2026-12-13 21:11:29.123456").
    QVariant stored(int column) const;
    int rowsAffected() const { return state_.rowsAffected; }
    // What a PL/SQL block left in its host variables, in the order of bindNames().
    const QVariantList &outValues() const { return state_.outValues; }
    void reset();
    // Ends a run, keeping what was bound: for a statement whose next run binds every value
    // again (PL/SQL's statements, kept for their place in the code).
    void resetKeepingBinds();

    // The session's side of the statement.
    PreparedState &state() { return state_; }
    const PreparedState &state() const { return state_; }

private:
    PreparedState state_;
};

// Which PL/SQL variable a name in SQL inside PL/SQL stands for, with its type.
// A name a stored unit uses that compiling it finds wrong: where, and Oracle's text.
struct NameFault {
    int line = 0;
    QString text;
};

using VariableResolver = std::function<std::optional<ColumnInfo>(const QStringList &parts)>;

class Session : public SessionContext, public TranslatorHost {
public:
    // Logs in. ORA-12154 for an unknown SID, ORA-01017 for a wrong user or password.
    Session(const DataDirectory &directory, const ConnectOptions &options);
    ~Session() override;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    std::unique_ptr<Prepared> prepare(const QString &text);
    // Runs a prepared statement with values for its binds in order of first appearance.
    void execute(Prepared &statement, const QVariantList &binds = {});
    // Prepares and runs in one go.
    std::unique_ptr<Prepared> execute(const QString &text, const QVariantList &binds = {});

    void commit();
    void rollback();
    // Whether work waits for COMMIT or ROLLBACK: this session's, or the sessions of linked
    // databases that run its DML and calls there.
    bool inTransaction() const;

    const QString &sid() const { return sid_; }
    const QString &user() const { return user_; }
    const QString &schema() const { return schema_; }
    qint64 auditSessionId() const { return audsid_; }
    SqliteConnection &connection() { return *db_; }

    // SessionContext
    QString currentUser() const override { return user_; }
    QString sysContext(const QString &ns, const QString &parameter) const override;
    QString dateFormat() const override { return nls_.value(QStringLiteral("NLS_DATE_FORMAT")); }
    QString timestampFormat() const override {
        return nls_.value(QStringLiteral("NLS_TIMESTAMP_FORMAT"));
    }
    qsizetype textLimit() const override { return plsqlExpression_ ? 32767 : 4000; }
    bool plsqlExpression_ = false; // the interpreter evaluates one of its expressions in SQL
    qint64 nextValue(const QString &owner, const QString &sequence) override;
    qint64 currentValue(const QString &owner, const QString &sequence) override;
    QVariant callStored(const QString &owner, const QString &package, const QString &name,
                        const QVariantList &arguments) override;

    // PL/SQL
    plsql::Interpreter &interpreter();
    // SQL inside PL/SQL: names the resolver knows become bind values, appended to
    // `references` in the order of their bind numbers (after the statement's own binds).
    std::unique_ptr<Prepared> prepareEmbedded(const QString &text, const VariableResolver &resolver,
                                              QList<QStringList> &references);
    // Another statement of the same translation, with a SQLite statement of its own.
    std::unique_ptr<Prepared> prepareCopy(const Prepared &model);
    // What a synonym of that name names for the schema (its own, else a public one).
    std::optional<std::pair<QString, QString>> synonymTarget(const QString &schema,
                                                             const QString &name);
    int unitType(const QString &owner, const QString &name, int preferred = 0);
    bool unitExists(const QString &owner, const QString &name, int type);
    plsql::ParsedUnit loadUnit(const QString &owner, const QString &name, int type);
    // The session in which routines called over a link run (this one for a link back here).
    Session &linkSession(const QString &link);
    QVariant callRemote(const QString &link, const QStringList &routine,
                        const QVariantList &arguments) override;
    // Triggers
    void fireRowTrigger(QByteArrayView database, qint64 trigger, QChar event,
                        QVariantList &newValues, const QVariantList &oldValues) override;
    qint64 fireBeforeInsert(qint64 table, const QVariantList &values) override;
    qint64 fireBeforeUpdate(qint64 table, const QStringList &setColumns,
                            const QVariantList &values) override;
    QVariant insertedValue(qint64 handle, int column, bool last) override;
    bool hasBeforeInsertTriggers(const ObjectInfo &table) override;
    std::optional<QStringList> beforeUpdateColumns(const ObjectInfo &table) override;
    bool isCollection(const QStringList &parts) override;
    std::optional<HostName> collectionElement(const QStringList &parts, const QString &index,
                                              const QStringList &fields) override;
    QVariant plsqlElement(qint64 collection, const QVariant &index, const QString &fields) override;
    // DBMS_OUTPUT
    void output(const QString &text, bool newLine);
    QStringList takeOutput();
    // The warning of the last CREATE of a unit that did not compile, then empty.
    QString takeCompileWarning() {
        QString w;
        w.swap(plsql_.compileWarning);
        return w;
    }
    quint64 dictionaryVersion();
    // Fails with ORA-00028 when another session killed this one (looked up at most every
    // 200 ms), and with ORA-01012 on every call after that.
    void checkKilled();

    // TranslatorHost
    ObjectInfo resolveObject(const ObjectName &name, const NameContext &context, Lookup lookup,
                             std::optional<Access> access = std::nullopt) override;
    std::optional<HostName> variable(const QStringList &parts) override;
    std::optional<HostName> storedFunction(const QStringList &parts, const QString &link,
                                           const QStringList &arguments,
                                           const QStringList &names) override;
    // Names resolve in the current schema, or in the owner's while a view, a trigger or a
    // definer's-rights unit runs, with that owner's direct grants.
    NameContext defaultContext() override {
        if (!contextOwner_.isEmpty())
            return {QString(), contextOwner_, Grantee{contextOwner_, false}};
        return {QString(), schema_, Grantee{user_, true}};
    }
    // defaultContext()'s schema and grantee read where they are kept: every call of a stored
    // routine asks for them.
    const QString &contextSchema() const {
        return contextOwner_.isEmpty() ? schema_ : contextOwner_;
    }
    const QString &contextGranteeUser() const {
        return contextOwner_.isEmpty() ? user_ : contextOwner_;
    }
    bool contextGranteeRoles() const { return contextOwner_.isEmpty(); }
    // Whose privileges decide what runs now (see defaultContext).
    Grantee currentGrantee() const {
        return contextOwner_.isEmpty() ? Grantee{user_, true} : Grantee{contextOwner_, false};
    }
    bool mayUsePackage(const QString &package, const NameContext &context) override;
    // EXECUTE on a stored unit of another owner, by the current grantee.
    bool mayExecute(const QString &owner, const QString &unit, int type);
    // Whether the current grantee holds the DBA role (or is SYS).
    bool isDba() const;
    // Begins the session's transaction unless one is open (a built-in package that writes).
    void beginIfNeeded();
    // A unit of PRAGMA AUTONOMOUS_TRANSACTION begins and ends (SessionAutonomous.cpp): inside
    // it COMMIT and ROLLBACK are its own; when it ends, what it left uncommitted is undone,
    // and ORA-06519 says so when it ends `normally`.
    void enterAutonomous();
    void leaveAutonomous(bool normally);
    // The owner whose schema a definer's-rights unit runs in (empty: none); returns the one
    // before.
    QString enterUnitOwner(QString owner) { // (moved in and out: every call of a unit asks)
        std::swap(contextOwner_, owner);
        return owner;
    }

    // Fails with the Oracle error a SQLite failure of the statement stands for.
    [[noreturn]] void raiseMapped(const SqliteFailure &failure, const Prepared &statement);

private:
    struct Cached {
        std::shared_ptr<const Statement> ast;
        Translation translation;
        quint64 version = 0;
    };

    void bumpDictionaryVersion();
    void runPlsql(Prepared &p, const QVariantList &binds);
    void runMerge(Prepared &p, const QVariantList &binds);
    void createUnit(const QString &text);
    // A name the unit's static SQL uses that its owner cannot see, as a compile error.
    std::optional<NameFault> missingRelation(const plsql::ParsedUnit &unit, const QString &owner);
    // An assignment or INTO target that no declaration in scope makes (PLS-00201).
    std::optional<NameFault> undeclaredTarget(const plsql::ParsedUnit &unit, const QString &owner);
    // Both checks: the first fault.
    std::optional<NameFault> nameFault(const plsql::ParsedUnit &unit, const QString &owner);
    // An INVALID unit compiled again before it runs: true when it is valid now.
    bool recompileInvalid(qint64 id, const QString &owner);
    QString unitSource(qint64 id);
    std::optional<QSet<QString>> rowFieldsNamed(qint64 trigger);
    struct TriggerBase {
        bool system = false; // on the database or a schema, not a table
        qint64 table = 0;
        QVariant user; // a system trigger's schema (USER#), NULL for the database
    };
    TriggerBase triggerBaseOf(const plsql::Trigger &trigger, const QString &owner);
    void addTriggerRows(qint64 id, const plsql::Trigger &trigger, const TriggerBase &base);
    void dropUnit(const DropStatement &s);
    void compileUnit(const QString &text);
    void installTriggers(qint64 table);
    void runTrigger(qint64 trigger, QChar event, QVariantList &newValues,
                    const QVariantList &oldValues);
    std::shared_ptr<Cached> translate(const QString &text);
    Translation translateStatement(const Statement &ast);
    void beginWriting();
    void runNonQuery(const Statement &ast);
    void rollbackTo(const QString &savepoint);
    // ---- Autonomous transactions (SessionAutonomous.cpp) ----
    struct AutonomousLevel {
        QString savepoint;      // where its uncommitted work begins
        qsizetype redoMark = 0; // the same in the redo
        bool beganTransaction = false;
        int triggerDepth = 0;   // a trigger it fires may not commit for it
        QStringList savepoints; // the user's, made inside it
    };
    struct AutonomousState {
        std::vector<AutonomousLevel> levels;
        // Committed inside the transaction still open; settled when it ends.
        std::vector<AutonomousJournal::Entry> committed;
        std::unique_ptr<AutonomousJournal> journal;
        bool replaying = false; // no trigger fires meanwhile
    } autonomous_;
    bool autonomousHere() const;
    void commitAutonomous();
    void rollbackAutonomous();
    void settleCommittedAutonomous();
    void remakeUndoneAutonomous();
    // ---- Commits (SessionCommit.cpp) ----
    void commitOwn();   // this database's transaction alone
    void rollbackOwn(); // the same
    // The sessions of linked databases (and theirs) that have work to commit.
    void collectWriters(std::vector<Session *> &writers);
    // A two-phase commit of this session's work and theirs: all or nothing, also across a
    // crash (docs/EMBEDDED.md, "Distributed transactions").
    void commitDistributed(const std::vector<Session *> &others);
    bool foreignKeysUnresolved() const;
    // Whether a session of this group other than `self` has work waiting (asked of the root).
    bool writingBesides(const Session *self) const;
    Session *root_ = this; // the session whose links, and theirs, this one serves
    void setConstraints(const SetConstraintsStatement &s);
    void statementsCompiledAgain();
    quint64 localGeneration_ = 0; // part of dictionaryVersion() that is this session's own
    struct LinkTarget {
        QString sid, user;
    };
    LinkTarget resolveLink(const QString &link);
    NameContext attachLink(const QString &link, bool forWrite);
    void requireDba() const;
    void registerSession(const QString &program);
    void unregisterSession();

    // ---- DDL (SessionDdl.cpp) ----
    // Runs DDL in its own transaction, with the system triggers of the DDL statement being
    // run (ddlEvent_) before and after it.
    void ddl(const std::function<void()> &work, bool foreignKeysOff = false);
    void runDdl(const std::function<void()> &work, bool foreignKeysOff);
    struct DdlEvent {
        QString sysevent, owner, name, type; // what ORA_SYSEVENT, ORA_DICT_OBJ_* return
    };
    std::optional<DdlEvent> ddlEventOf(const Statement &ast) const;
    void fireSystemTriggers(const QString &timing);
    // Runs a DML statement's steps between the BEFORE and AFTER statement triggers of its table.
    // dictionary: the dictionary's version as the statement was started
    void runDml(Prepared &p, quint64 dictionary);
    void insertRemote(Prepared &p);
    static QString withoutLinks(const QString &text);
    static QString linkAlias(const QString &sid, const QString &user, bool forWrite);
    void checkLinkedWrites(const QString &alias, bool throughSession);
    void runStatementTriggers(const QList<qint64> &triggers, QChar event);
    QString ownerOf(const ObjectName &name) const;
    void checkNameFree(const QString &owner, const QString &name);
    void createTable(const CreateTableStatement &s);
    void alterTable(const AlterTableStatement &s);
    void addColumns(const ObjectInfo &table, const AlterTableStatement &s);
    void modifyColumns(const ObjectInfo &table, const AlterTableStatement &s);
    void dropColumns(const ObjectInfo &table, const QStringList &names);
    void renameColumn(const ObjectInfo &table, const QString &from, const QString &to);
    void checkColumnExists(const ObjectInfo &table, const QString &column);
    void dropReferencingKeys(qint64 tableId, qint64 keyId, bool cascade);
    void dropTable(const DropStatement &s);
    void truncateTable(const DropStatement &s);
    void createIndex(const CreateIndexStatement &s);
    void dropIndex(const DropStatement &s);
    void createView(const CreateViewStatement &s);
    void dropView(const DropStatement &s);
    void sequenceDdl(const SequenceStatement &s);
    void dropSequence(const DropStatement &s);
    void createSynonym(const SynonymStatement &s);
    void dropSynonym(const DropStatement &s);
    void userDdl(const UserStatement &s);
    void dropUser(const DropStatement &s);
    void grantDdl(const GrantStatement &s);
    void createRole(const UserStatement &s);
    void dropRole(const DropStatement &s);
    void tablespaceDdl(const TablespaceStatement &s);
    void dropTablespace(const DropStatement &s);
    void createLink(const DatabaseLinkStatement &s);
    void dropLink(const DropStatement &s);
    void alterSession(const SetParameterStatement &s);
    void alterSystem(const SetParameterStatement &s);
    void rebuildTable(qint64 objectId);
    QString sqliteTableDdl(qint64 objectId, const QString &sqliteName);
    QStringList constraintClauses(const ObjectInfo &table, bool hasRowKey);
    void dropObjectStorage(const ObjectInfo &info);
    void revalidateViews();
    std::vector<ColumnInfo> columnsOfDefinition(const std::vector<ColumnDef> &defs);
    void addConstraint(const ObjectInfo &table, ConstraintDef c);
    QVariant referencedKey(const ObjectInfo &table, const ConstraintDef &c);
    void addKeyIndex(const ObjectInfo &table, const ConstraintDef &c);

    DataDirectory directory_;
    std::unique_ptr<SqliteConnection> db_;
    std::unique_ptr<SessionRegistry> registry_;
    std::unique_ptr<SqliteStatement> versionQuery_;
    quint64 version_ = 0;
    unsigned int dataVersion_ = 0;
    bool versionKnown_ = false;
    bool versionLocked_ = false; // known since this session's transaction took the write lock
    QString sid_;
    QString user_;
    QString schema_;
    qint64 userId_ = 0;
    qint64 sessionRow_ = 0;
    qint64 audsid_ = 0;
    bool sysdba_ = false;
    QHash<QString, QString> nls_;
    QHash<QString, qint64> currval_;
    std::unordered_map<QString, std::shared_ptr<Cached>, TextHash> cache_;
    QString contextOwner_; // while a view, trigger or definer's-rights unit runs: its owner
    int accessError(const NameContext &where, const QString &owner, const QString &name, int type,
                    Access access);
    bool truncating_ = false; // TRUNCATE removes rows without firing their DML triggers
    bool killed_ = false;
    struct TriggerInfo {
        QString owner;
        std::vector<ColumnInfo> columns;
        std::shared_ptr<plsql::ParsedUnit> unit; // null: disabled
        QString table; // OWNER.NAME of a row trigger's table, which is mutating while it runs
    };
    std::shared_ptr<TriggerInfo> triggerInfo(qint64 trigger);
    QList<std::pair<qint64, QStringList>> beforeRowTriggers(qint64 table, QChar event);
    std::optional<DdlEvent> ddlEvent_;
    // Statement-level triggers of the tables DML ran on, per dictionary version.
    struct StatementTrigger {
        qint64 id;
        bool before;
        QString events;      // I, U, D
        QStringList columns; // UPDATE OF ...
    };
    qint64 lastKillCheck_ = 0;

    // The transaction of this database's part.
    struct TransactionState {
        bool open = false;
        bool foreignKeysDeferred = false; // SET CONSTRAINTS ALL DEFERRED until the commit
        quint64 ended = 0;                // COMMITs and ROLLBACKs so far
    } transaction_;

    // Database links: the linked databases attached to this connection (link name → its
    // database and user), and the sessions routines called over a link run in.
    struct LinkState {
        QHash<QString, NameContext> attached;
        std::map<QString, std::unique_ptr<Session>> sessions;
    } linkState_;

    // Privilege decisions of this session, kept until the dictionary changes (accessError).
    struct AccessDecisions {
        QHash<QString, int> decided;
        quint64 version = 0;
    } access_;

    // Row and statement triggers: what is cached per dictionary version, and what runs now.
    struct TriggerState {
        QHash<qint64, std::shared_ptr<TriggerInfo>> cache;
        quint64 cacheVersion = 0;
        QHash<std::pair<qint64, char16_t>, QList<std::pair<qint64, QStringList>>>
            beforeRow; // table, event
        quint64 beforeRowVersion = 0;
        QHash<qint64, QList<StatementTrigger>> statementLevel; // per table
        quint64 statementLevelVersion = 0;
        QStringList mutatingTables; // OWNER.NAME of each table whose row triggers are running
        int depth = 0;              // triggers running: no COMMIT, ROLLBACK or DDL inside
        QHash<qint64, QVariantList> inserted; // rows changed by BEFORE INSERT triggers
        qint64 insertedHandle = 0;
    } triggers_;

    // PL/SQL in the session: its interpreter, the blocks it parsed, the variables of the SQL
    // it is running, DBMS_OUTPUT's lines and the warning of the last CREATE of a unit.
    struct PlsqlState {
        std::unique_ptr<plsql::Interpreter> interpreter;
        QHash<QString, std::shared_ptr<plsql::ParsedUnit>> blockCache;
        VariableResolver resolver;
        QList<QStringList> *references = nullptr;
        int ownBinds = 0;
        QStringList output;
        QString outputPartial;
        QString compileWarning;
    } plsql_;
};

} // namespace nevdb
