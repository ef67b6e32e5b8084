// The replication kernel end to end: installed into two embedded databases by setup without
// a window, flows built by scripts shaped as nevral's generators write them and run
// through nevsql, changes applied by the flows' jobs.
#include "FakeManager.h"
#include "KernelTestBase.h"

#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SessionRows.h"

#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "common/Errors.h"
#include "common/KeyValue.h"
#include "kernel/KernelCalls.h"

TEST_F(KernelTest, InstallationRegistersBothDatabasesWithWorkingLinksAndPasswords) {
    EXPECT_EQ(rows("ALPHA", "select sid from merival.sid$ order by sid"),
              (QStringList{"ALPHA", "BRAVO"}));
    for (const QString sid : {"ALPHA", "BRAVO"}) {
        EXPECT_EQ(rows(sid, "select sid || ' ' || owner || ' ' || merival.get_pass(sid, owner) "
                            "from merival.user$ order by owner, sid"),
                  (QStringList{"ALPHA BASTREGO bastrego", "BRAVO BASTREGO bastrego",
                               "ALPHA KOLMBAR kolmbar", "BRAVO KOLMBAR kolmbar",
                               "ALPHA MERIVAL merival", "BRAVO MERIVAL merival",
                               "ALPHA SANTOVEL santovel", "BRAVO SANTOVEL santovel"}))
            << sid.toStdString();
        EXPECT_TRUE(rows(sid, "select count(*) from merival.user$ where password in "
                              "('merival', 'santovel', 'kolmbar', 'bastrego')") ==
                    QStringList{"0"}); // never stored in clear
        EXPECT_EQ(rows(sid, "select mid# || ' ' || ip || ' ' || port from merival.manager$"),
                  QStringList{"1 127.0.0.1 9"});
        EXPECT_EQ(rows(sid, "select sid || ' ' || mid# || ' ' || order# || ' ' || timeout "
                            "from merival.service$ order by sid"),
                  (QStringList{"ALPHA 1 1 5000", "BRAVO 1 1 5000"}));
        for (const QString user : {"MERIVAL", "SANTOVEL", "KOLMBAR"})
            for (const QString link : {"ALPHA", "BRAVO"})
                EXPECT_EQ(rows(sid, "select kolmbar.get_db_name@" + link + " from dual", user,
                               user.toLower()),
                          QStringList{link})
                    << user.toStdString() << " in " << sid.toStdString() << " to "
                    << link.toStdString();
        EXPECT_EQ(rows(sid, "select what from dba_jobs where what like 'SYS.%'"),
                  QStringList{"SYS.TUNING.COLLECT_INFO;"});
        // The catalog replicates both ways: a flow per catalog table from each database.
        EXPECT_EQ(rows(sid, "select count(*) from dba_jobs where what like 'santovel.%'"),
                  QStringList{"13"});
        EXPECT_EQ(rows(sid, "select source_sid || ' ' || count(*) from merival.flow$ where "
                            "flow_category = 'CATALOG' group by source_sid order by 1"),
                  (QStringList{"ALPHA 13", "BRAVO 13"}));
        EXPECT_EQ(rows(sid, "select count(*) from dba_objects where status <> 'VALID' and owner in "
                            "('MERIVAL', 'SANTOVEL', 'KOLMBAR', 'BASTREGO')"),
                  QStringList{"0"});
    }
}

// A schema's password changed in the catalog with an UPDATE is stored in its form; an
// UPDATE of another column leaves it as it was.
TEST_F(KernelTest, ACatalogPasswordCanBeChangedWithAnUpdate) {
    const QString pass = "select merival.get_pass('ALPHA', 'BASTREGO') || ' ' || "
                         "(select count(*) from merival.user$ where password = 'secret2') "
                         "from dual";
    exec("ALPHA", {"update merival.user$ set password = 'secret2' where sid = 'ALPHA' and "
                   "owner = 'BASTREGO'"});
    EXPECT_EQ(rows("ALPHA", pass), QStringList{"secret2 0"});
    exec("ALPHA", {"update merival.user$ set owner = owner where sid = 'ALPHA'"});
    EXPECT_EQ(rows("ALPHA", pass), QStringList{"secret2 0"});
    // The catalog flow carries the encrypted form to BRAVO, which reads it with the set's key.
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", pass), QStringList{"secret2 0"});
}

