// CREATE, DROP and TRUNCATE TABLE, and what every DDL statement shares. Every DDL statement
// commits the session's transaction and runs in a transaction of its own; the dictionary (SYS
// tables) is the single description of each object, and the SQLite table of a user table is
// always generated from it.
#include "DdlHelpers.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/catalog/Privileges.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/session/Session.h"
#include "embedded/sql/Parser.h"
#include "embedded/storage/RedoLog.h"
#include "embedded/translate/Translator.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <cmath>

namespace nevdb {

using namespace ddl;

void Session::ddl(const std::function<void()> &work, bool foreignKeysOff) {
    if (triggers_.depth > 0) // DDL commits, which a trigger may not
        throw OraError(4092, QStringLiteral("cannot COMMIT in a trigger"));
    if (autonomous_.levels.empty()) {
        commit();
        return runDdl(work, foreignKeysOff);
    }
    // In an autonomous unit the DDL's commit is the unit's: what it did so far commits, the
    // DDL runs, and the unit goes on in a transaction of its own. That needs a transaction the
    // unit began itself: with its caller's work uncommitted in the same transaction, the
    // commit would take that too.
    AutonomousLevel &unit = autonomous_.levels.back();
    if (autonomous_.levels.size() != 1 || !unit.beganTransaction || unit.savepoint.isEmpty())
        raiseUnsupported(
            QStringLiteral("DDL in an autonomous transaction whose caller has uncommitted work"));
    const QString savepoint = Translator::quoteName(unit.savepoint);
    if (db_->inTransaction())
        db_->exec(QStringLiteral("RELEASE ") + savepoint);
    if (transaction_.open)
        commitOwn();
    const auto goOn = [&] {
        beginIfNeeded();
        db_->exec(QStringLiteral("SAVEPOINT ") + savepoint);
        unit.redoMark = db_->redo()->mark();
    };
    try {
        runDdl(work, foreignKeysOff);
    } catch (...) {
        goOn();
        throw;
    }
    goOn();
}

void Session::runDdl(const std::function<void()> &work, bool foreignKeysOff) {
    if (foreignKeysOff)
        db_->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        beginWriting();
    } catch (...) {
        if (foreignKeysOff)
            db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    for (bool again = true;; again = false) {
        try {
            fireSystemTriggers(QStringLiteral("BEFORE"));
            work();
            fireSystemTriggers(QStringLiteral("AFTER"));
            bumpDictionaryVersion();
            db_->exec(QStringLiteral("COMMIT"));
            break;
        } catch (const OraError &e) {
            db_->exec(QStringLiteral("ROLLBACK"));
            // SQLite drops no table while a query of this session is open (a cursor between
            // two fetches, a FOR loop over the tables it drops); Oracle does, and the query
            // goes on with what it saw. So: the open queries are read out, go on from what
            // they read, and the DDL runs again.
            if (again && e.code() == 54 && db_->closeReaders() > 0) {
                beginWriting();
                continue;
            }
            if (foreignKeysOff)
                db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            cache_.clear();
            throw;
        } catch (...) {
            db_->exec(QStringLiteral("ROLLBACK"));
            if (foreignKeysOff)
                db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            cache_.clear();
            throw;
        }
    }
    if (foreignKeysOff)
        db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    cache_.clear();
}

QString Session::ownerOf(const ObjectName &name) const {
    const QString owner = !name.owner.isEmpty()     ? name.owner
                          : contextOwner_.isEmpty() ? schema_
                                                    : contextOwner_;
    const QString who = currentGrantee().user;
    // The dictionary's objects are changed by SYS alone: a DBA who drops SYS.DUAL or
    // truncates SYS.OBJ$ breaks the database.
    if (owner == QLatin1String("SYS") && who != QLatin1String("SYS"))
        raise(1031);
    if (owner != who && !isDba())
        raise(1031);
    return owner;
}

void Session::checkNameFree(const QString &owner, const QString &name) {
    const QVariant v =
        db_->scalar(QStringLiteral(
                        R"(SELECT 1 FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" NOT IN (1, 11, 12))"),
                    {owner, name});
    if (!v.isNull())
        raise(955);
}

std::vector<ColumnInfo> Session::columnsOfDefinition(const std::vector<ColumnDef> &defs) {
    std::vector<ColumnInfo> columns;
    for (const ColumnDef &d : defs) {
        if (d.name.size() > 30)
            raise(972);
        for (const ColumnInfo &c : columns)
            if (c.name == d.name)
                raise(957);
        ColumnInfo c;
        c.name = d.name;
        QString type = d.type.name;
        if (type == QLatin1String("REAL"))
            type = QStringLiteral("FLOAT");
        if (type == QLatin1String("BOOLEAN") || type == QLatin1String("PLS_INTEGER") ||
            type == QLatin1String("BINARY_INTEGER"))
            raise(902);
        c.dataType = type;
        c.length = d.type.length;
        c.precision = d.type.precision;
        c.scale = d.type.scale;
        if ((type == QLatin1String("VARCHAR2") || type == QLatin1String("RAW")) &&
            (c.length < 1 || c.length > 4000))
            raise(910);
        if (type == QLatin1String("CHAR") && (c.length < 1 || c.length > 2000))
            raise(910);
        if (type == QLatin1String("NUMBER")) {
            if (c.precision != -1 && (c.precision < 1 || c.precision > 38))
                raise(1727);
            c.length = 22;
        } else if (type == QLatin1String("DATE")) {
            c.length = 7;
        } else if (type == QLatin1String("CLOB") || type == QLatin1String("BLOB")) {
            c.length = 4000;
        }
        c.nullable = !d.notNull;
        c.defaultText = d.defaultText.trimmed();
        columns.push_back(c);
    }
    return columns;
}

namespace {
// A primary key of one integer column becomes SQLite's row key: one b-tree instead of a table
// and an index, for lookups and inserts alike. The key's name and its column, or empty.
std::pair<QString, QString> rowKeyOf(SqliteConnection &db, const ObjectInfo &table) {
    const QVariantList rowKey = db.row(
        QStringLiteral(
            R"(SELECT d."NAME", c."NAME" FROM "SYS.CDEF$" d JOIN "SYS.CCOL$" c ON c."CON#" = d."CON#"
           WHERE d."OBJ#" = ? AND d."TYPE" = 'P' AND d."STATUS" = 'ENABLED'
           AND (SELECT count(*) FROM "SYS.CCOL$" x WHERE x."CON#" = d."CON#") = 1)"),
        {table.id});
    if (!rowKey.isEmpty())
        for (const ColumnInfo &c : table.columns)
            if (c.name == rowKey[1].toString() && c.dataType == QLatin1String("NUMBER") &&
                c.scale == 0 && c.precision >= 1 && c.precision <= 18)
                return {rowKey[0].toString(), c.name};
    return {};
}
} // namespace

// The SQLite clauses of a table's enabled constraints (a row key's is with its column).
QStringList Session::constraintClauses(const ObjectInfo &table, bool hasRowKey) {
    Dictionary dict(*db_);
    auto columnsOf = [&](const QVariant &constraintId) {
        QStringList names = dict.constraintColumns(constraintId.toLongLong());
        for (QString &name : names)
            name = q(name);
        return names.join(QStringLiteral(", "));
    };
    SqliteStatement cons(
        *db_,
        QStringLiteral(
            R"(SELECT d."CON#", d."NAME", d."TYPE", d."CONDITION", d."DELETE_RULE", r."OBJ#", r."CON#", d."DEFER"
           FROM "SYS.CDEF$" d LEFT JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#"
           WHERE d."OBJ#" = ? AND d."STATUS" = 'ENABLED' ORDER BY d."CON#")"));
    cons.bind(1, table.id);
    static const QRegularExpression notNullForm(QStringLiteral(R"(^"[^"]+" IS NOT NULL$)"));
    QStringList parts;
    while (cons.step()) {
        const QString name = cons.value(1).toString();
        const QString type = cons.value(2).toString();
        if (type == QLatin1String("P")) {
            if (!hasRowKey)
                parts.append(QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)")
                                 .arg(q(name), columnsOf(cons.value(0))));
        } else if (type == QLatin1String("U")) {
            parts.append(
                QStringLiteral("CONSTRAINT %1 UNIQUE (%2)").arg(q(name), columnsOf(cons.value(0))));
        } else if (type == QLatin1String("C")) {
            const QString condition = cons.value(3).toString();
            if (notNullForm.match(condition).hasMatch())
                continue; // a NOT NULL column already
            const QString check =
                Translator(*this).tableExpression(*parseExpression(condition), table);
            parts.append(QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(q(name), check));
        } else if (type == QLatin1String("R")) {
            const QVariantList parent = db_->row(
                QStringLiteral(
                    R"(SELECT u."NAME", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."OBJ#" = ?)"),
                {cons.value(5)});
            const QString rule = cons.value(4).toString();
            parts.append(
                QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)%5%6")
                    .arg(q(name), columnsOf(cons.value(0)),
                         storageName(parent.value(0).toString(), parent.value(1).toString()),
                         columnsOf(cons.value(6)),
                         rule == QLatin1String("CASCADE")    ? QStringLiteral(" ON DELETE CASCADE")
                         : rule == QLatin1String("SET NULL") ? QStringLiteral(" ON DELETE SET NULL")
                                                             : QString(),
                         cons.value(7).toInt() == 2
                             ? QStringLiteral(" DEFERRABLE INITIALLY DEFERRED")
                             : QString()));
        }
    }
    return parts;
}

QString Session::sqliteTableDdl(qint64 objectId, const QString &sqliteName) {
    ObjectInfo table;
    table.id = objectId;
    const QVariantList info = db_->row(
        QStringLiteral(
            R"(SELECT u."NAME", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."OBJ#" = ?)"),
        {objectId});
    table.owner = info.value(0).toString();
    table.name = info.value(1).toString();
    table.type = TableObject;
    table.columns = Dictionary(*db_).columnsOf(objectId);
    const auto [rowKeyName, rowKeyColumn] = rowKeyOf(*db_, table);
    QStringList parts;
    for (const ColumnInfo &c : table.columns) {
        if (c.name == rowKeyColumn) {
            parts.append(QStringLiteral("%1 INTEGER CONSTRAINT %2 PRIMARY KEY NOT NULL")
                             .arg(q(c.name), q(rowKeyName)));
            continue;
        }
        parts.append(q(c.name) + QLatin1Char(' ') + sqliteType(c.dataType) +
                     (c.nullable ? QString() : QStringLiteral(" NOT NULL")));
    }
    parts += constraintClauses(table, !rowKeyColumn.isEmpty());
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(sqliteName, parts.join(QStringLiteral(", ")));
}

// Recreates the SQLite table of a user table from the dictionary and copies its rows;
// existing rows that break a new rule fail with Oracle's "cannot validate" errors.
void Session::rebuildTable(qint64 objectId) {
    const QVariantList info = db_->row(
        QStringLiteral(
            R"(SELECT u."NAME", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."OBJ#" = ?)"),
        {objectId});
    const QString owner = info.value(0).toString(), name = info.value(1).toString();
    const QString current = storageName(owner, name);
    const QString fresh = storageName(owner, name + QStringLiteral("$REBUILD"));
    db_->exec(sqliteTableDdl(objectId, fresh));
    QStringList oldColumns;
    {
        SqliteStatement s(*db_, QStringLiteral("PRAGMA table_info(%1)").arg(current));
        while (s.step())
            oldColumns.append(s.value(1).toString());
    }
    QStringList common;
    for (const ColumnInfo &c : Dictionary(*db_).columnsOf(objectId))
        if (oldColumns.contains(c.name))
            common.append(q(c.name));
    try {
        db_->exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                      .arg(fresh, common.join(QStringLiteral(", ")), current));
    } catch (const SqliteFailure &f) {
        const QString &text = f.sqliteText();
        if (text.startsWith(QLatin1String("CHECK constraint failed: ")))
            raise(2293, {owner + QLatin1Char('.') + text.mid(25).trimmed()});
        if (text.startsWith(QLatin1String("NOT NULL constraint failed: ")))
            raise(2296, {owner + QLatin1Char('.')});
        if (text.startsWith(QLatin1String("UNIQUE constraint failed: ")))
            raise(2299, {owner + QLatin1Char('.')});
        throw;
    }
    db_->exec(QStringLiteral("DROP TABLE %1").arg(current));
    db_->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh, current));
    // Indexes of the user's own (the key indexes come with the constraints).
    SqliteStatement idx(
        *db_,
        QStringLiteral(
            R"(SELECT i."OBJ#", u."NAME", o."NAME", i."UNIQUENESS" FROM "SYS.IND$" i JOIN "SYS.OBJ$" o ON o."OBJ#" = i."OBJ#"
           JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE i."BO#" = ?
           AND NOT EXISTS (SELECT 1 FROM "SYS.CDEF$" d WHERE d."OBJ#" = i."BO#" AND d."NAME" = o."NAME" AND d."TYPE" IN ('P', 'U')))"));
    idx.bind(1, objectId);
    std::vector<QVariantList> indexes;
    while (idx.step())
        indexes.push_back({idx.value(0), idx.value(1), idx.value(2), idx.value(3)});
    idx.reset();
    const std::vector<ColumnInfo> columns = Dictionary(*db_).columnsOf(objectId);
    for (const QVariantList &index : indexes) {
        QStringList terms;
        SqliteStatement cols(
            *db_,
            QStringLiteral(
                R"(SELECT "NAME", "DESCEND" FROM "SYS.ICOL$" WHERE "OBJ#" = ? ORDER BY "POS#")"));
        cols.bind(1, index[0]);
        ObjectInfo table;
        table.owner = owner;
        table.name = name;
        table.columns = columns;
        while (cols.step())
            terms.append(
                Translator(*this).tableExpression(*parseExpression(cols.value(0).toString()),
                                                  table) +
                (cols.value(1).toString() == QLatin1String("DESC") ? QStringLiteral(" DESC")
                                                                   : QString()));
        db_->exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(index[3].toString() == QLatin1String("UNIQUE")
                               ? QStringLiteral("UNIQUE ")
                               : QString(),
                           storageName(index[1].toString(), index[2].toString()), current,
                           terms.join(QStringLiteral(", "))));
    }
    {
        SqliteStatement fk(*db_, QStringLiteral("PRAGMA foreign_key_check(%1)").arg(current));
        if (fk.step())
            raise(2298, {owner + QLatin1Char('.')});
    }
    installTriggers(objectId); // SQLite dropped them with the old table
}

void Session::createTable(const CreateTableStatement &s) {
    // An index-organized table is kept as a table with its key; the key it cannot do without.
    if (s.indexOrganized && std::none_of(s.constraints.begin(), s.constraints.end(),
                                         [](const ConstraintDef &c) { return c.type == 'P'; }))
        raise(25175);
    const QString owner = ownerOf(s.table);
    Dictionary dict(*db_);
    if (!dict.userId(owner))
        raise(1918, {owner});
    if (s.table.name.size() > 30)
        raise(972);
    checkNameFree(owner, s.table.name);
    QString tablespace = s.tablespace;
    if (tablespace.isEmpty())
        tablespace =
            db_->scalar(QStringLiteral(
                            R"(SELECT "DEFAULT_TABLESPACE" FROM "SYS.USER$" WHERE "NAME" = ?)"),
                        {owner})
                .toString();
    if (db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.TS$" WHERE "NAME" = ?)"), {tablespace})
            .isNull())
        raise(959, {tablespace});
    std::vector<ColumnInfo> columns = columnsOfDefinition(s.columns);
    QString selectSql;
    if (s.asQuery) {
        const Translation t = Translator(*this).query(*s.asQuery);
        selectSql = t.sql;
        if (columns.empty()) {
            for (const ResultColumn &r : t.columns) {
                static const QRegularExpression plain(QStringLiteral(R"(^[A-Z][A-Z0-9_$#]*$)"));
                if (!plain.match(r.name).hasMatch())
                    raise(998);
                ColumnInfo c = r.type;
                c.name = r.name;
                if (c.dataType.isEmpty()) {
                    c.dataType = QStringLiteral("VARCHAR2");
                    c.length = 4000;
                }
                c.defaultText.clear();
                for (const ColumnInfo &other : columns)
                    if (other.name == c.name)
                        raise(957);
                columns.push_back(c);
            }
        }
    }
    ddl([&] {
        const qint64 id = dict.addObject(owner, s.table.name, TableObject);
        dict.setObjectTablespace(id, tablespace);
        dict.addColumns(id, columns);
        ObjectInfo info;
        info.id = id;
        info.owner = owner;
        info.name = s.table.name;
        info.type = TableObject;
        info.columns = columns;
        for (const ConstraintDef &c : s.constraints)
            addConstraint(info, copyConstraint(c));
        db_->exec(sqliteTableDdl(id, storageName(owner, s.table.name)));
        if (!selectSql.isEmpty())
            db_->exec(QStringLiteral("INSERT INTO %1 SELECT * FROM (%2)")
                          .arg(storageName(owner, s.table.name), selectSql));
        revalidateViews();
    });
}

void Session::dropObjectStorage(const ObjectInfo &info) {
    Dictionary dict(*db_);
    if (info.type == TableObject) {
        dict.dropTableRows(info.id);
        db_->exec(QStringLiteral("DROP TABLE %1").arg(info.sqlName()));
    }
    dict.dropGrantsOn(info.owner, info.name);
    dict.removeObject(info.id);
}

void Session::dropTable(const DropStatement &s) {
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(ownerOf(s.object), s.object.name);
    if (!found || found->type != TableObject)
        raise(942);
    const ObjectInfo table = *found;
    ddl(
        [&] {
            // Foreign keys of other tables that reference this one.
            Dictionary dict(*db_);
            const std::vector<std::pair<qint64, qint64>> children = dict.foreignKeysInto(table.id);
            if (!children.empty() && !s.cascade)
                raise(2449);
            for (const auto &[con, child] : children)
                dict.dropConstraintRows(con);
            dropObjectStorage(table);
            for (const auto &[con, child] : children)
                rebuildTable(child);
            revalidateViews();
        },
        true);
}

void Session::truncateTable(const DropStatement &s) {
    const ObjectInfo table = resolveObject(s.object, defaultContext(), Lookup::Relation);
    if (table.type != TableObject || !table.schema.isEmpty())
        raise(942);
    ownerOf(ObjectName{table.owner, table.name, QString()});
    const QVariant referenced = db_->scalar(
        QStringLiteral(
            R"(SELECT 1 FROM "SYS.CDEF$" d JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#" WHERE r."OBJ#" = ? AND d."OBJ#" <> ? AND d."STATUS" = 'ENABLED')"),
        {table.id, table.id});
    if (!referenced.isNull())
        raise(2266);
    ddl([&] {
        const QScopedValueRollback<bool> quiet(truncating_, true);
        db_->exec(QStringLiteral("DELETE FROM %1").arg(table.sqlName()));
    });
}

} // namespace nevdb
