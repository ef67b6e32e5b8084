// Pictures of nevral's windows as a user sees them, for a look by eye: run under a display
// (xvfb-run) with NEVRAL_DATA pointing at the demo's databases:
//   admin_screenshots <folder>
#include "admin/TdmMain.h"
#include "admin/TframePreview.h"
#include "admin/TframeRepository.h"
#include "admin/TfrmMain.h"
#include "admin/TfrmStructures.h"
#include "admin/wizards/TdmStructureMView.h"
#include "admin/wizards/TdmStructureSnap.h"
#include "admin/wizards/TfrmStructureMView.h"
#include "admin/wizards/TfrmStructureSnap.h"

#include "common/Folders.h"

#include "embedded/qt/NevdbDriver.h"
#include "tests/support/Waits.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {
using nevral::test::settle;
// The snapshot wizard's six pages on the demo's SHOP tables (ALPHA to BRAVO).
void wizardPictures(nevral::TdmMain &dm, const QString &folder) {
    nevral::TdmStructureSnap snap(dm.SQLConnectionSantovel);
    snap.DataModuleCreate();
    nevral::TfrmStructureSnap wizard(snap);
    wizard.scriptFolder = folder;
    wizard.resize(1000, 640);
    wizard.FormCreate();
    wizard.show();
    auto picture = [&](int page) {
        settle(300);
        wizard.grab().save(folder + QStringLiteral("/wizard-page%1.png").arg(page));
    };
    for (int i = 0; i < wizard.rxchlstFlows->count(); ++i)
        if (wizard.rxchlstFlows->item(i)->text() == QLatin1String("ALPHA -> BRAVO"))
            wizard.rxchlstFlows->item(i)->setCheckState(Qt::Checked);
    picture(0);
    wizard.btnNextClick();
    for (int i = 0; i < wizard.cxlsbxTables->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = wizard.cxlsbxTables->topLevelItem(i);
        if (item->text(0) == QLatin1String("SHOP"))
            item->setSelected(true);
    }
    picture(1);
    wizard.btnNextClick();
    picture(2);
    wizard.btnNextClick();
    QTreeWidget *tree = wizard.dxDBTreeViewFlows;
    QTreeWidgetItem *owner = tree->topLevelItem(0)->child(0)->child(0);
    for (int i = 0; i < owner->childCount(); ++i) {
        tree->setCurrentItem(owner->child(i));
        for (int r = 0; r < wizard.cxDBVerticalGridMView->rowCount(); ++r) {
            QWidget *editor = wizard.cxDBVerticalGridMView->cellWidget(r, 1);
            if (editor->property("field").toString() == QLatin1String("DATA_TABLESPACE"))
                qobject_cast<QComboBox *>(editor)->setCurrentText(QStringLiteral("DATA_SMALL"));
        }
        wizard.btnFlowApplyClick();
    }
    tree->setCurrentItem(owner->child(0));
    picture(3);
    tree->setCurrentItem(owner);
    settle(100);
    wizard.grab().save(folder + QStringLiteral("/wizard-page3-group.png"));
    wizard.btnNextClick();
    picture(4);
    wizard.btnPreviewClick();
    QElapsedTimer t;
    t.start();
    while (wizard.edtFileName->text().isEmpty() && t.elapsed() < 60000)
        settle(100);
    picture(5);
}

// The materialized-view wizard's six pages: SHOP's orders of the first ten customers.
void mviewPictures(nevral::TdmMain &dm, const QString &folder) {
    nevral::TdmStructureMView mview(dm.SQLConnectionSantovel);
    mview.DataModuleCreate();
    nevral::TfrmStructureMView wizard(mview);
    wizard.scriptFolder = folder;
    wizard.resize(900, 600);
    wizard.FormCreate();
    wizard.show();
    auto picture = [&](int page) {
        settle(300);
        wizard.grab().save(folder + QStringLiteral("/mview-page%1.png").arg(page));
    };
    picture(0);
    wizard.btnNextClick();
    wizard.dblcbxTARGET_SID->setCurrentItem(
        wizard.dblcbxTARGET_SID->findItems(QStringLiteral("BRAVO"), Qt::MatchExactly).value(0));
    wizard.dblccbxTARGET_TABLE_OWNER->setCurrentText(QStringLiteral("SHOP"));
    emit wizard.dblccbxTARGET_TABLE_OWNER->textActivated(QStringLiteral("SHOP"));
    auto type = [](QLineEdit *edit, const char *text) {
        edit->setText(QString::fromLatin1(text));
        emit edit->editingFinished();
    };
    type(wizard.dbedtTARGET_TABLE_NAME, "orders_of_ten");
    wizard.dbcbxDATA_TABLESPACE->setCurrentText(QStringLiteral("DATA_SMALL"));
    picture(1);
    wizard.btnNextClick();
    wizard.dbmmSOURCE_SELECT_VIEW->setPlainText(
        QStringLiteral("select o.id, o.amount, c.name\nfrom shop.orders o join shop.customers c "
                       "on c.id = o.customer_id\nwhere c.id <= 10"));
    picture(2);
    wizard.btnNextClick();
    type(wizard.dbedtGROUP_NAME, "shop");
    type(wizard.dbedtFLOW_CATEGORY, "reports");
    type(wizard.dbedtFLOW_NAME, "orders_of_ten");
    picture(3);
    wizard.btnNextClick();
    picture(4);
    wizard.btnPreviewClick();
    picture(5);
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
    wizardPictures(dm, folder);
    mviewPictures(dm, folder);
    return 0;
}
