// nevsql against the sqlite3 shell on the same work: a script of 10,000 single-row INSERT
// statements with a COMMIT every 1,000, each run as a program on a fresh database.
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;
constexpr int kCommitEvery = 1000;

void writeFile(const QString &path, const QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text.toUtf8());
}

QString insertLines(bool oracle) {
    QString s;
    for (int i = 1; i <= kRows; ++i) {
        if (!oracle && i % kCommitEvery == 1)
            s += "BEGIN;\n";
        s += QStringLiteral("insert into t values (%1, 'row %1');\n").arg(i);
        if (i % kCommitEvery == 0)
            s += "commit;\n";
    }
    return s;
}

int runProgram(const QString &program, const QStringList &args, const QString &input,
               const QString &dataDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_DATA", dataDir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.exitCode();
}

void NevsqlScript(benchmark::State &state) {
    QTemporaryDir tmp;
    const QString script = tmp.filePath("inserts.sql");
    writeFile(script, "connect system/manager@BENCH\n" + insertLines(true) + "exit\n");
    for (auto _ : state) {
        state.PauseTiming();
        nevdb::DataDirectory dir(tmp.filePath("data"));
        if (dir.exists("BENCH"))
            dir.drop("BENCH");
        dir.create("BENCH");
        {
            nevdb::Session s(dir, {"BENCH", "SYSTEM", "manager", false, "bench"});
            s.execute("create table t (id number(10) primary key, name varchar2(30))");
        }
        state.ResumeTiming();
        if (runProgram(NEVSQL_PROGRAM, {"-S", "/nolog", "@" + script}, {}, dir.path()) != 0)
            state.SkipWithError("nevsql failed");
    }
}

void Sqlite3Shell(benchmark::State &state) {
    QTemporaryDir tmp;
    const QString input = insertLines(false);
    for (auto _ : state) {
        state.PauseTiming();
        const QString db = tmp.filePath("bench.db");
        QFile::remove(db);
        runProgram("sqlite3",
                   {db, "PRAGMA journal_mode=WAL; create table t (id integer primary "
                        "key, name text);"},
                   {}, tmp.path());
        state.ResumeTiming();
        if (runProgram("sqlite3", {db}, input, tmp.path()) != 0)
            state.SkipWithError("sqlite3 failed");
    }
}

BENCHMARK(NevsqlScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Sqlite3Shell)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
