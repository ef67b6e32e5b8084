// The administration program's data module on the installed kernel: the login, the catalog
// data sets with their write-back and lookups, the flow deletion and the password lookup.
#include "admin/TdmMain.h"

#include "common/Errors.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SessionRows.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using namespace nevral;

class TdmMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::copyInstalledKernel(data());
        qputenv("NEVRAL_DATA", data().toUtf8());
        nevdb::registerQtDriver();
        dm = std::make_unique<TdmMain>();
    }

    QString data() const { return tmp.path() + "/data"; }

    QStringList rows(const QString &sid, const QString &sql) {
        nevdb::Session s(nevdb::DataDirectory(data()), {sid, "SYSTEM", "manager", false, "test"});
        return nevral::test::rowsOf(s, sql);
    }

    void exec(const QString &sid, const QString &sql, const QString &user = "SYSTEM",
              const QString &password = "manager") {
        nevdb::Session s(nevdb::DataDirectory(data()), {sid, user, password, false, "test"});
        s.execute(sql);
        s.commit();
    }

    static QStringList column(const LookupList &list, int field) {
        QStringList out;
        for (const QVariantList &row : list.rows())
            out.append(row[field].toString());
        out.sort();
        return out;
    }

    QTemporaryDir tmp;
    std::unique_ptr<TdmMain> dm;
};

TEST_F(TdmMainTest, TheLoginOpensTheRepositoryAsSantovelAndReadsTheLookups) {
    EXPECT_FALSE(dm->SQLConnectionSantovel.isOpen());
    EXPECT_EQ(dm->Connect("ALPHA", "santovel"), std::nullopt);
    EXPECT_TRUE(dm->SQLConnectionSantovel.isOpen());
    EXPECT_EQ(dm->SQLConnectionSantovel.run([](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec("select user || ' ' || to_char(1.5) from dual");
        q.next();
        return q.value(0).toString();
    }),
              "SANTOVEL 1.5");
    EXPECT_EQ(column(dm->sdsSIDS, 0), (QStringList{"ALPHA", "BRAVO"}));
    EXPECT_EQ(dm->sdsMANAGERS.rows().size(), 1);

    // A wrong password afterwards leaves the program disconnected, with the database's word.
    const std::optional<QString> failure = dm->Connect("ALPHA", "wrong");
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith("ORA-01017")) << failure->toStdString();
    EXPECT_FALSE(dm->SQLConnectionSantovel.isOpen());
    EXPECT_EQ(dm->lastError(), *failure);
    EXPECT_TRUE(dm->sdsSIDS.rows().isEmpty());
    EXPECT_TRUE(dm->Connect("NOWHERE", "santovel").has_value());
}

TEST_F(TdmMainTest, CatalogEditsAreWrittenBackAtOnceOrDiscardedSilently) {
    ASSERT_EQ(dm->Connect("ALPHA", "santovel"), std::nullopt);
    CachedDataSet &https = *dm->cltdsHTTPS;
    https.open();
    EXPECT_EQ(https.headerData(1, Qt::Horizontal).toString(), "Host Name");
    const int row = https.appendRow();
    https.setValue(row, "HTTP#", 5);
    https.setValue(row, "HOST_NAME", "web");
    https.setValue(row, "IP", "10.0.0.5");
    EXPECT_EQ(https.post(), 0);
    // (web server 1 is the one setup registered)
    EXPECT_EQ(rows("ALPHA", "select http# || ' ' || host_name || ' ' || ip from merival.http$ "
                            "where http# <> 1"),
              QStringList{"5 web 10.0.0.5"});
    EXPECT_TRUE(column(dm->sdsHTTPS, 1).contains("web")); // the lookups follow

    // A change located by the key only, and a deletion without a question.
    https.setValue(row, "HOST_NAME", "webserver");
    EXPECT_EQ(https.post(), 0);
    EXPECT_EQ(rows("ALPHA", "select host_name from merival.http$ where http# = 5"),
              QStringList{"webserver"});

    // A refused edit (a duplicate SID) disappears and the lookups are not read again.
    exec("ALPHA", "insert into merival.sid$ (sid, host_name, ip, short_name) values "
                  "('CHARLIE', 'h', '1', 'CHA')");
    CachedDataSet &sids = *dm->cltdsSIDS;
    sids.open();
    const int before = sids.rowCount();
    const int dup = sids.appendRow();
    for (const auto &[f, v] :
         {std::pair{"SID", "ALPHA"}, {"HOST_NAME", "x"}, {"IP", "1"}, {"SHORT_NAME", "ALP"}})
        sids.setValue(dup, f, v);
    EXPECT_EQ(sids.post(), 1);
    EXPECT_EQ(sids.rowCount(), before);
    EXPECT_TRUE(dm->lastError().startsWith("ORA-00001")) << dm->lastError().toStdString();
    EXPECT_EQ(column(dm->sdsSIDS, 0), (QStringList{"ALPHA", "BRAVO"}));
    EXPECT_EQ(https.deleteRow(row), 0);
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.http$ where http# = 5"),
              QStringList{"0"});
    EXPECT_EQ(column(dm->sdsSIDS, 0), (QStringList{"ALPHA", "BRAVO", "CHARLIE"}));
}

