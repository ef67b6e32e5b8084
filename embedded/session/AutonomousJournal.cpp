#include "AutonomousJournal.h"

#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/catalog/Dictionary.h"
#include "embedded/storage/DataDirectory.h"
#include "embedded/storage/FaultInjection.h"
#include "embedded/storage/RedoLog.h"
#include "embedded/translate/SqlFunctions.h"

#include <QDateTime>
#include <QFile>
#include <sqlite3.h>

namespace nevdb {

QString AutonomousJournal::fileFor(const QString &databaseFile) {
    return fileBeside(databaseFile, QStringLiteral(".autonomous.db"));
}

bool AutonomousJournal::isDone(SqliteConnection &db, const QString &id) {
    return !db.scalar(QStringLiteral(
                          R"(SELECT 1 FROM main."SYS.TRAN_DONE$" WHERE "GLOBAL_TRAN_ID" = ?)"),
                      {id})
                .isNull();
}

void AutonomousJournal::markDone(SqliteConnection &db, const QString &id) {
    db.scalar(QStringLiteral(R"(INSERT INTO main."SYS.TRAN_DONE$" VALUES (?, 'AUTONOMOUS', ?))"),
              {id, dateText(QDateTime::currentDateTime())});
}

void AutonomousJournal::forgetDone(SqliteConnection &db, const QString &id) {
    db.scalar(QStringLiteral(R"(DELETE FROM main."SYS.TRAN_DONE$" WHERE "GLOBAL_TRAN_ID" = ?)"),
              {id});
}

namespace {
// The journal holds rows of the database: its owner's alone, as the database is.
QString ownersFile(const QString &file) {
    if (!QFile::exists(file)) {
        QFile made(file);
        if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            made.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return file;
}
} // namespace

AutonomousJournal::AutonomousJournal(const QString &databaseFile)
    : db_(ownersFile(fileFor(databaseFile))) {
    sqlite3_busy_timeout(db_.handle(), 60000);
    db_.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    db_.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    db_.exec(QStringLiteral(
        R"(CREATE TABLE IF NOT EXISTS "PENDING$" ("ID" TEXT PRIMARY KEY, "REDO" BLOB NOT NULL,
           "PID" INTEGER NOT NULL, "START" INTEGER NOT NULL, "MADE" TEXT NOT NULL))"));
}

void AutonomousJournal::add(const Entry &entry) {
    const ProcessIdentity self = currentProcess();
    db_.scalar(
        QStringLiteral(R"(INSERT INTO "PENDING$" VALUES (?, ?, ?, ?, ?))"),
        {entry.id, entry.redo, self.pid, self.start, dateText(QDateTime::currentDateTime())});
    fault::step("autonomous commit");
}

void AutonomousJournal::remove(const QString &id) {
    db_.scalar(QStringLiteral(R"(DELETE FROM "PENDING$" WHERE "ID" = ?)"), {id});
}

std::vector<AutonomousJournal::Entry> AutonomousJournal::orphans() {
    std::vector<Entry> found;
    SqliteStatement s(
        db_, QStringLiteral(
                 R"(SELECT "ID", "REDO", "PID", "START" FROM "PENDING$" ORDER BY "MADE", rowid)"));
    while (s.step())
        if (!isRunning({s.value(2).toLongLong(), s.value(3).toLongLong()}))
            found.push_back({s.value(0).toString(), s.value(1).toByteArray()});
    return found;
}

std::vector<AutonomousJournal::Entry>
settleAutonomous(const QString &databaseFile, AutonomousJournal &journal,
                 const std::vector<AutonomousJournal::Entry> &entries, int waitMilliseconds) {
    if (entries.empty())
        return {};
    size_t settled = 0;
    try {
        SqliteConnection db(databaseFile);
        registerFunctions(db, nullptr);
        upgradeDictionary(db);
        sqlite3_busy_timeout(db.handle(), waitMilliseconds);
        for (; settled < entries.size(); ++settled) {
            const AutonomousJournal::Entry &e = entries[settled];
            db.exec(QStringLiteral("BEGIN IMMEDIATE"));
            try {
                if (!AutonomousJournal::isDone(db, e.id)) {
                    RedoLog::replay(db, e.redo);
                    AutonomousJournal::markDone(db, e.id);
                    fault::step("autonomous commit made again");
                }
                db.exec(QStringLiteral("COMMIT"));
            } catch (...) {
                db.exec(QStringLiteral("ROLLBACK"));
                throw;
            }
            journal.remove(e.id);
            fault::step("autonomous commit settled");
            // The row was needed only as long as the entry was there.
            try {
                AutonomousJournal::forgetDone(db, e.id);
            } catch (const OraError &) {
            }
        }
    } catch (const OraError &) {
        // Busy (or failing) now: what is not settled stays in the journal for the next try.
    }
    return {entries.begin() + qsizetype(settled), entries.end()};
}

QSet<QString> AutonomousJournal::ids() {
    QSet<QString> found;
    SqliteStatement s(db_, QStringLiteral(R"(SELECT "ID" FROM "PENDING$")"));
    while (s.step())
        found.insert(s.value(0).toString());
    return found;
}

void settleOrphanedAutonomous(const QString &databaseFile, int waitMilliseconds) {
    if (!QFile::exists(AutonomousJournal::fileFor(databaseFile)))
        return;
    AutonomousJournal journal(databaseFile);
    settleAutonomous(databaseFile, journal, journal.orphans(), waitMilliseconds);
    // TRAN_DONE$ rows whose entry is gone (a process died between the two) are needed no
    // more. The rows are read first: an entry is written before its row is committed, so
    // one whose row is seen and whose entry is not was settled.
    SqliteConnection db(databaseFile);
    QStringList done;
    {
        SqliteStatement s(db, QStringLiteral(R"(SELECT "GLOBAL_TRAN_ID" FROM main."SYS.TRAN_DONE$"
                                                WHERE "COORDINATOR" = 'AUTONOMOUS')"));
        while (s.step())
            done.append(s.value(0).toString());
    }
    if (done.isEmpty())
        return;
    const QSet<QString> pending = journal.ids();
    sqlite3_busy_timeout(db.handle(), waitMilliseconds);
    for (const QString &id : done)
        if (!pending.contains(id))
            AutonomousJournal::forgetDone(db, id);
}

} // namespace nevdb