// A catalog of an earlier installation keeps its passwords in the shifted form: GET_PASS
// still reads it, and the PASS script (run again by the next installation step) encrypts it.
TEST_F(KernelTest, PasswordsOfAnEarlierInstallationAreEncryptedByTheNextOne) {
    QString shifted;
    const QString clear = "bastrego";
    for (int i = 1; i <= clear.size(); ++i)
        shifted += QChar(32 + (clear[i - 1].unicode() - 32 + (i * 7 + 13) % 95 + 190) % 95);
    exec("ALPHA",
         {"alter trigger merival.tr_user$_password disable",
          "update merival.user$ set password = '" + QString(shifted).replace("'", "''") +
              "' where sid = 'ALPHA' and owner = 'BASTREGO'",
          "alter trigger merival.tr_user$_password enable"},
         "MERIVAL", "merival");
    const QString state = "select merival.get_pass(sid, owner) || ' ' || substr(password, 1, 5) "
                          "from merival.user$ where sid = 'ALPHA' and owner = 'BASTREGO'";
    EXPECT_EQ(rows("ALPHA", state), QStringList{"bastrego " + shifted.left(5)});
    const QString session =
        runScript("Pass", {"spool " + tmp.filePath("Pass.log"), "connect merival/merival@ALPHA",
                           "@" + binDir + "/sources/merival/01_pass.wrap10g", "exit"});
    EXPECT_FALSE(session.contains("ORA-")) << session.toStdString();
    EXPECT_EQ(rows("ALPHA", state), QStringList{"bastrego {AES}"});
    // Every password of the set decrypts, on both members (they share the key).
    for (const QString sid : {"ALPHA", "BRAVO"})
        EXPECT_EQ(rows(sid, "select count(*) from merival.user$ where substr(password, 1, 5) = "
                            "'{AES}' and merival.get_pass(sid, owner) = lower(owner)"),
                  QStringList{"8"})
            << sid.toStdString();
}

TEST_F(KernelTest, GetNameIsStableUniqueAndRefusesUnknownKinds) {
    QSqlDatabase db = repository();
    const QStringList a{"ALPHA", "BASTREGO", "", "BRAVO", "SHOP", "ORDERS", "SHOP", "ORDERS"};
    const QString v = kernelName(db, a + QStringList{"SOURCE_MVIEW#"});
    EXPECT_EQ(v, "V_ORDERS");
    EXPECT_EQ(kernelName(db, a + QStringList{"SOURCE_MVIEW#"}), v);
    // The same table to another target: another name.
    EXPECT_EQ(kernelName(db, {"ALPHA", "BASTREGO", "", "CHARLIE", "SHOP", "ORDERS", "SHOP",
                              "ORDERS", "SOURCE_MVIEW#"}),
              "V_ORDERS_2");
    const QString longName(40, 'X');
    const QString cut = kernelName(db, {"ALPHA", "BASTREGO", v, "BRAVO", "SHOP", "ORDERS", "SHOP",
                                        longName, "SOURCE_SNAP_LOG_TAB#"});
    EXPECT_EQ(cut.size(), 30);
    EXPECT_EQ(kernelName(db, a + QStringList{"NO_SUCH_KIND#"}), QString());
}

TEST_F(KernelTest, SnapshotFlowsBringEveryKindOfChangeToTheTarget) {
    shop();
    QSqlDatabase db = repository();
    const QString log = tmp.filePath("Snapshot.log");
    const QString session =
        runScript("Snapshot", snapshotScript(db, {flow("CUSTOMERS"), flow("ORDERS")}, log));
    EXPECT_FALSE(session.contains("ERROR")) << session.toStdString();
    EXPECT_FALSE(session.contains("Warning")) << session.toStdString();
    EXPECT_EQ(rows("ALPHA",
                   "select flow_category || '.' || flow_name || ' ' || group_name || ' ' || "
                   "nvl2(source_tab#, 'S', 'M') || ' ' || nvl2(source_flow_job#, 'job', "
                   "'-') from santovel.rpl_flows where flow_category <> 'CATALOG' order by flow#"),
              (QStringList{"SALES.CUSTOMERS SHOP S job", "SALES.ORDERS SHOP S job"}));
    EXPECT_EQ(rows("ALPHA",
                   "select source_table_name || ' ' || target_table_owner || '.' || "
                   "target_table_name from santovel.rpl_flow_objects where flow_category <> "
                   "'CATALOG' order by flow#"),
              (QStringList{"CUSTOMERS SHOP.CUSTOMERS", "ORDERS SHOP.ORDERS"}));
    const QString orders =
        "select id || ' ' || customer_id || ' ' || amount from shop.orders order by id";
    EXPECT_EQ(rows("BRAVO", orders).size(), 200); // populated by the script

    exec("ALPHA", {"insert into shop.customers values (51, 'new')",
                   "insert into shop.orders values (201, 51, 9.99)",
                   "update shop.orders set amount = amount + 1 where id <= 10",
                   "update shop.orders set id = 1000 where id = 20", // a key changes
                   "delete from shop.orders where id between 30 and 39",
                   "update shop.customers set name = 'renamed' where id = 5"});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", orders), rows("ALPHA", orders));
    const QString customers = "select id || ' ' || name from shop.customers order by id";
    EXPECT_EQ(rows("BRAVO", customers), rows("ALPHA", customers));
    exec("ALPHA", {"begin santovel.replication.collect_info; end;"}, "SANTOVEL", "santovel");
    EXPECT_EQ(rows("ALPHA", "select pending || ' ' || errors from santovel.rpl_flows where "
                            "flow_category <> 'CATALOG'"),
              (QStringList{"0 0", "0 0"}));

    // A truncation reaches the target that allows it.
    exec("ALPHA", {"truncate table shop.orders"});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", "select count(*) from shop.orders"), QStringList{"0"});
}

