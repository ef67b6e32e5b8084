// nevralctl: nevral's work from the command line, for automation. One command per file
// (Command.h); this program finds the command by its words and runs it.
//   nevralctl generate snapshot --service SID [...]
#include "Command.h"
#include "common/CommandLine.h"
#include "embedded/storage/DataDirectory.h"

#include "embedded/qt/NevdbDriver.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void usage(QTextStream &out) {
    out << "Usage: nevralctl COMMAND [options]\n\nCommands:\n";
    for (const nevralctl::Command &c : nevralctl::commands())
        out << "  nevralctl " << c.words.join(' ') << " " << c.usage << "\n";
    out << "\n'nevralctl COMMAND --help' describes a command; 'nevralctl --version' tells the "
           "release.\n";
}

} // namespace

int main(int argc, char **argv) {
    nevdb::keepNewFilesPrivate(); // scripts, spools, logs and databases hold passwords
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && (args.first() == "--version" || args.first() == "-v")) {
        out << "nevralctl " << nevral::ProgramVersion() << "\n";
        return 0;
    }
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        usage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    for (const nevralctl::Command &c : nevralctl::commands()) {
        if (args.mid(0, c.words.size()) != c.words)
            continue;
        const QStringList rest = args.mid(c.words.size());
        if (rest.contains("--help") || rest.contains("-h")) {
            out << "Usage: nevralctl " << c.words.join(' ') << " " << c.usage << "\n\n"
                << c.help << "\n";
            return 0;
        }
        nevdb::registerQtDriver();
        return c.run(rest, out, err);
    }
    err << "nevralctl: unknown command '" << args.join(' ') << "'\n";
    usage(err);
    return 2;
}
