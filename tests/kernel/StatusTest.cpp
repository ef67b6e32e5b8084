// The status of a flow against what really happens to it: changes waiting, a row the target
// refuses, a broken job, a manager that takes the apply and never runs it, and a flow that is
// simply caught up; each read through the figures nevral shows and through nevralctl status.
#include "FakeManager.h"
#include "KernelTestBase.h"

#include "tests/support/QtPrinters.h"

#include "admin/FlowStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>
#include <memory>

namespace {

using nevral::FlowHealth;

class StatusTest : public KernelTest {
public:
    using KernelTest::exec;
    using KernelTest::repository;
    using KernelTest::rows;
    using KernelTest::runJobs;

    // The CUSTOMERS flow, built and caught up.
    qint64 customersFlow() {
        shop();
        QSqlDatabase db = repository();
        runScript("Snapshot",
                  snapshotScript(db, {flow("CUSTOMERS")}, tmp.filePath("Snapshot.log")));
        runJobs("ALPHA");
        return rows("ALPHA", "select flow# from merival.flow$ where flow_name = 'CUSTOMERS'")
            .value(0)
            .toLongLong();
    }
    FlowHealth health(qint64 flow) {
        QSqlDatabase db = repository();
        const QList<FlowHealth> all = nevral::ReadFlowHealth(db, nevral::FlowScope::ofFlow(flow));
        EXPECT_EQ(all.size(), 1);
        return all.value(0);
    }
    struct Ctl {
        int code;
        QString out;
    };
    Ctl nevralctl(const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NEVRAL_DATA", data());
        env.insert("NEVRAL_PASSWORD", "santovel");
        p.setProcessEnvironment(env);
        p.start(binDir + "/nevralctl", args);
        p.waitForFinished(60000);
        return {p.exitCode(),
                QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    // A hand-over older than any timeout, so that the next run judges it.
    void ageHandOver(qint64 flow) {
        exec("ALPHA", {QStringLiteral("update merival.flow_stat$ set handoff_at = handoff_at - "
                                      "1/24 where flow# = %1")
                           .arg(flow)});
    }
};

struct Case {
    const char *name;
    // Brings the flow into the situation; may keep something alive (a manager) meanwhile.
    std::function<std::shared_ptr<void>(StatusTest &, qint64 flow)> situation;
    FlowHealth::Level level;
    const char *reason; // part of a reason, empty when none is expected
    std::function<void(StatusTest &, const FlowHealth &)> check;
};

class StatusCases : public StatusTest, public ::testing::WithParamInterface<Case> {};

const Case cases[] = {
    {"Idle", [](StatusTest &, qint64) { return std::shared_ptr<void>(); }, FlowHealth::Healthy, "",
     [](StatusTest &, const FlowHealth &h) {
         EXPECT_EQ(h.pending, 0);
         EXPECT_TRUE(h.lagSeconds.isNull());
         EXPECT_TRUE(h.okEnd.isValid());   // the apply recorded itself
         EXPECT_FALSE(h.failAt.isValid()); // and never failed
         EXPECT_TRUE(h.lastWhere.startsWith("job in ALPHA")) << h.lastWhere.toStdString();
         EXPECT_TRUE(h.jobFound);
         EXPECT_FALSE(h.broken);
         EXPECT_TRUE(h.nextRun.isValid());
     }},
    {"PendingSeenAtOnceAndLagFromTheLog",
     [](StatusTest &t, qint64) {
         t.exec("ALPHA", {"update shop.customers set name = 'waiting' where id <= 3"});
         // The oldest change as if it had waited three hours (the job runs hourly).
         t.exec("ALPHA", {"update bastrego.l_customers set snaptime$$ = snaptime$$ - 3/24 "
                          "where sequence$$ = (select min(sequence$$) from bastrego.l_customers)"});
         return std::shared_ptr<void>();
     },
     FlowHealth::Lagging, "the oldest waiting change is 3 h",
     [](StatusTest &, const FlowHealth &h) {
         EXPECT_EQ(h.pending, 3); // not the statistics job's figure of 15 minutes ago
         EXPECT_GE(h.lagSeconds.toLongLong(), 3 * 3600);
     }},
    {"RowRefusedByTheTarget",
     [](StatusTest &t, qint64) {
         t.exec("BRAVO", {"alter table shop.customers add constraint no_refused check "
                          "(name <> 'refused')"});
         t.exec("ALPHA", {"update shop.customers set name = 'refused' where id = 7",
                          "update shop.customers set name = 'fine' where id = 8"});
         t.runJobs("ALPHA");
         return std::shared_ptr<void>();
     },
     FlowHealth::Lagging, "1 row(s) refused",
     [](StatusTest &t, const FlowHealth &h) {
         EXPECT_EQ(h.errors, 1);
         EXPECT_EQ(h.pending, 0);
         EXPECT_EQ(h.okRows.toLongLong(), 1); // the row behind it went on
         QSqlDatabase db = t.repository();
         const QList<nevral::RefusedRow> refused = nevral::ReadRefusedRows(db, h.flow, "ALPHA");
         ASSERT_EQ(refused.size(), 1);
         EXPECT_TRUE(refused[0].message.contains("ORA-02290")) << refused[0].message.toStdString();
     }},
    {"BrokenJob",
     [](StatusTest &t, qint64) {
         t.sysExec("ALPHA", {"update sys.job$ set flag = 1 where what like "
                             "'santovel.replication.run_flow(%'"});
         return std::shared_ptr<void>();
     },
     FlowHealth::Failing, "its job is broken",
     [](StatusTest &, const FlowHealth &h) { EXPECT_TRUE(h.broken); }},
    {"ManagerTakesTheApplyAndNeverRunsIt",
     [](StatusTest &t, qint64 flow) {
         auto manager = std::make_shared<FakeManager>();
         t.exec("ALPHA", {QStringLiteral("update merival.manager$ set ip = '127.0.0.1', port = %1")
                              .arg(manager->port)});
         t.exec("ALPHA", {"update shop.customers set name = 'handed' where id = 1"});
         t.runJobs("ALPHA"); // handed over
         t.ageHandOver(flow);
         t.runJobs("ALPHA"); // judged a failure, handed over again
         return std::shared_ptr<void>(manager);
     },
     FlowHealth::Lagging, "hand-over(s) in a row",
     [](StatusTest &t, const FlowHealth &h) {
         EXPECT_EQ(h.handoffFailures, 1);
         EXPECT_TRUE(h.failMessage.contains("no apply was recorded"))
             << h.failMessage.toStdString();
         EXPECT_TRUE(h.failWhere.startsWith("manager 127.0.0.1:")) << h.failWhere.toStdString();
         EXPECT_EQ(h.pending, 1);
         // Two more failures and the job applies by itself; the failures stay visible.
         for (int i = 0; i < 2; ++i) {
             t.ageHandOver(h.flow);
             t.runJobs("ALPHA");
         }
         EXPECT_EQ(t.rows("BRAVO", "select name from shop.customers where id = 1"),
                   QStringList{"handed"});
         const FlowHealth after = t.health(h.flow);
         EXPECT_EQ(after.pending, 0);
         EXPECT_EQ(after.handoffFailures, 3);
         EXPECT_TRUE(after.lastWhere.startsWith("job in ALPHA")) << after.lastWhere.toStdString();
         EXPECT_TRUE(after.failMessage.contains("no apply was recorded"));
     }},
};

TEST_P(StatusCases, TheStatusSaysWhatHappened) {
    const Case &c = GetParam();
    const qint64 flow = customersFlow();
    const std::shared_ptr<void> keep = c.situation(*this, flow);
    const FlowHealth h = health(flow);
    EXPECT_EQ(h.level, c.level) << h.reasons.join("; ").toStdString();
    if (*c.reason)
        EXPECT_TRUE(h.reasons.join("; ").contains(c.reason)) << h.reasons.join("; ").toStdString();
    else
        EXPECT_TRUE(h.reasons.isEmpty()) << h.reasons.join("; ").toStdString();
    // nevralctl says the same, in its exit status and its JSON.
    const Ctl ctl = nevralctl(
        {"status", "--service", "ALPHA", "--flow", QString::number(flow), "--format", "json"});
    EXPECT_EQ(ctl.code, int(c.level)) << ctl.out.toStdString();
    const QJsonArray all = QJsonDocument::fromJson(ctl.out.toUtf8()).array();
    ASSERT_EQ(all.size(), 1) << ctl.out.toStdString();
    EXPECT_EQ(all[0].toObject()["pending"].toInt(), h.pending);
    EXPECT_EQ(all[0].toObject()["errors"].toInt(), h.errors);
    c.check(*this, h);
}

INSTANTIATE_TEST_SUITE_P(Situations, StatusCases, ::testing::ValuesIn(cases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(StatusTest, RefusedRowsAreRetriedOrDiscardedFromTheStatus) {
    const qint64 flow = customersFlow();
    exec("BRAVO", {"alter table shop.customers add constraint no_refused check "
                   "(name not like 'refused%')"});
    exec("ALPHA", {"update shop.customers set name = 'refused 1' where id = 1",
                   "update shop.customers set name = 'refused 2' where id = 2"});
    runJobs("ALPHA");
    ASSERT_EQ(health(flow).errors, 2);
    exec("BRAVO", {"alter table shop.customers drop constraint no_refused"});
    QSqlDatabase db = repository();
    const QList<nevral::RefusedRow> refused = nevral::ReadRefusedRows(db, flow, "ALPHA");
    ASSERT_EQ(refused.size(), 2);
    nevral::RetryRefusedRow(db, flow, "ALPHA", refused[0].sequence);
    nevral::DiscardRefusedRow(db, flow, "ALPHA", refused[1].sequence);
    FlowHealth h = health(flow);
    EXPECT_EQ(h.errors, 0);
    EXPECT_EQ(h.pending, 1);
    runJobs("ALPHA");
    EXPECT_EQ(rows("BRAVO", "select name from shop.customers where id in (1, 2) order by id"),
              (QStringList{"refused 1", "customer 2"}));
    EXPECT_TRUE(nevral::ReadRefusedRows(db, flow, "ALPHA").isEmpty());
}

TEST_F(StatusTest, NevralctlStatusFailsWhenTheRepositoryCannotBeReached) {
    const Ctl wrong = nevralctl({"status", "--service", "NOWHERE"});
    EXPECT_EQ(wrong.code, 2) << wrong.out.toStdString();
    EXPECT_TRUE(wrong.out.contains("ORA-")) << wrong.out.toStdString();
    EXPECT_EQ(nevralctl({"status", "--service", "ALPHA", "--format", "xml"}).code, 2);
    // The table for people: one line per flow of the scope, the catalog's own flows included
    // (their jobs run once, so that none is overdue however long ago the kernel was installed).
    runJobs("ALPHA");
    runJobs("BRAVO");
    const Ctl table = nevralctl({"status", "--service", "ALPHA", "--category", "CATALOG"});
    EXPECT_EQ(table.code, 0) << table.out.toStdString();
    EXPECT_TRUE(table.out.startsWith("FLOW")) << table.out.toStdString();
    EXPECT_GT(table.out.count("\n"), 10) << table.out.toStdString();
}

} // namespace
