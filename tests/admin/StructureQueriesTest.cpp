// The navigator's queries on the installed kernel with a few flows: every level and its
// children, the start and stop calls, the deletion walk.
#include "admin/StructureQueries.h"

#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using namespace nevral;

class StructureQueriesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One catalog for every test here (they only read it, or switch flows and back):
        // snapshot flows of SHOP on ALPHA to BRAVO (one in the group NIGHTLY, one in a
        // category with an apostrophe), a materialized-view flow in the group, the catalog's
        // own flows.
        data = new QTemporaryDir;
        test::copyInstalledKernel(data->path());
        qputenv("NEVRAL_DATA", data->path().toUtf8());
        nevdb::DataDirectory dir(data->path());
        auto run = [&](const QString &sid, const QString &user, const QString &password,
                       const QStringList &statements) {
            nevdb::Session s(dir, {sid, user, password, false, "test"});
            for (const QString &sql : statements)
                s.execute(sql);
            s.commit();
        };
        for (const QString sid : {"ALPHA", "BRAVO"})
            run(sid, "SYSTEM", "manager",
                {"create user shop identified by shop",
                 "create table shop.items (id number primary key, name varchar2(20))",
                 "create table shop.prices (id number primary key, price number)"});
        run("ALPHA", "SANTOVEL", "santovel",
            {"begin santovel.create_table_flow('ALPHA', 'BRAVO', 'SHOP', 'ITEMS', 'SALES', "
             "'SANTOVEL', 'SYSDATE + 1'); end;",
             "begin santovel.create_table_flow('ALPHA', 'BRAVO', 'SHOP', 'PRICES', 'O''HARA', "
             "'SANTOVEL', 'SYSDATE + 1'); end;",
             "update merival.flow$ set group# = 1 where flow_name = 'ITEMS'",
             "insert into merival.group$ values (1, 'NIGHTLY')",
             "create view bastrego.v_report as select id, name from shop.items",
             "begin create_table_from_view('ALPHA', 'BASTREGO', 'V_REPORT', 'BRAVO', 'SHOP', "
             "'REPORT', null); end;",
             "begin replace_internal_mviews('ALPHA', 'BASTREGO', 'V_REPORT', 'BRAVO', 'SHOP', "
             "'REPORT', 'NIGHTLY', 'REPORTS', 'REPORT', 1, 32); end;"});
        nevdb::registerQtDriver();
        QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", "navigator");
        db.setDatabaseName("ALPHA");
        db.setUserName("SANTOVEL");
        db.setPassword("santovel");
        ASSERT_TRUE(db.open());
    }
    static void TearDownTestSuite() {
        QSqlDatabase::removeDatabase("navigator");
        delete data;
    }

    QSqlDatabase db() { return QSqlDatabase::database("navigator"); }

    // The children of a node as "text/kind" lines.
    std::vector<ChildNode> children(const TCustomTreeItem &node) {
        QSqlDatabase d = db();
        return loadChildren(d, node);
    }
    static QStringList shown(const std::vector<ChildNode> &nodes) {
        QStringList out;
        for (const ChildNode &n : nodes)
            out.append(n.text + "/" + QString::number(n.item->kind));
        return out;
    }
    const ChildNode &find(const std::vector<ChildNode> &nodes, const QString &text) {
        for (const ChildNode &n : nodes)
            if (n.text == text)
                return n;
        throw std::runtime_error(("no node " + text).toStdString());
    }

    static QTemporaryDir *data;
};
QTemporaryDir *StructureQueriesTest::data = nullptr;

TEST_F(StructureQueriesTest, EveryLevelShowsItsChildren) {
    const std::vector<ChildNode> roots = rootNodes();
    EXPECT_EQ(shown(roots), (QStringList{"Groups/0", "Snapshots/2", "Materialized Views/7"}));

    const auto groups = children(*roots[0].item);
    ASSERT_EQ(shown(groups), QStringList{"NIGHTLY/1"});
    ASSERT_EQ(shown(children(*groups[0].item)),
              (QStringList{"REPORTS.REPORT(ALPHA->BRAVO)/8", "SALES.ITEMS(ALPHA->BRAVO)/6"}));

    const auto snapshotSources = children(*roots[1].item);
    EXPECT_EQ(shown(snapshotSources),
              (QStringList{"ALPHA/3", "BRAVO/3"})); // the catalog's flows too
    const auto targets = children(*find(snapshotSources, "ALPHA").item);
    ASSERT_EQ(shown(targets), QStringList{"BRAVO/4"});
    QStringList categories = shown(children(*targets[0].item));
    categories.sort();
    EXPECT_EQ(categories, (QStringList{"CATALOG/5", "O'HARA/5", "SALES/5"}));
    const auto sales = children(*targets[0].item);
    const auto flows = children(*find(sales, "O'HARA").item); // bound, not pasted in
    ASSERT_EQ(shown(flows), QStringList{"PRICES/6"});
    const auto &flow = static_cast<const TTreeItemFlow &>(*flows[0].item);
    EXPECT_EQ(flow.sourceSid + flow.targetSid + flow.category, "ALPHABRAVOO'HARA");
    EXPECT_EQ(flow.branchCode, 0);

    // Under "Materialized Views" only the view's flow is reachable.
    const auto mviewSources = children(*roots[2].item);
    ASSERT_EQ(shown(mviewSources), QStringList{"ALPHA/3"});
    const auto mviewTargets = children(*mviewSources[0].item);
    ASSERT_EQ(mviewTargets.size(), 1u);
    const auto mviewCategories = children(*mviewTargets[0].item);
    ASSERT_EQ(shown(mviewCategories), QStringList{"REPORTS/5"});
    const auto reports = children(*mviewCategories[0].item);
    ASSERT_EQ(shown(reports), QStringList{"REPORT/8"});
    // The same flow under its group and under its category holds the same values.
    const auto groupFlows = children(*groups[0].item);
    const auto &inGroup = static_cast<const TTreeItemFlow &>(*groupFlows[0].item);
    const auto &inCategory = static_cast<const TTreeItemFlow &>(*reports[0].item);
    EXPECT_EQ(inGroup.flowNumber, inCategory.flowNumber);
    EXPECT_EQ(inGroup.flowName + inGroup.category, inCategory.flowName + inCategory.category);
    EXPECT_TRUE(children(*reports[0].item).empty()); // a flow has none
}

