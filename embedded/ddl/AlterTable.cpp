// ALTER TABLE: one function per action; the dictionary changes its rows, then the table is made
// again from it.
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

} // namespace nevdb
