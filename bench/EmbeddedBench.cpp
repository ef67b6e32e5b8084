// The embedded database through its Qt driver, side by side with SQLite's C API doing the
// same work on a plain table: a primary-key lookup and 10,000 inserts in one transaction.
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 10000;

QTemporaryDir &scratch() {
    static QTemporaryDir dir;
    return dir;
}

QSqlDatabase nevdb() {
    static bool ready = false;
    if (!ready) {
        qputenv("NEVRAL_DATA", scratch().path().toUtf8());
        nevdb::registerQtDriver();
        nevdb::DataDirectory().create("BENCH");
        ready = true;
        QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", "bench");
        db.setDatabaseName("BENCH");
        db.setUserName("SYSTEM");
        db.setPassword("manager");
        db.open();
        QSqlQuery q(db);
        q.exec("create table t (id number(10) primary key, name varchar2(40))");
        db.transaction();
        q.prepare("insert into t values (:id, :name)");
        for (int i = 0; i < kRows; ++i) {
            q.bindValue(":id", i);
            q.bindValue(":name", QString("name %1").arg(i));
            q.exec();
        }
        db.commit();
        q.exec("create table ins (id number(10) primary key, name varchar2(40))");
    }
    return QSqlDatabase::database("bench");
}

sqlite3 *rawSqlite() {
    static sqlite3 *db = nullptr;
    if (!db) {
        sqlite3_open((scratch().path() + "/raw.db").toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; create table t (id integer primary key, name text);"
                     "create table ins (id integer primary key, name text); begin;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *s;
        sqlite3_prepare_v2(db, "insert into t values (?, ?)", -1, &s, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray name = QString("name %1").arg(i).toUtf8();
            sqlite3_bind_int(s, 1, i);
            sqlite3_bind_text(s, 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
    return db;
}

// 10,000 single-row inserts in one transaction per iteration, with new keys each time.
void insertRows(benchmark::State &state, QSqlDatabase db, const QString &table, int &base) {
    QSqlQuery q(db);
    // Constants made once, as the C API side binds its text SQLITE_STATIC: what is measured is
    // the driver, not the loop turning C strings into QStrings.
    const QString id = QStringLiteral(":id"), name = QStringLiteral(":name");
    const QVariant someName = QStringLiteral("some name");
    for (auto _ : state) {
        db.transaction();
        q.prepare("insert into " + table + " values (:id, :name)");
        for (int i = 0; i < kRows; ++i) {
            q.bindValue(id, base + i);
            q.bindValue(name, someName);
            if (!q.exec())
                state.SkipWithError("insert failed");
        }
        db.commit();
        base += kRows;
    }
}

void PkLookupDriver(benchmark::State &state) {
    QSqlQuery q(nevdb());
    q.setForwardOnly(true);
    q.prepare("select name from t where id = :id");
    int i = 0;
    for (auto _ : state) {
        q.bindValue(":id", (i++ * 7919) % kRows);
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0).toString());
    }
}
BENCHMARK(PkLookupDriver);

void PkLookupSqlite(benchmark::State &state) {
    sqlite3 *db = rawSqlite();
    sqlite3_stmt *s;
    sqlite3_prepare_v2(db, "select name from t where id = ?", -1, &s, nullptr);
    int i = 0;
    for (auto _ : state) {
        sqlite3_bind_int(s, 1, (i++ * 7919) % kRows);
        sqlite3_step(s);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        benchmark::DoNotOptimize(QString::fromUtf8(text));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}
BENCHMARK(PkLookupSqlite);

void Insert10kDriver(benchmark::State &state) {
    QSqlDatabase db = nevdb();
    static int base = 0; // the harness runs this more than once: keys stay new
    insertRows(state, db, "ins", base);
}
BENCHMARK(Insert10kDriver)->Unit(benchmark::kMillisecond);

// The same 10,000 inserts through SQLite's C API.
void insertRawRows(benchmark::State &state, sqlite3 *db, const char *table, int &base) {
    const QByteArray sql = QByteArray("insert into ") + table + " values (?, ?)";
    for (auto _ : state) {
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *s;
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int(s, 1, base + i);
            sqlite3_bind_text(s, 2, "some name", -1, SQLITE_STATIC);
            if (sqlite3_step(s) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        base += kRows;
    }
}

void Insert10kSqlite(benchmark::State &state) {
    static int base = 0;
    insertRawRows(state, rawSqlite(), "ins", base);
}
BENCHMARK(Insert10kSqlite)->Unit(benchmark::kMillisecond);

// Qt's share of a bound statement: one named value bound, nothing run.
void BindNamedValue(benchmark::State &state) {
    QSqlQuery q(nevdb());
    q.prepare("select name from t where id = :id");
    int i = 0;
    for (auto _ : state)
        q.bindValue(":id", i++);
}
BENCHMARK(BindNamedValue);

// The same statement text again is translated once: the cost of preparing it a second time.
void PrepareCachedText(benchmark::State &state) {
    QSqlQuery q(nevdb());
    for (auto _ : state)
        q.prepare("select name from t where id = :id and name like 'n%' order by name");
}
BENCHMARK(PrepareCachedText);

void PrepareNewText(benchmark::State &state) {
    QSqlQuery q(nevdb());
    int i = 0;
    for (auto _ : state)
        q.prepare(
            QString("select name from t where id = :id and name like 'n%' order by name -- %1")
                .arg(i++));
}
BENCHMARK(PrepareNewText);

// A PL/SQL function called once per row from SQL, over 10,000 rows.
void PlsqlFunctionFromSql(benchmark::State &state) {
    QSqlQuery q(nevdb());
    static bool created = false;
    if (!created) {
        q.exec("create or replace function add_one(n number) return number is begin return n + 1; "
               "end;");
        created = true;
    }
    q.setForwardOnly(true);
    for (auto _ : state) {
        q.exec("select sum(add_one(id)) from t");
        q.next();
        benchmark::DoNotOptimize(q.value(0).toLongLong());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PlsqlFunctionFromSql)->Unit(benchmark::kMillisecond);

// A FOR loop of 1,000,000 integer additions in an anonymous block.
void PlsqlLoop(benchmark::State &state) {
    QSqlQuery q(nevdb());
    for (auto _ : state) {
        q.exec(
            "declare s number := 0; begin for i in 1 .. 1000000 loop s := s + i; end loop; end;");
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(PlsqlLoop)->Unit(benchmark::kMillisecond);

// 10,000 inserts on a table whose AFTER row trigger writes one log row (the shape of the
// generated capture trigger), beside the same inserts on a table without a trigger.
void InsertWithTrigger(benchmark::State &state, bool withTrigger) {
    QSqlDatabase db = nevdb();
    QSqlQuery q(db);
    static bool created = false;
    if (!created) {
        q.exec("create table src_plain (id number(10) primary key, name varchar2(40))");
        q.exec("create table src_trg (id number(10) primary key, name varchar2(40))");
        q.exec("create table src_log (dmltype$$ char(1), id number(10))");
        q.exec("create or replace trigger src_capture after insert or update or delete on src_trg "
               "for each row "
               "begin if inserting then insert into src_log (dmltype$$, id) values ('I', :new.id); "
               "end if; end;");
        created = true;
    }
    static int base = 0;
    insertRows(state, db, withTrigger ? "src_trg" : "src_plain", base);
}
BENCHMARK_CAPTURE(InsertWithTrigger, without, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InsertWithTrigger, with_after_row_trigger, true)->Unit(benchmark::kMillisecond);

// The capture trigger's cost measured against the same trigger written in SQLite itself:
// the ratio with/without here beside the ratio with/without above.
void InsertWithTriggerSqlite(benchmark::State &state, bool withTrigger) {
    sqlite3 *db = rawSqlite();
    static bool created = false;
    if (!created) {
        sqlite3_exec(db,
                     "create table src_plain (id integer primary key, name text);"
                     "create table src_trg (id integer primary key, name text);"
                     "create table src_log (dmltype text, id integer);"
                     "create trigger src_capture after insert on src_trg for each row begin "
                     "insert into src_log (dmltype, id) values ('I', new.id); end;",
                     nullptr, nullptr, nullptr);
        created = true;
    }
    static int base = 0;
    insertRawRows(state, db, withTrigger ? "src_trg" : "src_plain", base);
}
BENCHMARK_CAPTURE(InsertWithTriggerSqlite, without, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InsertWithTriggerSqlite, with_native_trigger, true)
    ->Unit(benchmark::kMillisecond);

} // namespace
