// setup's actions without a window on embedded databases: a third database joining the set of
// ALPHA and BRAVO and leaving it again, and the kernel of a stand-by database.
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using nevral::test::runSetup;

class SetupStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        nevral::test::copyInstalledKernel(dir.path());
        nevdb::DataDirectory data(dir.path());
        data.create("CHARLIE");
        nevdb::Session sys(data, {"CHARLIE", "SYS", "change_on_install", true, "test"});
        for (const QString ts : {"DATA", "INDEX"})
            for (const QString size : {"SMALL", "MEDIUM", "LARGE"})
                sys.execute(QStringLiteral("create tablespace %1_%2 datafile '%1_%2.dbf' size 10 m")
                                .arg(ts, size));
    }
    QStringList rows(const QString &sid, const QString &sql) {
        nevdb::Session s(nevdb::DataDirectory(dir.path()),
                         {sid, "SYSTEM", "manager", false, "test"});
        QStringList all;
        auto q = s.execute(sql);
        while (q->next())
            all << q->value(0).toString();
        return all;
    }
    nevral::test::Outcome setup(const QStringList &args) {
        return runSetup(dir.path(), QStringList{"--skip-checks"} + args);
    }
    QTemporaryDir dir;
};

TEST_F(SetupStepsTest, AThirdDatabaseJoinsTheSetAndLeavesItAgain) {
    const auto added = setup({"--action", "add-kernel", "--main", "ALPHA", "--secondary", "CHARLIE",
                              "--manager-ip", "10.0.0.3", "--manager-port", "3223"});
    ASSERT_EQ(added.code, 0) << added.out.toStdString();
    // Every member knows the new one, served by a manager each numbers from its own highest.
    for (const char *sid : {"ALPHA", "BRAVO", "CHARLIE"}) {
        EXPECT_EQ(rows(sid, "select sid from merival.sid$ order by 1"),
                  (QStringList{"ALPHA", "BRAVO", "CHARLIE"}))
            << sid;
        EXPECT_EQ(rows(sid,
                       "select m.ip || ':' || m.port || ' ' || m.mid# from merival.service$ s, "
                       "merival.manager$ m where s.mid# = m.mid# and s.sid = 'CHARLIE'"),
                  QStringList{"10.0.0.3:3223 2"})
            << sid;
    }
    // The new member took the set's passwords, and has links both ways with every member.
    EXPECT_EQ(rows("CHARLIE", "select merival.get_pass('CHARLIE', 'SANTOVEL') from dual"),
              QStringList{"santovel"});
    EXPECT_EQ(rows("CHARLIE", "select owner || ' ' || db_link from dba_db_links where owner = "
                              "'MERIVAL' order by 1"),
              (QStringList{"MERIVAL ALPHA", "MERIVAL BRAVO", "MERIVAL CHARLIE"}));
    EXPECT_EQ(rows("BRAVO", "select count(*) from dba_db_links where db_link = 'CHARLIE'"),
              QStringList{"3"});
    // Its catalog is a copy of the set's, the catalog flows included.
    EXPECT_EQ(rows("CHARLIE", "select count(*) from merival.flow$"),
              rows("ALPHA", "select count(*) from merival.flow$"));

    // A database the set already has is refused, with the wizard's message.
    const auto again =
        setup({"--action", "add-kernel", "--main", "ALPHA", "--secondary", "CHARLIE"});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.out.contains("This database already added in database group"))
        << again.out.toStdString();

    // Leaving: every catalog forgets it, its users go, the others' stay.
    const auto removed = setup({"--action", "remove-kernel", "--main", "CHARLIE"});
    ASSERT_EQ(removed.code, 0) << removed.out.toStdString();
    for (const char *sid : {"ALPHA", "BRAVO"}) {
        EXPECT_EQ(rows(sid, "select sid from merival.sid$ order by 1"),
                  (QStringList{"ALPHA", "BRAVO"}))
            << sid;
        EXPECT_EQ(rows(sid, "select count(*) from merival.service$ where sid = 'CHARLIE'"),
                  QStringList{"0"});
    }
    EXPECT_EQ(rows("CHARLIE", "select count(*) from dba_users where username = 'MERIVAL'"),
              QStringList{"0"});
    EXPECT_EQ(rows("ALPHA", "select count(*) from dba_users where username = 'MERIVAL'"),
              QStringList{"1"});
}

TEST_F(SetupStepsTest, AStandbyKernelRegistersOnlyItsOwnDatabase) {
    const auto added = setup({"--action", "add-standby", "--main", "CHARLIE", "--manager-ip",
                              "10.0.0.3", "--web-host", "web", "--web-ip", "10.0.0.9"});
    ASSERT_EQ(added.code, 0) << added.out.toStdString();
    const QStringList counts{
        "select count(*) from merival.sid$",     "select count(*) from merival.user$",
        "select count(*) from merival.manager$", "select count(*) from merival.service$",
        "select count(*) from merival.http$",    "select count(*) from merival.dad$"};
    QStringList found;
    for (const QString &q : counts)
        found << rows("CHARLIE", q);
    EXPECT_EQ(found, (QStringList{"1", "4", "1", "1", "1", "1"}));
    EXPECT_EQ(rows("CHARLIE", "select url_root || ' ' || sid from merival.dad$"),
              QStringList{"http://web/pls CHARLIE"});
    EXPECT_EQ(rows("CHARLIE", "select count(*) from dba_objects where owner = 'SYS' and "
                              "object_name = 'TUNING'"),
              QStringList{"2"});
    // The set of ALPHA and BRAVO knows nothing of it.
    EXPECT_EQ(rows("ALPHA", "select count(*) from merival.sid$ where sid = 'CHARLIE'"),
              QStringList{"0"});

    // A first installation is no longer offered there; the stand-by removal is.
    const auto refused =
        setup({"--action", "install-demo", "--main", "CHARLIE", "--secondary", "BRAVO"});
    EXPECT_EQ(refused.code, 1) << refused.out.toStdString();
    const auto removed = setup({"--action", "remove-standby", "--main", "CHARLIE"});
    ASSERT_EQ(removed.code, 0) << removed.out.toStdString();
    EXPECT_EQ(rows("CHARLIE", "select count(*) from dba_users where username in ('MERIVAL', "
                              "'SANTOVEL', 'KOLMBAR', 'BASTREGO')"),
              QStringList{"0"});
    EXPECT_EQ(rows("CHARLIE", "select count(*) from dba_objects where owner = 'SYS' and "
                              "object_name = 'TUNING'"),
              QStringList{"0"});
}

} // namespace
