// Autonomous commits made while the caller's transaction is open survive a kill of the process
// at any instant, once: whatever the caller does after them, and wherever the kill falls.
#include "embedded/session/AutonomousJournal.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/embedded/support/SessionHelperProcess.h"
#include "tests/support/SessionRows.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;
using nevral::test::rowsOf;

struct CallerEnd {
    const char *name;
    const char *after; // PL/SQL after the autonomous commit
    bool keepsWork;    // the caller's own row is committed
};

class AutonomousCrashTest : public ::testing::TestWithParam<CallerEnd> {
protected:
    void SetUp() override {
        dir.create("NEVA");
        Session s(dir, {"NEVA", "SYSTEM", "manager", false, "test"});
        for (const char *sql :
             {"create table work (n number)", "create table log (n number)",
              "create procedure log_it(n number) is pragma autonomous_transaction; "
              "begin insert into log values (n); commit; end;"})
            s.execute(sql);
    }
    // Read without logging in (a login settles what a dead process left).
    int journalEntries() {
        const QString file = AutonomousJournal::fileFor(dir.fileOf("NEVA"));
        if (!QFile::exists(file))
            return 0;
        return int(AutonomousJournal(dir.fileOf("NEVA")).orphans().size()); // the helper ended
    }
    QStringList rows(const QString &sql) {
        Session s(dir, {"NEVA", "SYSTEM", "manager", false, "test"});
        return rowsOf(s, sql);
    }

    QTemporaryDir tmp;
    DataDirectory dir{tmp.path()};
};

// The helper is killed at its first, second, third ... file write or commit step until the
// block runs to its end. After each kill the next login settles what was left: the logged
// row is there once or (when the kill fell before the autonomous commit) not at all, and the
// caller's row only when the caller committed after the log.
TEST_P(AutonomousCrashTest, AKillAtAnyStepLosesNoAutonomousCommitAndDoublesNone) {
    const CallerEnd end = GetParam();
    int kills = 0, leftInJournal = 0;
    for (int n = 1; n < 1000; ++n) {
        const QString block = QString("begin insert into work values (%1); log_it(%1); %2 end;")
                                  .arg(n)
                                  .arg(end.after);
        QString out;
        const bool finished = nevral::test::runSessionHelper(tmp.path(), {"NEVA", block}, n, &out);
        if (journalEntries() > 0)
            ++leftInJournal;
        const QStringList logged = rows(QString("select count(*) from log where n = %1").arg(n));
        const QStringList worked = rows(QString("select count(*) from work where n = %1").arg(n));
        ASSERT_TRUE(logged == QStringList{"1"} || (!finished && logged == QStringList{"0"}))
            << "step " << n << ": " << logged.join(",").toStdString() << " " << out.toStdString();
        if (end.keepsWork) {
            ASSERT_TRUE(worked == QStringList{"0"} || logged == QStringList{"1"}) << "step " << n;
            if (finished) {
                ASSERT_EQ(worked, QStringList{"1"});
            }
        } else {
            ASSERT_EQ(worked, QStringList{"0"}) << "step " << n;
        }
        ASSERT_EQ(journalEntries(), 0) << "step " << n << ": the login left an entry";
        if (finished) {
            std::printf("%s: finished after %d kills, %d left in the journal\n", end.name, kills,
                        leftInJournal);
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10); // the kills fell before, inside and after the autonomous commit
    EXPECT_GT(leftInJournal, 0);
    EXPECT_EQ(rows("select count(*) from sys.tran_done$"), QStringList{"0"});
}

INSTANTIATE_TEST_SUITE_P(
    CallerEnds, AutonomousCrashTest,
    ::testing::Values(CallerEnd{"commit", "commit;", true},
                      CallerEnd{"rollback", "rollback;", false},
                      CallerEnd{"error", "raise_application_error(-20001, 'after the log');",
                                false},
                      CallerEnd{"nothing", "null;", false}),
    [](const ::testing::TestParamInfo<CallerEnd> &param) { return std::string(param.param.name); });

} // namespace
