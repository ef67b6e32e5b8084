#include "common/SqlPlus.h"
#include "common/Folders.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

TEST(SubmitScriptMessage, LogNameBesideTheScript) {
    EXPECT_EQ(nevral::SubmitScriptMessage("/tmp/w/SnapshotScript(01.02.2026_10.11.12).sql"),
              "Script submited to sqlplus successful\nSee log in "
              "/tmp/w/SnapshotScript(01.02.2026_10.11.12).log");
    // The replacement is case-sensitive and replaces every occurrence.
    EXPECT_EQ(nevral::SubmitScriptMessage("/tmp/w/MVIEW.SQL"),
              "Script submited to sqlplus successful\nSee log in /tmp/w/MVIEW.SQL");
    EXPECT_EQ(nevral::SubmitScriptMessage("/tmp/w/a.sql.sql"),
              "Script submited to sqlplus successful\nSee log in /tmp/w/a.log.log");
}

TEST(SqlPlusProgram, ChosenByConfiguration) {
    nevral::InitializeFolders();
    {
        ScopedEnv sqlplus("NEVRAL_SQLPLUS", "/opt/oracle/bin/sqlplus");
        EXPECT_EQ(nevral::SqlPlusProgram(), "/opt/oracle/bin/sqlplus");
    }
    ScopedEnv sqlplus("NEVRAL_SQLPLUS", QByteArray());
    {
        ScopedEnv driver("NEVRAL_DB_DRIVER", "qoci");
        EXPECT_EQ(nevral::SqlPlusProgram(), "sqlplus");
    }
    ScopedEnv driver("NEVRAL_DB_DRIVER", QByteArray());
    EXPECT_TRUE(nevral::SqlPlusProgram().endsWith("nevsql"));
    EXPECT_EQ(nevral::SqlPlusScriptCommand("/tmp/a b.sql"),
              nevral::SqlPlusProgram() + " /nolog @\"/tmp/a b.sql\"");
}

// A stand-in for sqlplus that writes its arguments, one per line, into a file.
QString writeRecorder(const QTemporaryDir &dir) {
    const QString path = dir.filePath("fake sqlplus");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

TEST(SubmitScript, WaitingRunGetsTheScriptAndTheUserIsTold) {
    QTemporaryDir dir;
    ScopedEnv sqlplus("NEVRAL_SQLPLUS", writeRecorder(dir).toUtf8());
    const QString script = dir.filePath("MViewScript(01.02.2026_10.11.12).sql");
    QString told;
    nevral::SubmitScript(script, nevral::SubmitWait::UntilEnded,
                         [&](const QString &message) { told = message; });

    QFile args(dir.filePath("args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), "/nolog\n@" + script + "\n");
    EXPECT_EQ(told, nevral::SubmitScriptMessage(script));
}

TEST(SubmitScript, AProgramThatStartsIsReportedAndOneThatCannotIsNot) {
    QTemporaryDir dir;
    const QString recorder = writeRecorder(dir);
    for (const auto wait : {nevral::SubmitWait::NoWait, nevral::SubmitWait::UntilEnded}) {
        {
            ScopedEnv sqlplus("NEVRAL_SQLPLUS", "/nonexistent/sqlplus");
            QString told;
            nevral::SubmitScript("/tmp/x.sql", wait,
                                 [&](const QString &message) { told = message; });
            EXPECT_EQ(told, "Script /tmp/x.sql was not submitted: cannot start "
                            "/nonexistent/sqlplus (No such file or directory)");
        }
        ScopedEnv sqlplus("NEVRAL_SQLPLUS", recorder.toUtf8());
        QString told;
        nevral::SubmitScript("/tmp/x.sql", wait, [&](const QString &message) { told = message; });
        EXPECT_EQ(told, nevral::SubmitScriptMessage("/tmp/x.sql"));
    }
    // The detached run of the recorder ends on its own.
    EXPECT_TRUE(nevral::test::waitUntil([&] { return QFile::exists(dir.filePath("args")); }));
}

} // namespace
