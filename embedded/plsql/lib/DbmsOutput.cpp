// DBMS_OUTPUT: lines for the session's client (nevsql's SERVEROUTPUT).
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlValues.h"
#include "embedded/session/Session.h"

namespace nevdb::plsql {

void Interpreter::dbmsOutput(const QString &routine, const Stmt &s, Frame &frame) {
    const QVariant text = s.arguments.empty() ? QVariant() : eval(*s.arguments[0], frame);
    if (routine == QLatin1String("PUT_LINE"))
        session_.output(this->text(text), true);
    else if (routine == QLatin1String("PUT"))
        session_.output(this->text(text), false);
    else if (routine == QLatin1String("NEW_LINE"))
        session_.output(QString(), true);
    else if (routine != QLatin1String("ENABLE") && routine != QLatin1String("DISABLE"))
        fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(routine));
}

} // namespace nevdb::plsql
