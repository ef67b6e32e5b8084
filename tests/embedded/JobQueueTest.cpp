// The job queue with a clock of the test's own.
#include "embedded/session/JobQueue.h"
#include "embedded/OraError.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/Waits.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;

class JobQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.create("ORCL");
        // The job blocks below clean SYS.JOB$ as setup's does; SYSTEM needs SYS's grant.
        Session(dir, ConnectOptions{"ORCL", "SYS", "change_on_install", true, "test"})
            .execute("grant select, delete on sys.job$ to system");
        session = std::make_unique<Session>(
            dir, ConnectOptions{"ORCL", "SYSTEM", "manager", false, "test"});
        session->execute("create table runs (n number)");
    }
    int count(const QString &sql) {
        std::unique_ptr<Prepared> p = session->execute(sql);
        p->next();
        return p->value(0).toInt();
    }
    QTemporaryDir tmp;
    DataDirectory dir{tmp.path()};
    std::unique_ptr<Session> session;
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(60);
};

TEST_F(JobQueueTest, RunsDueJobsAndComputesTheNextDate) {
    // The block setup sends, with named arguments and the job number as OUT.
    session->execute(
        "DECLARE   X NUMBER; BEGIN   delete from sys.job$   where what = 'insert into runs values "
        "(1);';   commit;"
        "   SYS.DBMS_JOB.SUBMIT   ( job       => X     ,what      => 'insert into runs values (1);'"
        "     ,next_date => SYSDATE     ,interval  => 'SYSDATE + 15/1440'     ,no_parse  => TRUE   "
        ");   commit; END;");
    EXPECT_EQ(count("select count(*) from user_jobs where interval = 'SYSDATE + 15/1440'"), 1);
    JobQueue queue(dir);
    EXPECT_EQ(queue.runDue("ORCL", t0), 1);
    EXPECT_EQ(count("select count(*) from runs"), 1);
    EXPECT_EQ(queue.runDue("ORCL", t0), 0); // next run is 15 minutes on
    EXPECT_EQ(count("select count(*) from sys.job$ where last_date is not null and next_date > "
                    "sysdate + 14/1440"),
              1);
    EXPECT_EQ(queue.runDue("ORCL", t0.addSecs(20 * 60)), 1);
    EXPECT_EQ(count("select count(*) from runs"), 2);

    session->execute("alter system set job_queue_processes = 0");
    EXPECT_EQ(queue.runDue("ORCL", t0.addSecs(3600)), 0);
}

TEST_F(JobQueueTest, AJobWithoutIntervalRunsOnceAndFailuresBreakAJob) {
    session->execute("declare j number; begin dbms_job.submit(j, 'insert into runs values (2);', "
                     "sysdate, null); "
                     "dbms_job.submit(j, 'insert into no_such_table values (1);', sysdate, "
                     "'sysdate + 1'); commit; end;");
    JobQueue queue(dir);
    EXPECT_EQ(queue.runDue("ORCL", t0), 2);
    EXPECT_EQ(count("select count(*) from runs"), 1);
    EXPECT_EQ(count("select count(*) from sys.job$"), 1); // the one-shot job is gone
    EXPECT_EQ(count("select failures from sys.job$"), 1);
    QDateTime clock = t0;
    for (int i = 0; i < 20; ++i) {
        clock = clock.addDays(2);
        queue.runDue("ORCL", clock);
    }
    EXPECT_EQ(count("select failures from sys.job$"), 16);
    EXPECT_EQ(count("select count(*) from dba_jobs where broken = 'Y'"), 1);
    session->execute("begin for j in (select job from user_jobs) loop dbms_job.broken(j.job, "
                     "false); dbms_job.remove(j.job); end loop; commit; end;");
    EXPECT_EQ(count("select count(*) from sys.job$"), 0);
    EXPECT_THROW(session->execute("begin dbms_job.remove(12345); end;"), OraError);
}

TEST_F(JobQueueTest, TheServiceRunsDueJobsInTheBackground) {
    session->execute("declare j number; begin dbms_job.submit(j, 'insert into runs values (4);', "
                     "sysdate, 'sysdate + 1'); commit; end;");
    JobQueueService service(dir, {"ORCL"}, 50);
    service.start();
    nevral::test::waitUntil([&] { return service.jobsRun() != 0; }, 4000);
    service.stop();
    service.wait();
    EXPECT_EQ(service.jobsRun(), 1);
    EXPECT_TRUE(service.lastError().isEmpty()) << service.lastError().toStdString();
    EXPECT_EQ(count("select count(*) from runs"), 1);
}

TEST_F(JobQueueTest, TwoRunnersRunAJobOnce) {
    session->execute("declare j number; begin dbms_job.submit(j, 'insert into runs values (3); "
                     "dbms_lock.sleep(0.2);', sysdate, 'sysdate + 1'); commit; end;");
    std::atomic<int> total{0};
    auto runner = [&] {
        JobQueue queue(dir);
        total += queue.runDue("ORCL", t0);
    };
    QThread *a = QThread::create(runner);
    QThread *b = QThread::create(runner);
    a->start();
    b->start();
    a->wait();
    b->wait();
    delete a;
    delete b;
    EXPECT_EQ(total, 1);
    EXPECT_EQ(count("select count(*) from runs"), 1);
}

} // namespace
