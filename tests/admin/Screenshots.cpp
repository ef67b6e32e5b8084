// Pictures of nevral's windows as a user sees them, for a look by eye: run under a display
// (xvfb-run) with NEVRAL_DATA pointing at the demo's databases:
//   admin_screenshots <folder>
#include "admin/TdmMain.h"
#include "admin/TframePreview.h"
#include "admin/TframeRepository.h"
#include "admin/TfrmMain.h"
#include "admin/TfrmStructures.h"

#include "common/Folders.h"

#include "embedded/qt/NevdbDriver.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    nevral::InitializeFolders();
    nevdb::registerQtDriver();
    nevral::TdmMain dm;
    nevral::TfrmMain main(dm);
    main.resize(1100, 650);
    main.show();
    main.FormShow();
    if (dm.Connect(QStringLiteral("ALPHA"), QStringLiteral("santovel")))
        return 1;
    main.frmStructures->actRefreshExecute();
    QTreeWidget *tree = main.frmStructures->tviewStructures;
    // Open the way down to the first flow of the snapshot branch.
    QTreeWidgetItem *node = tree->topLevelItem(1);
    for (int depth = 0; node && depth < 4; ++depth) {
        tree->setCurrentItem(node);
        settle(400);
        tree->expandItem(node);
        node = node->childCount() > 0 ? node->child(0) : nullptr;
    }
    tree->setCurrentItem(tree->topLevelItem(0));
    settle(400);
    tree->expandItem(tree->topLevelItem(0));
    settle(200);
    main.grab().save(folder + "/nevral-main.png");
    main.OpenCatalogPage(3);
    settle(300);
    main.grab().save(folder + "/nevral-catalog.png");
    // Insert, then Cancel: the page as it was.
    if (auto *page = qobject_cast<nevral::TframeRepository *>(main.pcManager->currentWidget())) {
        page->navigatorButtons[6]->trigger();
        settle(200);
        main.grab().save(folder + "/nevral-catalog-insert.png");
        page->navigatorButtons[10]->trigger();
        settle(200);
        main.grab().save(folder + "/nevral-catalog-insert-cancel.png");
    }
    // Run Script with a script, handed to the SQL*Plus replacement: its message.
    const QString script = folder + "/Screenshot Script.sql";
    QFile file(script);
    if (file.open(QIODevice::WriteOnly))
        file.write("spool \"" + (folder + "/Screenshot Script.log").toUtf8() +
                   "\"\nprompt hello\nexit\n");
    file.close();
    main.actRunScriptExecute();
    settle(200);
    if (auto *preview = qobject_cast<nevral::TframePreview *>(main.pcManager->currentWidget())) {
        preview->LoadFile(script);
        QTimer::singleShot(500, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    box->grab().save(folder + "/nevral-runscript-message.png");
                    box->accept();
                }
        });
        preview->FileSqlplus();
    }
    return 0;
}
