// UTL_TCP as PL/SQL calls it: its functions and procedures with arguments by position or by
// name, its record type and its exceptions.
#include "UtlTcp.h"
#include "embedded/OraError.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlValues.h"
#include "embedded/session/Session.h"

namespace nevdb::plsql {

std::optional<std::vector<Variable>> Interpreter::builtinRecordType(const QStringList &parts) {
    QString name;
    const BuiltinPackage *package = builtinPackage(parts, &name);
    if (package && qstrcmp(package->name, "UTL_TCP") == 0 && name == QLatin1String("CONNECTION"))
        return UtlTcp::connectionFields();
    return std::nullopt;
}

// A call of UTL_TCP with its arguments (`names`: the name of each argument given by name).
QVariant Interpreter::utlTcpFunction(const QString &routine, const QVariantList &arguments,
                                     const QStringList &names) {
    if (!UtlTcp::isRoutine(routine))
        fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(routine));
    const QStringList order = UtlTcp::argumentOrder(routine);
    QVariantList placed(order.size());
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const qsizetype at = names.value(i).isEmpty() ? i : order.indexOf(names.value(i));
        if (at < 0 || at >= order.size())
            fail(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to "
                                      "'%1'")
                           .arg(routine));
        placed[at] = arguments[i];
    }
    if (!utlTcp_)
        utlTcp_ = std::make_unique<UtlTcp>([this] { session_.checkKilled(); });
    try {
        return utlTcp_->call(routine, placed);
    } catch (const OraError &e) {
        throw fromOra(e);
    }
}

void Interpreter::utlTcpProcedure(const QString &routine, const Stmt &s, Frame &frame) {
    QVariantList arguments;
    for (const PExprPtr &a : s.arguments)
        arguments.append(eval(*a, frame));
    utlTcpFunction(routine, arguments, s.argumentNames);
}

int Interpreter::utlTcpException(const QString &name) {
    static const QHash<QString, int> codes = {{"NETWORK_ERROR", 29260},
                                              {"END_OF_INPUT", 29259},
                                              {"BAD_ARGUMENT", 29261},
                                              {"PARTIAL_MULTIBYTE_CHAR", 29275},
                                              {"TRANSFER_TIMEOUT", 29276}};
    return codes.value(name, 0);
}

} // namespace nevdb::plsql
