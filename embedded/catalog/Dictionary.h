#pragma once

#include "embedded/storage/Sqlite.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace nevdb {

struct DatabaseOptions;

// Object type numbers of SYS.OBJ$, as Oracle numbers them.
enum ObjectType {
    IndexObject = 1,
    TableObject = 2,
    ViewObject = 4,
    SynonymObject = 5,
    SequenceObject = 6,
    ProcedureObject = 7,
    FunctionObject = 8,
    PackageObject = 9,
    PackageBodyObject = 11,
    TriggerObject = 12,
};

QString objectTypeName(int type);

struct ColumnInfo {
    QString name;
    QString dataType = QStringLiteral("VARCHAR2"); // VARCHAR2, CHAR, NUMBER, DATE, CLOB, LONG ...
    int length = 0;
    int precision = -1;
    int scale = -1;
    bool nullable = true;
    QString defaultText;
};

struct ObjectInfo {
    qint64 id = 0;
    QString schema; // SQLite schema: empty for the session's own database, else the attached link
    bool native = false; // a view kept as an SQLite view (the dictionary views)
    QString owner;
    QString name;
    int type = 0;
    bool valid = true;
    std::vector<ColumnInfo> columns;
    QString viewText; // the query of a view, as written
    // The SQLite name of a table or view: "OWNER.NAME", quoted.
    QString sqlName() const;
    const ColumnInfo *column(const QString &columnName) const;
};

// Creates the dictionary of a new database: the SYS tables, the views the programs read,
// SYS, PUBLIC and SYSTEM, the tablespaces, parameters and properties.
void createDictionary(SqliteConnection &db, const QString &sid, const DatabaseOptions &options);

// Brings the dictionary of a database made by an earlier version up to this one (system
// triggers: TRIGGER$.BASE_TYPE and the DBA_TRIGGERS that shows it). Does nothing when current.
void upgradeDictionary(SqliteConnection &db);

// Reads and writes the dictionary of one database.
class Dictionary {
public:
    // `schema` names an attached database (a link's target); empty for the main one.
    explicit Dictionary(SqliteConnection &db, const QString &schema = QString())
        : db_(db), schema_(schema) {}

    std::optional<qint64> userId(const QString &user);
    QString userName(qint64 id);
    // The object named owner.name of any of the given types (tables and views by default).
    std::optional<ObjectInfo> findObject(const QString &owner, const QString &name);
    // Resolution of an unqualified or qualified name as Oracle does it: the schema's own
    // object, then a public synonym; synonyms are followed.
    std::optional<ObjectInfo> resolve(const QString &schema, const QString &owner,
                                      const QString &name);
    std::vector<ColumnInfo> columnsOf(qint64 objectId);
    qint64 addObject(const QString &owner, const QString &name, int type);
    // The columns numbered from `after` + 1 (a new table's from 1, added ones after the last).
    void addColumns(qint64 objectId, const std::vector<ColumnInfo> &columns, int after = 0);
    void removeObject(qint64 objectId);
    // Registers an existing SQLite table or view with the columns SQLite reports.
    // The columns SQLite describes for a table or view of its own (a dictionary view's computed
    // ones with Oracle's types).
    std::vector<ColumnInfo> sqliteColumns(const QString &owner, const QString &name, int type);
    qint64 registerSqliteObject(const QString &owner, const QString &name, int type,
                                bool native = false);
    qint64 nextNumber(const QString &sequenceName); // internal counters (constraint names)

    // ---- what ALTER TABLE changes (catalog/TableDefinitions.cpp) ----
    std::optional<qint64> constraintNamed(qint64 tableId, const QString &name);
    std::optional<qint64> primaryKeyOf(qint64 tableId);
    // A constraint's columns in their order.
    QStringList constraintColumns(qint64 constraintId);
    // The primary or unique key of a table with exactly these columns.
    std::optional<qint64> keyWithColumns(qint64 tableId, const QStringList &columns);
    // The constraints a column takes part in.
    std::vector<qint64> constraintsOnColumn(qint64 tableId, const QString &column);
    // The foreign keys that reference a key: each with its table.
    std::vector<std::pair<qint64, qint64>> referencingConstraints(qint64 keyId);
    // A constraint's rows, with the index of its name on its table that enforces it.
    void dropConstraint(qint64 tableId, qint64 constraintId);
    // A constraint's rows alone (a foreign key, which has no index).
    void dropConstraintRows(qint64 constraintId);
    void setConstraintEnabled(qint64 constraintId, bool enabled);
    // A column's type, length, precision and scale as `c` has them.
    void changeColumnType(qint64 tableId, const ColumnInfo &c);
    void setColumnDefault(qint64 tableId, const QString &column, const QString &defaultText);
    void setColumnNotNull(qint64 tableId, const QString &column);
    // Takes a column out and numbers the remaining ones 1..n again.
    void dropColumn(qint64 tableId, const QString &column);
    void renameObject(qint64 objectId, const QString &name);
    // A column's new name, in its constraints too.
    void renameColumn(qint64 tableId, const QString &from, const QString &to);

