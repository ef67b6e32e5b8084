// setup's "Install Simple Demo in Two Databases" without a window, beside the same SQL*Plus
// scripts, command files and statements run directly in the same order. One run of setup in
// this process records what it hands to SQL*Plus and the shell and every statement its
// connections run (with their logons and bound values); then, ROUNDS times and alternating,
// `setup --action install-demo` as a process and the bare replay each install the kernel into
// fresh copies of ALPHA and BRAVO. Reported: the medians and their ratio, which is setup's own
// work (its pages, checks, logons and waits) on top of the database work. Run by hand:
//   build/bin/setup_bench [ROUNDS=3]
#include "bench/Median.h"
#include "common/Folders.h"
#include "common/Process.h"
#include "common/SqlPlus.h"
#include "embedded/qt/NevdbDriver.h"
#include "setup/HeadlessSetup.h"
#include "tests/support/KernelFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <variant>
#include <vector>

namespace {

struct Statement {
    nevdb::ConnectOptions logon;
    QString text;
    QVariantList values;
};
struct Submission {
    QString file;
    QByteArray text; // setup removes the script when its step ends
};
using Event = std::variant<Statement, nevral::setup::ScriptRun, Submission>;

const QStringList kInstallDemo{
    "--action",     "install-demo", "--main",         "ALPHA", "--secondary",  "BRAVO",
    "--manager-ip", "127.0.0.1",    "--manager-port", "9",     "--skip-checks"};

void usePasswordsOfTheDemo() {
    qputenv("NEVRAL_SYS_PASSWORD", "change_on_install");
    qputenv("NEVRAL_SECONDARY_SYS_PASSWORD", "change_on_install");
    for (const char *user : {"MERIVAL", "SANTOVEL", "KOLMBAR", "BASTREGO"})
        qputenv(QByteArray("NEVRAL_") + user + "_PASSWORD", QByteArray(user).toLower());
}

void freshCopy(const QString &empty, const QString &folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString &f : QDir(empty).entryList(QDir::Files))
        QFile::copy(empty + "/" + f, folder + "/" + f);
}

std::vector<Event> record(const QString &data) {
    std::vector<Event> events;
    nevdb::setStatementObserver(
        [&](const nevdb::ConnectOptions &logon, const QString &text, const QVariantList &values) {
            events.push_back(Statement{logon, text, values});
        });
    nevral::setup::HeadlessObserver observer;
    observer.script = [&](const nevral::setup::ScriptRun &run) { events.push_back(run); };
    observer.submitted = [&](const QString &file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        events.push_back(Submission{file, f.readAll()});
    };
    qputenv("NEVRAL_DATA", data.toLocal8Bit());
    QString printed;
    QTextStream out(&printed), err(&printed);
    const int code = nevral::setup::RunHeadless(kInstallDemo, out, err, observer);
    nevdb::setStatementObserver({});
    if (code != 0)
        qFatal("setup failed:\n%s", qPrintable(printed));
    return events;
}

// A connection per logon, opened once; one whose password changed since (a user made again)
// logs on again.
QSqlDatabase connectionOf(const nevdb::ConnectOptions &logon) {
    const QString name =
        QStringLiteral("replay %1 %2 %3").arg(logon.sid, logon.user).arg(logon.sysdba);
    QSqlDatabase db = QSqlDatabase::contains(name)
                          ? QSqlDatabase::database(name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("NEVDB"), name);
    if (db.isOpen() && db.password() == logon.password)
        return db;
    db.close();
    db.setDatabaseName(logon.sid);
    db.setUserName(logon.user);
    db.setPassword(logon.password);
    db.setConnectOptions(logon.sysdba ? QStringLiteral("OCI_AUTH_MODE=OCI_SYSDBA") : QString());
    db.open(); // when it fails, so did setup's own logon, or setup ignored it
    return db;
}

// What setup ran, without setup: each statement on a connection of its logon (opened once),
// its rows read; each script and command file through the same runner; the structure script
// through SQL*Plus as submitted.
void replay(const std::vector<Event> &events, const QString &data) {
    qputenv("NEVRAL_DATA", data.toLocal8Bit());
    const nevral::setup::ScriptRunner runner = nevral::setup::ProcessRunner();
    for (const Event &e : events) {
        if (const auto *s = std::get_if<Statement>(&e)) {
            QSqlDatabase db = connectionOf(s->logon);
            QSqlQuery q(db);
            q.prepare(s->text);
            for (const QVariant &v : s->values)
                q.addBindValue(v);
            if (q.exec())
                while (q.next()) {
                }
        } else if (const auto *r = std::get_if<nevral::setup::ScriptRun>(&e)) {
            runner(*r);
        } else if (const auto *sub = std::get_if<Submission>(&e)) {
            QFile f(sub->file);
            f.open(QIODevice::WriteOnly);
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            f.write(sub->text);
            f.close();
            nevral::ExecAndWait(nevral::SqlPlusScriptCommand(sub->file), nevral::ShowMode::Hidden);
            QFile::remove(sub->file);
        }
    }
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("replay ")))
            QSqlDatabase::database(name, false).close();
}

using nevral::bench::median;

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    nevral::InitializeFolders(); // sql/ and sources/ are beside this program, as beside setup
    nevdb::registerQtDriver();
    usePasswordsOfTheDemo();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir scratch;
    const QString empty = scratch.path() + "/empty";
    nevral::test::createTwoDatabases(empty);

    freshCopy(empty, scratch.path() + "/recorded");
    const std::vector<Event> events = record(scratch.path() + "/recorded");
    int statements = 0, scripts = 0;
    for (const Event &e : events)
        (std::holds_alternative<Statement>(e) ? statements : scripts)++;
    std::printf("recorded: %d statements, %d scripts and command files\n", statements, scripts);

    std::vector<double> viaSetup, direct;
    for (int round = 0; round < rounds; ++round) {
        const QString a = scratch.path() + "/setup", b = scratch.path() + "/direct";
        freshCopy(empty, a);
        QElapsedTimer t;
        t.start();
        const nevral::test::Outcome o = nevral::test::runSetup(a, kInstallDemo);
        viaSetup.push_back(double(t.elapsed()));
        if (o.code != 0)
            qFatal("setup failed:\n%s", qPrintable(o.out));
        freshCopy(empty, b);
        t.restart();
        replay(events, b);
        direct.push_back(double(t.elapsed()));
        std::printf("round %d: setup %.0f ms, direct %.0f ms\n", round + 1, viaSetup.back(),
                    direct.back());
    }
    const double s = median(viaSetup), d = median(direct);
    std::printf("median: setup %.0f ms, the same work directly %.0f ms: %.2fx\n", s, d, s / d);
    return 0;
}
