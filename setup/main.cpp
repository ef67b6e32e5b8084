// setup, the installation wizard. With --action it runs that action's steps without a window.
#include "HeadlessSetup.h"
#include "TdmSetup.h"
#include "embedded/storage/DataDirectory.h"
#include "ui/TfrmSetup.h"

#include "common/CommandLine.h"
#include "common/Folders.h"
#include "embedded/qt/NevdbDriver.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>

int main(int argc, char *argv[]) {
    nevdb::keepNewFilesPrivate(); // scripts, spools, logs and databases hold passwords
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool headless =
        arguments.contains(QStringLiteral("--action")) ||
        arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")) ||
        std::any_of(arguments.cbegin(), arguments.cend(),
                    [](const QString &a) { return a.startsWith(QStringLiteral("--action=")); });
    QTextStream out(stdout), err(stderr);
    if (arguments.contains(QStringLiteral("--version")) ||
        arguments.contains(QStringLiteral("-v"))) {
        out << "setup " << nevral::ProgramVersion() << "\n";
        return 0;
    }
    if (headless) {
        QCoreApplication app(argc, argv);
        if (arguments.contains(QStringLiteral("--help")) ||
            arguments.contains(QStringLiteral("-h"))) {
            out << nevral::setup::HeadlessUsage();
            return 0;
        }
        nevral::InitializeFolders(); // sql/ and sources/ are beside the program
        nevdb::registerQtDriver();
        return nevral::setup::RunHeadless(arguments, out, err);
    }
    QApplication app(argc, argv);
    nevral::InitializeFolders();
    nevdb::registerQtDriver();
    nevral::setup::TdmSetup dm;
    nevral::setup::TfrmSetup window(dm);
    window.FormCreate();
    window.show();
    return app.exec();
}
