// nevralctl generate snapshot: the snapshot script of the flows in TEMPORARY_FLOWS (or of a
// CSV file's rows, stored there first through the wizard's data module), written by the very
// writer the wizard runs.
#include "Command.h"
#include "Csv.h"
#include "Login.h"

#include "admin/RepositoryConnection.h"
#include "admin/wizards/SnapshotScriptWriter.h"
#include "admin/wizards/SnapshotWizardSteps.h"
#include "admin/wizards/TdmStructureSnap.h"
#include "common/DatabaseDriver.h"
#include "common/Errors.h"

#include <QDir>

namespace nevralctl {

namespace {

int generateSnapshot(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    const Options options(arguments, {"--service", "--user", "--output", "--name", "--from"});
    if (!options.ok() || !options.has("--service")) {
        err << "nevralctl generate snapshot: "
            << (options.ok() ? QStringLiteral("--service is required") : options.error()) << "\n";
        return 2;
    }
    const QString service = options.value("--service");
    const QString user = options.value("--user", "SANTOVEL").toUpper();
    try {
        QList<QVariantMap> rows;
        if (options.has("--from"))
            rows = readCsv(options.value("--from")); // read before anything is changed
        nevral::RepositoryConnection connection(nevral::DatabaseDriver());
        if (const std::optional<QString> failure = login(connection, service, user, err)) {
            err << *failure << "\n";
            return 1;
        }
        nevral::TdmStructureSnap dm(connection);
        if (options.has("--from")) {
            if (dm.replaceTemporaryFlows(rows) > 0) {
                err << dm.cltdsTEMPORARY_FLOWS->lastError() << "\n";
                return 1;
            }
        } else {
            dm.cltdsTEMPORARY_FLOWS->open();
        }
        const QList<QVariantMap> flows = dm.temporaryFlows();
        if (flows.isEmpty()) {
            err << user << ".TEMPORARY_FLOWS holds no flow: nothing to generate\n";
            return 1;
        }
        const QString folder = options.value("--output", QDir::tempPath());
        const QString name = options.value(
            "--name", nevral::SnapshotWizardSteps::baseName(QDateTime::currentDateTime()));
        const QString path = connection.run([&](QSqlDatabase &db) {
            nevral::RepositoryScriptSource source(db);
            return nevral::SnapshotScriptWriter(source).write(flows, folder, name);
        });
        out << path << "\n";
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromLocal8Bit(e.what()) << "\n";
        return 1;
    }
}

const RegisterCommand registered{
    {{"generate", "snapshot"},
     "--service SID [--user SANTOVEL] [--output DIR] [--name BASE] [--from FILE.csv]",
     "Writes the snapshot script of the flows in the repository's TEMPORARY_FLOWS, as the\n"
     "snapshot wizard's Generate does, and prints its path. With --from, the rows of the CSV\n"
     "file (its header names TEMPORARY_FLOWS columns; empty fields keep their defaults)\n"
     "replace those flows first, with the wizard's rules. The script goes to DIR (the\n"
     "temporary folder) as BASE.sql (SnapshotScript(date_time)), readable by its owner only.\n"
     "The password comes from NEVRAL_PASSWORD or is asked on the terminal.",
     generateSnapshot}};

} // namespace

} // namespace nevralctl
