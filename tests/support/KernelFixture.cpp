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
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

Outcome runSetup(const QString &data, const QStringList &args,
                 const QMap<QString, QString> &environment) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_DATA", data);
    env.insert("NEVRAL_SYS_PASSWORD", "change_on_install");
    env.insert("NEVRAL_SECONDARY_SYS_PASSWORD", "change_on_install");
    for (const char *user : {"MERIVAL", "SANTOVEL", "KOLMBAR", "BASTREGO"})
        env.insert(QStringLiteral("NEVRAL_%1_PASSWORD").arg(QLatin1String(user)),
                   QString::fromLatin1(user).toLower());
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(NEVRAL_BIN_DIR) + "/setup", args);
    p.waitForFinished(300000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

Outcome installDemo(const QString &data, int managerPort) {
    return runSetup(data, {"--action", "install-demo", "--main", "ALPHA", "--secondary", "BRAVO",
                           "--manager-ip", "127.0.0.1", "--manager-port",
                           QString::number(managerPort), "--skip-checks"});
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
        const Outcome o = installDemo(dir.path());
        if (o.code != 0)
            throw std::runtime_error(("setup failed:\n" + o.out).toStdString());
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
