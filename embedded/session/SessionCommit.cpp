// Commits of a session: its own database's, and the two-phase commit of work that changed
// linked databases too.
//
// Every part is asked whether it can commit (no deferred foreign key still violated). The
// database written first in the transaction decides: its session keeps no redo (so work
// that stays in one database pays nothing), every database written after it does from its
// first row. The decider writes its decision in its own transaction: one SYS.PENDING_TRANS$
// row per other database, holding the redo of that database's part; each part writes a
// SYS.TRAN_DONE$ row in its own transaction. The decider's COMMIT is the decision; the parts
// commit after it, and the decision is forgotten last. A crash before the decision loses
// every part (none was committed); a crash after it leaves the decision in the decider's
// database, and resolveInDoubt finishes there what the parts did not commit, from their redo.

#include "InDoubt.h"
#include "Session.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/storage/FaultInjection.h"
#include "embedded/storage/RedoLog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace nevdb {

namespace {
OraError foreignKeyRefused() {
    return OraError(2091, QStringLiteral("transaction rolled back\nORA-02291: integrity "
                                         "constraint violated - parent key not found"));
}
} // namespace

void Session::commitOwn() {
    if (transaction_.open) {
        try {
            db_->exec(QStringLiteral("COMMIT"));
        } catch (const SqliteFailure &f) {
            if (!f.sqliteText().startsWith(QLatin1String("FOREIGN KEY constraint failed")))
                throw;
            // A deferred foreign key found at COMMIT: the transaction is undone, as Oracle does.
            rollbackOwn();
            throw foreignKeyRefused();
        }
    }
    transaction_.open = false;
    ++transaction_.ended;
    if (transaction_.foreignKeysDeferred) { // the transaction's end undeferred them
        transaction_.foreignKeysDeferred = false;
        statementsCompiledAgain();
    }
    settleCommittedAutonomous();
}

void Session::rollbackOwn() {
    if (transaction_.open && !sqlite3_get_autocommit(db_->handle()))
        db_->exec(QStringLiteral("ROLLBACK"));
    transaction_.open = false;
    ++transaction_.ended;
    if (transaction_.foreignKeysDeferred) {
        transaction_.foreignKeysDeferred = false;
        statementsCompiledAgain();
    }
    settleCommittedAutonomous();
}

void Session::collectWriters(std::vector<Session *> &writers) {
    for (const auto &[name, remote] : linkState_.sessions) {
        if (remote.get() == this)
            continue;
        if (remote->transaction_.open)
            writers.push_back(remote.get());
        remote->collectWriters(writers);
    }
}

bool Session::foreignKeysUnresolved() const {
    int current = 0, highest = 0;
    sqlite3_db_status(db_->handle(), SQLITE_DBSTATUS_DEFERRED_FKS, &current, &highest, 0);
    return transaction_.open && current > 0;
}

bool Session::writingBesides(const Session *self) const {
    if (this != self && transaction_.open)
        return true;
    for (const auto &[name, remote] : linkState_.sessions)
        if (remote.get() != this && remote->writingBesides(self))
            return true;
    return false;
}

void Session::commitDistributed(const std::vector<Session *> &others) {
    std::vector<Session *> writers = others;
    if (transaction_.open)
        writers.insert(writers.begin(), this);
    // Prepare: a part that could not commit undoes all of them.
    bool refused = false;
    for (const Session *s : writers)
        refused = refused || s->foreignKeysUnresolved();
    if (refused) {
        rollback();
        throw foreignKeyRefused();
    }
    Session *decider = nullptr;
    for (Session *s : writers)
        if (!decider && !s->db_->redo())
            decider = s;
    std::vector<Session *> parts;
    for (Session *s : writers)
        if (s != decider)
            parts.push_back(s);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString now = dateText(QDateTime::currentDateTime());
    try {
        if (!decider) { // every part kept its redo: this database decides
            decider = this;
            beginIfNeeded();
        }
        SqliteConnection &decision = *decider->db_;
        for (const Session *s : parts) {
            const RedoLog *redo = s->db_->redo();
            decision.scalar(
                QStringLiteral(
                    R"(INSERT INTO main."SYS.PENDING_TRANS$" VALUES (?, ?, 'committed', ?, ?, NULL))"),
                {id, s->sid_, redo ? redo->serialize() : QByteArray(), now});
        }
        // The TRAN_DONE$ rows of the decider's earlier decisions that are forgotten go. Safe
        // under the write locks this transaction holds: a part committed there was decided
        // before, and that decision is still recorded or already forgotten.
        QJsonArray pending;
        {
            SqliteStatement s(
                decision,
                QStringLiteral(R"(SELECT "GLOBAL_TRAN_ID" FROM main."SYS.PENDING_TRANS$")"));
            while (s.step())
                pending.append(s.value(0).toString());
        }
        const QString stillPending =
            QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact));
        for (Session *s : parts) {
            s->db_->scalar(
                QStringLiteral(
                    R"(DELETE FROM main."SYS.TRAN_DONE$" WHERE "COORDINATOR" = ? AND "GLOBAL_TRAN_ID" NOT IN (SELECT value FROM json_each(?)))"),
                {decider->sid_, stillPending});
            s->db_->scalar(QStringLiteral(R"(INSERT INTO main."SYS.TRAN_DONE$" VALUES (?, ?, ?))"),
                           {id, decider->sid_, now});
        }
        fault::step("decision");
        decider->commitOwn();
    } catch (...) {
        rollback();
        throw;
    }
    // Committed. The parts follow; one that fails now is made again from its redo.
    bool allIn = true;
    for (Session *s : parts) {
        fault::step("part commit");
        try {
            s->commitOwn();
        } catch (const OraError &) {
            s->rollbackOwn();
            allIn = false;
        }
    }
    if (!allIn) {
        if (resolveInDoubt(directory_, decider->sid_, *decider->db_, 60000, id).remaining > 0)
            throw OraError(2054, QStringLiteral("transaction %1 in-doubt").arg(id));
        return;
    }
    fault::step("decision forgotten");
    decider->db_->scalar(
        QStringLiteral(R"(DELETE FROM main."SYS.PENDING_TRANS$" WHERE "GLOBAL_TRAN_ID" = ?)"),
        {id});
}

} // namespace nevdb
