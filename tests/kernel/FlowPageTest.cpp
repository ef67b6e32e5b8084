// The flow pages, the group page and the navigator's marks offscreen, on flows the kernel
// built: two snapshot flows and a materialized view of the group SHOP.
#include "KernelTestBase.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/WidgetWaits.h"

#include "admin/RepositoryConnection.h"
#include "admin/TdmMain.h"
#include "admin/TfrmLogin.h"
#include "admin/TfrmMain.h"
#include "admin/TfrmStructures.h"
#include "admin/flows/FlowStatusStrip.h"
#include "admin/flows/TframeFlow.h"
#include "admin/flows/TframeGroup.h"
#include "common/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace nevral;
using test::childNamed;
using test::waitUntil;

class FlowPageTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        shopGroup("REPORTS");
        connection = std::make_unique<RepositoryConnection>();
        ASSERT_FALSE(connection->open("ALPHA", "SANTOVEL", "santovel"));
    }
    qint64 flowNamed(const QString &name) {
        return rows("ALPHA", "select flow# from merival.flow$ where flow_name = '" + name + "'")
            .value(0)
            .toLongLong();
    }
    QString one(const QString &sid, const QString &sql) { return rows(sid, sql).value(0); }
    // The page as the administrator meets it; refusals are kept instead of shown in a box.
    template <class Page> std::unique_ptr<Page> open(const QString &name) {
        auto page = std::make_unique<Page>(*connection);
        page->reportError = [this](const QString &m) { errors.append(m); };
        page->OpenFlow(flowNamed(name));
        return page;
    }
    void type(QLineEdit *edit, const QString &text) {
        edit->selectAll();
        edit->del();
        if (!text.isEmpty())
            QTest::keyClicks(edit, text);
    }

    std::unique_ptr<RepositoryConnection> connection;
    QStringList errors;
};

TEST_F(FlowPageTest, ASnapshotPageShowsItsFlowViewAndJob) {
    auto page = open<TframeSnap>("CUSTOMERS");
    EXPECT_EQ(page->FlowCaption, "SHOP.CUSTOMERS@ALPHA->SHOP.CUSTOMERS@BRAVO");
    EXPECT_EQ(page->dm()->SourceTableName, "SHOP.CUSTOMERS");
    EXPECT_EQ(page->DBEdit1->text(), "32");
    EXPECT_TRUE(page->DBCheckBox6->isChecked());
    EXPECT_EQ(page->DBEdit5->text(), "1024");
    EXPECT_TRUE(page->rbFast->isChecked());
    EXPECT_EQ(page->DBText1->text(), "Status: VALID");
    EXPECT_TRUE(page->DBMemo1->toPlainText().contains("SHOP.CUSTOMERS", Qt::CaseInsensitive));
    EXPECT_EQ(page->dbcbxINTERVAL->currentText(), "SYSDATE + 1/24");
    EXPECT_GT(page->dbcbxINTERVAL->count(), 0);
    for (QPushButton *b : {page->btnFlowApply, page->btnFlowCancel, page->btnViewApply,
                           page->btnViewCancel, page->btnJobApply, page->btnJobCancel})
        EXPECT_FALSE(b->isEnabled()); // browsing
    auto mview = open<TframeMView>("BIG_ORDERS");
    EXPECT_EQ(mview->FlowCaption, "REPORTS.BIG_ORDERS(ALPHA->BRAVO)");
    EXPECT_EQ(mview->GroupBox2->height(), 97);
}

TEST_F(FlowPageTest, TheStatusLabelFollowsTheDictionaryStatus) {
    auto page = open<TframeMView>("BIG_ORDERS");
    const QString view = one("ALPHA", QString("select source_mview# from merival.flow$ where "
                                              "flow# = %1")
                                          .arg(page->FlowNumber));
    const std::pair<int, QString> cases[] = {
        {0, "Status: N/A"}, {1, "Status: VALID"}, {5, "Status: INVALID"}};
    for (const auto &[status, label] : cases) {
        {
            nevdb::Session sys(nevdb::DataDirectory(data()),
                               {"ALPHA", "SYS", "change_on_install", true, "test"});
            sys.execute(
                QString("update sys.obj$ set status = %1 where obj# = %2").arg(status).arg(view));
            sys.commit();
        }
        page->btnViewRefreshClick();
        EXPECT_EQ(page->DBText1->text(), label) << status;
    }
}

