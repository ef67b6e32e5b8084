#pragma once

#include "embedded/storage/Sqlite.h"

#include <QString>

namespace nevdb {

// The sessions of one database, kept in a small file of their own beside it
// ("<SID>.sessions.db"), so that logging on and off never waits for a writer of the
// database itself. V$SESSION reads it.
class SessionRegistry {
public:
    explicit SessionRegistry(const QString &databaseFile);

    static QString fileFor(const QString &databaseFile);

    struct Entry {
        qint64 sid = 0;
        qint64 serial = 0;
        qint64 audsid = 0;
    };
    // Adds this process's session; rows of this machine's processes that ended without
    // logging off are removed first.
    Entry add(qint64 userId, const QString &user, const QString &program);
    void remove(qint64 sid);
    // Marks the session killed; false when no session has that SID and SERIAL#.
    bool kill(qint64 sid, qint64 serial);
    bool isKilled(qint64 sid);

    // The SELECT of V$SESSION over the registry attached under `schema`.
    static QString viewSql(const QString &schema);

private:
    SqliteConnection db_;
};

} // namespace nevdb
