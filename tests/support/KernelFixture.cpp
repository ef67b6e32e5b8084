#include "KernelFixture.h"

#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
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

namespace {

// What the installation is made of: the kernel's files and the programs that install them.
// Installed databases made from the same are the same.
QByteArray installationStamp() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QString bin = QStringLiteral(NEVRAL_BIN_DIR);
    for (const QString folder : {"sql", "sources"}) {
        QDirIterator it(bin + "/" + folder, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &f : files) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly)) {
                hash.addData(f.toUtf8());
                hash.addData(file.readAll());
            }
        }
    }
    for (const QString program : {"setup", "nevsql", "nevdb"}) {
        const QFileInfo info(bin + "/" + program);
        hash.addData(QByteArray::number(info.size()) +
                     QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    }
    return hash.result().toHex().left(16);
}

} // namespace

// Installed once per build and kernel, not once per test program: each test case runs as a
// process of its own, and the installation is most of a short test's time. The first process
// to need it installs under a lock; the others wait for it and share the result, which nobody
// changes (copyInstalledKernel copies it).
QString installedKernel() {
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    const QString cache = QStringLiteral(NEVRAL_BIN_DIR) + "/../test-kernel";
    QDir().mkpath(cache);
    const QString made = cache + "/" + QString::fromLatin1(installationStamp());
    QLockFile lock(cache + "/install.lock");
    // Never taken from a live holder, however long its installation takes; a holder that died
    // leaves it to the next.
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw std::runtime_error("cannot lock " + cache.toStdString());
    if (!QFile::exists(made + "/installed")) {
        // Earlier kernels' installations, and what a killed installation left.
        for (const QString &old : QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(cache + "/" + old).removeRecursively();
        createTwoDatabases(made);
        const Outcome o = installDemo(made);
        if (o.code != 0)
            throw std::runtime_error(("setup failed:\n" + o.out).toStdString());
        QFile stamp(made + "/installed");
        stamp.open(QIODevice::WriteOnly);
    }
    folder = made;
    return folder;
}

void copyInstalledKernel(const QString &folder) {
    const QString from = installedKernel();
    QDir().mkpath(folder);
    for (const QString &f : QDir(from).entryList(QDir::Files))
        if (f != QLatin1String("installed"))
            QFile::copy(from + "/" + f, folder + "/" + f);
}

} // namespace nevral::test
