#pragma once

// The kernel's end-to-end tests share this fixture: the installed kernel copied for each test,
// the SHOP schema on ALPHA with an empty SHOP on BRAVO, scripts run through nevsql, and the
// flows' jobs run by `nevdb jobs`.

#include "SnapshotScript.h"

#include "tests/support/KernelFixture.h"
#include "tests/support/SessionRows.h"

#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>

namespace {

const QString binDir = QStringLiteral(NEVRAL_BIN_DIR);

using nevral::test::Outcome;

Outcome runIn(const QString &data, const QString &program, const QStringList &args) {
    return nevral::test::runWithData(data, program, args);
}

} // namespace

class KernelTest : public ::testing::Test {
public:
    // As SYS: the dictionary's tables (the job queue) and SYS's triggers are changed by SYS.
    void sysExec(const QString &sid, const QStringList &statements) {
        nevdb::Session s(nevdb::DataDirectory(data()),
                         {sid, "SYS", "change_on_install", true, "test"});
        for (const QString &sql : statements)
            s.execute(sql);
        s.commit();
    }

protected:
    void SetUp() override {
        nevral::test::copyInstalledKernel(data());
        qputenv("NEVRAL_DATA", data().toUtf8());
        nevdb::registerQtDriver();
    }
    void TearDown() override { QSqlDatabase::removeDatabase("repo"); }

    QString data() const { return tmp.path() + "/data"; }

    QSqlDatabase repository() {
        QSqlDatabase db = QSqlDatabase::contains("repo")
                              ? QSqlDatabase::database("repo")
                              : QSqlDatabase::addDatabase("NEVDB", "repo");
        db.setDatabaseName("ALPHA");
        db.setUserName("SANTOVEL");
        db.setPassword("santovel");
        EXPECT_TRUE(db.isOpen() || db.open()) << db.lastError().text().toStdString();
        return db;
    }

    QStringList rows(const QString &sid, const QString &sql, const QString &user = "SYSTEM",
                     const QString &password = "manager") {
        nevdb::Session s(nevdb::DataDirectory(data()), {sid, user, password, false, "test"});
        return nevral::test::rowsOf(s, sql);
    }

    void exec(const QString &sid, const QStringList &statements, const QString &user = "SYSTEM",
              const QString &password = "manager") {
        nevdb::Session s(nevdb::DataDirectory(data()), {sid, user, password, false, "test"});
        for (const QString &sql : statements)
            s.execute(sql);
        s.commit();
    }

    // Writes the script and runs it with nevsql; returns its spooled session.
    QString runScript(const QString &name, const QStringList &lines) {
        QFile f(tmp.filePath(name + ".sql"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join("\r\n") + "\r\n").toUtf8());
        f.close();
        const Outcome o = runIn(data(), binDir + "/nevsql", {"/nolog", "@" + f.fileName()});
        EXPECT_EQ(o.code, 0) << o.out.toStdString();
        QFile log(tmp.filePath(name + ".log"));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        return QString::fromUtf8(log.readAll());
    }

    // Runs the flows' jobs of the database now, as their next run would.
    void runJobs(const QString &sid) {
        sysExec(sid, {"update sys.job$ set next_date = sysdate where what like 'santovel.%'"});
        const Outcome o = runIn(data(), binDir + "/nevdb", {"jobs", sid, "--once"});
        ASSERT_EQ(o.code, 0) << o.out.toStdString();
    }

    void shop() {
        exec("ALPHA",
             {"create user shop identified by shop default tablespace data_small",
              "create table shop.customers (id number(10) primary key, name varchar2(40) not null)",
              "create table shop.orders (id number(10) primary key, customer_id number(10) "
              "not null references shop.customers, amount number(12, 2))"});
        QStringList fill;
        for (int i = 1; i <= 50; ++i)
            fill << QStringLiteral("insert into shop.customers values (%1, 'customer %1')").arg(i);
        for (int i = 1; i <= 200; ++i)
            fill << QStringLiteral("insert into shop.orders values (%1, %2, %3)")
                        .arg(i)
                        .arg(i % 50 + 1)
                        .arg(i * 1.5);
        exec("ALPHA", fill);
        exec("BRAVO", {"create user shop identified by shop default tablespace data_small"});
    }

    // The group SHOP: snapshot flows of CUSTOMERS and ORDERS and the materialized view
    // BIG_ORDERS (orders above 100) in `category`, built and caught up.
    void shopGroup(const QString &category) {
        shop();
        QSqlDatabase db = repository();
        runScript("Snapshot", snapshotScript(db, {flow("CUSTOMERS"), flow("ORDERS")},
                                             tmp.filePath("Snapshot.log")));
        MViewFlow m;
        m.sourceSid = "ALPHA";
        m.targetSid = "BRAVO";
        m.viewName = kernelName(db, {"ALPHA", "BASTREGO", "", "BRAVO", "SHOP", "BIG_ORDERS",
                                     "REPORTS", "BIG_ORDERS", "SOURCE_MVIEW#"});
        m.targetOwner = "SHOP";
        m.targetTable = "BIG_ORDERS";
        m.group = "SHOP";
        m.category = category;
        m.name = "BIG_ORDERS";
        m.select = "select id, amount from shop.orders where amount > 100";
        runScript("MView", mviewScript(db, m, tmp.filePath("MView.log")));
        runJobs("ALPHA");
    }

    SnapshotFlow flow(const QString &table) {
        SnapshotFlow f;
        f.sourceSid = "ALPHA";
        f.targetSid = "BRAVO";
        f.sourceOwner = f.targetOwner = "SHOP";
        f.sourceTable = f.targetTable = table;
        f.group = "SHOP";
        f.category = "SALES";
        f.name = table;
        f.createSnapshot = 1;
        f.populateSnapshot = 1;
        f.truncate = 1;
        return f;
    }

    QTemporaryDir tmp;
};
