#pragma once

// What autonomous transactions committed while the transaction that called them was still
// open. SQLite has one writer, so such a commit cannot be a commit of the database: its
// changes stay in the caller's transaction (with a SYS.TRAN_DONE$ row naming them), and
// their redo goes to a small database of its own beside the database ("<SID>.autonomous.db"),
// whose commit is the autonomous commit. When the caller's transaction ends, either the
// TRAN_DONE$ row is there (its COMMIT took them in) or they are made again from the redo; a
// process that died meanwhile leaves its entries to the next login (settleAutonomous). So
// an autonomous commit is never lost and never made twice.

#include "embedded/session/Processes.h"
#include "embedded/storage/Sqlite.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <vector>

namespace nevdb {

class AutonomousJournal {
public:
    explicit AutonomousJournal(const QString &databaseFile);
    static QString fileFor(const QString &databaseFile);

    struct Entry {
        QString id;
        QByteArray redo;
    };
    // Durable when it returns: the autonomous commit itself.
    void add(const Entry &entry);
    void remove(const QString &id);
    // The entries of processes that ended without settling them.
    std::vector<Entry> orphans();
    QSet<QString> ids(); // of every entry

    // The SYS.TRAN_DONE$ row that names an entry's work in the database.
    static bool isDone(SqliteConnection &db, const QString &id);
    static void markDone(SqliteConnection &db, const QString &id);
    static void forgetDone(SqliteConnection &db, const QString &id);

private:
    SqliteConnection db_;
};

// Makes each entry's changes part of the database exactly once, on a connection of its own
// (so no trigger fires and no foreign key acts: what they did is in the redo). Under the
// database's write lock (waiting at most `waitMilliseconds`), an entry whose TRAN_DONE$ row
// is there was committed by its caller; any other is made again with that row, in one
// transaction. Then the entry and the row are forgotten. Returns the entries it could not
// settle (the database busy), which stay in the journal.
std::vector<AutonomousJournal::Entry>
settleAutonomous(const QString &databaseFile, AutonomousJournal &journal,
                 const std::vector<AutonomousJournal::Entry> &entries, int waitMilliseconds);

// At login: the entries that dead processes left.
void settleOrphanedAutonomous(const QString &databaseFile, int waitMilliseconds);

} // namespace nevdb
