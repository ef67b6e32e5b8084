// Keeping up: 10 snapshot flows of ALPHA to BRAVO whose jobs run every second
// (SYSDATE + 1/86400), the job queue and the manager server running as the demo runs them,
// and a writer making RATE changes per second spread over the 10 source tables for SECONDS.
// Reported: the changes waiting in the logs at the end of every minute (they must not grow)
// and the lag of each change, from its commit in ALPHA to the moment its value is seen in
// BRAVO (the 50th, 99th percentile and the largest). Run by hand:
//   build/bin/keepup_bench [RATE=1000] [SECONDS=300]
#include "../tests/kernel/SnapshotScript.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr int kTables = 10;
constexpr int kRowsPerTable = 500;
const QString binDir = QStringLiteral(NEVRAL_BIN_DIR);

void run(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(600000);
    if (p.exitCode() != 0)
        qFatal("%s failed:\n%s", qPrintable(program), p.readAll().constData());
}

void exec(nevdb::DataDirectory &data, const QString &sid, const QStringList &statements) {
    nevdb::Session s(data, {sid, "SYSTEM", "manager", false, "bench"});
    for (const QString &sql : statements)
        s.execute(sql);
    s.commit();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int rate = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 300;
    QTemporaryDir dir;
    nevdb::DataDirectory data(dir.path());
    qputenv("NEVRAL_DATA", dir.path().toUtf8());
    nevral::test::createTwoDatabases(dir.path());
    // As net.cfg beside the manager server has it (KEEPUP_NO_MANAGER: the jobs apply alone).
    const bool withManager = qEnvironmentVariableIsEmpty("KEEPUP_NO_MANAGER");
    const nevral::test::Outcome installed =
        nevral::test::installDemo(dir.path(), withManager ? 3223 : 9);
    if (installed.code != 0)
        qFatal("setup failed: %s", qPrintable(installed.out));
    QStringList shop{"create user shop identified by shop default tablespace data_small"};
    for (int t = 1; t <= kTables; ++t)
        shop << QStringLiteral("create table shop.t%1 (id number(10) primary key, val number)")
                    .arg(t)
             << QStringLiteral("begin for i in 1 .. %1 loop insert into shop.t%2 values (i, 0); "
                               "end loop; end;")
                    .arg(kRowsPerTable)
                    .arg(t);
    exec(data, "ALPHA", shop);
    exec(data, "BRAVO", {"create user shop identified by shop default tablespace data_small"});
    nevdb::registerQtDriver();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", "repo");
        db.setDatabaseName("ALPHA");
        db.setUserName("SANTOVEL");
        db.setPassword("santovel");
        if (!db.open())
            qFatal("cannot log in to ALPHA");
        QList<SnapshotFlow> flows;
        for (int t = 1; t <= kTables; ++t) {
            SnapshotFlow f;
            f.sourceSid = "ALPHA";
            f.targetSid = "BRAVO";
            f.sourceOwner = f.targetOwner = "SHOP";
            f.sourceTable = f.targetTable = QStringLiteral("T%1").arg(t);
            f.group = "KEEPUP";
            f.category = "KEEPUP";
            f.name = f.sourceTable;
            f.interval = "SYSDATE + 1/86400";
            f.createSnapshot = 1;
            f.populateSnapshot = 1;
            flows.append(f);
        }
        QFile script(dir.filePath("flows.sql"));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("cannot write the script");
        script.write(snapshotScript(db, flows, dir.filePath("flows.log")).join("\n").toUtf8());
        script.close();
    }
    QSqlDatabase::removeDatabase("repo");
    run(binDir + "/nevsql", {"-S", "/nolog", "@" + dir.filePath("flows.sql")});

    // The job queue and the manager server, as the demo runs them.
    QProcess jobs, manager;
    jobs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    jobs.start(binDir + "/nevdb", {"jobs", "ALPHA", "BRAVO"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    manager.setProcessEnvironment(env);
    if (withManager)
        manager.start(binDir + "/nevralserver", {});
    QThread::sleep(2);

    // Version k of row (t, id) committed at commitMs[k]; the target shows the latest version
    // of each row it has, so a change has arrived once its row's version there reached it.
    struct Change {
        int table, id;
        qint64 committed;
    };
    std::mutex guard;
    std::vector<Change> changes;
    std::vector<double> lags;
    std::atomic<bool> writing{true};
    QElapsedTimer clock;
    clock.start();

    std::thread writer([&] {
        nevdb::Session s(data, {"ALPHA", "SHOP", "shop", false, "writer"});
        std::mt19937 random(7);
        const int perCommit = std::max(1, rate / 100); // 100 commits a second
        qint64 done = 0;
        while (clock.elapsed() < qint64(seconds) * 1000) {
            const qint64 due = done * 1000 / rate;
            if (clock.elapsed() < due) {
                QThread::usleep(500);
                continue;
            }
            std::vector<Change> batch;
            for (int i = 0; i < perCommit; ++i) {
                const int t = int(random() % kTables) + 1;
                const int id = int(random() % kRowsPerTable) + 1;
                std::lock_guard lock(guard);
                const qint64 version = qint64(changes.size()) + 1;
                s.execute(QStringLiteral("update shop.t%1 set val = %2 where id = %3")
                              .arg(t)
                              .arg(version)
                              .arg(id));
                changes.push_back({t, id, 0});
                batch.push_back({t, id, version});
            }
            s.commit();
            const qint64 now = clock.elapsed();
            {
                std::lock_guard lock(guard);
                for (const Change &c : batch)
                    changes[size_t(c.committed - 1)].committed = now;
            }
            done += perCommit;
        }
        writing = false;
    });

    // The reader: every 100 ms the versions BRAVO holds; every change of a row up to the
    // version seen there has arrived.
    std::vector<std::vector<qint64>> seen(kTables + 1, std::vector<qint64>(kRowsPerTable + 1));
    std::vector<bool> arrived;
    size_t oldestOpen = 0;
    qint64 nextMinute = 60000;
    qint64 drainedAt = -1;
    while (true) {
        QThread::msleep(100);
        nevdb::Session b(data, {"BRAVO", "SYSTEM", "manager", false, "reader"});
        const qint64 now = clock.elapsed();
        for (int t = 1; t <= kTables; ++t) {
            auto p = b.execute(QStringLiteral("select id, val from shop.t%1").arg(t));
            while (p->next())
                seen[size_t(t)][size_t(p->value(0).toInt())] = p->value(1).toLongLong();
        }
        {
            std::lock_guard lock(guard);
            arrived.resize(changes.size(), false);
            for (size_t k = oldestOpen; k < changes.size(); ++k) {
                const Change &c = changes[k];
                if (arrived[k] || c.committed == 0)
                    continue;
                if (seen[size_t(c.table)][size_t(c.id)] >= qint64(k) + 1) {
                    arrived[k] = true;
                    lags.push_back(double(now - c.committed) / 1000.0);
                }
            }
            while (oldestOpen < arrived.size() && arrived[oldestOpen])
                ++oldestOpen;
        }
        if (now >= nextMinute && writing) {
            nevdb::Session a(data, {"ALPHA", "SYSTEM", "manager", false, "reader"});
            qint64 pending = 0;
            auto p = a.execute("select o.owner || '.' || o.object_name from merival.flow_object$ "
                               "o, merival.flow$ f where o.flow# = f.flow# and f.flow_category "
                               "= 'KEEPUP' and o.object_kind = 'SOURCE_SNAP_LOG_TAB#'");
            QStringList logs;
            while (p->next())
                logs << p->value(0).toString();
            for (const QString &log : logs) {
                auto c = a.execute("select count(*) from " + log + " where flag$$ = 'X'");
                if (c->next())
                    pending += c->value(0).toLongLong();
            }
            std::lock_guard lock(guard);
            std::printf("minute %lld: %zu changes made, %lld waiting in the logs, lag p99 so far "
                        "%.2f s\n",
                        now / 60000, changes.size(), pending, percentile(lags, 0.99));
            std::fflush(stdout);
            nextMinute += 60000;
        }
        if (!writing) {
            std::lock_guard lock(guard);
            if (oldestOpen == changes.size()) {
                drainedAt = now;
                break;
            }
            if (now > qint64(seconds) * 1000 + 120000)
                break; // two minutes after the writer stopped: what has not arrived is late
        }
    }
    writer.join();
    const size_t missing = changes.size() - lags.size();
    std::printf("rate %d changes/s for %d s over %d flows (interval 1 s): %zu changes, lag p50 "
                "%.2f s, p99 %.2f s, max %.2f s; %zu not arrived; drained %.1f s after the "
                "writer stopped\n",
                rate, seconds, kTables, changes.size(), percentile(lags, 0.5),
                percentile(lags, 0.99), percentile(lags, 1.0), missing,
                drainedAt < 0 ? -1.0 : double(drainedAt - qint64(seconds) * 1000) / 1000.0);
    jobs.kill();
    manager.kill();
    jobs.waitForFinished();
    manager.waitForFinished();
    return 0;
}