TEST_F(TdmMainTest, LookupColumnsShowTheListAndSetTheHiddenKey) {
    ASSERT_EQ(dm->Connect("ALPHA", "santovel"), std::nullopt);
    CachedDataSet &services = *dm->cltdsSERVICES;
    services.open();
    ASSERT_EQ(services.columnCount(), 4); // SID and MID# are hidden
    EXPECT_EQ(services.headerData(1, Qt::Horizontal).toString(), "Manager");
    const QString host = dm->sdsMANAGERS.rows().value(0).value(1).toString();
    EXPECT_EQ(services.value(0, "LOOKUP_MANAGER").toString(), host);
    exec("ALPHA", "insert into merival.manager$ values (2, 'second', '10.0.0.2', 3224)");
    dm->RefreshLookups();
    ASSERT_TRUE(services.setData(services.index(0, 1), "second"));
    EXPECT_EQ(services.value(0, "MID#").toInt(), 2);
    EXPECT_FALSE(services.setValue(0, "LOOKUP_MANAGER", "nobody")); // not in the list
    EXPECT_EQ(services.post(), 0);
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.service$ where mid# = 2"),
              QStringList{"1"});
}

TEST_F(TdmMainTest, DeleteFlowSparesTheCatalogsOwnFlows) {
    ASSERT_EQ(dm->Connect("ALPHA", "santovel"), std::nullopt);
    const QString catalogFlows =
        "select count(*) from merival.flow$ where flow_category = 'CATALOG'";
    const QStringList before = rows("ALPHA", catalogFlows);
    const qint64 sidFlow =
        rows("ALPHA", "select flow# from santovel.rpl_flow_objects where source_table_name = "
                      "'SID$' and source_sid = 'ALPHA'")
            .value(0)
            .toLongLong();
    dm->DeleteFlow(sidFlow, true);
    EXPECT_EQ(rows("ALPHA", catalogFlows), before);

    // A flow of the catalog's own kernel table is an ordinary flow here.
    exec("ALPHA", "create user shop identified by shop");
    exec("ALPHA", "create table shop.t (id number primary key)");
    exec("BRAVO", "create user shop identified by shop");
    exec("BRAVO", "create table shop.t (id number primary key)");
    exec("ALPHA",
         "begin santovel.create_table_flow('ALPHA', 'BRAVO', 'SHOP', 'T', 'TEST', "
         "'SANTOVEL', 'SYSDATE + 1'); end;",
         "SANTOVEL", "santovel");
    const qint64 shopFlow =
        rows("ALPHA", "select flow# from merival.flow$ where flow_category = 'TEST'")
            .value(0)
            .toLongLong();
    dm->DeleteFlow(shopFlow, true);
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.flow$ where flow_category = 'TEST'"),
              QStringList{"0"});
    EXPECT_EQ(rows("BRAVO", "select count(*) from dba_tables where owner = 'SHOP'"),
              QStringList{"0"});
    dm->DeleteFlow(999999, false); // no such flow: the kernel is called and does nothing
    EXPECT_EQ(dm->GetPassword("BRAVO", "BASTREGO"), "bastrego");
}

} // namespace
