#pragma once

// The session helper (helpers/SessionHelper.cpp) as a second process over the databases in
// `dataFolder`: killed with SIGKILL at its `crashAt`-th file write or commit step when that
// is above 0. Returns true when it ended by itself; `output` takes what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace nevral::test {

inline bool runSessionHelper(const QString &dataFolder, const QStringList &args, int crashAt,
                             QString *output = nullptr) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_DATA", dataFolder);
    if (crashAt > 0)
        env.insert("NEVDB_CRASH_AT", QString::number(crashAt));
    helper.setProcessEnvironment(env);
    helper.start(SESSION_HELPER, args);
    EXPECT_TRUE(helper.waitForFinished(60000));
    if (output)
        *output = QString::fromUtf8(helper.readAllStandardOutput());
    return helper.exitStatus() == QProcess::NormalExit;
}

} // namespace nevral::test
