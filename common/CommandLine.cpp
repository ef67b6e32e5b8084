#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace nevral {

QString ProgramVersion() {
    return QStringLiteral(NEVRAL_VERSION);
}

bool AnswerHelpOrVersion(int argc, char **argv, const QString &description,
                         const QList<QCommandLineOption> &options) {
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i) {
        const QByteArray a(argv[i]);
        asked = a == "-h" || a == "--help" || a == "-v" || a == "--version";
    }
    if (!asked)
        return false;
    // A plain application object: the parser names the program from it, and no display is
    // opened for a question answered on the terminal.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(ProgramVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions(options);
    parser.parse(app.arguments()); // unknown words are the window system's options
    QTextStream out(stdout);
    if (parser.isSet(help))
        out << parser.helpText();
    else
        out << QCoreApplication::applicationName() << ' ' << ProgramVersion() << '\n';
    return true;
}

} // namespace nevral
