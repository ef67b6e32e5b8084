// The snapshot wizard without a screen, end to end: its steps define flows for two SHOP
// tables, the script writer makes the script, nevsql runs it, the jobs replicate.
#include "KernelTestBase.h"

#include "tests/support/QtPrinters.h"

#include "admin/RepositoryConnection.h"
#include "admin/wizards/SnapshotScriptWriter.h"
#include "admin/wizards/SnapshotWizardSteps.h"
#include "admin/wizards/TdmStructureMView.h"
#include "admin/wizards/TdmStructureSnap.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

using namespace nevral;

class WizardTest : public KernelTest {
protected:
    // Runs the script with nevsql; the spooled session.
    QString runScriptFile(const QString &path) {
        const Outcome o = runIn(data(), binDir + "/nevsql", {"/nolog", "@" + path});
        EXPECT_EQ(o.code, 0) << o.out.toStdString();
        QFile log(QString(path).replace(".sql", ".log"));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
        return QString::fromUtf8(log.readAll());
    }
    void expectReplicated() {
        exec("ALPHA", {"insert into shop.customers values (51, 'new')",
                       "insert into shop.orders values (201, 51, 9.99)",
                       "update shop.orders set amount = amount + 1 where id <= 10",
                       "update shop.orders set id = 1000 where id = 20",
                       "delete from shop.orders where id between 30 and 39"});
        runJobs("ALPHA");
        for (const QString table : {"customers", "orders"}) {
            const QString q = "select * from shop." + table + " order by 1";
            EXPECT_EQ(rows("BRAVO", q), rows("ALPHA", q)) << table.toStdString();
        }
    }
};

TEST_F(WizardTest, TheStepsAndTheScriptReplicateTwoShopTables) {
    shop();
    RepositoryConnection connection;
    ASSERT_FALSE(connection.open("ALPHA", "SANTOVEL", "santovel"));
    TdmStructureSnap dm(connection);
    dm.DataModuleCreate();
    SnapshotWizardSteps steps(dm);
    EXPECT_TRUE(steps.pairItems().contains("ALPHA -> BRAVO"));
    const QStringList tables = steps.pairsToTables({"ALPHA -> BRAVO"});
    EXPECT_TRUE(tables.contains("SHOP;CUSTOMERS") && tables.contains("SHOP;ORDERS"))
        << tables.join(' ').toStdString();
    for (const QString &item : tables) // the dictionary's owners are not offered
        EXPECT_FALSE(item.startsWith("SYS;") || item.startsWith("SYSTEM;")) << item.toStdString();
    steps.tablesToDefaults();
    steps.defaultsToTree({"SHOP;CUSTOMERS", "SHOP;ORDERS"});
    QStringList tree;
    for (const QVariantMap &node : dm.sdsTreeFlows)
        tree << node.value("TYPE").toString() + ":" + node.value("NAME").toString() + ":" +
                    node.value("CREATE_SNAPSHOT").toString();
    EXPECT_EQ(tree,
              (QStringList{"0:ALPHA:", "1:BRAVO:", "2:SHOP:", "3:CUSTOMERS:1", "3:ORDERS:1"}));
    for (int i = 0; i < int(dm.sdsTreeFlows.size()); ++i) {
        dm.setTreeValue(i, "DATA_TABLESPACE", "DATA_SMALL", true);
        dm.setTreeValue(i, "INDEX_TABLESPACE", "INDEX_SMALL", true);
    }
    steps.treeToFlows();
    const QList<QVariantMap> flows = dm.temporaryFlows();
    ASSERT_EQ(flows.size(), 2);
    for (const QVariantMap &f : flows)
        for (const char *name : {"SOURCE_MVIEW_VIEW_NAME", "SOURCE_FLOW_TEMP_VIEW_NAME",
                                 "TARGET_FLOW_TEMP_TABLE_NAME", "SOURCE_SNAP_LOG_TABLE_NAME"})
            EXPECT_FALSE(f.value(name).toString().isEmpty()) << name;
    EXPECT_EQ(rows("ALPHA", "select count(*) from santovel.temporary_flows"), QStringList{"2"});

    const QString path = connection.run([&](QSqlDatabase &db) {
        RepositoryScriptSource source(db);
        return SnapshotScriptWriter(source).write(flows, tmp.path(), "SnapshotScript(wizard)");
    });
    ASSERT_FALSE(path.isEmpty());
    const QString session = runScriptFile(path);
    const QRegularExpression failure("(ORA|PLS|SP2)-\\d{4,5}");
    EXPECT_FALSE(failure.match(session).hasMatch()) << session.toStdString();
    EXPECT_EQ(rows("BRAVO", "select count(*) from shop.orders"), QStringList{"200"});
    expectReplicated();
}

