// CREATE and DROP TABLESPACE.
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

void Session::tablespaceDdl(const TablespaceStatement &s) {
    requireDba();
    Dictionary dict(*db_);
    if (dict.tablespaceExists(s.name))
        raise(1543, {s.name});
    ddl([&] { dict.addTablespace(s.name, s.temporary, s.datafile, bytesOf(s.size)); });
}

void Session::dropTablespace(const DropStatement &s) {
    requireDba();
    const QString name = s.object.name;
    Dictionary dict(*db_);
    if (!dict.tablespaceExists(name))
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
            dict.dropTablespace(name);
            revalidateViews();
        },
        true);
}

} // namespace nevdb
