// nevralctl start | stop: switches flows on or off with the navigator's scopes, through the
// kernel calls nevral's navigator makes (START_REPLICATION, STOP_REPLICATION and their
// group forms). An option left out widens the scope, as a null does in the kernel.
#include "Command.h"
#include "Login.h"

#include "admin/RepositoryConnection.h"
#include "common/DatabaseDriver.h"
#include "kernel/KernelCalls.h"

namespace nevralctl {

namespace {

int switchFlows(bool start, const QStringList &arguments, QTextStream &err) {
    const Options options(arguments, {"--service", "--user", "--type", "--source", "--target",
                                      "--category", "--flow", "--group"});
    const QString type = options.value("--type").toUpper();
    QString problem = options.ok() ? QString() : options.error();
    if (problem.isEmpty() && !options.has("--service"))
        problem = QStringLiteral("--service is required");
    if (problem.isEmpty() && options.has("--type") && type != "S" && type != "M")
        problem = QStringLiteral("--type is S (snapshot flows) or M (materialized views)");
    if (problem.isEmpty() && options.has("--group") &&
        arguments.size() > 4 + 2 * int(options.has("--user")))
        problem = QStringLiteral("--group goes alone (with --service and --user)");
    bool number = true;
    for (const char *o : {"--flow", "--group"})
        if (options.has(o))
            options.value(o).toLongLong(&number);
    if (problem.isEmpty() && !number)
        problem = QStringLiteral("--flow and --group take a number");
    if (!problem.isEmpty()) {
        err << "nevralctl " << (start ? "start" : "stop") << ": " << problem << "\n";
        return 2;
    }
    const QString user = options.value("--user", "SANTOVEL").toUpper();
    try {
        nevral::RepositoryConnection connection(nevral::DatabaseDriver());
        if (const std::optional<QString> failure =
                login(connection, options.value("--service"), user, err)) {
            err << *failure << "\n";
            return 1;
        }
        auto value = [&](const char *o) {
            return options.has(o) ? QVariant(options.value(o)) : QVariant();
        };
        connection.run([&](QSqlDatabase &db) {
            if (options.has("--group")) {
                const QVariant group = options.value("--group").toLongLong();
                start ? nevral::kernel::StartReplicationGroup(db, group)
                      : nevral::kernel::StopReplicationGroup(db, group);
                return;
            }
            const nevral::kernel::ReplicationScope scope{
                options.has("--type") ? QVariant(type) : QVariant(), value("--source"),
                value("--target"), value("--category"),
                options.has("--flow") ? QVariant(options.value("--flow").toLongLong())
                                      : QVariant()};
            start ? nevral::kernel::StartReplication(db, scope)
                  : nevral::kernel::StopReplication(db, scope);
        });
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromLocal8Bit(e.what()) << "\n";
        return 1;
    }
}

const QString kUsage =
    QStringLiteral("--service SID [--user SANTOVEL] [--type S|M] [--source SID] [--target SID] "
                   "[--category C] [--flow N] | --group N");
const QString kHelp = QStringLiteral(
    "Switches the flows of the scope %1, as the navigator's %2 does: --type S the snapshot\n"
    "flows, M the materialized views; --source, --target, --category and --flow narrow the\n"
    "scope, and an option left out widens it; --group N alone switches the flows of group N.\n"
    "The password comes from NEVRAL_PASSWORD or is asked on the terminal. Exit status 0 when\n"
    "switched, 1 with the database's message when not, 2 for a wrong command line.");

const RegisterCommand startCommand{{{"start"},
                                    kUsage,
                                    kHelp.arg("on", "Start"),
                                    [](const QStringList &a, QTextStream &, QTextStream &err) {
                                        return switchFlows(true, a, err);
                                    }}};
const RegisterCommand stopCommand{{{"stop"},
                                   kUsage,
                                   kHelp.arg("off", "Stop"),
                                   [](const QStringList &a, QTextStream &, QTextStream &err) {
                                       return switchFlows(false, a, err);
                                   }}};

} // namespace

} // namespace nevralctl
