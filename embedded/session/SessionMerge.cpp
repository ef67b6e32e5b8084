// MERGE: the UPDATE, DELETE and INSERT statements it stands for, run in a savepoint of their
// own so that the MERGE is undone whole when one of them fails.

#include "embedded/OraError.h"
#include "embedded/session/Session.h"
#include "embedded/storage/Sqlite.h"

#include <sqlite3.h>

namespace nevdb {

void Session::runMerge(Prepared &p, const QVariantList &binds) {
    const auto &merge = static_cast<const MergeStatement &>(*p.state().ast);
    // Its statements take the MERGE's binds by name: PL/SQL's variables and '?' have none.
    if (p.state().embedded)
        raiseUnsupported(QStringLiteral("MERGE as static SQL of PL/SQL (EXECUTE IMMEDIATE "
                                        "runs it)"));
    if (merge.bindNames.contains(QString()))
        raiseUnsupported(QStringLiteral("MERGE with ? binds"));
    beginIfNeeded();
    static const QString savepoint = QStringLiteral("\"NEVRAL$MERGE\"");
    db_->exec(QStringLiteral("SAVEPOINT ") + savepoint);
    int rows = 0;
    try {
        for (const QString *text : {&merge.update, &merge.remove, &merge.insert}) {
            if (text->isEmpty())
                continue;
            std::unique_ptr<Prepared> step = prepare(*text);
            QVariantList stepBinds;
            for (const QString &name : step->bindNames())
                stepBinds.append(binds.value(merge.bindNames.indexOf(name)));
            try {
                execute(*step, stepBinds);
            } catch (const OraError &e) {
                // One target row with several source rows: no one value to update it to.
                if (e.code() == 1427 && text == &merge.update)
                    raise(30926);
                throw;
            }
            if (text != &merge.remove) // deleted rows were counted as updated
                rows += step->rowsAffected();
        }
    } catch (...) {
        if (!sqlite3_get_autocommit(db_->handle())) { // not when a kill ended the transaction
            db_->exec(QStringLiteral("ROLLBACK TO ") + savepoint);
            db_->exec(QStringLiteral("RELEASE ") + savepoint);
        }
        throw;
    }
    db_->exec(QStringLiteral("RELEASE ") + savepoint);
    p.state().rowsAffected = rows;
}

} // namespace nevdb
