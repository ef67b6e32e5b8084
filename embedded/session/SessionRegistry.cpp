#include "SessionRegistry.h"

#include "embedded/Values.h"
#include "embedded/storage/DataDirectory.h"

#include <QHostInfo>
#include <csignal>
#include <unistd.h>

namespace nevdb {

QString SessionRegistry::fileFor(const QString &databaseFile) {
    return fileBeside(databaseFile, QStringLiteral(".sessions.db"));
}

SessionRegistry::SessionRegistry(const QString &databaseFile) : db_(fileFor(databaseFile)) {
    db_.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    db_.exec(QStringLiteral(
        R"(CREATE TABLE IF NOT EXISTS "SESSION$" ("SID" INTEGER PRIMARY KEY, "SERIAL#" NUMBER, "AUDSID" NUMBER,
           "USER#" NUMBER, "USERNAME" TEXT, "SCHEMA#" NUMBER, "SCHEMANAME" TEXT, "MACHINE" TEXT, "PROGRAM" TEXT,
           "PROCESS" TEXT, "STATUS" TEXT, "LOGON_TIME" TEXT);
           CREATE TABLE IF NOT EXISTS "COUNTER$" ("NAME" TEXT PRIMARY KEY, "VALUE" NUMBER))"));
}

SessionRegistry::Entry SessionRegistry::add(qint64 userId, const QString &user,
                                            const QString &program) {
    const QString machine = QHostInfo::localHostName();
    Entry entry;
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QList<qint64> gone;
        {
            SqliteStatement stale(
                db_,
                QStringLiteral(R"(SELECT "SID", "PROCESS" FROM "SESSION$" WHERE "MACHINE" = ?)"));
            stale.bind(1, machine);
            while (stale.step()) {
                const pid_t pid = pid_t(stale.value(1).toLongLong());
                if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                    gone.append(stale.value(0).toLongLong());
            }
        }
        for (qint64 sid : gone)
            db_.scalar(QStringLiteral(R"(DELETE FROM "SESSION$" WHERE "SID" = ?)"), {sid});
        auto next = [&](const QString &counter) {
            db_.scalar(
                QStringLiteral(
                    R"(INSERT INTO "COUNTER$" VALUES (?, 1) ON CONFLICT("NAME") DO UPDATE SET "VALUE" = "VALUE" + 1)"),
                {counter});
            return db_
                .scalar(QStringLiteral(R"(SELECT "VALUE" FROM "COUNTER$" WHERE "NAME" = ?)"),
                        {counter})
                .toLongLong();
        };
        entry.audsid = next(QStringLiteral("AUDSID"));
        entry.serial = next(QStringLiteral("SERIAL#"));
        SqliteStatement s(
            db_,
            QStringLiteral(
                R"(INSERT INTO "SESSION$" ("SERIAL#", "AUDSID", "USER#", "USERNAME", "SCHEMA#", "SCHEMANAME", "MACHINE",
               "PROGRAM", "PROCESS", "STATUS", "LOGON_TIME") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'INACTIVE', ?))"));
        s.bindAll({entry.serial, entry.audsid, userId, user, userId, user, machine, program,
                   qint64(::getpid()), dateText(QDateTime::currentDateTime())});
        s.step();
        entry.sid = db_.lastInsertRowId();
        db_.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        db_.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return entry;
}

void SessionRegistry::remove(qint64 sid) {
    db_.scalar(QStringLiteral(R"(DELETE FROM "SESSION$" WHERE "SID" = ?)"), {sid});
}

bool SessionRegistry::kill(qint64 sid, qint64 serial) {
    db_.scalar(
        QStringLiteral(
            R"(UPDATE "SESSION$" SET "STATUS" = 'KILLED' WHERE "SID" = ? AND "SERIAL#" = ?)"),
        {sid, serial});
    return db_.changes() > 0;
}

bool SessionRegistry::isKilled(qint64 sid) {
    return db_.scalar(QStringLiteral(R"(SELECT "STATUS" FROM "SESSION$" WHERE "SID" = ?)"), {sid})
               .toString() == QLatin1String("KILLED");
}

QString SessionRegistry::viewSql(const QString &schema) {
    return QStringLiteral(
               R"(SELECT s."SID" AS "SID", s."SERIAL#" AS "SERIAL#", s."AUDSID" AS "AUDSID", s."USER#" AS "USER#",
        s."USERNAME" AS "USERNAME", s."SCHEMA#" AS "SCHEMA#", s."SCHEMANAME" AS "SCHEMANAME", s."MACHINE" AS "MACHINE",
        s."PROGRAM" AS "PROGRAM", s."PROCESS" AS "PROCESS", s."STATUS" AS "STATUS", s."LOGON_TIME" AS "LOGON_TIME",
        'USER' AS "TYPE" FROM %1."SESSION$" s)")
        .arg(schema);
}

} // namespace nevdb
