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

// The key of another table that a foreign key references: the columns it names, else the
// parent's primary key (ORA-02270 when no key has them).
QVariant Session::referencedKey(const ObjectInfo &table, const ConstraintDef &c) {
    Dictionary dict(*db_);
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
        const std::optional<qint64> pk = dict.primaryKeyOf(parent.id);
        if (!pk)
            raise(2270);
        refColumns = dict.constraintColumns(*pk);
    }
    if (refColumns.size() != c.columns.size())
        throw OraError(
            2256, QStringLiteral("number of referencing columns must match referenced columns"));
    const std::optional<qint64> key = dict.keyWithColumns(parent.id, refColumns);
    if (!key)
        raise(2270);
    return *key;
}

// The index that enforces a primary or unique key. An index of that name made before on this
// table becomes the key's index, as Oracle takes it over (installation scripts create the
// index first, then the constraint); unlike Oracle, dropping the constraint later drops it too.
// One of that name on another table makes the name taken. USING INDEX names the index itself.
void Session::addKeyIndex(const ObjectInfo &table, const ConstraintDef &c) {
    const QString indexName = c.usingIndex.isEmpty() ? c.name : c.usingIndex;
    const QVariantList existing = db_->row(
        QStringLiteral(
            R"(SELECT i."BO#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                   JOIN "SYS.IND$" i ON i."OBJ#" = o."OBJ#" WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" = 1)"),
        {table.owner, indexName});
    if (!c.usingIndex.isEmpty()) { // USING INDEX name: that index, which must be this table's
        if (existing.isEmpty())
            raise(1418);
        if (existing[0].toLongLong() != table.id)
            raise(14196);
        return;
    }
    if (!existing.isEmpty()) {
        if (existing[0].toLongLong() != table.id)
            raise(955);
        return;
    }
    // The index Oracle creates to enforce the key, for the dictionary.
    Dictionary dict(*db_);
    const qint64 index = dict.addObject(table.owner, c.name, IndexObject);
    dict.addIndex(index, table.id, true, dict.objectTablespace(table.id), c.columns, {});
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
    if (c.type == 'P' && dict.primaryKeyOf(table.id))
        raise(2260);
    if ((c.type == 'P' || c.type == 'U') && dict.keyWithColumns(table.id, c.columns))
        raise(2261);
    const QVariant referenced = c.type == 'R' ? referencedKey(table, c) : QVariant();
    if (c.type == 'C' && c.check)
        Translator(*this).tableExpression(*c.check, table); // names must resolve
    dict.addConstraintRows(
        ownerId, c.name, table.id, QLatin1Char(c.type),
        c.condition.isEmpty() ? QVariant() : QVariant(c.condition), referenced,
        c.type == 'R'
            ? QVariant(c.deleteRule.isEmpty() ? QStringLiteral("NO ACTION") : c.deleteRule)
            : QVariant(),
        c.disabled, generated, c.defer, c.columns);
    if (c.notNull)
        dict.setColumnNotNull(table.id, c.columns.value(0));
    if (c.type == 'P') // key columns are mandatory
        for (const QString &col : c.columns)
            dict.setColumnNotNull(table.id, col);
    if (c.type == 'P' || c.type == 'U')
        addKeyIndex(table, c);
}

} // namespace nevdb
