#pragma once

// The row changes of a connection's open transaction, kept so that they can be made again
// on the same database after the transaction itself was lost: a participant of a
// distributed commit hands them to the coordinator's decision record before it commits
// (see docs/EMBEDDED.md, "Distributed transactions").
//
// Changes are seen through SQLite's pre-update hook, so every row a statement, a trigger or
// a cascade changes is there, of every table of the connection's main database. What SQLite
// undoes is taken back here too: a failed statement (the connection marks where each
// statement began), ROLLBACK TO a savepoint, and the whole transaction at its end.

#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;

namespace nevdb {

class SqliteConnection;

class RedoLog {
public:
    explicit RedoLog(sqlite3 *db); // starts recording on the connection
    ~RedoLog();
    RedoLog(const RedoLog &) = delete;
    RedoLog &operator=(const RedoLog &) = delete;

    qsizetype mark() const { return buffer_.size(); }
    void truncate(qsizetype mark);
    void clear();
    bool isEmpty() const { return buffer_.isEmpty(); }

    // Savepoints, as the connection runs them.
    void savepoint(const QString &name);
    void rollbackTo(const QString &name);
    void release(const QString &name);

    // The changes as the coordinator's decision record keeps them.
    const QByteArray &serialize() const { return buffer_; }
    // Makes the changes of `redo` again on `db`, in a transaction the caller holds: each
    // delete and update finds its row by all its old values, each insert adds its row
    // (a row whose key is taken meanwhile is not inserted: a later change of that key won).
    // No trigger fires and no foreign key acts: the changes they made are in the redo too.
    static void replay(SqliteConnection &db, const QByteArray &redo);

private:
    static void onPreUpdate(void *self, sqlite3 *db, int op, const char *database,
                            const char *table, long long oldKey, long long newKey);

    sqlite3 *db_;
    // Each change, written as it happens (the hook runs for every row, so no value is
    // wrapped or allocated on its own): op ('I', 'U', 'D'), the table's name, the number of
    // columns, then the old row (U, D) and the new row (I, U), each value a storage class
    // byte and its bytes.
    QByteArray buffer_;
    std::vector<std::pair<QString, qsizetype>> savepoints_;
};

} // namespace nevdb
