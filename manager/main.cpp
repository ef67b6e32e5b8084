// nevralserver: the manager server. Lives in the notification area; "Close" in its menu
// ends it, and so does SIGTERM or SIGINT (the way a service manager stops it), both as
// the program's end: the server switched off, "net.cfg" written. Where its settings and daily
// logs are: ServerFolder.h (--folder, a service's state directory, or the program's folder).
#include "ServerFolder.h"
#include "TfrmManager.h"
#include "embedded/storage/DataDirectory.h"

#include "common/CommandLine.h"
#include "common/Folders.h"
#include "embedded/qt/NevdbDriver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// A signal handler may only write to a descriptor; the event loop reads it and quits.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void quitOnTermination(QApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    nevdb::keepNewFilesPrivate(); // scripts, spools, logs and databases hold passwords
    const QCommandLineOption folderOption(
        QStringLiteral("folder"),
        QStringLiteral("Keep net.cfg and the daily logs in <folder> (default: the service's "
                       "state directory, else the program's folder when writable, else "
                       "~/.local/share/nevral/server)."),
        QStringLiteral("folder"));
    if (nevral::AnswerHelpOrVersion(
            argc, argv,
            QStringLiteral("NEVRAL Server, the manager server: runs statements for the "
                           "databases on TCP (port 3223 unless net.cfg says otherwise). Without "
                           "a display, run it with QT_QPA_PLATFORM=offscreen."),
            {folderOption}))
        return 0;
    // Every connection takes descriptors: as many as the system lets this process have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NEVRAL Server"));
    QApplication::setApplicationDisplayName(QStringLiteral("NEVRAL Server"));
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it
    QApplication::setApplicationVersion(nevral::ProgramVersion());
    nevral::InitializeFolders();
    QCommandLineParser parser;
    parser.addOption(folderOption);
    parser.parse(QApplication::arguments()); // the window system's options are Qt's
    QString problem;
    const QString folder = nevral::ChooseServerFolder(
        nevral::ServerFolderChoicesOf(parser.value(folderOption)), &problem);
    if (folder.isEmpty()) {
        QTextStream(stderr) << "nevralserver: " << problem << "\n";
        return 1;
    }
    nevdb::registerQtDriver();
    quitOnTermination(app);
    nevral::TfrmManager window(folder);
    window.showMaximized();
    return app.exec();
}
