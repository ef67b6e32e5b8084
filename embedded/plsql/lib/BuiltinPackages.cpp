// The packages built into the engine, SYS's as in Oracle: one table of what PL/SQL calls of
// their routines do. Each package's routines are in a file of its own beside this one.
#include "embedded/plsql/Interpreter.h"

namespace nevdb::plsql {

const Interpreter::BuiltinPackage Interpreter::kBuiltinPackages[] = {
    {"DBMS_OUTPUT", &Interpreter::dbmsOutput, nullptr, nullptr},
    {"DBMS_JOB", &Interpreter::dbmsJob, nullptr, nullptr},
    {"DBMS_LOCK", &Interpreter::dbmsLock, nullptr, nullptr},
    {"DBMS_JAVA", &Interpreter::dbmsJava, nullptr, nullptr},
    {"UTL_TCP", &Interpreter::utlTcpProcedure, &Interpreter::utlTcpFunction,
     &Interpreter::utlTcpException},
    // Functions only, which SQL and PL/SQL call alike (translate/PackageFunctions).
    {"DBMS_CRYPTO", nullptr, nullptr, nullptr},
    {"DBMS_ASSERT", nullptr, nullptr, nullptr},
    {"UTL_RAW", nullptr, nullptr, nullptr},
    {"UTL_I18N", nullptr, nullptr, nullptr},
};

const Interpreter::BuiltinPackage *Interpreter::builtinPackage(const QStringList &parts,
                                                               QString *routine) {
    // PACKAGE.NAME or SYS.PACKAGE.NAME
    const qsizetype at = parts.size() == 3 && parts[0] == QLatin1String("SYS") ? 1 : 0;
    if (parts.size() != at + 2)
        return nullptr;
    for (const BuiltinPackage &p : kBuiltinPackages)
        if (parts[at] == QLatin1String(p.name)) {
            if (routine)
                *routine = parts[at + 1];
            return &p;
        }
    return nullptr;
}

QStringList Interpreter::builtinPackageNames() {
    QStringList names;
    for (const BuiltinPackage &p : kBuiltinPackages)
        names << QLatin1String(p.name);
    return names;
}

} // namespace nevdb::plsql
