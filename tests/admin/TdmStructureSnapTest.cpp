// The snapshot wizard's data module and page steps on the installed kernel: the derived
// names, the entry rules of typed names, the write-back, the flow tree and its propagation,
// the target's tablespaces.
#include "admin/wizards/TdmStructureSnap.h"
#include "admin/RepositoryConnection.h"
#include "admin/wizards/SnapshotWizardSteps.h"

#include "common/Errors.h"
#include "embedded/qt/NevdbDriver.h"
#include "kernel/KernelCalls.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using namespace nevral;

class TdmStructureSnapTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::copyInstalledKernel(tmp.path() + "/data");
        qputenv("NEVRAL_DATA", (tmp.path() + "/data").toUtf8());
        nevdb::registerQtDriver();
        repository = std::make_unique<RepositoryConnection>(); // the driver registered first
        const std::optional<QString> failure = connection().open("ALPHA", "SANTOVEL", "santovel");
        ASSERT_FALSE(failure) << failure->toStdString();
        dm = std::make_unique<TdmStructureSnap>(connection());
        dm->DataModuleCreate();
    }
    QString kernelName(const QStringList &arguments) {
        return connection().run([&](QSqlDatabase &db) { return kernel::GetName(db, arguments); });
    }
    QStringList treeColumn(const char *field) {
        QStringList out;
        for (const QVariantMap &node : dm->sdsTreeFlows)
            out << node.value(field).toString();
        return out;
    }

    QTemporaryDir tmp;
    std::unique_ptr<RepositoryConnection> repository;
    RepositoryConnection &connection() { return *repository; }
    std::unique_ptr<TdmStructureSnap> dm;
};

TEST_F(TdmStructureSnapTest, TheFlowsNameDerivesTheObjectNamesAndTheRowIsStoredAtOnce) {
    CachedDataSet &flows = *dm->cltdsTEMPORARY_FLOWS;
    flows.open();
    const int row = flows.appendRow();
    EXPECT_EQ(flows.value(row, "SOURCE_MVIEW_VIEW_OWNER").toString(), "BASTREGO"); // defaults
    EXPECT_EQ(flows.value(row, "FLOW_COMMIT_BLOCK").toInt(), 32);
    EXPECT_EQ(flows.value(row, "INTERVAL").toString(), "SYSDATE + 1/24");
    for (const auto &[f, v] : {std::pair{"SOURCE_SID", "ALPHA"},
                               {"TARGET_SID", "BRAVO"},
                               {"TARGET_TABLE_OWNER", "SHOP"},
                               {"TARGET_TABLE_NAME", "ITEMS"},
                               {"FLOW_CATEGORY", "SALES"}})
        flows.setValue(row, f, v);
    EXPECT_TRUE(flows.value(row, "SOURCE_MVIEW_VIEW_NAME").isNull()); // no flow name yet
    flows.setTypedValue(row, "FLOW_NAME", "items");
    const QString view = flows.value(row, "SOURCE_MVIEW_VIEW_NAME").toString();
    EXPECT_EQ(view, kernelName({"ALPHA", "BASTREGO", "", "BRAVO", "SHOP", "ITEMS", "SALES", "ITEMS",
                                "SOURCE_MVIEW#"}));
    EXPECT_EQ(flows.value(row, "SOURCE_SNAP_LOG_TABLE_NAME").toString(),
              kernelName({"ALPHA", "BASTREGO", view, "BRAVO", "SHOP", "ITEMS", "SALES", "ITEMS",
                          "SOURCE_SNAP_LOG_TAB#"}));
    EXPECT_FALSE(flows.value(row, "SOURCE_FLOW_TEMP_VIEW_NAME").toString().isEmpty());
    EXPECT_FALSE(flows.value(row, "TARGET_FLOW_TEMP_TABLE_NAME").toString().isEmpty());
    EXPECT_EQ(flows.post(), 0);
    EXPECT_EQ(connection().run([](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec("select flow_name || ' ' || source_mview_view_name from temporary_flows");
        return q.next() ? q.value(0).toString() : QString();
    }),
              "ITEMS " + view);

    // A row the database refuses (a group name longer than its column) is gone from the
    // list without a word; the stored one stays.
    const int refused = flows.appendRow();
    flows.setValue(refused, "SOURCE_SID", "ALPHA");
    flows.setValue(refused, "GROUP_NAME", QString(40, 'G'));
    EXPECT_EQ(flows.post(), 1);
    EXPECT_EQ(flows.rowCount(), 1);
    EXPECT_TRUE(flows.lastError().startsWith("ORA-12899")) << flows.lastError().toStdString();
}

