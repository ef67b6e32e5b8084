// nevralctl generate mview: one materialized-view script per row of a CSV file, each row
// stored in TEMPORARY_FLOWS through the wizard's data module and written by its generator.
#include "Command.h"
#include "Csv.h"
#include "Login.h"

#include "admin/RepositoryConnection.h"
#include "admin/wizards/TdmStructureMView.h"
#include "common/DatabaseDriver.h"

#include <QDir>

namespace nevralctl {

namespace {

int generateMView(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    const Options options(arguments, {"--service", "--user", "--output", "--from"});
    if (!options.ok() || !options.has("--service") || !options.has("--from")) {
        err << "nevralctl generate mview: "
            << (options.ok() ? QStringLiteral("--service and --from are required")
                             : options.error())
            << "\n";
        return 2;
    }
    const QString service = options.value("--service");
    const QString user = options.value("--user", "SANTOVEL").toUpper();
    try {
        const QList<QVariantMap> rows = readCsv(options.value("--from"));
        if (rows.isEmpty()) {
            err << options.value("--from") << " holds no flow: nothing to generate\n";
            return 1;
        }
        nevral::RepositoryConnection connection(nevral::DatabaseDriver());
        if (const std::optional<QString> failure = login(connection, service, user, err)) {
            err << *failure << "\n";
            return 1;
        }
        nevral::TdmStructureMView dm(connection);
        dm.DataModuleCreate();
        const QString folder = options.value("--output", QDir::tempPath());
        const QString name = nevral::TdmStructureMView::scriptName(QDateTime::currentDateTime());
        for (int i = 0; i < rows.size(); ++i) {
            const int row = dm.insertRecord();
            dm.setTypedValues(row, rows[i]);
            // One script per row; rows after the first get their number, so none is lost.
            QString file = QDir(folder).filePath(name);
            if (i > 0)
                file.insert(file.size() - 4, QStringLiteral("_%1").arg(i + 1));
            dm.GenerateScript(file, row);
            out << file << "\n";
        }
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromLocal8Bit(e.what()) << "\n";
        return 1;
    }
}

const RegisterCommand registered{
    {{"generate", "mview"},
     "--service SID [--user SANTOVEL] [--output DIR] --from FILE.csv",
     "Writes one materialized-view script per row of the CSV file, as the materialized-view\n"
     "wizard's Preview does, and prints their paths. The header names TEMPORARY_FLOWS\n"
     "columns (SOURCE_SELECT_VIEW may span lines, quoted as CSV allows); each row is stored in\n"
     "the repository's TEMPORARY_FLOWS with the wizard's rules (names upper-cased, quotes\n"
     "refused, the view's name from the kernel). The scripts go to DIR (the temporary folder)\n"
     "as MViewScript(date_time).sql, readable by their owner only. The password comes from\n"
     "NEVRAL_PASSWORD or is asked on the terminal.",
     generateMView}};

} // namespace

} // namespace nevralctl
