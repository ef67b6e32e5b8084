// The snapshot script writer on the installed kernel: the time to write the script of N and
// of 10N flows (N = 20), and, for 200 flows, the writer beside the very kernel calls and
// queries it makes, run alone in the same order. Run: build/bin/snapshot_script_bench
#include "admin/wizards/MViewScriptWriter.h"
#include "admin/wizards/SnapshotScriptWriter.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace nevral;

// Passes every call on and keeps it, so that the same calls can be made again alone.
class Recording : public SnapshotScriptSource {
public:
    explicit Recording(SnapshotScriptSource &real) : real_(real) {}
    std::vector<std::function<void()>> calls;
    QString dbName() override {
        calls.push_back([this] { real_.dbName(); });
        return real_.dbName();
    }
    QString password(const QString &sid, const QString &owner) override {
        calls.push_back([=, this] { real_.password(sid, owner); });
        return real_.password(sid, owner);
    }
    QString name(const QStringList &a) override {
        calls.push_back([=, this] { real_.name(a); });
        return real_.name(a);
    }
    QList<KeyColumn> keyColumns(const QString &s, const QString &o, const QString &t) override {
        calls.push_back([=, this] { real_.keyColumns(s, o, t); });
        return real_.keyColumns(s, o, t);
    }
    QStringList keyColumnNames(const QString &s, const QString &o, const QString &t) override {
        calls.push_back([=, this] { real_.keyColumnNames(s, o, t); });
        return real_.keyColumnNames(s, o, t);
    }
    QString tableDdl(const QString &s, const QString &o, const QString &t, const QString &d,
                     const QString &i) override {
        calls.push_back([=, this] { real_.tableDdl(s, o, t, d, i); });
        return real_.tableDdl(s, o, t, d, i);
    }

private:
    SnapshotScriptSource &real_;
};

QList<QVariantMap> flows(int count) {
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i)
        rows.append({{"SOURCE_SID", "ALPHA"},
                     {"TARGET_SID", "BRAVO"},
                     {"SOURCE_TABLE_OWNER", "SHOP"},
                     {"SOURCE_TABLE_NAME", "ITEMS"},
                     {"TARGET_TABLE_OWNER", "SHOP"},
                     {"TARGET_TABLE_NAME", QString("ITEMS_%1").arg(i)},
                     {"GROUP_NAME", "BENCH"},
                     {"FLOW_CATEGORY", "BENCH"},
                     {"FLOW_NAME", QString("ITEMS_%1").arg(i)},
                     {"FLOW_FLAG_ON_OFF", 1},
                     {"FLOW_COMMIT_BLOCK", 32},
                     {"FLOW_MAX_TRANSACTION", 1024},
                     {"SNAP_PARALLEL_DEGREED", 1},
                     {"SNAP_TYPE", "F"},
                     {"SNAP_FLAG_TRUNCATE", 0},
                     {"SNAP_FLAG_UPDATE", 1},
                     {"SNAP_FLAG_INSERT", 1},
                     {"SNAP_FLAG_DELETE", 1},
                     {"SNAP_FLAG_DELETE_LOG", 1},
                     {"TRANSACTION_VOLUME", "S"},
                     {"INTERVAL", "SYSDATE + 1/24"},
                     {"CREATE_SNAPSHOT", 1},
                     {"POPULATE_SNAPSHOT", 1},
                     {"DATA_TABLESPACE", "DATA_SMALL"},
                     {"INDEX_TABLESPACE", "INDEX_SMALL"}});
    return rows;
}

// The best of five runs, in milliseconds.
double best(const std::function<void()> &work) {
    double fastest = 1e18;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        work();
        fastest = std::min(fastest, double(t.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/data";
    test::copyInstalledKernel(data);
    qputenv("NEVRAL_DATA", data.toUtf8());
    nevdb::registerQtDriver();
    {
        nevdb::Session s(nevdb::DataDirectory(data), {"ALPHA", "SYSTEM", "manager", false, "b"});
        s.execute("create user shop identified by shop");
        s.execute("create table shop.items (id number(10), kind varchar2(10), code number(6), "
                  "name varchar2(40), primary key (id, kind, code))");
        s.commit();
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", "bench");
    db.setDatabaseName("ALPHA");
    db.setUserName("SANTOVEL");
    db.setPassword("santovel");
    if (!db.open())
        qFatal("cannot log in");
    RepositoryScriptSource repository(db);
    const QString log = tmp.path() + "/bench.log";
    // Once each, so that every object name is registered before anything is timed.
    SnapshotScriptWriter(repository).lines(flows(200), log);

    const double n = best([&] { SnapshotScriptWriter(repository).lines(flows(20), log); });
    const double tenN = best([&] { SnapshotScriptWriter(repository).lines(flows(200), log); });
    Recording recording(repository);
    SnapshotScriptWriter(recording).lines(flows(200), log);
    const double calls = best([&] {
        for (const auto &call : recording.calls)
            call();
    });
    std::printf("script of 20 flows:  %8.1f ms\n", n);
    std::printf("script of 200 flows: %8.1f ms  (%.2fx the time of 20; at most 11x)\n", tenN,
                tenN / n);
    std::printf("its %zu kernel calls and queries alone: %8.1f ms  (the writer %.2fx; at most "
                "1.5x)\n",
                recording.calls.size(), calls, tenN / calls);

    // The materialized-view script of one flow, beside its kernel calls alone.
    const QVariantMap mview{{"SOURCE_SID", "ALPHA"},
                            {"SOURCE_MVIEW_VIEW_OWNER", "BASTREGO"},
                            {"SOURCE_MVIEW_VIEW_NAME", "V_X"},
                            {"TARGET_SID", "BRAVO"},
                            {"TARGET_TABLE_OWNER", "SHOP"},
                            {"TARGET_TABLE_NAME", "X"},
                            {"GROUP_NAME", "G"},
                            {"FLOW_CATEGORY", "C"},
                            {"FLOW_NAME", "X"},
                            {"DATA_TABLESPACE", "DATA_SMALL"},
                            {"FLOW_FLAG_ON_OFF", 1},
                            {"FLOW_COMMIT_BLOCK", 32},
                            {"INTERVAL", "SYSDATE + 1/24"},
                            {"SOURCE_SELECT_VIEW", "select * from shop.items"}};
    const QString file = tmp.path() + "/MViewScript(bench).sql";
    const double script = best([&] {
        for (int i = 0; i < 100; ++i)
            mviewScriptLines(repository, mview, file);
    });
    Recording mviewCalls(repository);
    mviewScriptLines(mviewCalls, mview, file);
    const double alone = best([&] {
        for (int i = 0; i < 100; ++i)
            for (const auto &call : mviewCalls.calls)
                call();
    });
    std::printf("materialized-view script, 100 times: %8.1f ms; its %zu kernel calls alone: "
                "%8.1f ms  (the writer %.2fx; at most 1.5x)\n",
                script, mviewCalls.calls.size(), alone, script / alone);
    return 0;
}