TEST_F(StructureQueriesTest, StartAndStopCallTheKernelForTheNodesScope) {
    TTreeItemFlow flow(kMViewFlow);
    flow.setSourceSid("ALPHA");
    flow.setTargetSid("BRAVO");
    flow.setCategory("REPORTS");
    flow.setFlowNumber(27);
    TTreeItemCategory category(kCategory);
    category.setBranchCode(kMViewsRoot);
    category.setSourceSid("ALPHA");
    category.setTargetSid("BRAVO");
    category.setCategory("SALES");
    TTreeItemGroup group(kGroup);
    group.setGroupNumber(4);
    auto describe = [](const SwitchCall &c) {
        auto v = [](const QVariant &x) { return x.isNull() ? QString("-") : x.toString(); };
        return c.group ? "group " + v(c.groupNumber)
                       : v(c.scope.type) + " " + v(c.scope.sourceSid) + " " + v(c.scope.targetSid) +
                             " " + v(c.scope.flowCategory) + " " + v(c.scope.flow);
    };
    const std::vector<ChildNode> roots = rootNodes();
    const std::vector<std::pair<const TCustomTreeItem *, QString>> cases{
        {roots[0].item.get(), "group -"},     {&group, "group 4"},
        {roots[1].item.get(), "S - - - -"},   {roots[2].item.get(), "M - - - -"},
        {&category, "M ALPHA BRAVO SALES -"}, {&flow, "M ALPHA BRAVO REPORTS 27"}};
    for (const auto &[node, expected] : cases)
        EXPECT_EQ(describe(switchCallFor(*node)), expected) << int(node->kind);

    // Through the kernel: stopping the snapshot root stops the snapshot flows only.
    QSqlDatabase d = db();
    switchReplication(d, switchCallFor(*roots[1].item), false);
    QSqlQuery q(d);
    q.exec("select flow_name from merival.flow$ where flow_flag_on_off = 0 and flow_category <> "
           "'CATALOG' order by flow_name");
    QStringList off;
    while (q.next())
        off.append(q.value(0).toString());
    EXPECT_EQ(off, (QStringList{"ITEMS", "PRICES"}));
    switchReplication(d, switchCallFor(*roots[1].item), true);
}

TEST_F(StructureQueriesTest, TheDeletionWalkCoversTheFlowsBelowTheNode) {
    // selected kind, kinds of the nodes that follow it in tree order, flows deleted
    struct Case {
        int selected;
        std::vector<int> following;
        int deleted;
    };
    const std::vector<Case> cases{
        {kGroupsRoot,
         {kGroup, kSnapshotFlow, kMViewFlow, kGroup, kSnapshotFlow, kSnapshotsRoot},
         3},
        {kGroup, {kSnapshotFlow, kMViewFlow, kGroup, kSnapshotFlow}, 2},
        {kSnapshotsRoot,
         {kSourceDatabase, kTargetDatabase, kCategory, kSnapshotFlow, kMViewsRoot},
         1},
        {kMViewsRoot, {kSourceDatabase, kTargetDatabase, kCategory, kMViewFlow, kMViewFlow}, 2},
        {kSourceDatabase, {kTargetDatabase, kCategory, kSnapshotFlow, kSourceDatabase}, 1},
        {kTargetDatabase, {kCategory, kSnapshotFlow, kCategory, kSnapshotFlow, kTargetDatabase}, 2},
        {kCategory, {kSnapshotFlow, kSnapshotFlow, kCategory}, 2},
        {kCategory, {}, 0}, // children not loaded
    };
    for (const Case &c : cases) {
        int deleted = 0;
        for (int kind : c.following) {
            if (!deleteWalkContinues(c.selected, kind))
                break;
            deleted += deleteWalkDeletes(c.selected, kind) ? 1 : 0;
        }
        EXPECT_EQ(deleted, c.deleted) << c.selected;
    }
}

} // namespace
