// nevdb: administration of the embedded databases in the data directory.
//   nevdb create SID [--global-name G] [--domain D] [--version V] [--host H]
//     (SYS's password from NEVRAL_SYS_PASSWORD, never from the command line)
//   nevdb list
//   nevdb drop SID
//   nevdb jobs [SID ...] [--once]
#include "embedded/OraError.h"
#include "embedded/session/JobQueue.h"
#include "embedded/storage/DataDirectory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

namespace {

int usage(QTextStream &err, const QString &problem, int status = 2) {
    if (!problem.isEmpty())
        err << "nevdb: " << problem << "\n";
    err << "usage: nevdb create SID [--global-name G] [--domain D] [--version V] [--host H]\n"
           "         (SYS's password from NEVRAL_SYS_PASSWORD; change_on_install without it)\n"
           "       nevdb list\n"
           "       nevdb drop SID\n"
           "       nevdb --version\n"
           "       nevdb jobs [SID ...] [--once]   (run the job queue; --once runs what is due and "
           "returns)\n"
           "The databases live in $NEVRAL_DATA (default ~/.local/share/nevral/databases).\n";
    return status;
}

} // namespace

int main(int argc, char **argv) {
    nevdb::keepNewFilesPrivate(); // scripts, spools, logs and databases hold passwords
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Alone, --version is the program's; after "create" it is the database's RDBMS version.
    if (app.arguments().size() == 2 && (app.arguments()[1] == QLatin1String("--version") ||
                                        app.arguments()[1] == QLatin1String("-v"))) {
        out << "nevdb " << QStringLiteral(NEVRAL_VERSION) << "\n";
        return 0;
    }
    QCommandLineParser parser;
    const QCommandLineOption globalName("global-name", "global database name", "G");
    const QCommandLineOption domain("domain", "database domain", "D");
    const QCommandLineOption version("version", "RDBMS version", "V");
    const QCommandLineOption host("host", "host name", "H");
    const QCommandLineOption once("once", "run what is due and return");
    const QCommandLineOption help({"h", "help"}, "this text");
    parser.addOptions({globalName, domain, version, host, once, help});
    if (!parser.parse(app.arguments()))
        return usage(err, parser.errorText());
    if (parser.isSet(help)) {
        QTextStream text(stdout);
        return usage(text, QString(), 0);
    }
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(err, QString());

    nevdb::DataDirectory dir;
    const QString command = args.first();
    try {
        if (command == "list" && args.size() == 1) {
            for (const QString &sid : dir.list())
                out << sid << "\n";
            return 0;
        }
        if (command == "create" && args.size() == 2) {
            nevdb::DatabaseOptions options;
            // A password on a command line is there for every user to see: the environment.
            if (const QString p = qEnvironmentVariable("NEVRAL_SYS_PASSWORD"); !p.isEmpty())
                options.sysPassword = p;
            if (parser.isSet(domain))
                options.domain = parser.value(domain);
            if (parser.isSet(globalName))
                options.globalName = parser.value(globalName);
            if (parser.isSet(version))
                options.version = parser.value(version);
            if (parser.isSet(host))
                options.hostName = parser.value(host);
            dir.create(args[1], options);
            out << "Database " << args[1].toUpper() << " created in " << dir.fileOf(args[1])
                << "\n";
            return 0;
        }
        if (command == "jobs") {
            nevdb::JobQueue queue(dir);
            for (;;) {
                // Without names, every pass takes the databases there are now.
                const QStringList sids = args.size() > 1 ? args.mid(1) : dir.list();
                for (const QString &sid : sids) {
                    try {
                        const int ran = queue.runDue(sid, QDateTime::currentDateTime());
                        if (ran > 0)
                            out << sid.toUpper() << ": " << ran << " job(s) run\n" << Qt::flush;
                    } catch (const nevdb::OraError &e) {
                        err << "nevdb: jobs " << sid.toUpper() << ": " << e.message() << "\n"
                            << Qt::flush;
                        if (parser.isSet(once))
                            return 1;
                    }
                }
                if (parser.isSet(once))
                    return 0;
                QThread::sleep(1);
            }
        }
        if (command == "drop" && args.size() == 2) {
            dir.drop(args[1]);
            out << "Database " << args[1].toUpper() << " dropped.\n";
            return 0;
        }
    } catch (const nevdb::OraError &e) {
        err << "nevdb: " << command << " " << args.value(1).toUpper() << ": " << e.message()
            << "\n";
        return 1;
    }
    return usage(err, QStringLiteral("unknown command or wrong arguments: ") + args.join(' '));
}
