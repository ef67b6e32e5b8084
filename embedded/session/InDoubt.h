#pragma once

// Distributed transactions whose decision is recorded but whose part in another database is
// not known to be committed: the coordinator's SYS.PENDING_TRANS$ rows. A session's commit
// forgets them as soon as every part is in; a process that died between the decision and
// the last part leaves them for resolveInDoubt, which the next login to the coordinator's
// database and every pass of the job queue run.

#include "embedded/storage/DataDirectory.h"

#include <QString>

namespace nevdb {

class SqliteConnection;

struct InDoubtOutcome {
    int completed = 0; // parts made again from their redo
    int confirmed = 0; // parts found committed: the record was only forgotten
    int remaining = 0; // still in doubt (the other database busy or gone)
};

// For each decision recorded in `coordinator` (the connection to database `sid`): holds the
// other database's write lock (waiting at most `waitMilliseconds`), and there either finds
// the part committed or makes it again from the redo, in one transaction with its
// TRAN_DONE$ row; then forgets the decision. A part never runs twice: the TRAN_DONE$ row is
// committed with it and looked at under the same lock.
// With `only`, that transaction's decision alone.
InDoubtOutcome resolveInDoubt(const DataDirectory &directory, const QString &sid,
                              SqliteConnection &coordinator, int waitMilliseconds,
                              const QString &only = QString());

} // namespace nevdb