TEST_F(FlowPageTest, TheSnapshotFlowBoxWritesNewValuesAndKeepsTheOthers) {
    auto page = open<TframeSnap>("CUSTOMERS");
    const QString flow = QString::number(page->FlowNumber);
    const QString stored =
        "select f.flow_max_transaction || ' ' || f.flow_flag_on_off || ' ' || "
        "f.flow_commit_block || ' ' || s.snap_parallel_degreed || ' ' || s.snap_type || ' ' || "
        "s.snap_flag_update || s.snap_flag_insert || s.snap_flag_delete || "
        "s.snap_flag_delete_log || ' ' || t.source_flag_truncate from merival.flow$ f, "
        "merival.snapshot$ s, merival.source_tab$ t where f.flow# = " +
        flow +
        " and s.source_sid = f.source_sid and s.source_mview# = f.source_mview# and "
        "t.source_sid = s.source_sid and t.source_tab# = s.source_tab#";
    EXPECT_EQ(one("ALPHA", stored), "1024 1 32 1 F 1111 1");
    // Only Max Transaction: every other column written with its old value.
    type(page->DBEdit5, "500");
    EXPECT_TRUE(page->btnFlowApply->isEnabled());
    EXPECT_TRUE(page->btnFlowCancel->isEnabled());
    page->btnFlowApply->click();
    EXPECT_EQ(one("ALPHA", stored), "500 1 32 1 F 1111 1");
    EXPECT_FALSE(page->btnFlowApply->isEnabled());
    // Emptied fields keep what is stored; switching off and the type are written.
    type(page->DBEdit4, "");
    type(page->DBEdit1, "");
    page->DBCheckBox6->click();
    page->rbComplete->click();
    page->DBCheckBox4->click();
    page->btnFlowApply->click();
    EXPECT_EQ(one("ALPHA", stored), "500 0 32 1 C 1110 1");
    EXPECT_EQ(page->DBEdit1->text(), "32"); // read again: what is stored
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // Cancel drops the edit.
    type(page->DBEdit5, "7");
    page->btnFlowCancel->click();
    EXPECT_EQ(page->DBEdit5->text(), "500");
    EXPECT_FALSE(page->btnFlowCancel->isEnabled());
}

TEST_F(FlowPageTest, TheMViewFlowBoxWritesOnOffAndCommitBlock) {
    auto page = open<TframeMView>("BIG_ORDERS");
    const QString stored = QString("select flow_flag_on_off || ' ' || flow_commit_block from "
                                   "merival.flow$ where flow# = %1")
                               .arg(page->FlowNumber);
    page->DBCheckBox6->click();
    page->btnFlowApply->click();
    EXPECT_EQ(one("ALPHA", stored), "0 32");
    type(page->DBEdit1, "");
    page->btnFlowApply->click();
    EXPECT_EQ(one("ALPHA", stored), "0 32"); // the emptied commit block kept
    type(page->DBEdit1, "64");
    page->btnFlowApply->click();
    EXPECT_EQ(one("ALPHA", stored), "0 64");
}

TEST_F(FlowPageTest, TheViewIsRecreatedInTheSourceAndARefusalKeepsTheEdit) {
    auto page = open<TframeMView>("BIG_ORDERS");
    const QString view = one("ALPHA", "select object_name from merival.flow_object$ where "
                                      "object_kind = 'SOURCE_MVIEW#' and flow# = " +
                                          QString::number(page->FlowNumber));
    const QString above250 = one("ALPHA", "select count(*) from shop.orders where amount > 250");
    page->DBMemo1->setPlainText("select id, amount from shop.orders where amount > 250");
    EXPECT_TRUE(page->btnViewApply->isEnabled());
    page->btnViewApply->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(one("ALPHA", "select count(*) from bastrego." + view), above250);
    EXPECT_EQ(page->DBText1->text(), "Status: VALID");
    // A text that does not compile fails in the source: shown, and still pending.
    page->DBMemo1->setPlainText("select nothing from nowhere");
    page->btnViewApply->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("ORA-")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("view of flow")) << errors[0].toStdString();
    EXPECT_TRUE(page->btnViewApply->isEnabled());
    EXPECT_EQ(page->DBMemo1->toPlainText(), "select nothing from nowhere");
    EXPECT_EQ(one("ALPHA", "select count(*) from bastrego." + view), above250);
    page->btnViewCancel->click();
    EXPECT_TRUE(page->DBMemo1->toPlainText().contains("amount > 250"));
    EXPECT_FALSE(page->btnViewApply->isEnabled());
}

