#include "InDoubt.h"

#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/catalog/Dictionary.h"
#include "embedded/storage/FaultInjection.h"
#include "embedded/storage/RedoLog.h"
#include "embedded/storage/Sqlite.h"
#include "embedded/translate/SqlFunctions.h"

#include <QDateTime>
#include <memory>
#include <vector>

namespace nevdb {

namespace {

struct Pending {
    QString transaction, database;
    QByteArray redo;
};

std::vector<Pending> pendingOf(SqliteConnection &coordinator) {
    std::vector<Pending> pending;
    SqliteStatement s(
        coordinator,
        QStringLiteral(R"(SELECT "GLOBAL_TRAN_ID", "DB", "REDO" FROM main."SYS.PENDING_TRANS$"
                                     ORDER BY "FAIL_TIME", "GLOBAL_TRAN_ID")"));
    while (s.step())
        pending.push_back({s.value(0).toString(), s.value(1).toString(), s.value(2).toByteArray()});
    return pending;
}

// True when the part was found committed, false when it was made again now.
bool finishPart(SqliteConnection &part, const QString &coordinatorSid, const Pending &p) {
    part.exec(QStringLiteral("BEGIN IMMEDIATE"));
    bool committed = false;
    try {
        committed =
            !part.scalar(QStringLiteral(
                             R"(SELECT 1 FROM main."SYS.TRAN_DONE$" WHERE "GLOBAL_TRAN_ID" = ?)"),
                         {p.transaction})
                 .isNull();
        if (!committed) {
            RedoLog::replay(part, p.redo);
            part.scalar(QStringLiteral(R"(INSERT INTO main."SYS.TRAN_DONE$" VALUES (?, ?, ?))"),
                        {p.transaction, coordinatorSid, dateText(QDateTime::currentDateTime())});
            fault::step("in-doubt part made again");
        }
        part.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        part.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return committed;
}

} // namespace

InDoubtOutcome resolveInDoubt(const DataDirectory &directory, const QString &sid,
                              SqliteConnection &coordinator, int waitMilliseconds,
                              const QString &only) {
    InDoubtOutcome outcome;
    for (const Pending &p : pendingOf(coordinator)) {
        if (!only.isEmpty() && p.transaction != only)
            continue;
        if (!directory.exists(p.database)) {
            ++outcome.remaining;
            continue;
        }
        std::unique_ptr<SqliteConnection> part;
        try {
            part = std::make_unique<SqliteConnection>(directory.fileOf(p.database));
            // No trigger of the engine fires in a replay (it has no session) and foreign keys
            // stay off (SQLite's default): what they did is in the redo.
            registerFunctions(*part, nullptr);
            upgradeDictionary(*part);
            sqlite3_busy_timeout(part->handle(), waitMilliseconds);
            (finishPart(*part, sid, p) ? outcome.confirmed : outcome.completed)++;
        } catch (const OraError &) {
            ++outcome.remaining; // busy or failing there: the next attempt tries again
            continue;
        }
        coordinator.scalar(
            QStringLiteral(
                R"(DELETE FROM main."SYS.PENDING_TRANS$" WHERE "GLOBAL_TRAN_ID" = ? AND "DB" = ?)"),
            {p.transaction, p.database});
        fault::step("in-doubt decision forgotten");
        // The part's row is needed no more; a later distributed commit there sweeps it when
        // it cannot be removed now.
        try {
            part->scalar(
                QStringLiteral(R"(DELETE FROM main."SYS.TRAN_DONE$" WHERE "GLOBAL_TRAN_ID" = ?)"),
                {p.transaction});
        } catch (const OraError &) {
        }
    }
    return outcome;
}

} // namespace nevdb
