// The kernel's apply against the plain copy it does the work of: 10,000 logged changes of a
// snapshot flow applied into the target over the link, beside
// "insert into target select * from source@link" of the same 10,000 rows, in the same run.
#include "../tests/kernel/SnapshotScript.h"
#include "admin/wizards/MViewScriptWriter.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;
const QString binDir = QStringLiteral(NEVRAL_BIN_DIR);

struct Fixture {
    QTemporaryDir dir;
    nevdb::DataDirectory data{dir.path()};
    QString logTable;
    QString flow; // the number of the flow of SHOP.ITEMS

    Fixture() {
        qputenv("NEVRAL_DATA", dir.path().toUtf8());
        for (const QString sid : {"ALPHA", "BRAVO"}) {
            data.create(sid);
            nevdb::Session sys(data, {sid, "SYS", "change_on_install", true, "bench"});
            for (const QString ts : {"DATA", "INDEX"})
                for (const QString size : {"SMALL", "MEDIUM", "LARGE"})
                    sys.execute(
                        QStringLiteral("create tablespace %1_%2 datafile '%1_%2.dbf' size 10 m")
                            .arg(ts, size));
        }
        const nevral::test::Outcome installed = nevral::test::installDemo(dir.path());
        if (installed.code != 0)
            qFatal("setup failed: %s", qPrintable(installed.out));
        exec("ALPHA",
             {"create user shop identified by shop",
              "create table shop.items (id number(10) primary key, name varchar2(40), "
              "amount number(12, 2))",
              "begin for i in 1 .. " + QString::number(kRows) +
                  " loop insert into shop.items values (i, 'item ' || i, i / 4); end loop; "
                  "end;"});
        exec("BRAVO", {"create user shop identified by shop",
                       "create table shop.items_copy (id number(10) primary key, name "
                       "varchar2(40), amount number(12, 2))"});
        nevdb::registerQtDriver();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", "repo");
            db.setDatabaseName("ALPHA");
            db.setUserName("SANTOVEL");
            db.setPassword("santovel");
            if (!db.open())
                qFatal("cannot log in to ALPHA");
            SnapshotFlow f;
            f.sourceSid = "ALPHA";
            f.targetSid = "BRAVO";
            f.sourceOwner = f.targetOwner = "SHOP";
            f.sourceTable = f.targetTable = "ITEMS";
            f.category = "BENCH";
            f.name = "ITEMS";
            f.commitBlock = 999; // the largest the catalog holds
            f.maxTransaction = kRows;
            f.createSnapshot = 1;
            f.populateSnapshot = 1;
            QFile script(dir.filePath("flow.sql"));
            if (!script.open(QIODevice::WriteOnly))
                qFatal("cannot write the script");
            script.write(snapshotScript(db, {f}, dir.filePath("flow.log")).join("\n").toUtf8());
            script.close();
            logTable =
                "bastrego." +
                kernelName(db, {"ALPHA", "BASTREGO",
                                kernelName(db, {"ALPHA", "BASTREGO", "", "BRAVO", "SHOP", "ITEMS",
                                                "SHOP", "ITEMS", "SOURCE_MVIEW#"}),
                                "BRAVO", "SHOP", "ITEMS", "SHOP", "ITEMS", "SOURCE_SNAP_LOG_TAB#"});
        }
        QSqlDatabase::removeDatabase("repo");
        run(binDir + "/nevsql", {"-S", "/nolog", "@" + dir.filePath("flow.sql")});
        nevdb::Session s(data, {"ALPHA", "SYSTEM", "manager", false, "bench"});
        auto number = s.execute("select flow# from merival.flow$ where flow_name = 'ITEMS'");
        if (!number->next())
            qFatal("the flow of SHOP.ITEMS was not registered");
        flow = number->value(0).toString();
    }

    void run(const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            qFatal("%s failed", qPrintable(program));
    }

    void exec(const QString &sid, const QStringList &statements, const QString &user = "SYSTEM",
              const QString &password = "manager") {
        nevdb::Session s(data, {sid, user, password, false, "bench"});
        for (const QString &sql : statements)
            s.execute(sql);
        s.commit();
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_InsertSelectOverLink(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.exec("BRAVO", {"delete from shop.items_copy"});
        state.ResumeTiming();
        f.exec("BRAVO", {"insert into shop.items_copy select * from shop.items@ALPHA"}, "SANTOVEL",
               "santovel");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ApplyLoggedChanges(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.exec("ALPHA", {"delete from " + f.logTable,
                         "update shop.items set amount = amount + 1"}); // 10,000 "U" rows
        state.ResumeTiming();
        f.exec("ALPHA", {"begin santovel.replication.apply_flow(" + f.flow + ", 'ALPHA'); end;"},
               "SANTOVEL", "santovel");
    }
    // Every change applied: the log is empty (the flow deletes what it applied) and the target
    // holds the source's amounts.
    nevdb::Session check(f.data, {"BRAVO", "SANTOVEL", "santovel", false, "bench"});
    auto left =
        check.execute("select (select count(*) from " + f.logTable +
                      "@ALPHA) + (select count(*) from shop.items@ALPHA s where not exists "
                      "(select 1 from shop.items t where t.id = s.id and t.amount = s.amount)) "
                      "from dual");
    if (!left->next() || left->value(0).toInt() != 0)
        state.SkipWithError("the apply left changes behind");
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A materialized-view flow of 100,000 rows: its refresh (the whole target from the flow's
// view, in one transaction) beside "create table ... as select" of the same select over the
// link, in the same run.
constexpr int kBigRows = 100000;

struct MViewFixture {
    QString flow;
    MViewFixture() {
        Fixture &f = fixture();
        f.exec("ALPHA", {"create table shop.big (id number(10) primary key, name varchar2(40), "
                         "amount number(12, 2))",
                         "begin for i in 1 .. " + QString::number(kBigRows) +
                             " loop insert into shop.big values (i, 'row ' || i, i / 8); end "
                             "loop; end;"});
        const QString script = f.dir.filePath("MViewScript(bench).sql");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", "mview");
            db.setDatabaseName("ALPHA");
            db.setUserName("SANTOVEL");
            db.setPassword("santovel");
            if (!db.open())
                qFatal("cannot log in to ALPHA");
            nevral::RepositoryScriptSource source(db);
            nevral::writeMViewScript(
                source,
                {{"SOURCE_SID", "ALPHA"},
                 {"SOURCE_MVIEW_VIEW_OWNER", "BASTREGO"},
                 {"SOURCE_MVIEW_VIEW_NAME", "V_BIG"},
                 {"TARGET_SID", "BRAVO"},
                 {"TARGET_TABLE_OWNER", "SHOP"},
                 {"TARGET_TABLE_NAME", "BIG_COPY"},
                 {"GROUP_NAME", "BENCH"},
                 {"FLOW_CATEGORY", "BENCH"},
                 {"FLOW_NAME", "BIG"},
                 {"DATA_TABLESPACE", "DATA_SMALL"},
                 {"FLOW_FLAG_ON_OFF", 1},
                 {"FLOW_COMMIT_BLOCK", 32},
                 {"INTERVAL", "SYSDATE + 1/24"},
                 {"SOURCE_SELECT_VIEW", "select id, name, amount from shop.big"}},
                script);
        }
        QSqlDatabase::removeDatabase("mview");
        f.run(binDir + "/nevsql", {"-S", "/nolog", "@" + script});
        nevdb::Session s(f.data, {"ALPHA", "SYSTEM", "manager", false, "bench"});
        auto number = s.execute("select flow# from merival.flow$ where flow_name = 'BIG'");
        if (!number->next())
            qFatal("the materialized-view flow was not registered");
        flow = number->value(0).toString();
    }
};

MViewFixture &mviewFixture() {
    static MViewFixture f;
    return f;
}

void BM_MViewRefresh100k(benchmark::State &state) {
    Fixture &f = fixture();
    MViewFixture &m = mviewFixture();
    for (auto _ : state)
        f.exec("ALPHA", {"begin santovel.replication.apply_flow(" + m.flow + ", 'ALPHA'); end;"},
               "SANTOVEL", "santovel");
    nevdb::Session check(f.data, {"BRAVO", "SYSTEM", "manager", false, "bench"});
    auto n = check.execute("select count(*) from shop.big_copy");
    if (!n->next() || n->value(0).toInt() != kBigRows)
        state.SkipWithError("the refresh did not bring every row");
    state.counters["rows/s"] = benchmark::Counter(double(kBigRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_CreateTableAsSelectOverLink100k(benchmark::State &state) {
    Fixture &f = fixture();
    mviewFixture();
    for (auto _ : state) {
        f.exec("BRAVO",
               {"create table shop.big_ctas as select id, name, amount from "
                "shop.big@ALPHA"},
               "SANTOVEL", "santovel");
        state.PauseTiming();
        f.exec("BRAVO", {"drop table shop.big_ctas"});
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(double(kBigRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_MViewRefresh100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateTableAsSelectOverLink100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertSelectOverLink)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyLoggedChanges)->Unit(benchmark::kMillisecond)->Iterations(5);