TEST_F(FlowPageTest, TheJobIntervalChangesOnlyThatJobInTheSource) {
    auto page = open<TframeSnap>("CUSTOMERS");
    const QString jobs = "select interval# from sys.job$ where what like "
                         "'santovel.replication.run_flow(%' order by job";
    const QStringList before = rows("ALPHA", jobs);
    page->dbcbxINTERVAL->setCurrentText("SYSDATE + 1/86400");
    EXPECT_TRUE(page->btnJobApply->isEnabled());
    page->btnJobApply->click();
    const QString job = one("ALPHA", "select object# from merival.flow_object$ where "
                                     "object_kind = 'SOURCE_FLOW_JOB#' and flow# = " +
                                         QString::number(page->FlowNumber));
    EXPECT_EQ(one("ALPHA", "select interval# from sys.job$ where job = " + job),
              "SYSDATE + 1/86400");
    const QStringList after = rows("ALPHA", jobs);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (int i = 0; i < after.size(); ++i)
        changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 1);
}

TEST_F(FlowPageTest, DefaultThenCancelStoresNothingAndUsesItsOwnFlowsTable) {
    TframeGroup group(*connection);
    group.OpenGroup(
        one("ALPHA", "select group# from merival.group$ where group_name = 'SHOP'").toLongLong());
    // One page per flow, the kind chosen by SOURCE_TAB#, in the order the database gave.
    const QStringList order =
        rows("ALPHA", "select flow# || ' ' || nvl2(source_tab#, 'S', 'M') from santovel.rpl_flows "
                      "where group# = (select group# from merival.group$ where group_name = "
                      "'SHOP')");
    ASSERT_EQ(group.flowPages().size(), 3);
    ASSERT_EQ(group.tsetGroup->count(), 3);
    QStringList kinds;
    for (int i = 0; i < 3; ++i) {
        TframeFlow *p = group.flowPages()[i];
        kinds.append(QString::number(p->FlowNumber) + " " +
                     (qobject_cast<TframeSnap *>(p) ? "S" : "M"));
        EXPECT_EQ(group.tsetGroup->tabText(i), p->FlowCaption);
        EXPECT_EQ(p->objectName(), "Flow" + QString::number(p->FlowNumber));
    }
    EXPECT_EQ(kinds, order);
    EXPECT_TRUE(group.flowPages()[0]->isVisibleTo(group.pnlGroup));
    group.tsetGroup->setCurrentIndex(2);
    EXPECT_TRUE(group.flowPages()[2]->isVisibleTo(group.pnlGroup));
    EXPECT_FALSE(group.flowPages()[0]->isVisibleTo(group.pnlGroup));

    QList<TframeSnap *> snaps;
    for (TframeFlow *p : group.flowPages())
        if (auto *s = qobject_cast<TframeSnap *>(p))
            snaps.append(s);
    ASSERT_EQ(snaps.size(), 2);
    const QString stored = snaps[0]->DBMemo1->toPlainText();
    snaps[0]->btnViewDefault->click();
    EXPECT_EQ(snaps[0]->DBMemo1->toPlainText(), "select * from " + snaps[0]->dm()->SourceTableName);
    EXPECT_NE(snaps[0]->dm()->SourceTableName, snaps[1]->dm()->SourceTableName);
    EXPECT_TRUE(snaps[0]->btnViewApply->isEnabled());
    snaps[0]->btnViewCancel->click();
    EXPECT_EQ(snaps[0]->DBMemo1->toPlainText(), stored);
    snaps[0]->btnViewRefresh->click();
    EXPECT_EQ(snaps[0]->DBMemo1->toPlainText(), stored);
}

TEST_F(FlowPageTest, AnEmptyGroupShowsNoTabsAndAnUnknownFlowOpensNoPage) {
    TframeGroup group(*connection);
    group.OpenGroup(987654);
    EXPECT_EQ(group.tsetGroup->count(), 0);
    TframeSnap page(*connection);
    EXPECT_THROW(page.OpenFlow(987654), NevralError);
}