// An apply whose log rows come back (its target's part committed, the log's deletion lost)
// applies them again with the same result: the rows are deleted and inserted again by key.
TEST_F(KernelTest, AnApplyRunTwiceOnTheSameLogRowsGivesTheSameTarget) {
    shop();
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("ORDERS")}, tmp.filePath("Snapshot.log")));
    exec("ALPHA",
         {"insert into shop.orders values (301, 1, 10)",
          "update shop.orders set amount = 7 where id = 1",
          "update shop.orders set id = 1001 where id = 2", "delete from shop.orders where id = 3",
          "create table bastrego.log_copy as select * from bastrego.l_orders"});
    const QString orders = "select id || ' ' || amount from shop.orders order by id";
    runJobs("ALPHA");
    ASSERT_EQ(rows("BRAVO", orders), rows("ALPHA", orders));
    exec("ALPHA", {"insert into bastrego.l_orders select * from bastrego.log_copy"});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", orders), rows("ALPHA", orders));
    EXPECT_EQ(rows("ALPHA", "select count(*) from bastrego.l_orders"), QStringList{"0"});
}

TEST_F(KernelTest, ARowTheTargetRefusesIsCountedWhileTheOthersArrive) {
    shop();
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("ORDERS")}, tmp.filePath("Snapshot.log")));
    exec("BRAVO", {"alter table shop.orders add constraint orders_small check (amount < 1000)"});
    exec("ALPHA", {"insert into shop.orders values (301, 1, 10)",
                   "insert into shop.orders values (302, 1, 5000)", // refused there
                   "insert into shop.orders values (303, 1, 30)",
                   "update shop.orders set amount = 7 where id = 1"});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", "select id || ' ' || amount from shop.orders where id in (1, 301, "
                            "302, 303) order by id"),
              (QStringList{"1 7", "301 10", "303 30"}));
    EXPECT_EQ(rows("ALPHA", "select pending || ' ' || errors from santovel.rpl_flows where "
                            "flow_category <> 'CATALOG'"),
              QStringList{"0 1"});
    const QStringList error = rows("ALPHA", "select message from santovel.flow_error$");
    ASSERT_EQ(error.size(), 1);
    EXPECT_TRUE(error[0].contains("ORA-02290")) << error[0].toStdString();
    EXPECT_EQ(rows("ALPHA", "select id || ' ' || flag$$ || ' ' || error$$ from bastrego.l_orders"),
              QStringList{"302 W 2290"});
}

TEST_F(KernelTest, StoppedFlowsWaitAndCatchUpWhenStarted) {
    shop();
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("CUSTOMERS"), flow("ORDERS")},
                                         tmp.filePath("Snapshot.log")));
    const QString flows =
        "select flow# from merival.flow$ where flow_category <> 'CATALOG' order by flow#";
    const QStringList numbers = rows("ALPHA", flows);
    ASSERT_EQ(numbers.size(), 2);
    const QString group = rows("ALPHA", "select group# from merival.group$").value(0);
    // Each scope of the navigator switches both flows (nulls widen the scope).
    const QStringList scopes{"'S', null, null, null, null", "null, 'ALPHA', null, null, null",
                             "'S', 'ALPHA', 'BRAVO', null, null",
                             "'S', 'ALPHA', 'BRAVO', 'SALES', null"};
    int next = 1000;
    for (const QString &scope : scopes) {
        exec("ALPHA", {"begin stop_replication(" + scope + "); end;"}, "SANTOVEL", "santovel");
        EXPECT_EQ(rows("ALPHA", "select count(*) from merival.flow$ where flow_flag_on_off = 0 and "
                                "flow_category <> 'CATALOG'"),
                  QStringList{"2"})
            << scope.toStdString();
        exec("ALPHA",
             {QStringLiteral("insert into shop.customers values (%1, 'late')").arg(next++)});
        runJobs("ALPHA");
        exec("ALPHA", {"begin santovel.replication.collect_info; end;"}, "SANTOVEL", "santovel");
        EXPECT_EQ(rows("ALPHA", "select pending from santovel.rpl_flows where flow_category <> "
                                "'CATALOG' order by flow#")
                      .value(0),
                  "1")
            << scope.toStdString();
        EXPECT_EQ(rows("BRAVO", "select count(*) from shop.customers where name = 'late'"),
                  QStringList{"0"});
        exec("ALPHA", {"begin start_replication(" + scope + "); end;"}, "SANTOVEL", "santovel");
        runJobs("ALPHA");
        EXPECT_EQ(rows("BRAVO", "select count(*) from shop.customers where name = 'late'"),
                  QStringList{"1"})
            << scope.toStdString();
        exec("BRAVO", {"delete from shop.customers where name = 'late'"});
        exec("ALPHA", {"delete from bastrego.l_customers"});
    }
    // A single flow, and a group.
    exec("ALPHA",
         {"begin stop_replication('S', 'ALPHA', 'BRAVO', 'SALES', " + numbers[1] + "); end;"},
         "SANTOVEL", "santovel");
    EXPECT_EQ(rows("ALPHA", "select flow_flag_on_off from merival.flow$ where flow_category <> "
                            "'CATALOG' order by flow#"),
              (QStringList{"1", "0"}));
    exec("ALPHA", {"begin stop_replication_group(" + group + "); end;"}, "SANTOVEL", "santovel");
    EXPECT_EQ(rows("ALPHA", "select flow_flag_on_off from merival.flow$ where flow_category <> "
                            "'CATALOG' order by flow#"),
              (QStringList{"0", "0"}));
    exec("ALPHA", {"begin start_replication_group(" + group + "); end;"}, "SANTOVEL", "santovel");
    EXPECT_EQ(rows("ALPHA", "select flow_flag_on_off from merival.flow$ where flow_category <> "
                            "'CATALOG' order by flow#"),
              (QStringList{"1", "1"}));
    // A materialized-view scope leaves the snapshot flows alone.
    exec("ALPHA", {"begin stop_replication('M', null, null, null, null); end;"}, "SANTOVEL",
         "santovel");
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.flow$ where flow_flag_on_off = 1 and "
                            "flow_category <> 'CATALOG'"),
              QStringList{"2"});
}

