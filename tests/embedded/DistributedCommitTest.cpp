// Transactions that change two databases: all or nothing when a part cannot commit, and when
// the process dies at any of its file writes or commit steps.
#include "embedded/OraError.h"
#include "embedded/session/JobQueue.h"
#include "embedded/session/Processes.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "embedded/storage/Sqlite.h"
#include "tests/embedded/support/SessionHelperProcess.h"
#include "tests/support/SessionRows.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;
using nevral::test::rowsOf;

class DistributedCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.create("NEVA");
        dir.create("NEVB");
        run("NEVB", {"create table b_rows (id number primary key, note varchar2(20))",
                     "create table parent (id number primary key)",
                     "create table child (id number primary key, parent_id number "
                     "references parent deferrable initially deferred)",
                     "insert into b_rows values (-1, 'taken')", "commit"});
        run("NEVA", {"create table a_rows (id number primary key)",
                     "create database link nevb connect to system identified by manager "
                     "using 'NEVB'"});
    }
    // As SYSTEM; `sys` for statements that change the dictionary's own tables.
    void run(const QString &sid, const QStringList &statements, bool sys = false) {
        Session s(dir, sys ? ConnectOptions{sid, "SYS", "change_on_install", true, "test"}
                           : ConnectOptions{sid, "SYSTEM", "manager", false, "test"});
        for (const QString &sql : statements)
            s.execute(sql);
        s.commit();
    }
    QStringList rows(const QString &sid, const QString &sql) {
        Session s(dir, {sid, "SYSTEM", "manager", false, "test"});
        return rowsOf(s, sql);
    }
    bool runHelper(const QStringList &args, int crashAt, QString *output = nullptr) {
        return nevral::test::runSessionHelper(tmp.path(), args, crashAt, output);
    }

    QTemporaryDir tmp;
    DataDirectory dir{tmp.path()};
};

TEST_F(DistributedCommitTest, APartThatCannotCommitUndoesEveryPart) {
    Session s(dir, {"NEVA", "SYSTEM", "manager", false, "test"});
    s.execute("insert into a_rows values (1)");
    s.execute("insert into b_rows@nevb values (1, 'one')");
    s.execute("insert into child@nevb values (1, 999)"); // no parent 999: refused at COMMIT
    try {
        s.commit();
        FAIL() << "the commit went through";
    } catch (const OraError &e) {
        EXPECT_EQ(e.code(), 2091) << e.message().toStdString();
    }
    EXPECT_FALSE(s.inTransaction());
    EXPECT_EQ(rowsOf(s, "select count(*) from a_rows"), QStringList{"0"});
    EXPECT_EQ(rows("NEVB", "select count(*) from b_rows where id = 1"), QStringList{"0"});
    EXPECT_EQ(rows("NEVB", "select count(*) from child"), QStringList{"0"});

    // The same on the local side.
    s.execute("create table a_child (id number primary key, parent_id number "
              "references a_rows deferrable initially deferred)");
    s.execute("insert into b_rows@nevb values (2, 'two')");
    s.execute("insert into a_child values (1, 999)");
    s.execute("insert into b_rows@nevb values (3, 'three')");
    EXPECT_THROW(s.commit(), OraError);
    EXPECT_EQ(rows("NEVB", "select count(*) from b_rows where id in (2, 3)"), QStringList{"0"});

    // And a commit that can go through takes both.
    s.execute("insert into a_rows values (4)");
    s.execute("insert into b_rows@nevb values (4, 'four')");
    s.commit();
    EXPECT_EQ(rowsOf(s, "select count(*) from a_rows where id = 4"), QStringList{"1"});
    EXPECT_EQ(rows("NEVB", "select note from b_rows where id = 4"), QStringList{"four"});
    EXPECT_EQ(rows("NEVA", "select count(*) from sys.pending_trans$"), QStringList{"0"});
}