TEST_F(FlowPageTest, TheStatusStripShowsRefusedRowsThatCanBeRetried) {
    exec("BRAVO", {"alter table shop.customers add constraint no_refused check "
                   "(name <> 'refused')"});
    exec("ALPHA", {"update shop.customers set name = 'refused' where id = 4",
                   "update shop.customers set name = 'waits' where id = 5"});
    runJobs("ALPHA");
    exec("ALPHA", {"update shop.customers set name = 'pending' where id = 6"});
    auto page = open<TframeSnap>("CUSTOMERS");
    FlowStatusStrip *strip = page->statusStrip;
    strip->refresh();
    EXPECT_EQ(strip->lblPending->text(), "1");
    EXPECT_EQ(strip->lblErrors->text(), "1");
    EXPECT_NE(strip->lblLastSuccess->text(), "never");
    EXPECT_EQ(strip->lblBroken->text(), "No");
    EXPECT_TRUE(strip->lblVerdict->text().startsWith("Lagging"))
        << strip->lblVerdict->text().toStdString();
    ASSERT_EQ(strip->grdRefused->rowCount(), 1);
    EXPECT_TRUE(strip->grdRefused->item(0, 2)->text().contains("ORA-02290"));
    exec("BRAVO", {"alter table shop.customers drop constraint no_refused"});
    strip->btnRetry->click();
    EXPECT_EQ(strip->lblErrors->text(), "0");
    EXPECT_EQ(strip->lblPending->text(), "2");
    EXPECT_EQ(strip->grdRefused->rowCount(), 0);
    runJobs("ALPHA");
    page->btnFlowRefreshClick(); // the Flow box's Refresh reads the status too
    EXPECT_EQ(strip->lblPending->text(), "0");
    EXPECT_EQ(one("BRAVO", "select name from shop.customers where id = 4"), "refused");
    EXPECT_TRUE(strip->timer->interval() == 10000);
}

TEST_F(FlowPageTest, TheNavigatorMarksAFlowWithABrokenJobAndOpensItsPages) {
    sysExec("ALPHA", {"update sys.job$ set flag = 1 where what like "
                      "'santovel.replication.run_flow(" +
                      QString::number(flowNamed("ORDERS")) + ",%'"});
    TdmMain dm;
    TfrmMain main(dm);
    main.show();
    main.FormShow();
    QTimer::singleShot(0, [&] {
        main.frmLogin->edtDatabaseService->setText("ALPHA");
        main.frmLogin->edtPassword->setText("santovel");
        main.frmLogin->accept();
    });
    main.actConnectExecute();
    QTreeWidget *tree = main.frmStructures->tviewStructures;
    ASSERT_TRUE(waitUntil([&] { return tree->topLevelItemCount() == 3; }));
    QTreeWidgetItem *node = tree->topLevelItem(1); // Snapshots
    for (const QString next : {"ALPHA", "BRAVO", "SALES"}) {
        tree->setCurrentItem(node);
        ASSERT_TRUE(waitUntil([&] { return childNamed(node, next) != nullptr; }))
            << next.toStdString();
        node = childNamed(node, next);
    }
    tree->setCurrentItem(node);
    ASSERT_TRUE(waitUntil([&] { return node->childCount() == 2; }));
    // The marks follow the flows.
    QTreeWidgetItem *orders = childNamed(node, "ORDERS");
    ASSERT_TRUE(waitUntil([&] { return !orders->toolTip(0).isEmpty(); }));
    QStringList tips;
    for (int i = 0; i < node->childCount(); ++i)
        tips.append(node->child(i)->text(0) + ": " + node->child(i)->toolTip(0));
    EXPECT_TRUE(tips.filter("ORDERS: Its job is broken").size() == 1)
        << tips.join("\n").toStdString();
    EXPECT_TRUE(tips.filter(QRegularExpression("CUSTOMERS: $")).size() == 1)
        << tips.join("\n").toStdString();
    // Opening a flow gives its page in a tab of its own, captioned with the flow.
    main.OpenSnapshotFlowPage(flowNamed("ORDERS"));
    auto *page = qobject_cast<TframeSnap *>(main.pcManager->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(main.pcManager->tabText(main.pcManager->currentIndex()), page->FlowCaption);
    EXPECT_EQ(page->statusStrip->health().broken, true);
    main.OpenGroupPage(one("ALPHA", "select group# from merival.group$ where group_name = "
                                    "'SHOP'")
                           .toLongLong(),
                       "SHOP");
    EXPECT_TRUE(qobject_cast<TframeGroup *>(main.pcManager->currentWidget()));
    EXPECT_EQ(main.pcManager->tabText(main.pcManager->currentIndex()), "SHOP");
}

} // namespace
