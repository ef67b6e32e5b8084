// Autonomous transactions: a unit of PRAGMA AUTONOMOUS_TRANSACTION commits and rolls back its
// own work, whatever its caller's transaction does afterwards.
//
// SQLite has one writer per database, and the caller's transaction holds it, so the unit
// works in the caller's connection after a savepoint of its own; the redo log follows its
// changes. Its COMMIT:
// - when the unit began the transaction itself (the caller had none open), is a COMMIT;
// - otherwise writes the redo of its work to the journal (AutonomousJournal), whose commit
//   is the autonomous commit, and leaves the work in the caller's transaction with a
//   TRAN_DONE$ row naming it. When the caller's transaction ends, its COMMIT took the work
//   in or the work is made again from the redo (also after a crash, by the next login).
// Its ROLLBACK goes back to its savepoint. The unit sees its caller's uncommitted changes,
// and other sessions see its commits once the caller's transaction has ended (SQLite's one
// writer again): Oracle's unit would see neither and be seen at once.

#include "Session.h"
#include "embedded/OraError.h"
#include "embedded/storage/RedoLog.h"
#include "embedded/translate/Translator.h"

#include <QScopedValueRollback>
#include <QUuid>

namespace nevdb {

bool Session::autonomousHere() const {
    return !autonomous_.levels.empty() && autonomous_.levels.back().triggerDepth == triggers_.depth;
}

void Session::enterAutonomous() {
    std::vector<Session *> others;
    collectWriters(others);
    if (!others.empty() || (autonomous_.levels.empty() && db_->redo()))
        raiseUnsupported(
            QStringLiteral("an autonomous transaction in a transaction of several databases"));
    AutonomousLevel level;
    level.beganTransaction = !transaction_.open;
    level.triggerDepth = triggers_.depth;
    beginIfNeeded();
    if (autonomous_.levels.empty())
        db_->recordRedo(true);
    level.savepoint = QStringLiteral("NEVAUTO#%1").arg(autonomous_.levels.size() + 1);
    level.redoMark = db_->redo()->mark();
    // A row trigger or a function of a DML statement runs while the statement writes, where
    // SQLite opens no savepoint: the unit's uncommitted work then goes with the statement,
    // which its error (ORA-06519 included) fails.
    if (db_->writing()) {
        level.savepoint.clear();
    } else {
        try {
            db_->exec(QStringLiteral("SAVEPOINT ") + Translator::quoteName(level.savepoint));
        } catch (...) {
            if (autonomous_.levels.empty())
                db_->recordRedo(root_->writingBesides(this));
            throw;
        }
    }
    autonomous_.levels.push_back(level);
}

void Session::leaveAutonomous(bool normally) {
    const AutonomousLevel level = autonomous_.levels.back();
    autonomous_.levels.pop_back();
    bool pending = false;
    try {
        const QString savepoint = Translator::quoteName(level.savepoint);
        if (db_->inTransaction()) {
            pending = db_->redo() && db_->redo()->mark() > level.redoMark;
            if (pending && !level.savepoint.isEmpty())
                db_->exec(QStringLiteral("ROLLBACK TO ") + savepoint);
            if (!level.savepoint.isEmpty())
                db_->exec(QStringLiteral("RELEASE ") + savepoint);
        }
        if (autonomous_.levels.empty()) // the last unit ended: the redo was on for them
            db_->recordRedo(root_->writingBesides(this));
        // The transaction the unit began holds nothing but what units inside it committed.
        if (level.beganTransaction && transaction_.open)
            commitOwn();
        if (!transaction_.open)
            settleCommittedAutonomous();
    } catch (const OraError &) {
        if (normally)
            throw;
        return; // the unit's own error goes on
    }
    if (pending && normally)
        raise(6519);
}

void Session::commitAutonomous() {
    AutonomousLevel &level = autonomous_.levels.back();
    std::vector<Session *> others;
    collectWriters(others);
    if (!others.empty())
        raiseUnsupported(QStringLiteral("an autonomous transaction that changed linked databases"));
    const QString savepoint = Translator::quoteName(level.savepoint);
    RedoLog *redo = db_->redo();
    const QByteArray work = redo->serialize().mid(level.redoMark);
    level.savepoints.clear(); // a COMMIT erases them
    const auto newSavepoint = [&] {
        level.redoMark = db_->redo()->mark();
        if (level.savepoint.isEmpty())
            return;
        if (db_->inTransaction())
            db_->exec(QStringLiteral("RELEASE ") + savepoint);
        beginIfNeeded();
        db_->exec(QStringLiteral("SAVEPOINT ") + savepoint);
    };
    if (work.isEmpty())
        return newSavepoint();
    if (autonomous_.levels.size() == 1 && level.beganTransaction && !level.savepoint.isEmpty()) {
        // Nothing of the caller's is in the transaction: its COMMIT is the unit's, and the
        // unit goes on in a transaction of its own.
        db_->exec(QStringLiteral("RELEASE ") + savepoint);
        try {
            commitOwn();
        } catch (...) {
            newSavepoint();
            throw;
        }
        return newSavepoint();
    }
    AutonomousJournal::Entry entry{QUuid::createUuid().toString(QUuid::WithoutBraces), work};
    if (!autonomous_.journal)
        autonomous_.journal = std::make_unique<AutonomousJournal>(directory_.fileOf(sid_));
    autonomous_.journal->add(entry); // the commit
    try {
        AutonomousJournal::markDone(*db_, entry.id);
    } catch (...) {
        autonomous_.journal->remove(entry.id); // no commit after all: the work stays pending
        throw;
    }
    autonomous_.committed.push_back(entry);
    // The work is the caller's now as far as an enclosing unit's redo goes.
    redo->truncate(level.redoMark);
    newSavepoint();
}

void Session::rollbackAutonomous() {
    AutonomousLevel &level = autonomous_.levels.back();
    if (level.savepoint.isEmpty())
        raiseUnsupported(QStringLiteral("ROLLBACK in an autonomous transaction that a row "
                                        "trigger or a function of a DML statement runs"));
    level.savepoints.clear();
    db_->exec(QStringLiteral("ROLLBACK TO ") + Translator::quoteName(level.savepoint));
}

// After a ROLLBACK TO, a failed statement or a failed block took work of the open transaction
// away: autonomous commits that went with it are made again in it, so that the caller goes
// on seeing them. One that cannot be made again now (a row it needs is gone with the caller's
// work) is settled when the transaction ends.
void Session::remakeUndoneAutonomous() {
    if (autonomous_.committed.empty() || autonomous_.replaying || !db_->inTransaction())
        return;
    const QScopedValueRollback<bool> replaying(autonomous_.replaying, true);
    RedoLog *redo = db_->redo();
    const qsizetype mark = redo ? redo->mark() : -1;
    const QString savepoint = QStringLiteral("\"NEVAUTOREDO#\"");
    for (const AutonomousJournal::Entry &entry : autonomous_.committed) {
        try {
            if (AutonomousJournal::isDone(*db_, entry.id))
                continue;
            db_->exec(QStringLiteral("SAVEPOINT ") + savepoint);
            try {
                RedoLog::replay(*db_, entry.redo);
                AutonomousJournal::markDone(*db_, entry.id);
            } catch (const OraError &) {
                db_->exec(QStringLiteral("ROLLBACK TO ") + savepoint);
            }
            db_->exec(QStringLiteral("RELEASE ") + savepoint);
        } catch (const OraError &) {
            return; // the transaction's end settles it
        }
    }
    // Made again, they are the caller's work, not an enclosing unit's.
    if (redo)
        redo->truncate(mark);
}

// Once the transaction that held autonomous commits has ended: each is in the database once.
// What cannot be settled now (the database busy) is tried again at the next end, and a
// process that dies first leaves it to the next login.
void Session::settleCommittedAutonomous() {
    if (autonomous_.committed.empty() || !autonomous_.levels.empty())
        return;
    autonomous_.committed = settleAutonomous(directory_.fileOf(sid_), *autonomous_.journal,
                                             autonomous_.committed, 60000);
}

} // namespace nevdb