TEST_F(KernelTest, DeleteFlowRemovesItsObjectsAndOnRequestItsTarget) {
    shop();
    // The catalog as it is before the flows: the catalog flows' rows only.
    const QStringList catalogTables{
        "flow$", "flow_object$", "snapshot$", "materialized_view$", "source_tab$", "target_tab$"};
    QStringList before;
    for (const QString &table : catalogTables)
        before << rows("ALPHA", "select count(*) from merival." + table);
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("CUSTOMERS"), flow("ORDERS")},
                                         tmp.filePath("Snapshot.log")));
    const QStringList numbers = rows(
        "ALPHA", "select flow# from merival.flow$ where flow_category <> 'CATALOG' order by flow#");
    ASSERT_EQ(numbers.size(), 2);
    auto jobOf = [&](const QString &flow) {
        return rows("ALPHA", "select count(*) from dba_jobs where what like "
                             "'santovel.replication.run_flow(" +
                                 flow + ",%'");
    };
    EXPECT_EQ(jobOf(numbers[1]), QStringList{"1"});
    const QString objects = "select count(*) from dba_objects where owner = 'BASTREGO' and "
                            "object_name like '%ORDERS%'";
    EXPECT_NE(rows("ALPHA", objects), QStringList{"0"});
    exec("ALPHA", {"begin delete_flow(" + numbers[1] + ", 0); end;"}, "SANTOVEL", "santovel");
    EXPECT_EQ(rows("ALPHA", objects), QStringList{"0"});
    EXPECT_EQ(rows("BRAVO", "select count(*) from dba_tables where owner = 'BASTREGO' and "
                            "table_name like '%ORDERS%'"),
              QStringList{"0"});
    EXPECT_EQ(rows("ALPHA", "select count(*) from dba_triggers where table_name = 'ORDERS'"),
              QStringList{"0"});
    EXPECT_EQ(jobOf(numbers[1]), QStringList{"0"});
    EXPECT_EQ(jobOf(numbers[0]), QStringList{"1"});
    EXPECT_EQ(rows("BRAVO", "select count(*) from shop.orders"), QStringList{"200"}); // stays
    EXPECT_EQ(
        rows("ALPHA", "select flow_name from santovel.rpl_flows where flow_category <> 'CATALOG'"),
        QStringList{"CUSTOMERS"});
    exec("ALPHA", {"insert into shop.orders values (999, 1, 1)"}); // no capture any more

    exec("ALPHA", {"begin delete_flow(" + numbers[0] + ", 1); end;"}, "SANTOVEL", "santovel");
    EXPECT_EQ(rows("BRAVO", "select count(*) from dba_tables where owner = 'SHOP' and "
                            "table_name = 'CUSTOMERS'"),
              QStringList{"0"});
    QStringList after;
    for (const QString &table : catalogTables)
        after << rows("ALPHA", "select count(*) from merival." + table);
    EXPECT_EQ(after, before);
    EXPECT_EQ(jobOf(numbers[0]), QStringList{"0"});
}

