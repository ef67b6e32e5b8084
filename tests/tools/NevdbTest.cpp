// The nevdb command as a user runs it: exit codes and what it prints.
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CommandResult {
    int code;
    QString out, err;
};

CommandResult nevdb(const QString &dataDir, const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_DATA", dataDir);
    p.setProcessEnvironment(env);
    p.start(NEVDB_PROGRAM, args);
    p.waitForFinished(-1);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(Nevdb, CreateListDropAndErrors) {
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/data";

    CommandResult r = nevdb(data, {"create", "neva", "--version", "10.2.0.4.0", "--host", "h1"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Database NEVA created in ")) << r.out.toStdString();
    EXPECT_EQ(nevdb(data, {"create", "NEVB"}).code, 0);
    EXPECT_EQ(nevdb(data, {"list"}).out, "NEVA\nNEVB\n");

    r = nevdb(data, {"create", "NEVA"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("ORA-01501")) << r.err.toStdString();

    EXPECT_EQ(nevdb(data, {"drop", "nevb"}).code, 0);
    r = nevdb(data, {"drop", "NEVB"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("ORA-12154")) << r.err.toStdString();
    EXPECT_EQ(nevdb(data, {"list"}).out, "NEVA\n");

    r = nevdb(data, {"frobnicate"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("usage: nevdb create SID"));
}

} // namespace

namespace {

TEST(Nevdb, JobsOnceRunsWhatIsDue) {
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/data";
    ASSERT_EQ(nevdb(data, {"create", "NEVA"}).code, 0);
    {
        nevdb::DataDirectory dir(data);
        nevdb::Session s(dir, {"NEVA", "SYSTEM", "manager", false, "test"});
        s.execute("create table runs (n number)");
        s.execute("declare j number; begin dbms_job.submit(j, 'insert into runs values (1);', "
                  "sysdate - 1, 'sysdate + 1'); commit; end;");
    }
    CommandResult r = nevdb(data, {"jobs", "NEVA", "--once"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "NEVA: 1 job(s) run\n");
    EXPECT_EQ(nevdb(data, {"jobs", "NEVA", "--once"}).out, ""); // not due again before tomorrow
    r = nevdb(data, {"jobs", "NOSUCH", "--once"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("ORA-12154")) << r.err.toStdString();
}

} // namespace