// The process is killed at its first, second, third ... file write or commit step until the
// transaction completes without a kill. After each kill the next login to the first database
// finishes or forgets what was left: both databases have the key or neither has it, and
// rows of a statement that failed inside the transaction never appear.
TEST_F(DistributedCommitTest, AKillAtAnyStepLosesNoPartAndDoublesNone) {
    int kills = 0, madeAgain = 0;
    for (int n = 1; n < 2000; ++n) {
        const QString block =
            QString("begin insert into a_rows values (%1); "
                    "insert into b_rows@nevb values (%1, 'new'); "
                    "begin insert into b_rows@nevb select %1 + 1000000, 'failed' from dual "
                    "union all select -1, 'taken' from dual; exception when others then null; "
                    "end; "
                    "update b_rows@nevb set note = 'updated' where id = %1; commit; end;")
                .arg(n);
        QString out;
        const bool finished = runHelper({"NEVA", block}, n, &out);
        {
            // Read without logging in (a login finishes what is in doubt): a decision here
            // whose part there is missing is what the next login must make again.
            SqliteConnection a(dir.fileOf("NEVA")), b(dir.fileOf("NEVB"));
            const bool decided =
                a.scalar(R"(SELECT count(*) FROM "SYS.PENDING_TRANS$")").toInt() > 0;
            const bool partIn =
                b.scalar(QString(R"(SELECT count(*) FROM "SYSTEM.B_ROWS" WHERE "ID" = %1)").arg(n))
                    .toInt() > 0;
            if (decided && !partIn)
                ++madeAgain;
        }
        if (finished) {
            ASSERT_TRUE(out.contains("ok")) << out.toStdString();
        }
        const QStringList a =
            rows("NEVA", QString("select count(*) from a_rows where id = %1").arg(n));
        const QStringList b =
            rows("NEVB", QString("select count(*) || ' ' || max(note) from b_rows "
                                 "where id = %1")
                             .arg(n));
        ASSERT_TRUE((a == QStringList{"1"} && b == QStringList{"1 updated"}) ||
                    (a == QStringList{"0"} && b == QStringList{"0 "}))
            << "step " << n << ": " << a.join(",").toStdString() << " / "
            << b.join(",").toStdString();
        ASSERT_EQ(rows("NEVB", "select count(*) from b_rows where id > 1000000"), QStringList{"0"});
        ASSERT_EQ(rows("NEVA", "select count(*) from sys.pending_trans$"), QStringList{"0"})
            << "step " << n;
        if (finished) {
            std::printf("finished after %d kills, %d parts made again\n", kills, madeAgain);
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10); // the kills fell before, inside and after the commit
    EXPECT_GT(madeAgain, 0);
    // Every part's record was swept but the last.
    EXPECT_LE(rows("NEVB", "select count(*) from sys.tran_done$").value(0).toInt(), 1);
}

TEST_F(DistributedCommitTest, AJobWhoseRunnerDiedRunsAgainWithTheFailureCounted) {
    run("NEVA", {"create table runs (n number)", "create table slow (n number)",
                 "insert into slow values (1)",
                 "declare j number; begin dbms_job.submit(j, 'declare n number; begin select "
                 "count(*) into n from slow; if n > 0 then dbms_lock.sleep(60); end if; insert "
                 "into runs values (1); end;', sysdate, 'sysdate + 1'); end;"});
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_DATA", tmp.path());
    runner.setProcessEnvironment(env);
    runner.start(SESSION_HELPER, {"--jobs", "NEVA"});
    nevral::test::waitUntil(
        [&] {
            return rows("NEVA", "select count(*) from sys.job$ where this_date is not null") ==
                   QStringList{"1"};
        },
        10000);
    ASSERT_EQ(rows("NEVA", "select count(*) from sys.job$ where this_date is not null"),
              QStringList{"1"});
    runner.kill(); // SIGKILL
    ASSERT_TRUE(runner.waitForFinished(10000));
    run("NEVA", {"delete from slow"});

    // The queue sees the claim's holder gone: the claim goes and the failure is counted
    // (also while the queue runs nothing).
    run("NEVA", {"alter system set job_queue_processes = 0"});
    JobQueue queue(dir);
    EXPECT_EQ(queue.runDue("NEVA", QDateTime::currentDateTime()), 0);
    EXPECT_EQ(rows("NEVA", "select nvl(to_char(this_date), '-') || ' ' || failures from sys.job$"),
              QStringList{"- 1"});
    run("NEVA", {"alter system set job_queue_processes = 10"});
    EXPECT_EQ(queue.runDue("NEVA", QDateTime::currentDateTime()), 1);
    EXPECT_EQ(rows("NEVA", "select count(*) from runs"), QStringList{"1"});

    // A claim held by a runner at work stays.
    const ProcessIdentity self = currentProcess();
    run("NEVA",
        {QString("update sys.job$ set this_date = sysdate, runner_pid = %1, "
                 "runner_start = %2, next_date = sysdate")
             .arg(self.pid)
             .arg(self.start)},
        true);
    EXPECT_EQ(queue.runDue("NEVA", QDateTime::currentDateTime()), 0);
    EXPECT_EQ(rows("NEVA", "select count(*) from sys.job$ where this_date is not null"),
              QStringList{"1"});
}

} // namespace
