// The kernel's apply against the plain copy it does the work of: 10,000 logged changes of a
// snapshot flow applied into the target over the link, beside
// "insert into target select * from source@link" of the same 10,000 rows, in the same run.
#include "../tests/kernel/SnapshotScript.h"
#include "embedded/DataDirectory.h"
#include "embedded/Session.h"
#include "embedded/qt/NevdbDriver.h"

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
        run("bash", {binDir + "/install.sh", "ALPHA", "BRAVO"});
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

} // namespace

BENCHMARK(BM_InsertSelectOverLink)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyLoggedChanges)->Unit(benchmark::kMillisecond)->Iterations(5);