TEST_F(KernelTest, AMaterializedViewFlowRefreshesItsTargetFromTheView) {
    shop();
    QSqlDatabase db = repository();
    MViewFlow f;
    f.sourceSid = "ALPHA";
    f.targetSid = "BRAVO";
    f.targetOwner = "SHOP";
    f.targetTable = "BIG_ORDERS";
    f.category = "REPORTS";
    f.name = "BIG_ORDERS";
    f.viewName = kernelName(db, {"ALPHA", "BASTREGO", "", "BRAVO", "SHOP", "BIG_ORDERS", "REPORTS",
                                 "BIG_ORDERS", "SOURCE_MVIEW#"});
    ASSERT_FALSE(f.viewName.isEmpty());
    f.select = "select o.id, c.name, o.amount\nfrom shop.orders o join shop.customers c on c.id = "
               "o.customer_id\nwhere o.amount > 100";
    const QString session = runScript("MView", mviewScript(db, f, tmp.filePath("MView.log")));
    EXPECT_FALSE(session.contains("ERROR")) << session.toStdString();
    EXPECT_EQ(rows("ALPHA", "select nvl2(source_tab#, 'S', 'M') || ' ' || nvl2(source_flow_job#, "
                            "'job', '-') from santovel.rpl_flows where flow_category <> 'CATALOG'"),
              QStringList{"M job"});
    runJobs("ALPHA");
    const QString big = "select id || ' ' || name || ' ' || amount from %1 order by id";
    EXPECT_EQ(rows("BRAVO", big.arg("shop.big_orders")),
              rows("ALPHA", big.arg("bastrego." + f.viewName)));
    exec("ALPHA", {"update shop.orders set amount = 150 where id = 1",
                   "delete from shop.orders where id = 199"});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", big.arg("shop.big_orders")),
              rows("ALPHA", big.arg("bastrego." + f.viewName)));
    EXPECT_EQ(rows("BRAVO", "select count(*) from shop.big_orders where id = 1"), QStringList{"1"});
}

TEST_F(KernelTest, AJobHandsItsApplyToTheManagerOfItsDatabase) {
    shop();
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("CUSTOMERS")}, tmp.filePath("Snapshot.log")));
    FakeManager manager;
    exec("ALPHA", {QStringLiteral("update merival.manager$ set ip = '127.0.0.1', port = %1")
                       .arg(manager.port)});
    exec("ALPHA", {"update shop.customers set name = 'handed' where id = 1"});
    runJobs("ALPHA");
    // The catalog flows' jobs hand theirs over too; this flow's request is the one to follow.
    const QString flow =
        rows("ALPHA", "select flow# from merival.flow$ where flow_name = 'CUSTOMERS'").value(0);
    const QStringList requests =
        manager.requests().filter(QRegularExpression("\\|ACTION=FLOW " + flow + "\\|"));
    ASSERT_EQ(requests.size(), 1);
    const QString request = requests[0];
    EXPECT_TRUE(request.contains("TYPE=ORACLE_PROCEDURE")) << request.toStdString();
    EXPECT_EQ(nevral::ValueOf("SID", request), "ALPHA");
    EXPECT_EQ(nevral::ValueOf("USER_NAME", request), "SANTOVEL");
    EXPECT_EQ(nevral::ValueOf("PASSWORD", request), "santovel");
    // The manager runs the statement; until then the change waits.
    const QString customer = "select name from shop.customers where id = 1";
    EXPECT_EQ(rows("BRAVO", customer), QStringList{"customer 1"});
    exec("ALPHA", {nevral::ValueOf("PROC_NAME", request)}, "SANTOVEL", "santovel");
    EXPECT_EQ(rows("BRAVO", customer), QStringList{"handed"});
}

// Removing the demo takes out what the installation made and nothing else; installing it
// again gives the same databases as the first time.
TEST_F(KernelTest, RemovingAndInstallingAgainGivesTheSameResult) {
    auto state = [&](const QString &sid) {
        QStringList all;
        for (const QString query :
             {"select sid || host_name || ip || short_name || db_name || db_domain from "
              "merival.sid$ "
              "order by sid",
              "select sid || owner || merival.get_pass(sid, owner) from merival.user$ order by 1",
              "select mid# || host_name || ip || port from merival.manager$",
              "select sid || mid# || order# || timeout from merival.service$ order by 1",
              "select owner || db_link from dba_db_links order by 1",
              "select what || interval from dba_jobs order by 1",
              "select owner || object_type || object_name || status from dba_objects where owner "
              "in "
              "('MERIVAL', 'SANTOVEL', 'KOLMBAR', 'BASTREGO') order by 1"})
            all << rows(sid, query);
        return all;
    };
    const QStringList alpha = state("ALPHA"), bravo = state("BRAVO");
    exec("ALPHA", {"create user keeper identified by keeper",
                   "create table keeper.notes (id number primary key)",
                   "insert into keeper.notes values (1)", "commit"});
    const QString users = "select username from dba_users order by 1";
    const QStringList before = rows("BRAVO", users);

    const Outcome removed = nevral::test::runSetup(
        data(), {"--action", "remove-demo", "--main", "ALPHA", "--secondary", "BRAVO"});
    ASSERT_EQ(removed.code, 0) << removed.out.toStdString();
    for (const QString sid : {"ALPHA", "BRAVO"}) {
        EXPECT_EQ(rows(sid, "select count(*) from dba_users where username in ('MERIVAL', "
                            "'SANTOVEL', 'KOLMBAR', 'BASTREGO')"),
                  QStringList{"0"});
        EXPECT_EQ(rows(sid, "select count(*) from dba_objects where owner = 'SYS' and "
                            "object_name in ('TUNING', 'TR_SECURITY_REPLICATION', "
                            "'TR_TRUNCATE_REPLICATION')"),
                  QStringList{"0"});
    }
    EXPECT_EQ(rows("ALPHA", "select id from keeper.notes"), QStringList{"1"});
    QStringList kept = before;
    for (const QString user : {"MERIVAL", "SANTOVEL", "KOLMBAR", "BASTREGO"})
        kept.removeAll(user);
    EXPECT_EQ(rows("BRAVO", users), kept);

    const Outcome again = nevral::test::installDemo(data());
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_EQ(state("ALPHA"), alpha);
    EXPECT_EQ(state("BRAVO"), bravo);
}

