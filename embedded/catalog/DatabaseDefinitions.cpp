// The dictionary rows of the database as a whole that DDL makes and drops: users and roles,
// database links, tablespaces and parameters.
#include "Dictionary.h"

#include "embedded/Values.h"

#include <QDateTime>

namespace nevdb {

namespace {
QString now() {
    return dateText(QDateTime::currentDateTime());
}

// User numbers below 100 are the database's own users'.
qint64 nextUserNumber(SqliteConnection &db, const Dictionary &dictionary) {
    return std::max<qint64>(
        100,
        db.scalar(dictionary.sql(QStringLiteral(R"(SELECT max("USER#") + 1 FROM "SYS.USER$")")))
            .toLongLong());
}
} // namespace

void Dictionary::addUser(const QString &name, const QString &passwordHash,
                         const QString &defaultTablespace, const QString &temporaryTablespace,
                         bool locked) {
    db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.USER$" VALUES (?, ?, ?, ?, ?, ?, ?, 1))")),
               {nextUserNumber(db_, *this), name, passwordHash,
                defaultTablespace.isEmpty() ? QStringLiteral("USERS") : defaultTablespace,
                temporaryTablespace.isEmpty() ? QStringLiteral("TEMP") : temporaryTablespace, now(),
                locked ? QStringLiteral("LOCKED") : QStringLiteral("OPEN")});
}

void Dictionary::addRole(const QString &role, const QString &maker) {
    db_.scalar(
        sql(QStringLiteral(
            R"(INSERT INTO "SYS.USER$" VALUES (?, ?, NULL, 'SYSTEM', 'TEMP', ?, 'OPEN', 0))")),
        {nextUserNumber(db_, *this), role, now()});
    db_.scalar(
        sql(QStringLiteral(R"(INSERT INTO "SYS.GRANT$" VALUES (?, ?, NULL, NULL, ?, 'YES'))")),
        {maker, role, maker});
}

void Dictionary::setUserField(const QString &user, const char *field, const QVariant &value) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.USER$" SET "%1" = ? WHERE "NAME" = ?)")
                       .arg(QLatin1String(field))),
               {value, user});
}

void Dictionary::dropRole(const QString &role) {
    db_.scalar(
        sql(QStringLiteral(
            R"(DELETE FROM "SYS.GRANT$" WHERE "GRANTEE" = ? OR ("PRIVILEGE" = ? AND "TABLE_NAME" IS NULL))")),
        {role, role});
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.USER$" WHERE "NAME" = ? AND "TYPE#" = 0)")),
               {role});
}

void Dictionary::dropUserRows(qint64 userId, const QString &user) {
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.LINK$" WHERE "OWNER#" = ?)")), {userId});
    db_.scalar(
        sql(QStringLiteral(
            R"(DELETE FROM "SYS.GRANT$" WHERE "GRANTEE" = ? OR "OWNER" = ? OR "GRANTOR" = ?)")),
        {user, user, user});
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.USER$" WHERE "USER#" = ?)")), {userId});
}

bool Dictionary::linkExists(qint64 ownerId, const QString &name) {
    return !db_.scalar(sql(QStringLiteral(
                           R"(SELECT 1 FROM "SYS.LINK$" WHERE "OWNER#" = ? AND "NAME" = ?)")),
                       {ownerId, name})
                .isNull();
}

void Dictionary::addLink(qint64 ownerId, const QString &name, const QVariant &user,
                         const QVariant &hiddenPassword, const QString &usingText) {
    db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.LINK$" VALUES (?, ?, ?, ?, ?, ?))")),
               {ownerId, name, user, hiddenPassword, usingText, now()});
}

void Dictionary::dropLink(qint64 ownerId, const QString &name) {
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.LINK$" WHERE "OWNER#" = ? AND "NAME" = ?)")),
               {ownerId, name});
}

bool Dictionary::tablespaceExists(const QString &name) {
    return !db_.scalar(sql(QStringLiteral(R"(SELECT 1 FROM "SYS.TS$" WHERE "NAME" = ?)")), {name})
                .isNull();
}

void Dictionary::addTablespace(const QString &name, bool temporary, const QString &file,
                               qint64 bytes) {
    db_.scalar(
        sql(QStringLiteral(
            R"(INSERT INTO "SYS.TS$" ("NAME", "CONTENTS", "STATUS", "FILE_NAME", "BYTES") VALUES (?, ?, 'ONLINE', ?, ?))")),
        {name, temporary ? QStringLiteral("TEMPORARY") : QStringLiteral("PERMANENT"), file, bytes});
}

void Dictionary::dropTablespace(const QString &name) {
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.TS$" WHERE "NAME" = ?)")), {name});
}

int Dictionary::parameterType(const QString &name) {
    return db_
        .scalar(sql(QStringLiteral(R"(SELECT "TYPE" FROM "SYS.PARAMETER$" WHERE "NAME" = ?)")),
                {name.toLower()})
        .toInt();
}

void Dictionary::setParameter(const QString &name, const QString &value) {
    db_.scalar(
        sql(QStringLiteral(
            R"(UPDATE "SYS.PARAMETER$" SET "VALUE" = ?, "ISDEFAULT" = 'FALSE' WHERE "NAME" = ?)")),
        {value, name.toLower()});
}

} // namespace nevdb