TEST_F(TdmStructureSnapTest, TypedNamesAreUpperCasedAndAQuoteIsRefusedNamingTheField) {
    CachedDataSet &flows = *dm->cltdsTEMPORARY_FLOWS;
    flows.open();
    const int row = flows.appendRow();
    EXPECT_TRUE(flows.setTypedValue(row, "GROUP_NAME", "sales"));
    EXPECT_EQ(flows.value(row, "GROUP_NAME").toString(), "SALES");
    EXPECT_TRUE(flows.setValue(row, "GROUP_NAME", "kept")); // assigned: as it is
    EXPECT_EQ(flows.value(row, "GROUP_NAME").toString(), "kept");
    for (const char *f :
         {"GROUP_NAME", "FLOW_CATEGORY", "FLOW_NAME", "TARGET_TABLE_OWNER", "TARGET_TABLE_NAME"})
        for (const char *bad : {"a'b", "a\"b"}) {
            EXPECT_FALSE(flows.setTypedValue(row, f, bad)) << f;
            EXPECT_TRUE(flows.lastError().startsWith(f)) << flows.lastError().toStdString();
        }
    EXPECT_EQ(flows.value(row, "GROUP_NAME").toString(), "kept");
    dm->replaceTemporaryFlows({});
    const QVariantMap complete{{"SOURCE_SID", "ALPHA"},           {"TARGET_SID", "BRAVO"},
                               {"SOURCE_TABLE_OWNER", "MERIVAL"}, {"SOURCE_TABLE_NAME", "SID$"},
                               {"TARGET_TABLE_OWNER", "MERIVAL"}, {"TARGET_TABLE_NAME", "SID$"}};
    auto refusal = [&](const QVariantMap &extra) {
        QVariantMap values = complete;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            values.insert(it.key(), it.value());
        try {
            dm->replaceTemporaryFlows({values});
        } catch (const NevralError &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_TRUE(refusal({{"FLOW_NAME", "x'"}}).startsWith("FLOW_NAME"));
    EXPECT_TRUE(refusal({{"NO_SUCH_COLUMN", "x"}}).contains("NO_SUCH_COLUMN"));
    EXPECT_TRUE(refusal({{"SOURCE_TABLE_NAME", ""}}).contains("SOURCE_TABLE_NAME"));
    EXPECT_EQ(refusal({}), QString());
    EXPECT_EQ(dm->temporaryFlows().size(), 1);
}

TEST_F(TdmStructureSnapTest, TheTreeFollowsThePairsAndAGroupNodeHandsItsValuesDown) {
    SnapshotWizardSteps steps(*dm);
    // Two sources with the same target: the second source gets a target node of its own.
    steps.pairsToTables({"ALPHA -> BRAVO", "BRAVO -> BRAVO"});
    steps.tablesToDefaults();
    steps.defaultsToTree({"MERIVAL;SID$", "MERIVAL;USER$"});
    EXPECT_EQ(treeColumn("NAME"), (QStringList{"ALPHA", "BRAVO", "MERIVAL", "SID$", "USER$",
                                               "BRAVO", "BRAVO", "MERIVAL", "SID$", "USER$"}));
    EXPECT_EQ(treeColumn("PARENT_ID"),
              (QStringList{"-1", "0", "1", "2", "2", "-1", "5", "6", "7", "7"}));
    EXPECT_EQ(treeColumn("CREATE_SNAPSHOT"), // the catalog tables are there already
              (QStringList{"", "", "", "0", "0", "", "", "", "0", "0"}));
    EXPECT_EQ(dm->sdsTreeFlows[3].value("INTERVAL").toString(), "SYSDATE + 1/24");

    // The owner node with only an interval: its flows take it, the others keep theirs.
    dm->sdsTreeFlows[2].insert("INTERVAL", "SYSDATE + 1");
    dm->postTreeNode(2);
    EXPECT_EQ(treeColumn("INTERVAL"), (QStringList{"", "", "", "SYSDATE + 1", "SYSDATE + 1", "", "",
                                                   "", "SYSDATE + 1/24", "SYSDATE + 1/24"}));
    EXPECT_EQ(treeColumn("FLOW_COMMIT_BLOCK").mid(3, 2), (QStringList{"32", "32"}));
    // A source node: everything below it, up to the next source node.
    dm->sdsTreeFlows[0].insert("FLOW_COMMIT_BLOCK", 99);
    dm->postTreeNode(0);
    EXPECT_EQ(treeColumn("FLOW_COMMIT_BLOCK"),
              (QStringList{"", "", "", "99", "99", "", "", "", "32", "32"}));

    // A typed flow name is upper-cased; ticking Create Snapshot lists the target's
    // tablespaces, unticking keeps them.
    dm->setTreeValue(3, "FLOW_NAME", "sid_flow", true);
    EXPECT_EQ(dm->sdsTreeFlows[3].value("FLOW_NAME").toString(), "SID_FLOW");
    dm->setTreeValue(3, "CREATE_SNAPSHOT", 1, false);
    EXPECT_TRUE(dm->sdsTablespaces.query().contains("dba_tablespaces@BRAVO"));
    EXPECT_FALSE(dm->sdsTablespaces.rows().isEmpty());
    dm->setTreeValue(8, "CREATE_SNAPSHOT", 0, false);
    EXPECT_TRUE(dm->sdsTablespaces.query().contains("dba_tablespaces@BRAVO"));
}

TEST(SnapshotWizardSteps, TheScriptsBaseNameCarriesDateAndTime) {
    EXPECT_EQ(SnapshotWizardSteps::baseName(QDateTime(QDate(2026, 2, 1), QTime(9, 5, 7))),
              "SnapshotScript(01.02.2026_09.05.07)");
}

} // namespace