TEST_F(KernelTest, TheMembersReplicateTheirCatalogToEachOther) {
    shop();
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("ORDERS")}, tmp.filePath("Snapshot.log")));
    const QString flows = "select flow_category || '.' || flow_name || ' ' || source_table_name "
                          "from santovel.rpl_flow_objects where flow_category <> 'CATALOG'";
    EXPECT_EQ(rows("BRAVO", flows), QStringList{});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", flows), QStringList{"SALES.ORDERS ORDERS"});

    // The other way, and no change comes back as an echo.
    exec("BRAVO", {"insert into merival.http$ values (7, 'web', '10.0.0.7')"}, "SANTOVEL",
         "santovel");
    runJobs("BRAVO");
    EXPECT_EQ(rows("ALPHA", "select host_name from merival.http$ where http# = 7"),
              QStringList{"web"});
    for (const QString &log :
         rows("ALPHA", "select source_sid || ' ' || source_snap_log_table_name from "
                       "santovel.rpl_flow_objects where source_table_name = 'HTTP$'")) {
        const QStringList sidAndTable = log.split(' ');
        EXPECT_EQ(rows(sidAndTable[0],
                       "select count(*) from bastrego." + sidAndTable[1] + " where flag$$ = 'X'"),
                  QStringList{"0"})
            << log.toStdString();
    }
}

TEST_F(KernelTest, TargetForeignKeysBecomeDeferrable) {
    exec("BRAVO", {"create user shop identified by shop",
                   "create table shop.customers (id number(10) primary key)",
                   "create table shop.orders (id number(10) primary key, customer_id number(10) "
                   "constraint orders_customer references shop.customers on delete cascade)"});
    exec("BRAVO", {"begin santovel.prepare_foreign_keys('SHOP', 'ORDERS'); end;"}, "SANTOVEL",
         "santovel");
    // A child may now arrive before its parent within one transaction.
    exec("BRAVO", {"set constraints all deferred", "insert into shop.orders values (1, 7)",
                   "insert into shop.customers values (7)"});
    EXPECT_EQ(rows("BRAVO", "select delete_rule from dba_constraints where constraint_name = "
                            "'ORDERS_CUSTOMER'"),
              QStringList{"CASCADE"});
    EXPECT_THROW(exec("BRAVO", {"insert into shop.orders values (2, 8)"}), nevdb::OraError);
}

TEST_F(KernelTest, TheSecurityTriggerGuardsReplicationObjectsWhenEnabled) {
    exec("ALPHA", {"create user eve identified by eve", "grant dba to eve"});
    const QString ddl = "create table bastrego.intruder (a number)";
    sysExec("ALPHA", {"alter trigger sys.tr_security_replication enable"});
    try {
        exec("ALPHA", {ddl}, "EVE", "eve");
        ADD_FAILURE() << "the DDL went through";
    } catch (const nevdb::OraError &e) {
        EXPECT_TRUE(e.message().contains("ORA-20010")) << e.message().toStdString();
    }
    exec("ALPHA", {"create table eve.own (a number)"}, "EVE", "eve"); // its own objects
    sysExec("ALPHA", {"alter trigger sys.tr_security_replication disable"});
    exec("ALPHA", {ddl}, "EVE", "eve");
}

TEST_F(KernelTest, ACompleteSnapshotRefreshesTheWholeTarget) {
    shop();
    QSqlDatabase db = repository();
    SnapshotFlow complete = flow("CUSTOMERS");
    complete.snapType = "C";
    const QString session =
        runScript("Snapshot", snapshotScript(db, {complete}, tmp.filePath("Snapshot.log")));
    EXPECT_TRUE(session.contains("Trigger altered.")) << session.toStdString();
    exec("ALPHA", {"update shop.customers set name = 'again' where id <= 5",
                   "insert into shop.customers values (60, 'new')"});
    EXPECT_EQ(rows("ALPHA", "select count(*) from bastrego.l_customers"), QStringList{"0"});
    runJobs("ALPHA");
    const QString customers = "select id || ' ' || name from shop.customers order by id";
    EXPECT_EQ(rows("BRAVO", customers), rows("ALPHA", customers));
}

