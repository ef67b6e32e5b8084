// Constraints: primary keys, unique keys, foreign keys, checks and NOT NULL into the dictionary,
// with the indexes that enforce keys.
#include "DdlHelpers.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/catalog/Privileges.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/session/Session.h"
#include "embedded/sql/Parser.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <cmath>

namespace nevdb {

using namespace ddl;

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

} // namespace nevdb
