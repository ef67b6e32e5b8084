// CREATE and DROP INDEX.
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
        QStringList written;
        for (const QString &c : s.columns)
            written.append(table.column(c) ? QLatin1Char('"') + c + QLatin1Char('"') : c);
        dict.addIndex(id, table.id, s.unique,
                      s.tablespace.isEmpty() ? QVariant() : QVariant(s.tablespace), written,
                      s.descending);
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
        Dictionary(*db_).dropIndex(id.toLongLong());
        db_->exec(QStringLiteral("DROP INDEX %1").arg(storageName(owner, s.object.name)));
    });
}

} // namespace nevdb