TEST_F(KernelTest, TheFlowPageReadsAndChangesAFlowThroughTheKernel) {
    shop();
    QSqlDatabase db = repository();
    runScript("Snapshot", snapshotScript(db, {flow("ORDERS")}, tmp.filePath("Snapshot.log")));
    const QString n =
        rows("ALPHA", "select flow# from merival.flow$ where flow_name = 'ORDERS'").value(0);
    const QStringList flowRow = rows(
        "ALPHA",
        " select SOURCE_SID, SOURCE_MVIEW#, SOURCE_SNAP_LOG_TABLE_NAME, SOURCE_FLOW_JOB#,  case    "
        "when SOURCE_TAB# IS NOT NULL then     "
        "SOURCE_TABLE_OWNER||'.'||SOURCE_TABLE_NAME||'@'||SOURCE_SID||'->'||TARGET_TABLE_OWNER||'.'"
        "||TARGET_TABLE_NAME||'@'||TARGET_SID    else      "
        "FLOW_CATEGORY||'.'||FLOW_NAME||'('||SOURCE_SID||'->'||TARGET_SID||')'  end "
        "\"FLOW_NAME\",  SOURCE_TABLE_OWNER||'.'||SOURCE_TABLE_NAME \"SOURCE_TABLE_NAME\" from "
        "RPL_FLOW_OBJECTS where flow# =" +
            n,
        "SANTOVEL", "santovel");
    ASSERT_EQ(flowRow.size(), 1);
    const QStringList f = flowRow[0].split('|');
    EXPECT_EQ(f[0], "ALPHA");
    EXPECT_EQ(f[2], "L_ORDERS");
    EXPECT_EQ(f[4], "SHOP.ORDERS@ALPHA->SHOP.ORDERS@BRAVO");
    const QString S = f[0], V = f[1], J = f[3];
    EXPECT_EQ(rows("ALPHA",
                   " select '" + S + "' get_db_name, get_object_name@" + S + "(get_db_name@" + S +
                       ", v.obj#) view_name, text, decode(status, 0, 'N/A', 1, 'VALID', "
                       "'INVALID') status  from sys.view$@" +
                       S + " v, sys.obj$@" + S + " o  where v.obj# = " + V + " and v.obj# = o.obj#",
                   "SANTOVEL", "santovel"),
              QStringList{"ALPHA|V_ORDERS|select * from SHOP.ORDERS|VALID"});
    EXPECT_EQ(rows("ALPHA",
                   " select '" + S + "' get_db_name, job, interval# from sys.job$@" + S +
                       " where job = " + J,
                   "SANTOVEL", "santovel"),
              QStringList{"ALPHA|" + J + "|SYSDATE + 1/24"});
    // The page writes the job's interval and the view back over the link.
    exec("ALPHA", {" update sys.job$@" + S + " set interval# = 'SYSDATE + 1/48'  where job = " + J},
         "SANTOVEL", "santovel");
    exec("ALPHA",
         {"begin execute_immediate@" + S +
          "('create or replace view BASTREGO.V_ORDERS as select * from SHOP.ORDERS where id > "
          "0'); end;"},
         "SANTOVEL", "santovel");
    EXPECT_EQ(rows("ALPHA", "select interval from dba_jobs where job = " + J),
              QStringList{"SYSDATE + 1/48"});
    EXPECT_EQ(rows("ALPHA", "select text from dba_views where view_name = 'V_ORDERS'"),
              QStringList{"select * from SHOP.ORDERS where id > 0"});
    QSqlQuery exists(db);
    exists.prepare("begin :r := is_there_object(:s, :o, :n, :t); end;");
    exists.bindValue(":r", 0, QSql::Out);
    for (const auto &[name, type, expected] :
         {std::tuple{"L_ORDERS", "TABLE", 1}, {"L_ORDERS", "VIEW", 0}, {"NOTHING", "TABLE", 0}}) {
        exists.bindValue(":s", "ALPHA");
        exists.bindValue(":o", "BASTREGO");
        exists.bindValue(":n", name);
        exists.bindValue(":t", type);
        ASSERT_TRUE(exists.exec()) << exists.lastError().text().toStdString();
        EXPECT_EQ(exists.boundValue(":r").toInt(), expected) << name << " " << type;
    }
}

TEST_F(KernelTest, SetupsRemovalStepTakesTheKernelsSysObjectsAway) {
    const QStringList removal{
        "BEGIN   KOLMBAR.REMOVE_JOB('SYS.TUNING.COLLECT_INFO;');   commit; END;",
        "DROP PACKAGE SYS.TUNING", "DROP PACKAGE BODY SYS.TUNING",
        "DROP TRIGGER SYS.TR_SECURITY_REPLICATION", "DROP TRIGGER SYS.TR_TRUNCATE_REPLICATION"};
    // Setup ignores every error here: the package body went with the package, and a second
    // run meets nothing left to remove.
    QStringList failed;
    for (int run = 0; run < 2; ++run) {
        nevdb::Session sys(nevdb::DataDirectory(data()),
                           {"ALPHA", "SYS", "change_on_install", true, "test"});
        for (const QString &statement : removal) {
            try {
                sys.execute(statement);
            } catch (const nevdb::OraError &) {
                failed << QString::number(run) + " " + statement.section(' ', 0, 1);
            }
        }
    }
    EXPECT_EQ(failed, (QStringList{"0 DROP PACKAGE", "1 DROP PACKAGE", "1 DROP PACKAGE",
                                   "1 DROP TRIGGER", "1 DROP TRIGGER"}));
    EXPECT_EQ(rows("ALPHA", "select count(*) from dba_jobs where what like 'SYS.%'"),
              QStringList{"0"});
    EXPECT_EQ(rows("ALPHA", "select count(*) from dba_objects where owner = 'SYS' and object_name "
                            "in ('TUNING', 'TR_SECURITY_REPLICATION', 'TR_TRUNCATE_REPLICATION')"),
              QStringList{"0"});
    EXPECT_EQ(rows("BRAVO", "select count(*) from dba_jobs where what like 'SYS.%'"),
              QStringList{"1"});
}

