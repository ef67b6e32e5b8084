// CREATE and DROP DATABASE LINK.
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
        linkState_.attached.remove(s.object.name);
    });
}

} // namespace nevdb
