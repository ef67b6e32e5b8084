// nevsql: SQL*Plus for the embedded database.
//   nevsql [-S] /nolog [@script [arguments ...]]
//   nevsql [-S] user/password[@SID] [as sysdba] [@script [arguments ...]]
// Without a script, or after one that does not EXIT, commands are read from standard input.
#include "Runner.h"
#include "embedded/storage/DataDirectory.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    // This is called first, before the application object or any stream is set up.
    nevdb::keepNewFilesPrivate(); // scripts, spools, logs and databases hold passwords
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream in(stdin);
    QStringList args = app.arguments().mid(1);

    bool silent = false;
    // Options are read only while the first argument starts with "-". They are upper-cased, so
    // "-s" works the same as "-S".
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString option = args.takeFirst().toUpper();
        if (option == QLatin1String("-S") || option == QLatin1String("-SILENT")) {
            silent = true;
        } else if (option == QLatin1String("-H") || option == QLatin1String("-HELP") ||
                   option == QLatin1String("--HELP")) {
            out << "Usage: nevsql [-S] {/nolog | user[/password][@SID] [as sysdba]} "
                   "[@script [arguments ...]]\n"
                   "  -S  silent: no banner, no prompts\n"
                   "  -V  the release\n"
                   "A user without /password is asked for it; a password on the command line is "
                   "there for every user of the computer to see.\n";
            return 0;
        } else if (option == QLatin1String("-V") || option == QLatin1String("-VERSION") ||
                   option == QLatin1String("--VERSION")) {
            out << "nevsql: Release " << QStringLiteral(NEVRAL_VERSION) << "\n";
            return 0;
        } else if (option != QLatin1String("-L") && option != QLatin1String("-LOGON")) {
            out << "SP2-0306: Invalid option: " << option << "\n"
                << "Usage: nevsql [-S] {/nolog | user/password[@SID] [as sysdba]} "
                   "[@script [arguments ...]]\n";
            return 1;
        }
    }
    QString logon;
    // The logon is the first argument that is not a script. "sys/pw as sysdba", given as three
    // arguments, is joined back into one logon string.
    if (!args.isEmpty() && !args.first().startsWith(QLatin1Char('@'))) {
        logon = args.takeFirst();
        if (args.size() >= 2 && args[0].compare(QLatin1String("as"), Qt::CaseInsensitive) == 0) {
            logon += QStringLiteral(" as ") + args[1];
            args.remove(0, 2);
        }
    }
    if (!silent)
        out << "\nnevsql: Release " << QStringLiteral(NEVRAL_VERSION)
            << " - SQL*Plus for the NEVRAL embedded database\n\n";
    nevdb::DataDirectory directory;
    nevsql::Runner runner(directory, out, in, silent);
    // With no logon argument, the user name is read from the same standard input stream that the
    // session reads from later.
    if (logon.isEmpty()) {
        out << "Enter user-name: ";
        out.flush();
        logon = in.readLine();
    }
    // "/nolog", in any case, skips connecting. A failed connection ends the program with status 1.
    // Silent mode passes false, so "Connected." is not printed.
    if (logon.compare(QLatin1String("/nolog"), Qt::CaseInsensitive) != 0 &&
        !runner.connect(logon, !silent))
        return 1;
    // Only the first remaining argument can name a script, and the ones after it become its
    // arguments. Leftover arguments that do not start with "@" are not used.
    if (!args.isEmpty() && args.first().startsWith(QLatin1Char('@'))) {
        const QString script = args.takeFirst().mid(1);
        runner.runScript(script, args);
    }
    // An EXIT in the script skips reading standard input.
    if (!runner.exiting())
        runner.runInput();
    // `finish` supplies the process exit status.
    return runner.finish();
}