TEST_F(KernelTest, FlagsChooseWhichChangesTravelAndWhatBecomesOfTheLog) {
    shop();
    QSqlDatabase db = repository();
    SnapshotFlow f = flow("CUSTOMERS");
    f.remove = 0;    // deletes stay on the source
    f.update = 0;    // and so do updates
    f.deleteLog = 0; // applied rows are marked, not deleted
    runScript("Snapshot", snapshotScript(db, {f}, tmp.filePath("Snapshot.log")));
    exec("ALPHA", {"insert into shop.customers values (70, 'inserted')",
                   "update shop.customers set name = 'changed' where id = 1",
                   "insert into shop.customers values (71, 'gone')",
                   "delete from shop.customers where id = 71"});
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", "select id || ' ' || name from shop.customers where id in (1, 70, 71) "
                            "order by id"),
              (QStringList{"1 customer 1", "70 inserted"}));
    EXPECT_EQ(rows("ALPHA", "select dmltype$$ || flag$$ from bastrego.l_customers order by "
                            "sequence$$"),
              (QStringList{"IH", "UH", "IH", "DH"}));
}

TEST_F(KernelTest, TheProgramsCallsPassTheDatabasesErrorsOn) {
    QSqlDatabase db = repository();
    EXPECT_EQ(nevral::kernel::GetPass(db, "BRAVO", "KOLMBAR"), "kolmbar");
    EXPECT_EQ(nevral::kernel::GetPass(db, "NOWHERE", "KOLMBAR"), QString());
    EXPECT_EQ(nevral::kernel::GetDbName(db), "ALPHA");
    EXPECT_TRUE(nevral::kernel::IsThereObject(db, "BRAVO", "MERIVAL", "FLOW$", "TABLE"));
    nevral::kernel::StopReplication(db, {QString("S"), {}, {}, {}, {}});
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.flow$ where flow_flag_on_off = 1"),
              QStringList{"0"});
    nevral::kernel::StartReplicationGroup(db, {}); // no group: nothing
    nevral::kernel::StartReplication(db, {});
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.flow$ where flow_flag_on_off = 0"),
              QStringList{"0"});
    // A database without the kernel: the call fails with the database's own message.
    nevdb::DataDirectory(data()).create("PLAIN");
    QSqlDatabase plain = QSqlDatabase::addDatabase("NEVDB", "plain");
    plain.setDatabaseName("PLAIN");
    plain.setUserName("SYSTEM");
    plain.setPassword("manager");
    ASSERT_TRUE(plain.open());
    try {
        nevral::kernel::DeleteFlow(plain, 1, false);
        ADD_FAILURE() << "DELETE_FLOW ran without a kernel";
    } catch (const nevral::NevralError &e) {
        EXPECT_TRUE(e.message().startsWith("ORA-")) << e.message().toStdString();
    }
    plain.close();
    plain = QSqlDatabase();
    QSqlDatabase::removeDatabase("plain");
}

// The kernel's statements built around names take no SQL from their arguments: a name that
// is no plain SQL name, or a privilege that is none, is refused before anything runs.
TEST_F(KernelTest, NamesSplicedIntoStatementsAreCheckedFirst) {
    exec("ALPHA", {"create user app identified by app"});
    const struct {
        const char *call, *error;
    } cases[] = {
        {"begin bastrego.grant_on_to('select', 'x to public; grant dba', 'app'); end;",
         "ORA-44003"},
        {"begin bastrego.grant_on_to('select', 'x', 'app with grant option'); end;", "ORA-44003"},
        {"begin bastrego.grant_on_to('select on sys.obj$ to app --', 'x', 'app'); end;",
         "ORA-20020"},
        // a catalog row changed by hand: the flow that reads it refuses to run
        {"update merival.flow_object$ set object_name = 'T; drop table x' where flow# = (select "
         "min(flow#) from merival.flow_object$) and object_kind = 'SOURCE_SNAP_LOG_TAB#'",
         nullptr},
        {"declare f number; begin select min(flow#) into f from merival.flow_object$ where "
         "object_name like 'T;%'; santovel.replication.apply_flow(f, 'ALPHA'); end;",
         "ORA-44003"},
    };
    for (const auto &c : cases) {
        try {
            exec("ALPHA", {c.call}, "SANTOVEL", "santovel");
            EXPECT_EQ(c.error, nullptr) << c.call;
        } catch (const nevdb::OraError &e) {
            ASSERT_NE(c.error, nullptr) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.error))
                << c.call << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(rows("ALPHA", "select count(*) from dba_tab_privs where grantee = 'APP'"),
              QStringList{"0"});
}
