// nevral, the administration program: the splash, the data module and the main window.
#include "TdmMain.h"
#include "TfrmMain.h"
#include "embedded/storage/DataDirectory.h"

#include "common/CommandLine.h"
#include "common/Folders.h"
#include "embedded/qt/NevdbDriver.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>

int main(int argc, char *argv[]) {
    nevdb::keepNewFilesPrivate(); // scripts, spools, logs and databases hold passwords
    if (nevral::AnswerHelpOrVersion(
            argc, argv,
            QStringLiteral(
                "NEVRAL, the administration program: the navigator, the snapshot and "
                "materialized-view wizards, the flow, group and catalog pages and the "
                "script editor. The databases are reached through the Qt SQL driver "
                "named by NEVRAL_DB_DRIVER (NEVDB, the embedded database, by default).")))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(nevral::ProgramVersion());
    // The splash first, painted before anything else happens.
    QPixmap picture(506, 284);
    picture.fill(Qt::black);
    {
        QPainter p(&picture);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Tahoma"), 28, QFont::Bold));
        p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("NEVRAL"));
    }
    QSplashScreen splash(picture);
    splash.show();
    app.processEvents();

    QApplication::setApplicationDisplayName(QStringLiteral("NEVRAL"));
    nevral::InitializeFolders(); // nevsql is found beside the program
    nevdb::registerQtDriver();
    nevral::TdmMain dm;
    nevral::TfrmMain main(dm);
    main.resize(1024, 700);
    main.show();
    splash.finish(&main);
    main.FormShow();
    return app.exec();
}
