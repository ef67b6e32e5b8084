#pragma once

#include "Sqlite.h"

namespace nevdb {

// What the SQL functions of one connection need to know of the session that owns it.
class SessionContext {
public:
    virtual ~SessionContext() = default;
    virtual QString currentUser() const = 0;
};

// Registers the engine's SQL functions on a connection: Oracle's functions that SQLite
// lacks and the helpers the dictionary views use. `session` may be null (creation of a
// database), then USER is SYS.
void registerFunctions(SqliteConnection &db, const SessionContext *session);

} // namespace nevdb