// The same from the command line: nevralctl stores the CSV file's flows through the wizard's
// data module and writes the script with the same writer.
TEST_F(WizardTest, NevralctlGeneratesFromACsvFileAndFailsWithoutAFile) {
    shop();
    QFile csv(tmp.filePath("flows.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("SOURCE_SID,TARGET_SID,SOURCE_TABLE_OWNER,SOURCE_TABLE_NAME,TARGET_TABLE_OWNER,"
              "TARGET_TABLE_NAME,GROUP_NAME,FLOW_CATEGORY,FLOW_NAME,CREATE_SNAPSHOT,"
              "POPULATE_SNAPSHOT,DATA_TABLESPACE,INTERVAL\n"
              "ALPHA,BRAVO,SHOP,CUSTOMERS,SHOP,CUSTOMERS,shop,sales,customers,1,1,DATA_SMALL,"
              "\"SYSDATE + 1/24\"\n"
              "ALPHA,BRAVO,SHOP,ORDERS,SHOP,ORDERS,shop,sales,orders,1,1,DATA_SMALL,\n");
    csv.close();
    const QString out = tmp.filePath("out");
    QDir().mkpath(out);
    auto nevralctl = [&](const QString &password, const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NEVRAL_DATA", data());
        env.insert("NEVRAL_PASSWORD", password);
        p.setProcessEnvironment(env);
        p.start(binDir + "/nevralctl", args);
        p.waitForFinished(120000);
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    const QStringList args{"generate", "snapshot", "--service", "ALPHA",  "--output",
                           out,        "--name",   "Nightly",   "--from", csv.fileName()};
    const auto [refused, nothing, why] = nevralctl("wrong", args);
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(why.contains("ORA-01017")) << why.toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

    const auto [code, path, errors] = nevralctl("santovel", args);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(path, out + "/Nightly.sql");
    EXPECT_EQ(rows("ALPHA", "select flow_name from santovel.temporary_flows order by 1"),
              (QStringList{"CUSTOMERS", "ORDERS"})); // typed: upper-cased
    const QString session = runScriptFile(path);
    const QRegularExpression failure("(ORA|PLS|SP2)-\\d{4,5}");
    EXPECT_FALSE(failure.match(session).hasMatch()) << session.toStdString();
    expectReplicated();

    // A quote in a name is refused, naming the field; the flows stay as they were.
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    csv.write("SOURCE_SID,TARGET_SID,SOURCE_TABLE_OWNER,SOURCE_TABLE_NAME,TARGET_TABLE_OWNER,"
              "TARGET_TABLE_NAME,FLOW_NAME\nALPHA,BRAVO,SHOP,ORDERS,SHOP,ORDERS,x'y\n");
    csv.close();
    QFile::remove(path);
    const auto [quoted, none, message] = nevralctl("santovel", args);
    EXPECT_EQ(quoted, 1);
    EXPECT_TRUE(message.contains("FLOW_NAME")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(path)); // no script for a refused input
}

// A materialized-view flow over a join with a filter: the data module's record, its script
// through nevsql, the job; the target is the select's result, and follows the source.
TEST_F(WizardTest, AMaterializedViewOfAJoinFollowsItsSource) {
    shop();
    RepositoryConnection connection;
    ASSERT_FALSE(connection.open("ALPHA", "SANTOVEL", "santovel"));
    TdmStructureMView dm(connection);
    dm.DataModuleCreate();
    dm.sourceRow = int(dm.sdsSOURCE_SID.rows().indexOf(QVariantList{"ALPHA"}));
    dm.targetRow = int(dm.sdsTARGET_SID.rows().indexOf(QVariantList{"BRAVO"}));
    const int row = dm.insertRecord();
    EXPECT_FALSE(dm.sdsOwners.rows().isEmpty()); // BRAVO's users, over the link
    const QString select = "select o.id, o.amount, c.name\nfrom shop.orders o join "
                           "shop.customers c on c.id = o.customer_id\nwhere c.id <= 10";
    dm.setTypedValues(row, {{"TARGET_TABLE_OWNER", "SHOP"},
                            {"TARGET_TABLE_NAME", "orders_of_ten"},
                            {"GROUP_NAME", "shop"},
                            {"FLOW_CATEGORY", "reports"},
                            {"FLOW_NAME", "orders_of_ten"},
                            {"DATA_TABLESPACE", "DATA_SMALL"},
                            {"INTERVAL", "SYSDATE + 1/24"},
                            {"SOURCE_SELECT_VIEW", select}});
    EXPECT_FALSE(dm.record(row).value("SOURCE_MVIEW_VIEW_NAME").toString().isEmpty());
    const QString file = tmp.filePath("MViewScript(test).sql");
    dm.GenerateScript(file, row);
    const QString session = runScriptFile(file);
    const QRegularExpression failure("(ORA|PLS|SP2)-\\d{4,5}");
    EXPECT_FALSE(failure.match(session).hasMatch()) << session.toStdString();
    QString ordered = select;
    ordered.replace("\n", " ");
    const QString target = "select id, amount, name from shop.orders_of_ten order by id";
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", target), rows("ALPHA", ordered + " order by 1"));
    EXPECT_EQ(rows("BRAVO", "select count(*) from shop.orders_of_ten").value(0), "40");
    exec("ALPHA",
         {"update shop.customers set name = 'renamed' where id = 3",
          "delete from shop.orders where id = 2", "insert into shop.orders values (900, 4, 1.25)"});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", target), rows("ALPHA", ordered + " order by 1"));
}

TEST_F(WizardTest, NevralctlGeneratesAMaterializedViewScriptPerCsvRow) {
    shop();
    QFile csv(tmp.filePath("mviews.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("SOURCE_SID,TARGET_SID,TARGET_TABLE_OWNER,TARGET_TABLE_NAME,GROUP_NAME,"
              "FLOW_CATEGORY,FLOW_NAME,DATA_TABLESPACE,SOURCE_SELECT_VIEW\n"
              "ALPHA,BRAVO,SHOP,big_orders,shop,reports,big_orders,DATA_SMALL,\"select id, "
              "amount\nfrom shop.orders\nwhere amount > 100\"\n");
    csv.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_DATA", data());
    env.insert("NEVRAL_PASSWORD", "santovel");
    p.setProcessEnvironment(env);
    p.start(binDir + "/nevralctl", {"generate", "mview", "--service", "ALPHA", "--output",
                                    tmp.path(), "--from", csv.fileName()});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString file = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(file.startsWith(tmp.filePath("MViewScript("))) << file.toStdString();
    const QString session = runScriptFile(file);
    EXPECT_FALSE(QRegularExpression("(ORA|PLS|SP2)-\\d{4,5}").match(session).hasMatch())
        << session.toStdString();
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", "select id, amount from shop.big_orders order by id"),
              rows("ALPHA", "select id, amount from shop.orders where amount > 100 order by id"));
}

// nevralctl start and stop switch the flows of a scope through the navigator's kernel calls.
TEST_F(WizardTest, NevralctlStopsAndStartsTheFlowsOfAScope) {
    shop();
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("CUSTOMERS"), flow("ORDERS")},
                                         tmp.filePath("Snapshot.log")));
    auto nevralctl = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NEVRAL_DATA", data());
        env.insert("NEVRAL_PASSWORD", "santovel");
        p.setProcessEnvironment(env);
        p.start(binDir + "/nevralctl", args);
        p.waitForFinished(60000);
        return p.exitCode();
    };
    const QString on = "select flow_name || ' ' || flow_flag_on_off from merival.flow$ where "
                       "flow_category <> 'CATALOG' order by flow_name";
    EXPECT_EQ(nevralctl({"stop", "--service", "ALPHA", "--type", "S", "--category", "SALES"}), 0);
    EXPECT_EQ(rows("ALPHA", on), (QStringList{"CUSTOMERS 0", "ORDERS 0"}));
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.flow$ where flow_category = "
                            "'CATALOG' and flow_flag_on_off = 0"),
              QStringList{"0"}); // the catalog's flows are outside the scope
    const QString orders =
        rows("ALPHA", "select flow# from merival.flow$ where flow_name = 'ORDERS'").value(0);
    EXPECT_EQ(nevralctl({"start", "--service", "ALPHA", "--flow", orders}), 0);
    EXPECT_EQ(rows("ALPHA", on), (QStringList{"CUSTOMERS 0", "ORDERS 1"}));
    const QString group = rows("ALPHA", "select group# from merival.group$ where group_name = "
                                        "'SHOP'")
                              .value(0);
    EXPECT_EQ(nevralctl({"start", "--service", "ALPHA", "--group", group}), 0);
    EXPECT_EQ(rows("ALPHA", on), (QStringList{"CUSTOMERS 1", "ORDERS 1"}));
    EXPECT_EQ(nevralctl({"stop", "--service", "ALPHA", "--type", "X"}), 2);
    EXPECT_EQ(nevralctl({"stop", "--service", "ALPHA", "--flow", "x"}), 2);
}

} // namespace
