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

} // namespace nevdb
