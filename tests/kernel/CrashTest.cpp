// The apply killed with SIGKILL at each of its file writes and commit steps in turn: after
// the job queue runs again, every target equals its source and every log is drained.
#include "KernelTestBase.h"

#include "tests/support/QtPrinters.h"

#include "embedded/storage/Sqlite.h"

#include <QProcess>

namespace {

class KernelCrashTest : public KernelTest {
protected:
    // The SHOP flows of a one-column key (CUSTOMERS) and a three-column key (LINES); every
    // other job of ALPHA (the catalog's, the statistics) waits far ahead.
    void buildFlows() {
        shop();
        exec("ALPHA", {"create table shop.lines (order_id number(10), line_no number(4), "
                       "product varchar2(20), qty number(6), "
                       "primary key (order_id, line_no, product))"});
        QStringList fill;
        for (int i = 1; i <= 30; ++i)
            fill << QString("insert into shop.lines values (%1, %2, 'p%3', %4)")
                        .arg(i % 10)
                        .arg(i)
                        .arg(i % 3)
                        .arg(i * 2);
        exec("ALPHA", fill);
        QSqlDatabase db = repository();
        SnapshotFlow lines = flow("LINES");
        lines.commitBlock = 4; // several blocks, several commits per run
        const QString session = runScript("Snapshot", snapshotScript(db, {flow("CUSTOMERS"), lines},
                                                                     tmp.filePath("Snapshot.log")));
        ASSERT_FALSE(session.contains("ERROR")) << session.toStdString();
        jobs = rows("ALPHA", "select j.job from sys.job$ j join merival.flow$ f on j.what like "
                             "'%run_flow(' || f.flow# || ',%' where f.flow_category <> "
                             "'CATALOG'");
        ASSERT_EQ(jobs.size(), 2);
        sysExec("ALPHA", {"update sys.job$ set next_date = sysdate + 365 where job not in (" +
                          jobs.join(", ") + ")"});
    }

    // Inserts, updates, a key update and deletes on both tables, different at each round.
    void load(int round) {
        const int id = 1000 + round * 10;
        exec("ALPHA",
             {QString("insert into shop.customers values (%1, 'new %1')").arg(id),
              QString("insert into shop.customers values (%1, 'moving')").arg(id + 1),
              QString("update shop.customers set name = 'round %1' where id = %2")
                  .arg(round)
                  .arg(1 + round % 50),
              QString("update shop.customers set id = %1 where id = %2").arg(id + 2).arg(id + 1),
              QString("delete from shop.customers where id = %1").arg(id - 10),
              QString("insert into shop.lines values (%1, 1, 'a', 1)").arg(id),
              QString("insert into shop.lines values (%1, 2, 'b', 2)").arg(id),
              QString("update shop.lines set qty = qty + 1 where order_id = %1").arg(round % 10),
              QString("update shop.lines set line_no = 3 where order_id = %1 and line_no = 2")
                  .arg(id),
              QString("delete from shop.lines where order_id = %1").arg(id - 10)});
    }

    // `nevdb jobs ALPHA --once` with the two flows due; false when it was killed.
    bool runQueue(int crashAt) {
        sysExec("ALPHA",
                {"update sys.job$ set next_date = sysdate where job in (" + jobs.join(", ") + ")"});
        QProcess queue;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NEVRAL_DATA", data());
        if (crashAt > 0)
            env.insert("NEVDB_CRASH_AT", QString::number(crashAt));
        queue.setProcessEnvironment(env);
        queue.setProcessChannelMode(QProcess::MergedChannels);
        queue.start(binDir + "/nevdb", {"jobs", "ALPHA", "--once"});
        EXPECT_TRUE(queue.waitForFinished(300000));
        if (queue.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(queue.exitCode(), 0) << queue.readAll().toStdString();
        }
        return queue.exitStatus() == QProcess::NormalExit;
    }

    QStringList jobs;
};

TEST_F(KernelCrashTest, AnApplyKilledAtAnyStepLosesAndDoublesNoRow) {
    buildFlows();
    const QString customers = "select id || ' ' || name from shop.customers order by id";
    const QString lines =
        "select order_id || ' ' || line_no || ' ' || product || ' ' || qty from shop.lines "
        "order by order_id, line_no, product";
    const QString pending = "select (select count(*) from bastrego.l_customers) + (select "
                            "count(*) from bastrego.l_lines) from dual";
    int kills = 0, inDoubt = 0;
    for (int n = 1; n < 5000; ++n) {
        load(n);
        const bool finished = runQueue(n);
        if (!finished) {
            // Read without logging in (a login finishes what is in doubt): a decision left
            // by the kill, in either database, is what the queue's next run must finish.
            for (const char *sid : {"ALPHA", "BRAVO"}) {
                nevdb::SqliteConnection raw(nevdb::DataDirectory(data()).fileOf(sid));
                inDoubt += raw.scalar(R"(SELECT count(*) FROM "SYS.PENDING_TRANS$")").toInt() > 0;
            }
            ASSERT_TRUE(runQueue(0)) << "step " << n; // the queue again, as after a restart
        }
        ASSERT_EQ(rows("BRAVO", customers), rows("ALPHA", customers)) << "step " << n;
        ASSERT_EQ(rows("BRAVO", lines), rows("ALPHA", lines)) << "step " << n;
        ASSERT_EQ(rows("ALPHA", pending), QStringList{"0"}) << "step " << n;
        if (finished)
            break;
        ++kills;
    }
    std::printf("the apply was killed at %d steps, %d of them with a decision in doubt\n", kills,
                inDoubt);
    EXPECT_GT(kills, 20);
    EXPECT_GT(inDoubt, 0); // some kills fell between a decision and its last part
}

} // namespace
