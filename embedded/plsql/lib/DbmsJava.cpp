// DBMS_JAVA.GRANT_PERMISSION: there is no Java here; the permission is recorded as a grant on
// the permission's class and target (DBA_TAB_PRIVS, owner JAVA), which is what callers read.
#include "embedded/OraError.h"
#include "embedded/catalog/Privileges.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlValues.h"
#include "embedded/session/Session.h"

namespace nevdb::plsql {

void Interpreter::dbmsJava(const QString &routine, const Stmt &s, Frame &frame) {
    if (routine != QLatin1String("GRANT_PERMISSION"))
        fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(routine));
    auto arg = [&](int i) {
        return i < int(s.arguments.size()) ? eval(*s.arguments[size_t(i)], frame) : QVariant();
    };
    // Granting a permission is the Java administrator's right, which DBAs hold.
    if (!session_.isDba())
        raise(1031);
    session_.beginIfNeeded();
    Privileges(session_.connection())
        .addJavaPermission(arg(0), arg(1), arg(2), arg(3), session_.currentGrantee().user);
}

} // namespace nevdb::plsql
