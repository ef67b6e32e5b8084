// nevralserver: the manager server. Lives in the notification area; "Close" in its menu
// ends it. Its settings (net.cfg) and daily logs are in the program's folder.
#include "TfrmManager.h"

#include "common/Folders.h"
#include "embedded/qt/NevdbDriver.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NEVRAL Server"));
    QApplication::setApplicationDisplayName(QStringLiteral("NEVRAL Server"));
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it
    nevral::InitializeFolders();
    nevdb::registerQtDriver();
    nevral::TfrmManager window(nevral::ApplicationFolder());
    window.showMaximized();
    return app.exec();
}
