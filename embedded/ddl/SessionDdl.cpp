// The DDL of a session. Every DDL statement commits the session's transaction and runs in a
// transaction of its own; the dictionary (SYS tables) is the single description of each
// object, and the SQLite table of a user table is always generated from it.
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/session/Session.h"
#include "embedded/sql/Parser.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <cmath>

namespace nevdb {

namespace {

QString q(const QString &name) {
    return Translator::quoteName(name);
}
QString storageName(const QString &owner, const QString &name) {
    return q(owner + QLatin1Char('.') + name);
}

QString sqliteType(const QString &oracleType) {
    if (oracleType == QLatin1String("NUMBER") || oracleType == QLatin1String("FLOAT") ||
        oracleType.startsWith(QLatin1String("BINARY_")))
        return QStringLiteral("NUMERIC");
    if (oracleType == QLatin1String("BLOB") || oracleType == QLatin1String("LONG RAW"))
        return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

qint64 bytesOf(const QString &size) {
    if (size.isEmpty())
        return 104857600;
    const QChar unit = size.back().toUpper();
    const qint64 n = size.left(size.size() - (unit.isLetter() ? 1 : 0)).toLongLong();
    switch (unit.toLatin1()) {
    case 'K':
        return n * 1024;
    case 'M':
        return n * 1024 * 1024;
    case 'G':
        return n * 1024 * 1024 * 1024;
    default:
        return n;
    }
}

QString now() {
    return dateText(QDateTime::currentDateTime());
}

// A constraint of a statement for the dictionary: the statement's own tree stays with it,
// the CHECK condition is parsed again from its text.
// A sequence's number as written ("1E28" too). A bound beyond what the engine counts to
// (Oracle's default maximum is 1E28) is no bound: NULL.
QVariant sequenceBound(const QString &text) {
    if (text.isEmpty())
        return QVariant();
    const std::optional<double> n = parseNumber(text);
    if (!n)
        raise(1722);
    if (std::fabs(*n) >= 9.0e18)
        return QVariant();
    return QVariant(qint64(std::llround(*n)));
}

qint64 sequenceNumber(const QString &text) {
    const QVariant v = sequenceBound(text);
    if (v.isNull() && !text.isEmpty())
        raise(1426); // numeric overflow
    return v.toLongLong();
}

ConstraintDef copyConstraint(const ConstraintDef &c) {
    ConstraintDef copy;
    copy.name = c.name;
    copy.type = c.type;
    copy.columns = c.columns;
    copy.refTable = c.refTable;
    copy.refColumns = c.refColumns;
    copy.deleteRule = c.deleteRule;
    copy.condition = c.condition;
    copy.notNull = c.notNull;
    copy.disabled = c.disabled;
    copy.defer = c.defer;
    if (c.check)
        copy.check = parseExpression(c.condition);
    return copy;
}

} // namespace

void Session::ddl(const std::function<void()> &work, bool foreignKeysOff) {
    if (triggerDepth_ > 0) // DDL commits, which a trigger may not
        throw OraError(4092, QStringLiteral("cannot COMMIT in a trigger"));
    commit();
    if (foreignKeysOff)
        db_->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        beginWriting();
    } catch (...) {
        if (foreignKeysOff)
            db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    try {
        fireSystemTriggers(QStringLiteral("BEFORE"));
        work();
        fireSystemTriggers(QStringLiteral("AFTER"));
        bumpDictionaryVersion();
        db_->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        db_->exec(QStringLiteral("ROLLBACK"));
        if (foreignKeysOff)
            db_->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        cache_.clear();
        throw;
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

void Session::addConstraint(const ObjectInfo &table, ConstraintDef c) {
    // SQLite checks keys and conditions as each row changes; only foreign keys can wait.
    if (c.defer == 2 && c.type != 'R')
        raiseUnsupported(
            QStringLiteral("INITIALLY DEFERRED primary key, unique or check constraint"));
    Dictionary dict(*db_);
    const qint64 ownerId = *dict.userId(table.owner);
    const bool generated = c.name.isEmpty();
    if (generated)
        c.name = QStringLiteral("SYS_C%1").arg(dict.nextNumber(QStringLiteral("CONSTRAINT")), 7, 10,
                                               QLatin1Char('0'));
    if (!db_->scalar(
                QStringLiteral(R"(SELECT 1 FROM "SYS.CDEF$" WHERE "OWNER#" = ? AND "NAME" = ?)"),
                {ownerId, c.name})
             .isNull())
        raise(2264);
    const std::vector<ColumnInfo> columns = dict.columnsOf(table.id);
    auto hasColumn = [&](const QString &name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const ColumnInfo &col) { return col.name == name; });
    };
    for (const QString &col : c.columns)
        if (!hasColumn(col))
            Translator(*this).tableExpression(
                *parseExpression(QLatin1Char('"') + col + QLatin1Char('"')), table);
    QVariant referenced;
    if (c.type == 'P' &&
        !db_->scalar(
                QStringLiteral(R"(SELECT 1 FROM "SYS.CDEF$" WHERE "OBJ#" = ? AND "TYPE" = 'P')"),
                {table.id})
             .isNull())
        raise(2260);
    auto keyColumns = [&](qint64 conId) {
        QStringList names;
        SqliteStatement s(
            *db_,
            QStringLiteral(R"(SELECT "NAME" FROM "SYS.CCOL$" WHERE "CON#" = ? ORDER BY "POS#")"));
        s.bind(1, conId);
        while (s.step())
            names.append(s.value(0).toString());
        return names;
    };
    auto findKey = [&](qint64 objectId, const QStringList &cols) -> QVariant {
        SqliteStatement s(
            *db_,
            QStringLiteral(
                R"(SELECT "CON#" FROM "SYS.CDEF$" WHERE "OBJ#" = ? AND "TYPE" IN ('P', 'U'))"));
        s.bind(1, objectId);
        while (s.step())
            if (keyColumns(s.value(0).toLongLong()) == cols)
                return s.value(0);
        return QVariant();
    };
    if ((c.type == 'P' || c.type == 'U') && !findKey(table.id, c.columns).isNull())
        raise(2261);
    if (c.type == 'R') {
        const ObjectInfo parent = resolveObject(c.refTable, defaultContext(), Lookup::Relation);
        if (parent.type != TableObject || !parent.schema.isEmpty())
            raise(942);
        // The child's owner must hold REFERENCES on another schema's parent, granted to it
        // directly: no ANY privilege stands for it.
        if (const int error = Privileges(*db_).check(Grantee{table.owner, false}, parent.owner,
                                                     parent.name, parent.type, Access::References))
            raise(error == 942 ? 942 : 1031);
        QStringList refColumns = c.refColumns;
        if (refColumns.isEmpty()) {
            const QVariant pk = db_->scalar(
                QStringLiteral(
                    R"(SELECT "CON#" FROM "SYS.CDEF$" WHERE "OBJ#" = ? AND "TYPE" = 'P')"),
                {parent.id});
            if (pk.isNull())
                raise(2270);
            refColumns = keyColumns(pk.toLongLong());
        }
        if (refColumns.size() != c.columns.size())
            throw OraError(
                2256,
                QStringLiteral("number of referencing columns must match referenced columns"));
        referenced = findKey(parent.id, refColumns);
        if (referenced.isNull())
            raise(2270);
    }
    if (c.type == 'C' && c.check)
        Translator(*this).tableExpression(*c.check, table); // names must resolve
    SqliteStatement ins(
        *db_,
        QStringLiteral(
            R"(INSERT INTO "SYS.CDEF$" ("OWNER#", "NAME", "OBJ#", "TYPE", "CONDITION", "R_CON#", "DELETE_RULE", "STATUS", "GENERATED", "DEFER")
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"));
    ins.bindAll({ownerId, c.name, table.id, QString(QLatin1Char(c.type)),
                 c.condition.isEmpty() ? QVariant() : QVariant(c.condition), referenced,
                 c.type == 'R'
                     ? QVariant(c.deleteRule.isEmpty() ? QStringLiteral("NO ACTION") : c.deleteRule)
                     : QVariant(),
                 c.disabled ? QStringLiteral("DISABLED") : QStringLiteral("ENABLED"),
                 generated ? QStringLiteral("GENERATED NAME") : QStringLiteral("USER NAME"),
                 c.defer});
    ins.step();
    const qint64 conId = db_->lastInsertRowId();
    int position = 0;
    for (const QString &col : c.columns)
        db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.CCOL$" VALUES (?, ?, ?, ?))"),
                    {conId, table.id, col, ++position});
    if (c.notNull)
        db_->scalar(
            QStringLiteral(
                R"(UPDATE "SYS.COL$" SET "NULLABLE" = 'N' WHERE "OBJ#" = ? AND "NAME" = ?)"),
            {table.id, c.columns.value(0)});
    if (c.type == 'P') // key columns are mandatory
        for (const QString &col : c.columns)
            db_->scalar(
                QStringLiteral(
                    R"(UPDATE "SYS.COL$" SET "NULLABLE" = 'N' WHERE "OBJ#" = ? AND "NAME" = ?)"),
                {table.id, col});
    if (c.type == 'P' || c.type == 'U') {
        // An index of that name made before on this table becomes the key's index, as Oracle
        // takes it over (installation scripts create the index first, then the constraint);
        // unlike Oracle, dropping the constraint later drops it too. One of that name on
        // another table makes the name taken.
        const QVariantList existing = db_->row(
            QStringLiteral(
                R"(SELECT i."BO#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                   JOIN "SYS.IND$" i ON i."OBJ#" = o."OBJ#" WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = 1)"),
            {table.owner, c.name});
        if (!existing.isEmpty()) {
            if (existing[0].toLongLong() != table.id)
                raise(955);
            return;
        }
        // The index Oracle creates to enforce the key, for the dictionary.
        const qint64 index = dict.addObject(table.owner, c.name, IndexObject);
        db_->scalar(
            QStringLiteral(R"(INSERT INTO "SYS.IND$" VALUES (?, ?, 'UNIQUE', ?))"),
            {index, table.id,
             db_->scalar(QStringLiteral(R"(SELECT "TS_NAME" FROM "SYS.OBJ$" WHERE "OBJ#" = ?)"),
                         {table.id})});
        position = 0;
        for (const QString &col : c.columns)
            db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.ICOL$" VALUES (?, ?, ?, 'ASC'))"),
                        {index, col, ++position});
    }
}

QString Session::sqliteTableDdl(qint64 objectId, const QString &sqliteName) {
    Dictionary dict(*db_);
    ObjectInfo table;
    table.id = objectId;
    const QVariantList info = db_->row(
        QStringLiteral(
            R"(SELECT u."NAME", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."OBJ#" = ?)"),
        {objectId});
    table.owner = info.value(0).toString();
    table.name = info.value(1).toString();
    table.type = TableObject;
    table.columns = dict.columnsOf(objectId);
    // A primary key of one integer column becomes SQLite's row key: one b-tree instead of
    // a table and an index, for lookups and inserts alike.
    const QVariantList rowKey = db_->row(
        QStringLiteral(
            R"(SELECT d."NAME", c."NAME" FROM "SYS.CDEF$" d JOIN "SYS.CCOL$" c ON c."CON#" = d."CON#"
           WHERE d."OBJ#" = ? AND d."TYPE" = 'P' AND d."STATUS" = 'ENABLED'
           AND (SELECT count(*) FROM "SYS.CCOL$" x WHERE x."CON#" = d."CON#") = 1)"),
        {objectId});
    QString rowKeyColumn;
    if (!rowKey.isEmpty())
        for (const ColumnInfo &c : table.columns)
            if (c.name == rowKey[1].toString() && c.dataType == QLatin1String("NUMBER") &&
                c.scale == 0 && c.precision >= 1 && c.precision <= 18)
                rowKeyColumn = c.name;
    QStringList parts;
    for (const ColumnInfo &c : table.columns) {
        if (c.name == rowKeyColumn) {
            parts.append(QStringLiteral("%1 INTEGER CONSTRAINT %2 PRIMARY KEY NOT NULL")
                             .arg(q(c.name), q(rowKey[0].toString())));
            continue;
        }
        parts.append(q(c.name) + QLatin1Char(' ') + sqliteType(c.dataType) +
                     (c.nullable ? QString() : QStringLiteral(" NOT NULL")));
    }

    SqliteStatement cons(
        *db_,
        QStringLiteral(
            R"(SELECT d."CON#", d."NAME", d."TYPE", d."CONDITION", d."DELETE_RULE", r."OBJ#", r."CON#", d."DEFER"
           FROM "SYS.CDEF$" d LEFT JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#"
           WHERE d."OBJ#" = ? AND d."STATUS" = 'ENABLED' ORDER BY d."CON#")"));
    cons.bind(1, objectId);
    auto columnsOf = [&](qint64 conId) {
        QStringList names;
        SqliteStatement s(
            *db_,
            QStringLiteral(R"(SELECT "NAME" FROM "SYS.CCOL$" WHERE "CON#" = ? ORDER BY "POS#")"));
        s.bind(1, conId);
        while (s.step())
            names.append(q(s.value(0).toString()));
        return names.join(QStringLiteral(", "));
    };
    static const QRegularExpression notNullForm(QStringLiteral(R"(^"[^"]+" IS NOT NULL$)"));
    while (cons.step()) {
        const QString name = cons.value(1).toString();
        const QString type = cons.value(2).toString();
        if (type == QLatin1String("P")) {
            if (!rowKeyColumn.isEmpty())
                continue; // declared with its column
            parts.append(QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)")
                             .arg(q(name), columnsOf(cons.value(0).toLongLong())));
        } else if (type == QLatin1String("U")) {
            parts.append(QStringLiteral("CONSTRAINT %1 UNIQUE (%2)")
                             .arg(q(name), columnsOf(cons.value(0).toLongLong())));
        } else if (type == QLatin1String("C")) {
            const QString condition = cons.value(3).toString();
            if (notNullForm.match(condition).hasMatch())
                continue; // a NOT NULL column already
            const QString check =
                Translator(*this).tableExpression(*parseExpression(condition), table);
            parts.append(QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(q(name), check));
        } else if (type == QLatin1String("R")) {
            SqliteStatement parent(
                *db_,
                QStringLiteral(
                    R"(SELECT u."NAME", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."OBJ#" = ?)"));
            parent.bind(1, cons.value(5));
            parent.step();
            const QString rule = cons.value(4).toString();
            parts.append(
                QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)%5%6")
                    .arg(q(name), columnsOf(cons.value(0).toLongLong()),
                         storageName(parent.value(0).toString(), parent.value(1).toString()),
                         columnsOf(cons.value(6).toLongLong()),
                         rule == QLatin1String("CASCADE")    ? QStringLiteral(" ON DELETE CASCADE")
                         : rule == QLatin1String("SET NULL") ? QStringLiteral(" ON DELETE SET NULL")
                                                             : QString(),
                         cons.value(7).toInt() == 2
                             ? QStringLiteral(" DEFERRABLE INITIALLY DEFERRED")
                             : QString()));
        }
    }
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
        db_->scalar(QStringLiteral(R"(UPDATE "SYS.OBJ$" SET "TS_NAME" = ? WHERE "OBJ#" = ?)"),
                    {tablespace, id});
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

void Session::alterTable(const AlterTableStatement &s) {
    using A = AlterTableStatement::Action;
    const ObjectInfo table = resolveObject(s.table, defaultContext(), Lookup::Relation);
    if (table.type != TableObject || !table.schema.isEmpty())
        raise(942);
    // The owner, a DBA, or who holds ALTER on the table; SYS's tables are SYS's alone.
    if (table.owner == QLatin1String("SYS") ||
        Privileges(*db_).check(currentGrantee(), table.owner, table.name, table.type,
                               Access::Alter) != 0)
        ownerOf(ObjectName{table.owner, table.name, QString()});
    ddl(
        [&] {
            switch (s.action) {
            case A::AddColumns:
                addColumns(table, s);
                break;
            case A::ModifyColumns:
                modifyColumns(table, s);
                break;
            case A::DropColumns:
                dropColumns(table, s.names);
                break;
            case A::AddConstraints:
                for (const ConstraintDef &c : s.constraints)
                    addConstraint(table, copyConstraint(c));
                rebuildTable(table.id);
                break;
            case A::DropConstraint:
            case A::DropPrimaryKey: {
                Dictionary dict(*db_);
                const std::optional<qint64> id =
                    s.action == A::DropPrimaryKey
                        ? dict.primaryKeyOf(table.id)
                        : dict.constraintNamed(table.id, s.names.value(0));
                if (!id)
                    raise(s.action == A::DropPrimaryKey ? 2441 : 2443);
                dropReferencingKeys(table.id, *id, s.cascade);
                dict.dropConstraint(table.id, *id);
                rebuildTable(table.id);
                break;
            }
            case A::EnableConstraint:
            case A::DisableConstraint: {
                Dictionary dict(*db_);
                const std::optional<qint64> id = dict.constraintNamed(table.id, s.names.value(0));
                if (!id)
                    raise(2443);
                dict.setConstraintEnabled(*id, s.action == A::EnableConstraint);
                rebuildTable(table.id);
                break;
            }
            case A::RenameTable:
                checkNameFree(table.owner, s.names.value(0));
                Dictionary(*db_).renameObject(table.id, s.names.value(0));
                db_->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                              .arg(table.sqlName(), storageName(table.owner, s.names.value(0))));
                revalidateViews();
                break;
            case A::RenameColumn:
                renameColumn(table, s.names.value(0), s.names.value(1));
                break;
            case A::Noop:
                break;
            }
        },
        true);
}

// ORA-00904 for a column the table does not have, as a query naming it would get.
void Session::checkColumnExists(const ObjectInfo &table, const QString &column) {
    if (!table.column(column))
        Translator(*this).tableExpression(
            *parseExpression(QLatin1Char('"') + column + QLatin1Char('"')), table);
}

// Foreign keys of other tables that reference a key: dropped with CASCADE, else ORA-02273.
void Session::dropReferencingKeys(qint64 tableId, qint64 keyId, bool cascade) {
    Dictionary dict(*db_);
    const std::vector<std::pair<qint64, qint64>> children = dict.referencingConstraints(keyId);
    if (!children.empty() && !cascade)
        raise(2273);
    for (const auto &[child, childTable] : children) {
        dict.dropConstraintRows(child);
        if (childTable != tableId)
            rebuildTable(childTable);
    }
}

void Session::addColumns(const ObjectInfo &table, const AlterTableStatement &s) {
    Dictionary dict(*db_);
    const std::vector<ColumnInfo> existing = dict.columnsOf(table.id);
    const std::vector<ColumnInfo> added = columnsOfDefinition(s.columns);
    const bool empty =
        db_->scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table.sqlName())).isNull();
    for (const ColumnInfo &c : added) {
        for (const ColumnInfo &e : existing)
            if (e.name == c.name)
                raise(1430);
        if (!c.nullable && c.defaultText.isEmpty() && !empty)
            raise(1758);
    }
    dict.addColumns(table.id, added, int(existing.size()));
    ObjectInfo updated = table;
    updated.columns = dict.columnsOf(table.id);
    for (const ConstraintDef &c : s.constraints)
        addConstraint(updated, copyConstraint(c));
    // The new columns join the stored rows with their defaults, then the table is rebuilt
    // with its rules.
    for (const ColumnInfo &c : added) {
        db_->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.sqlName(), q(c.name)));
        if (!c.defaultText.isEmpty())
            db_->exec(
                QStringLiteral("UPDATE %1 SET %2 = %3")
                    .arg(table.sqlName(), q(c.name), Translator(*this).defaultValue(c, updated)));
    }
    rebuildTable(table.id);
}

void Session::modifyColumns(const ObjectInfo &table, const AlterTableStatement &s) {
    Dictionary dict(*db_);
    const bool empty =
        db_->scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table.sqlName())).isNull();
    for (const ColumnDef &d : s.columns) {
        checkColumnExists(table, d.name);
        const ColumnInfo *old = table.column(d.name);
        if (!d.type.name.isEmpty()) {
            ColumnDef typed;
            typed.name = d.name;
            typed.type = d.type;
            std::vector<ColumnDef> one;
            one.push_back(std::move(typed));
            const ColumnInfo c = columnsOfDefinition(one)[0];
            if (!empty && c.dataType != old->dataType)
                throw OraError(
                    1439, QStringLiteral("column to be modified must be empty to change datatype"));
            if (!empty && c.length < old->length &&
                (c.dataType == "VARCHAR2" || c.dataType == "CHAR")) {
                const QVariant longest =
                    db_->scalar(QStringLiteral("SELECT max(length(%1)) FROM %2")
                                    .arg(q(d.name), table.sqlName()));
                if (!longest.isNull() && longest.toInt() > c.length)
                    raise(1441);
            }
            dict.changeColumnType(table.id, c);
        }
        if (!d.defaultText.isEmpty())
            dict.setColumnDefault(table.id, d.name, d.defaultText.trimmed());
        if (d.notNull) {
            if (!db_->scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1")
                                 .arg(table.sqlName(), q(d.name)))
                     .isNull())
                raise(2296, {table.owner + QLatin1Char('.')});
            dict.setColumnNotNull(table.id, d.name);
        }
    }
    for (const ConstraintDef &c : s.constraints)
        addConstraint(table, copyConstraint(c));
    rebuildTable(table.id);
}

// A column goes with the constraints it takes part in, and with the foreign keys that
// reference those.
void Session::dropColumns(const ObjectInfo &table, const QStringList &names) {
    Dictionary dict(*db_);
    for (const QString &name : names) {
        checkColumnExists(table, name);
        for (qint64 id : dict.constraintsOnColumn(table.id, name)) {
            dropReferencingKeys(table.id, id, true);
            dict.dropConstraint(table.id, id);
        }
        dict.dropColumn(table.id, name);
    }
    if (dict.columnsOf(table.id).empty())
        throw OraError(12983, QStringLiteral("cannot drop all columns in a table"));
    rebuildTable(table.id);
}

void Session::renameColumn(const ObjectInfo &table, const QString &from, const QString &to) {
    checkColumnExists(table, from);
    if (table.column(to))
        raise(957);
    Dictionary(*db_).renameColumn(table.id, from, to);
    db_->exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                  .arg(table.sqlName(), q(from), q(to)));
    revalidateViews();
}

void Session::dropObjectStorage(const ObjectInfo &info) {
    if (info.type == TableObject) {
        SqliteStatement idx(*db_,
                            QStringLiteral(R"(SELECT "OBJ#" FROM "SYS.IND$" WHERE "BO#" = ?)"));
        idx.bind(1, info.id);
        std::vector<qint64> indexes;
        while (idx.step())
            indexes.push_back(idx.value(0).toLongLong());
        for (qint64 i : indexes) {
            db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.ICOL$" WHERE "OBJ#" = ?)"), {i});
            db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.IND$" WHERE "OBJ#" = ?)"), {i});
            db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" = ?)"), {i});
        }
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.CCOL$" WHERE "OBJ#" = ?)"), {info.id});
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.CDEF$" WHERE "OBJ#" = ?)"), {info.id});
        // Its triggers go with it.
        QList<qint64> triggers;
        {
            SqliteStatement t(
                *db_,
                QStringLiteral(R"(SELECT "OBJ#" FROM "SYS.TRIGGER$" WHERE "BASEOBJECT" = ?)"));
            t.bind(1, info.id);
            while (t.step())
                triggers.append(t.value(0).toLongLong());
        }
        for (qint64 trigger : triggers)
            Dictionary(*db_).removeObject(trigger);
        db_->exec(QStringLiteral("DROP TABLE %1").arg(info.sqlName()));
    }
    db_->scalar(
        QStringLiteral(R"(DELETE FROM "SYS.GRANT$" WHERE "OWNER" = ? AND "TABLE_NAME" = ?)"),
        {info.owner, info.name});
    Dictionary(*db_).removeObject(info.id);
}

void Session::dropTable(const DropStatement &s) {
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(ownerOf(s.object), s.object.name);
    if (!found || found->type != TableObject)
        raise(942);
    const ObjectInfo table = *found;
    ddl(
        [&] {
            // Foreign keys of other tables that reference this one.
            SqliteStatement refs(
                *db_,
                QStringLiteral(
                    R"(SELECT d."CON#", d."OBJ#" FROM "SYS.CDEF$" d JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#" WHERE r."OBJ#" = ? AND d."OBJ#" <> ?)"));
            refs.bindAll({table.id, table.id});
            std::vector<std::pair<qint64, qint64>> children;
            while (refs.step())
                children.emplace_back(refs.value(0).toLongLong(), refs.value(1).toLongLong());
            if (!children.empty() && !s.cascade)
                raise(2449);
            for (const auto &[con, child] : children) {
                db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.CCOL$" WHERE "CON#" = ?)"), {con});
                db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.CDEF$" WHERE "CON#" = ?)"), {con});
            }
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

void Session::createIndex(const CreateIndexStatement &s) {
    const ObjectInfo table = resolveObject(s.table, defaultContext(), Lookup::Relation);
    if (table.type != TableObject || !table.schema.isEmpty())
        raise(942);
    const QString owner = ownerOf(s.index);
    // An index of one schema on another's table needs INDEX on it (or CREATE ANY INDEX).
    if (owner != table.owner)
        if (const int error = Privileges(*db_).check(Grantee{owner, true}, table.owner, table.name,
                                                     table.type, Access::Index))
            raise(error);
    if (!db_->scalar(
                QStringLiteral(
                    R"(SELECT 1 FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = 1)"),
                {owner, s.index.name})
             .isNull())
        raise(955);
    QStringList terms;
    for (int i = 0; i < s.columns.size(); ++i) {
        const QString &c = s.columns[i];
        const QString term =
            table.column(c) ? q(c) : Translator(*this).tableExpression(*parseExpression(c), table);
        terms.append(term + (s.descending[size_t(i)] ? QStringLiteral(" DESC") : QString()));
    }
    ddl([&] {
        Dictionary dict(*db_);
        const qint64 id = dict.addObject(owner, s.index.name, IndexObject);
        db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.IND$" VALUES (?, ?, ?, ?))"),
                    {id, table.id,
                     s.unique ? QStringLiteral("UNIQUE") : QStringLiteral("NONUNIQUE"),
                     s.tablespace.isEmpty() ? QVariant() : QVariant(s.tablespace)});
        int position = 0;
        for (int i = 0; i < s.columns.size(); ++i)
            db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.ICOL$" VALUES (?, ?, ?, ?))"),
                        {id,
                         table.column(s.columns[i])
                             ? QLatin1Char('"') + s.columns[i] + QLatin1Char('"')
                             : s.columns[i],
                         ++position,
                         s.descending[size_t(i)] ? QStringLiteral("DESC") : QStringLiteral("ASC")});
        try {
            db_->exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(s.unique ? QStringLiteral("UNIQUE ") : QString(),
                               storageName(owner, s.index.name), table.sqlName(),
                               terms.join(QStringLiteral(", "))));
        } catch (const SqliteFailure &f) {
            if (f.sqliteText().startsWith(QLatin1String("UNIQUE constraint failed")))
                raise(1452);
            throw;
        }
    });
}

void Session::dropIndex(const DropStatement &s) {
    const QString owner = ownerOf(s.object);
    const QVariant id = db_->scalar(
        QStringLiteral(
            R"(SELECT o."OBJ#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = 1)"),
        {owner, s.object.name});
    if (id.isNull())
        raise(1418);
    const QVariant enforcing = db_->scalar(
        QStringLiteral(
            R"(SELECT 1 FROM "SYS.IND$" i JOIN "SYS.CDEF$" d ON d."OBJ#" = i."BO#" WHERE i."OBJ#" = ? AND d."NAME" = ? AND d."TYPE" IN ('P', 'U'))"),
        {id, s.object.name});
    if (!enforcing.isNull())
        raise(2429);
    ddl([&] {
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.ICOL$" WHERE "OBJ#" = ?)"), {id});
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.IND$" WHERE "OBJ#" = ?)"), {id});
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" = ?)"), {id});
        db_->exec(QStringLiteral("DROP INDEX %1").arg(storageName(owner, s.object.name)));
    });
}

void Session::createView(const CreateViewStatement &s) {
    const QString owner = ownerOf(s.view);
    Dictionary dict(*db_);
    if (!dict.userId(owner))
        raise(1918, {owner});
    std::optional<ObjectInfo> existing = dict.findObject(owner, s.view.name);
    if (existing && (existing->type != ViewObject || !s.orReplace))
        raise(955);
    std::vector<ColumnInfo> columns;
    bool valid = true;
    try {
        contextOwner_ = owner;
        const Translation t = Translator(*this).query(*s.query);
        contextOwner_.clear();
        if (!s.columns.isEmpty() && s.columns.size() != int(t.columns.size()))
            raise(s.columns.size() > int(t.columns.size()) ? 947 : 913);
        for (size_t i = 0; i < t.columns.size(); ++i) {
            ColumnInfo c = t.columns[i].type;
            c.name = s.columns.isEmpty() ? t.columns[i].name : s.columns[int(i)];
            static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_$#]*$)"));
            if (!plain.match(c.name).hasMatch())
                raise(998);
            for (const ColumnInfo &other : columns)
                if (other.name == c.name)
                    raise(957);
            if (c.dataType.isEmpty()) {
                c.dataType = QStringLiteral("VARCHAR2");
                c.length = 4000;
            }
            c.defaultText.clear();
            columns.push_back(c);
        }
    } catch (const OraError &) {
        contextOwner_.clear();
        if (!s.force)
            throw;
        valid = false;
        columns.clear();
    }
    ddl([&] {
        if (existing)
            dict.removeObject(existing->id);
        const qint64 id = dict.addObject(owner, s.view.name, ViewObject);
        dict.addColumns(id, columns);
        db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.VIEW$" VALUES (?, ?, ?))"),
                    {id, s.queryText, int(columns.size())});
        if (!valid)
            db_->scalar(QStringLiteral(R"(UPDATE "SYS.OBJ$" SET "STATUS" = 5 WHERE "OBJ#" = ?)"),
                        {id});
        revalidateViews();
    });
}

void Session::dropView(const DropStatement &s) {
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(ownerOf(s.object), s.object.name);
    if (!found || found->type != ViewObject || found->native)
        raise(942);
    ddl([&] {
        dropObjectStorage(*found);
        revalidateViews();
    });
}

// A view whose objects disappeared (or came back) changes its status, as Oracle shows it.
void Session::revalidateViews() {
    struct View {
        qint64 id;
        QString owner, text;
        int status;
        int columns;
    };
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<View> views;
        SqliteStatement s(
            *db_,
            QStringLiteral(
                R"(SELECT o."OBJ#", u."NAME", v."TEXT", o."STATUS", (SELECT count(*) FROM "SYS.COL$" c WHERE c."OBJ#" = o."OBJ#")
               FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" JOIN "SYS.VIEW$" v ON v."OBJ#" = o."OBJ#"
               WHERE o."TYPE#" = 4 AND coalesce(o."NATIVE", 0) = 0)"));
        while (s.step())
            views.push_back({s.value(0).toLongLong(), s.value(1).toString(), s.value(2).toString(),
                             s.value(3).toInt(), s.value(4).toInt()});
        bool changed = false;
        for (const View &v : views) {
            int status = 1;
            std::vector<ResultColumn> columns;
            try {
                StatementPtr parsed = parseStatement(v.text);
                auto *select = dynamic_cast<SelectStatement *>(parsed.get());
                if (!select)
                    raise(900);
                contextOwner_ = v.owner;
                columns = Translator(*this).query(*select->query).columns;
                contextOwner_.clear();
            } catch (const OraError &) {
                contextOwner_.clear();
                status = 5;
            }
            if (status != v.status) {
                db_->scalar(
                    QStringLiteral(R"(UPDATE "SYS.OBJ$" SET "STATUS" = ? WHERE "OBJ#" = ?)"),
                    {status, v.id});
                changed = true;
                if (status == 1 && v.columns == 0) {
                    std::vector<ColumnInfo> infos;
                    for (const ResultColumn &r : columns) {
                        ColumnInfo c = r.type;
                        c.name = r.name;
                        if (c.dataType.isEmpty())
                            c.dataType = QStringLiteral("VARCHAR2");
                        infos.push_back(c);
                    }
                    Dictionary(*db_).addColumns(v.id, infos);
                }
            }
        }
        if (!changed)
            return;
    }
}

void Session::sequenceDdl(const SequenceStatement &s) {
    Dictionary dict(*db_);
    if (s.kind == StatementKind::CreateSequence) {
        const QString owner = ownerOf(s.sequence);
        if (!dict.userId(owner))
            raise(1918, {owner});
        checkNameFree(owner, s.sequence.name);
        const qint64 increment = sequenceNumber(s.increment);
        if (increment == 0)
            raise(4002);
        const QVariant minValue = s.hasMin && !s.minValue.isEmpty() ? sequenceBound(s.minValue)
                                  : increment > 0                   ? QVariant(qint64(1))
                                                                    : QVariant();
        const QVariant maxValue = s.hasMax && !s.maxValue.isEmpty() ? sequenceBound(s.maxValue)
                                  : increment < 0                   ? QVariant(qint64(-1))
                                                                    : QVariant();
        qint64 start = s.hasStart ? sequenceNumber(s.start)
                                  : (increment > 0 ? minValue.toLongLong() : maxValue.toLongLong());
        if (!minValue.isNull() && start < minValue.toLongLong())
            raise(4006);
        if (!maxValue.isNull() && start > maxValue.toLongLong())
            raise(4008);
        ddl([&] {
            const qint64 id = dict.addObject(owner, s.sequence.name, SequenceObject);
            db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.SEQ$" VALUES (?, ?, ?, ?, ?, ?, ?, ?))"),
                        {id, increment, minValue, maxValue, s.cycle ? 1 : 0, s.order ? 1 : 0,
                         s.cache, start});
        });
        return;
    }
    const ObjectInfo seq = resolveObject(s.sequence, defaultContext(), Lookup::Sequence);
    ownerOf(ObjectName{seq.owner, seq.name, QString()});
    if (s.hasStart)
        raise(2283);
    ddl([&] {
        if (s.hasIncrement) {
            if (sequenceNumber(s.increment) == 0)
                raise(4002);
            db_->scalar(
                QStringLiteral(R"(UPDATE "SYS.SEQ$" SET "INCREMENT$" = ? WHERE "OBJ#" = ?)"),
                {sequenceNumber(s.increment), seq.id});
        }
        if (s.hasMin)
            db_->scalar(QStringLiteral(R"(UPDATE "SYS.SEQ$" SET "MINVALUE" = ? WHERE "OBJ#" = ?)"),
                        {sequenceBound(s.minValue), seq.id});
        if (s.hasMax)
            db_->scalar(QStringLiteral(R"(UPDATE "SYS.SEQ$" SET "MAXVALUE" = ? WHERE "OBJ#" = ?)"),
                        {sequenceBound(s.maxValue), seq.id});
        if (s.hasCycle)
            db_->scalar(QStringLiteral(R"(UPDATE "SYS.SEQ$" SET "CYCLE#" = ? WHERE "OBJ#" = ?)"),
                        {s.cycle ? 1 : 0, seq.id});
        if (s.hasCache)
            db_->scalar(QStringLiteral(R"(UPDATE "SYS.SEQ$" SET "CACHE" = ? WHERE "OBJ#" = ?)"),
                        {s.cache, seq.id});
    });
}

void Session::dropSequence(const DropStatement &s) {
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(ownerOf(s.object), s.object.name);
    if (!found || found->type != SequenceObject)
        raise(2289);
    ddl([&] { dropObjectStorage(*found); });
}

void Session::createSynonym(const SynonymStatement &s) {
    QString owner;
    if (s.isPublic) {
        requireDba();
        owner = QStringLiteral("PUBLIC");
    } else {
        owner = ownerOf(s.synonym);
    }
    Dictionary dict(*db_);
    std::optional<ObjectInfo> existing = dict.findObject(owner, s.synonym.name);
    if (existing && (existing->type != SynonymObject || !s.orReplace))
        raise(955);
    if (!s.isPublic && s.target.owner.isEmpty() && s.target.name == s.synonym.name &&
        s.target.link.isEmpty())
        raise(1471);
    ddl([&] {
        if (existing)
            dict.removeObject(existing->id);
        const qint64 id = dict.addObject(owner, s.synonym.name, SynonymObject);
        db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.SYN$" VALUES (?, ?, ?, ?))"),
                    {id, s.target.owner.isEmpty() ? schema_ : s.target.owner, s.target.name,
                     s.target.link.isEmpty() ? QVariant() : QVariant(s.target.link)});
        revalidateViews();
    });
}

void Session::dropSynonym(const DropStatement &s) {
    QString owner;
    if (s.isPublic) {
        requireDba();
        owner = QStringLiteral("PUBLIC");
    } else {
        owner = ownerOf(s.object);
    }
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(owner, s.object.name);
    if (!found || found->type != SynonymObject)
        raise(s.isPublic ? 1432 : 1434);
    ddl([&] {
        Dictionary(*db_).removeObject(found->id);
        revalidateViews();
    });
}

void Session::userDdl(const UserStatement &s) {
    Dictionary dict(*db_);
    auto checkTablespace = [&](const QString &name) {
        if (!name.isEmpty() &&
            db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.TS$" WHERE "NAME" = ?)"), {name})
                .isNull())
            raise(959, {name});
    };
    checkTablespace(s.defaultTablespace);
    checkTablespace(s.temporaryTablespace);
    if (s.kind == StatementKind::CreateUser) {
        requireDba();
        if (dict.userId(s.user))
            raise(1920, {s.user});
        if (!s.hasPassword)
            raise(988);
        ddl([&] {
            const qint64 id = std::max<qint64>(
                100, db_->scalar(QStringLiteral(R"(SELECT max("USER#") + 1 FROM "SYS.USER$")"))
                         .toLongLong());
            db_->scalar(
                QStringLiteral(R"(INSERT INTO "SYS.USER$" VALUES (?, ?, ?, ?, ?, ?, ?, 1))"),
                {id, s.user, passwordHash(s.user, s.password),
                 s.defaultTablespace.isEmpty() ? QStringLiteral("USERS") : s.defaultTablespace,
                 s.temporaryTablespace.isEmpty() ? QStringLiteral("TEMP") : s.temporaryTablespace,
                 now(), s.lock ? QStringLiteral("LOCKED") : QStringLiteral("OPEN")});
        });
        return;
    }
    if (!dict.userId(s.user))
        raise(1918, {s.user});
    if (s.user != user_)
        requireDba();
    ddl([&] {
        if (s.hasPassword)
            db_->scalar(QStringLiteral(R"(UPDATE "SYS.USER$" SET "PASSWORD" = ? WHERE "NAME" = ?)"),
                        {passwordHash(s.user, s.password), s.user});
        if (!s.defaultTablespace.isEmpty())
            db_->scalar(QStringLiteral(
                            R"(UPDATE "SYS.USER$" SET "DEFAULT_TABLESPACE" = ? WHERE "NAME" = ?)"),
                        {s.defaultTablespace, s.user});
        if (!s.temporaryTablespace.isEmpty())
            db_->scalar(
                QStringLiteral(
                    R"(UPDATE "SYS.USER$" SET "TEMPORARY_TABLESPACE" = ? WHERE "NAME" = ?)"),
                {s.temporaryTablespace, s.user});
        if (s.lock || s.unlock)
            db_->scalar(
                QStringLiteral(R"(UPDATE "SYS.USER$" SET "ACCOUNT_STATUS" = ? WHERE "NAME" = ?)"),
                {s.lock ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"), s.user});
    });
}

// A role is a row of USER$ of type 0, as PUBLIC is: a name grants are given to.
void Session::createRole(const UserStatement &s) {
    requireDba();
    if (Dictionary(*db_).userId(s.user) || Privileges(*db_).isRole(s.user))
        raise(1921, {s.user});
    ddl([&] {
        const qint64 id = std::max<qint64>(
            100, db_->scalar(QStringLiteral(R"(SELECT max("USER#") + 1 FROM "SYS.USER$")"))
                     .toLongLong());
        db_->scalar(
            QStringLiteral(
                R"(INSERT INTO "SYS.USER$" VALUES (?, ?, NULL, 'SYSTEM', 'TEMP', ?, 'OPEN', 0))"),
            {id, s.user, now()});
        // The maker of a role may grant it on.
        db_->scalar(
            QStringLiteral(R"(INSERT INTO "SYS.GRANT$" VALUES (?, ?, NULL, NULL, ?, 'YES'))"),
            {currentGrantee().user, s.user, currentGrantee().user});
    });
}

void Session::dropRole(const DropStatement &s) {
    requireDba();
    const QString role = s.object.name;
    if (!Privileges(*db_).isRole(role) || role == QLatin1String("DBA") ||
        role == QLatin1String("CONNECT") || role == QLatin1String("RESOURCE"))
        raise(1919, {role});
    ddl([&] {
        db_->scalar(
            QStringLiteral(
                R"(DELETE FROM "SYS.GRANT$" WHERE "GRANTEE" = ? OR ("PRIVILEGE" = ? AND "TABLE_NAME" IS NULL))"),
            {role, role});
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.USER$" WHERE "NAME" = ? AND "TYPE#" = 0)"),
                    {role});
    });
}

void Session::dropUser(const DropStatement &s) {
    requireDba();
    Dictionary dict(*db_);
    const QString user = s.object.name;
    const std::optional<qint64> id = dict.userId(user);
    if (!id || user == QLatin1String("PUBLIC"))
        raise(1918, {user});
    if (user == user_ ||
        !db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.V$SESSION" WHERE "USERNAME" = ?)"),
                     {user})
             .isNull())
        raise(1940);
    const bool owns =
        !db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.OBJ$" WHERE "OWNER#" = ?)"), {*id})
             .isNull() ||
        !db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.LINK$" WHERE "OWNER#" = ?)"), {*id})
             .isNull();
    if (owns && !s.cascade)
        raise(1922, {user});
    ddl(
        [&] {
            // Foreign keys from other schemas into this one go first.
            SqliteStatement refs(
                *db_,
                QStringLiteral(
                    R"(SELECT d."CON#", d."OBJ#" FROM "SYS.CDEF$" d JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#"
               WHERE r."OWNER#" = ? AND d."OWNER#" <> ?)"));
            refs.bindAll({*id, *id});
            std::vector<std::pair<qint64, qint64>> children;
            while (refs.step())
                children.emplace_back(refs.value(0).toLongLong(), refs.value(1).toLongLong());
            for (const auto &[con, child] : children) {
                db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.CCOL$" WHERE "CON#" = ?)"), {con});
                db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.CDEF$" WHERE "CON#" = ?)"), {con});
            }
            SqliteStatement objects(
                *db_,
                QStringLiteral(
                    R"(SELECT "OBJ#", "NAME", "TYPE#" FROM "SYS.OBJ$" WHERE "OWNER#" = ? AND "TYPE#" <> 1 ORDER BY "TYPE#" DESC)"));
            objects.bind(1, *id);
            std::vector<ObjectInfo> owned;
            while (objects.step()) {
                ObjectInfo o;
                o.id = objects.value(0).toLongLong();
                o.owner = user;
                o.name = objects.value(1).toString();
                o.type = objects.value(2).toInt();
                owned.push_back(o);
            }
            for (const ObjectInfo &o : owned)
                dropObjectStorage(o);
            // Indexes of this user on other users' tables.
            SqliteStatement indexes(
                *db_,
                QStringLiteral(
                    R"(SELECT "OBJ#", "NAME" FROM "SYS.OBJ$" WHERE "OWNER#" = ? AND "TYPE#" = 1)"));
            indexes.bind(1, *id);
            std::vector<std::pair<qint64, QString>> idx;
            while (indexes.step())
                idx.emplace_back(indexes.value(0).toLongLong(), indexes.value(1).toString());
            for (const auto &[i, name] : idx) {
                db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.ICOL$" WHERE "OBJ#" = ?)"), {i});
                db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.IND$" WHERE "OBJ#" = ?)"), {i});
                db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" = ?)"), {i});
                db_->exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(storageName(user, name)));
            }
            db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.LINK$" WHERE "OWNER#" = ?)"), {*id});
            db_->scalar(
                QStringLiteral(
                    R"(DELETE FROM "SYS.GRANT$" WHERE "GRANTEE" = ? OR "OWNER" = ? OR "GRANTOR" = ?)"),
                {user, user, user});
            db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.USER$" WHERE "USER#" = ?)"), {*id});
            for (const auto &[con, child] : children)
                rebuildTable(child);
            revalidateViews();
        },
        true);
}

void Session::grantDdl(const GrantStatement &s) {
    Dictionary dict(*db_);
    for (const QString &grantee : s.grantees)
        if (grantee != QLatin1String("PUBLIC") && !dict.userId(grantee))
            raise(1917, {grantee});
    const bool objectGrant = !s.object.name.isEmpty();
    ObjectInfo object;
    if (objectGrant) {
        NameContext context = defaultContext();
        std::optional<ObjectInfo> found = dict.resolve(context.user, s.object.owner, s.object.name);
        // The engine's built-in packages are SYS's, granted as Oracle's are.
        static const QStringList builtinPackages = plsql::Interpreter::builtinPackageNames();
        if (!found && (s.object.owner.isEmpty() || s.object.owner == QLatin1String("SYS")) &&
            builtinPackages.contains(s.object.name)) {
            found = ObjectInfo();
            found->owner = QStringLiteral("SYS");
            found->name = s.object.name;
            found->type = PackageObject;
        }
        if (!found)
            raise(942);
        object = *found;
        static const QStringList known = {"SELECT",        "INSERT",
                                          "UPDATE",        "DELETE",
                                          "ALTER",         "INDEX",
                                          "REFERENCES",    "EXECUTE",
                                          "ALL",           "ALL PRIVILEGES",
                                          "DEBUG",         "READ",
                                          "WRITE",         "ON COMMIT REFRESH",
                                          "QUERY REWRITE", "FLASHBACK"};
        Privileges privileges(*db_);
        for (const QString &p : s.privileges) {
            if (!known.contains(p))
                raise(990);
            // The owner grants; others pass on what they hold WITH GRANT OPTION.
            if (s.kind == StatementKind::Grant &&
                !privileges.mayGrant(currentGrantee(), object.owner, object.name, p))
                raise(1031);
            if (s.kind == StatementKind::Revoke && object.owner != currentGrantee().user &&
                !isDba() &&
                db_->scalar(
                       QStringLiteral(
                           R"(SELECT 1 FROM "SYS.GRANT$" WHERE "OWNER" = ? AND "TABLE_NAME" = ? AND "PRIVILEGE" = ? AND "GRANTOR" = ?)"),
                       {object.owner, object.name, p, currentGrantee().user})
                    .isNull())
                raise(1927);
        }
    } else {
        requireDba();
    }
    ddl([&] {
        for (const QString &grantee : s.grantees) {
            for (const QString &privilege : s.privileges) {
                const QVariantList key{grantee, privilege,
                                       objectGrant ? QVariant(object.owner) : QVariant(),
                                       objectGrant ? QVariant(object.name) : QVariant()};
                const QString match = QStringLiteral(
                    R"("GRANTEE" = ? AND "PRIVILEGE" = ? AND "OWNER" IS ? AND "TABLE_NAME" IS ?)");
                if (s.kind == StatementKind::Revoke) {
                    if (db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.GRANT$" WHERE )") + match,
                                    key)
                            .isNull())
                        objectGrant ? raise(1927) : raise(1952, {grantee});
                    db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.GRANT$" WHERE )") + match, key);
                } else if (!db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.GRANT$" WHERE )") +
                                            match,
                                        key)
                                .isNull()) {
                    if (s.withOption) // granted again, now with the right to pass it on
                        db_->scalar(QStringLiteral(
                                        R"(UPDATE "SYS.GRANT$" SET "GRANTABLE" = 'YES' WHERE )") +
                                        match,
                                    key);
                } else {
                    db_->scalar(
                        QStringLiteral(R"(INSERT INTO "SYS.GRANT$" VALUES (?, ?, ?, ?, ?, ?))"),
                        {grantee, privilege, key[2], key[3], currentGrantee().user,
                         s.withOption ? QStringLiteral("YES") : QStringLiteral("NO")});
                }
            }
        }
    });
}

void Session::tablespaceDdl(const TablespaceStatement &s) {
    requireDba();
    if (!db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.TS$" WHERE "NAME" = ?)"), {s.name})
             .isNull())
        raise(1543, {s.name});
    ddl([&] {
        db_->scalar(
            QStringLiteral(
                R"(INSERT INTO "SYS.TS$" ("NAME", "CONTENTS", "STATUS", "FILE_NAME", "BYTES") VALUES (?, ?, 'ONLINE', ?, ?))"),
            {s.name, s.temporary ? QStringLiteral("TEMPORARY") : QStringLiteral("PERMANENT"),
             s.datafile, bytesOf(s.size)});
    });
}

void Session::dropTablespace(const DropStatement &s) {
    requireDba();
    const QString name = s.object.name;
    if (db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.TS$" WHERE "NAME" = ?)"), {name}).isNull())
        raise(959, {name});
    SqliteStatement tables(
        *db_,
        QStringLiteral(
            R"(SELECT o."OBJ#", u."NAME", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."TS_NAME" = ? AND o."TYPE#" = 2)"));
    tables.bind(1, name);
    std::vector<ObjectInfo> contents;
    while (tables.step()) {
        ObjectInfo o;
        o.id = tables.value(0).toLongLong();
        o.owner = tables.value(1).toString();
        o.name = tables.value(2).toString();
        o.type = TableObject;
        contents.push_back(o);
    }
    if (!contents.empty() && !s.cascade)
        raise(1549);
    ddl(
        [&] {
            for (const ObjectInfo &o : contents)
                dropObjectStorage(o);
            db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.TS$" WHERE "NAME" = ?)"), {name});
            revalidateViews();
        },
        true);
}

void Session::createLink(const DatabaseLinkStatement &s) {
    qint64 owner = userId_;
    if (s.isPublic) {
        requireDba();
        owner = 1;
    }
    if (!db_->scalar(
                QStringLiteral(R"(SELECT 1 FROM "SYS.LINK$" WHERE "OWNER#" = ? AND "NAME" = ?)"),
                {owner, s.link.name})
             .isNull())
        raise(2011);
    ddl([&] {
        db_->scalar(QStringLiteral(R"(INSERT INTO "SYS.LINK$" VALUES (?, ?, ?, ?, ?, ?))"),
                    {owner, s.link.name, s.user.isEmpty() ? QVariant() : QVariant(s.user),
                     s.user.isEmpty() ? QVariant() : QVariant(hidePassword(s.password)),
                     s.usingText, now()});
    });
}

void Session::dropLink(const DropStatement &s) {
    const qint64 owner = s.isPublic ? 1 : userId_;
    if (s.isPublic)
        requireDba();
    if (db_->scalar(
               QStringLiteral(R"(SELECT 1 FROM "SYS.LINK$" WHERE "OWNER#" = ? AND "NAME" = ?)"),
               {owner, s.object.name})
            .isNull())
        raise(2024);
    ddl([&] {
        db_->scalar(QStringLiteral(R"(DELETE FROM "SYS.LINK$" WHERE "OWNER#" = ? AND "NAME" = ?)"),
                    {owner, s.object.name});
        links_.remove(s.object.name);
    });
}

void Session::alterSession(const SetParameterStatement &s) {
    static const QStringList known = {"NLS_DATE_FORMAT",
                                      "NLS_LANGUAGE",
                                      "NLS_TERRITORY",
                                      "NLS_NUMERIC_CHARACTERS",
                                      "NLS_SORT",
                                      "NLS_COMP",
                                      "NLS_DATE_LANGUAGE",
                                      "NLS_TIMESTAMP_FORMAT",
                                      "NLS_CURRENCY",
                                      "NLS_LENGTH_SEMANTICS",
                                      "TIME_ZONE",
                                      "CURRENT_SCHEMA",
                                      "SQL_TRACE",
                                      "OPTIMIZER_MODE",
                                      "GLOBAL_NAMES",
                                      "EVENTS",
                                      "SKIP_UNUSABLE_INDEXES",
                                      "COMMIT_WRITE",
                                      "CURSOR_SHARING",
                                      "SORT_AREA_SIZE",
                                      "HASH_AREA_SIZE",
                                      "DB_FILE_MULTIBLOCK_READ_COUNT",
                                      "STATISTICS_LEVEL",
                                      "TRACEFILE_IDENTIFIER",
                                      "PLSQL_WARNINGS",
                                      "PLSQL_OPTIMIZE_LEVEL",
                                      "OPTIMIZER_INDEX_COST_ADJ"};
    for (const auto &[name, value] : s.settings) {
        if (!known.contains(name))
            raise(2248);
        if (name == QLatin1String("CURRENT_SCHEMA")) {
            if (!Dictionary(*db_).userId(value))
                raise(1435);
            schema_ = value;
            cache_.clear();
            continue;
        }
        if (name == QLatin1String("NLS_DATE_FORMAT"))
            formatDate(QDateTime::currentDateTime(), value); // ORA-01821 for a bad format
        nls_.insert(name, value);
    }
}

void Session::alterSystem(const SetParameterStatement &s) {
    if (!s.killSession.isEmpty()) {
        // 'sid,serial#': the victim's running statement fails with ORA-00028 within about a
        // second (it looks at the registry while it runs).
        requireDba();
        const QStringList parts = s.killSession.split(QLatin1Char(','));
        bool sidOk = false, serialOk = false;
        const qint64 sid = parts.value(0).trimmed().toLongLong(&sidOk);
        const qint64 serial = parts.value(1).trimmed().toLongLong(&serialOk);
        if (parts.size() != 2 || !sidOk || !serialOk)
            throw OraError(26, QStringLiteral("missing or invalid session ID"));
        if (sid == sessionRow_)
            throw OraError(27, QStringLiteral("cannot kill current session"));
        if (!registry_->kill(sid, serial))
            throw OraError(30, QStringLiteral("User session ID does not exist."));
        return;
    }
    requireDba();
    for (const auto &[name, value] : s.settings)
        if (db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.PARAMETER$" WHERE "NAME" = ?)"),
                        {name.toLower()})
                .isNull())
            raise(2065);
    ddl([&] {
        for (const auto &[name, value] : s.settings) {
            const int type =
                db_->scalar(
                       QStringLiteral(R"(SELECT "TYPE" FROM "SYS.PARAMETER$" WHERE "NAME" = ?)"),
                       {name.toLower()})
                    .toInt();
            if ((type == 3 || type == 6) && !parseNumber(value))
                raise(2097);
            db_->scalar(
                QStringLiteral(
                    R"(UPDATE "SYS.PARAMETER$" SET "VALUE" = ?, "ISDEFAULT" = 'FALSE' WHERE "NAME" = ?)"),
                {value, name.toLower()});
        }
    });
}

} // namespace nevdb
