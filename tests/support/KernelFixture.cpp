#include "KernelFixture.h"

#include "embedded/DataDirectory.h"
#include "embedded/Session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace nevral::test {

Outcome runWithData(const QString &data, const QString &program, const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_DATA", data);
    env.insert("MANAGER_PORT", "9"); // no manager answers: the jobs apply by themselves
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

void createTwoDatabases(const QString &folder) {
    nevdb::DataDirectory data(folder);
    for (const QString sid : {"ALPHA", "BRAVO"}) {
        data.create(sid);
        nevdb::Session sys(data, {sid, "SYS", "change_on_install", true, "test"});
        for (const QString ts : {"DATA", "INDEX"})
            for (const QString size : {"SMALL", "MEDIUM", "LARGE"})
                sys.execute(QStringLiteral("create tablespace %1_%2 datafile '%1_%2.dbf' size 10 m")
                                .arg(ts, size));
    }
}

QString installedKernel() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        createTwoDatabases(dir.path());
        const Outcome o = runWithData(
            dir.path(), "bash", {QStringLiteral(NEVRAL_BIN_DIR) + "/install.sh", "ALPHA", "BRAVO"});
        if (o.code != 0)
            throw std::runtime_error(("install.sh failed:\n" + o.out).toStdString());
    }
    return dir.path();
}

void copyInstalledKernel(const QString &folder) {
    const QString from = installedKernel();
    QDir().mkpath(folder);
    for (const QString &f : QDir(from).entryList(QDir::Files))
        QFile::copy(from + "/" + f, folder + "/" + f);
}

} // namespace nevral::test