    // ---- tables, indexes, views, sequences, synonyms (catalog/ObjectDefinitions.cpp) ----
    void setObjectTablespace(qint64 objectId, const QString &tablespace);
    QVariant objectTablespace(qint64 objectId);
    // 1 valid, 5 invalid, as OBJ$.STATUS keeps it.
    void setObjectStatus(qint64 objectId, int status);
    // A constraint's rows; its number.
    qint64 addConstraintRows(qint64 ownerId, const QString &name, qint64 tableId, QChar type,
                             const QVariant &condition, const QVariant &referenced,
                             const QVariant &deleteRule, bool disabled, bool generatedName,
                             const QVariant &defer, const QStringList &columns);
    // The foreign keys of other tables that reference a table, or any table of an owner:
    // each with its table.
    std::vector<std::pair<qint64, qint64>> foreignKeysInto(qint64 tableId);
    std::vector<std::pair<qint64, qint64>> foreignKeysIntoOwner(qint64 ownerId);
    // An index's rows; `columns` are its terms as written (a column in double quotes).
    void addIndex(qint64 indexId, qint64 tableId, bool unique, const QVariant &tablespace,
                  const QStringList &columns, const std::vector<bool> &descending);
    void dropIndex(qint64 indexId);
    // The table, the index of each of its constraints and its triggers go from the
    // dictionary (the objects' own storage is the caller's).
    void dropTableRows(qint64 tableId);
    // The grants on an object, when it goes.
    void dropGrantsOn(const QString &owner, const QString &name);
    void addView(qint64 viewId, const QString &queryText, int columnCount);
    void addSequence(qint64 sequenceId, qint64 increment, const QVariant &minValue,
                     const QVariant &maxValue, bool cycle, bool order, int cache, qint64 start);
    // One of "INCREMENT$", "MINVALUE", "MAXVALUE", "CYCLE#", "CACHE".
    void setSequenceField(qint64 sequenceId, const char *field, const QVariant &value);
    void addSynonym(qint64 synonymId, const QString &owner, const QString &name,
                    const QVariant &link);
    // The next value a sequence gives out (NEXTVAL moves it on).
    void setSequenceHighwater(qint64 sequenceId, qint64 value);

    // ---- stored units and triggers (catalog/UnitDefinitions.cpp) ----
    // A unit's source, one row per line.
    void addSource(qint64 unitId, const QString &source);
    // A unit that did not compile: INVALID, with its error.
    void setCompileError(qint64 unitId, int line, int column, const QString &text);
    // A trigger on the database (`baseUser` NULL) or a schema; `events` joined with " OR ".
    void addSystemTrigger(qint64 triggerId, const QVariant &baseUser, bool before,
                          const QString &events, bool enabled, const QVariant &when,
                          bool onDatabase);
    // A trigger on a table; `events` of I, U and D, `columns` of UPDATE OF.
    void addTableTrigger(qint64 triggerId, qint64 tableId, bool before, const QString &events,
                         const QString &columns, bool forEachRow, bool enabled,
                         const QVariant &when);
    void setTriggerEnabled(qint64 triggerId, bool enabled);

    // ---- users, roles, links, tablespaces, parameters (catalog/DatabaseDefinitions.cpp) ----
    void addUser(const QString &name, const QString &passwordHash, const QString &defaultTablespace,
                 const QString &temporaryTablespace, bool locked);
    // A role is a row of USER$ of type 0, as PUBLIC is; its maker may grant it on.
    void addRole(const QString &role, const QString &maker);
    // One of "PASSWORD", "DEFAULT_TABLESPACE", "TEMPORARY_TABLESPACE", "ACCOUNT_STATUS".
    void setUserField(const QString &user, const char *field, const QVariant &value);
    // The role's row, the grants to it and the grants of it.
    void dropRole(const QString &role);
    // What is left of a user once its objects are gone: its links, the grants to, of and on
    // it, its row.
    void dropUserRows(qint64 userId, const QString &user);
    bool linkExists(qint64 ownerId, const QString &name);
    void addLink(qint64 ownerId, const QString &name, const QVariant &user,
                 const QVariant &hiddenPassword, const QString &usingText);
    void dropLink(qint64 ownerId, const QString &name);
    bool tablespaceExists(const QString &name);
    void addTablespace(const QString &name, bool temporary, const QString &file, qint64 bytes);
    void dropTablespace(const QString &name);
    // A parameter's type as PARAMETER$ keeps it (3 and 6 are numbers), 0 for an unknown one.
    int parameterType(const QString &name);
    void setParameter(const QString &name, const QString &value);

    // The statement text with the SYS tables of this dictionary's database.
    QString sql(QString text) const;

private:
    SqliteConnection &db_;
    QString schema_;
};

// The column type of a declared SQLite type ("VARCHAR2(30)", "NUMBER(10,2)", "DATE").
ColumnInfo columnFromDeclaredType(const QString &name, const QString &declared);

} // namespace nevdb
