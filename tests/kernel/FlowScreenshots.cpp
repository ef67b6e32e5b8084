// Pictures of the flow pages as a user sees them, for a look by eye (not a test): two
// snapshot flows and a materialized view of the group SHOP built by the kernel, one row
// refused by the target, one job broken. Run under a display:
//   SCREENSHOTS=<folder> xvfb-run -a build/bin/flow_screenshots
#include "KernelTestBase.h"

#include "tests/support/WidgetWaits.h"

#include "admin/TdmMain.h"
#include "admin/TfrmLogin.h"
#include "admin/TfrmMain.h"
#include "admin/TfrmStructures.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

using nevral::test::settle;

using nevral::test::childNamed;

class FlowScreenshots : public KernelTest {};

TEST_F(FlowScreenshots, Pictures) {
    const QString folder = qEnvironmentVariable("SCREENSHOTS", QStringLiteral("."));
    shopGroup("SALES");
    exec("BRAVO", {"alter table shop.customers add constraint no_refused check "
                   "(name <> 'refused')"});
    exec("ALPHA", {"update shop.customers set name = 'refused' where id = 4",
                   "update shop.customers set name = 'fine' where id = 5"});
    runJobs("ALPHA");
    exec("ALPHA", {"update shop.customers set name = 'waiting' where id <= 3"});
    const QString orders =
        rows("ALPHA", "select flow# from merival.flow$ where flow_name = 'ORDERS'").value(0);
    sysExec("ALPHA", {"update sys.job$ set flag = 1 where what like "
                      "'santovel.replication.run_flow(" +
                      orders + ",%'"});

    nevral::TdmMain dm;
    nevral::TfrmMain main(dm);
    main.resize(1150, 760);
    main.show();
    main.FormShow();
    QTimer::singleShot(0, [&] {
        main.frmLogin->edtDatabaseService->setText("ALPHA");
        main.frmLogin->edtPassword->setText("santovel");
        main.frmLogin->accept();
    });
    main.actConnectExecute();
    settle(1000);
    QTreeWidget *tree = main.frmStructures->tviewStructures;
    QTreeWidgetItem *node = tree->topLevelItem(1);
    for (const QString next : {"ALPHA", "BRAVO", "SALES"}) {
        tree->setCurrentItem(node);
        node->setExpanded(true);
        settle(800);
        node = childNamed(node, next);
        ASSERT_TRUE(node) << next.toStdString();
    }
    tree->setCurrentItem(node);
    node->setExpanded(true);
    settle(800);
    if (QTreeWidgetItem *marked = childNamed(node, "ORDERS"))
        tree->setCurrentItem(marked);
    settle(300);
    main.grab().save(folder + "/navigator-marked-flow.png");
    const QString customers =
        rows("ALPHA", "select flow# from merival.flow$ where flow_name = 'CUSTOMERS'").value(0);
    main.OpenSnapshotFlowPage(customers.toLongLong());
    settle(800);
    main.grab().save(folder + "/snapshot-flow-page.png");
    const QString big =
        rows("ALPHA", "select flow# from merival.flow$ where flow_name = 'BIG_ORDERS'").value(0);
    main.OpenMViewFlowPage(big.toLongLong());
    settle(800);
    main.grab().save(folder + "/mview-flow-page.png");
    const QString group =
        rows("ALPHA", "select group# from merival.group$ where group_name = 'SHOP'").value(0);
    main.OpenGroupPage(group.toLongLong(), "SHOP");
    settle(800);
    main.grab().save(folder + "/group-page.png");
}

} // namespace
