// Users and roles: CREATE, ALTER and DROP USER (with CASCADE), CREATE and DROP ROLE.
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

void Session::userDdl(const UserStatement &s) {
    Dictionary dict(*db_);
    auto checkTablespace = [&](const QString &name) {
        if (!name.isEmpty() && !dict.tablespaceExists(name))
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
            dict.addUser(s.user, passwordHash(s.user, s.password), s.defaultTablespace,
                         s.temporaryTablespace, s.lock);
        });
        return;
    }
    if (!dict.userId(s.user))
        raise(1918, {s.user});
    if (s.user != user_)
        requireDba();
    ddl([&] {
        if (s.hasPassword)
            dict.setUserField(s.user, "PASSWORD", passwordHash(s.user, s.password));
        if (!s.defaultTablespace.isEmpty())
            dict.setUserField(s.user, "DEFAULT_TABLESPACE", s.defaultTablespace);
        if (!s.temporaryTablespace.isEmpty())
            dict.setUserField(s.user, "TEMPORARY_TABLESPACE", s.temporaryTablespace);
        if (s.lock || s.unlock)
            dict.setUserField(s.user, "ACCOUNT_STATUS",
                              s.lock ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"));
    });
}

// A role is a row of USER$ of type 0, as PUBLIC is: a name grants are given to.
void Session::createRole(const UserStatement &s) {
    requireDba();
    if (Dictionary(*db_).userId(s.user) || Privileges(*db_).isRole(s.user))
        raise(1921, {s.user});
    ddl([&] { Dictionary(*db_).addRole(s.user, currentGrantee().user); });
}

void Session::dropRole(const DropStatement &s) {
    requireDba();
    const QString role = s.object.name;
    if (!Privileges(*db_).isRole(role) || role == QLatin1String("DBA") ||
        role == QLatin1String("CONNECT") || role == QLatin1String("RESOURCE"))
        raise(1919, {role});
    ddl([&] { Dictionary(*db_).dropRole(role); });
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
            const std::vector<std::pair<qint64, qint64>> children = dict.foreignKeysIntoOwner(*id);
            for (const auto &[con, child] : children)
                dict.dropConstraintRows(con);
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
                dict.dropIndex(i);
                db_->exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(storageName(user, name)));
            }
            dict.dropUserRows(*id, user);
            for (const auto &[con, child] : children)
                rebuildTable(child);
            revalidateViews();
        },
        true);
}

} // namespace nevdb
