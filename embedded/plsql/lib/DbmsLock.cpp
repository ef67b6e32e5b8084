// DBMS_LOCK.SLEEP.
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlValues.h"
#include "embedded/session/Session.h"

#include <QThread>
#include <algorithm>

namespace nevdb::plsql {

void Interpreter::dbmsLock(const QString &routine, const Stmt &s, Frame &frame) {
    if (routine != QLatin1String("SLEEP"))
        fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(routine));
    // Sleeps in slices, so that a kill of the session ends the sleep.
    const QVariant seconds = s.arguments.empty() ? QVariant() : eval(*s.arguments[0], frame);
    qint64 left = qint64(std::max(0.0, toNumber(seconds)) * 1000);
    while (left > 0) {
        session_.checkKilled();
        QThread::msleep(ulong(std::min<qint64>(left, 100)));
        left -= 100;
    }
    session_.checkKilled();
}

} // namespace nevdb::plsql
