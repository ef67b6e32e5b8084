// libFuzzer target: any bytes as a query or DML statement on a session over a small schema;
// each input gives rows, a count or an Oracle error, and never ORA-00600: an internal error
// is a defect of ours (SQLite's own message reaching the user), never an answer.
#include "embedded/OraError.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

nevdb::Session &fuzzSession() {
    static QTemporaryDir folder;
    static nevdb::DataDirectory databases(folder.path());
    static std::unique_ptr<nevdb::Session> session = [] {
        databases.create(QStringLiteral("FUZZ"));
        auto s = std::make_unique<nevdb::Session>(
            databases, nevdb::ConnectOptions{"FUZZ", "SYSTEM", "manager", false, "fuzz"});
        for (const char *sql :
             {"create table t (a number(5) primary key, b varchar2(10), d date)",
              "create table u (c number, a number(5) references t)",
              "insert into t values (1, 'x', sysdate)", "insert into t values (2, null, null)",
              "insert into u values (2.5, 1)", "insert into u values (null, 2)",
              "create view v as select a, b from t", "create sequence s",
              "create table w (ts timestamp(3), iv interval day to second, "
              "ym interval year(3) to month)",
              "insert into w values (timestamp '2026-01-31 10:00:00.5', interval '1 2:3:4.5' "
              "day to second, interval '1-6' year to month)"})
            s->execute(QString::fromLatin1(sql));
        s->commit();
        return s;
    }();
    return *session;
}

// The schema stays as it is, so that an input means the same whenever it runs: DDL (which
// commits) and transaction control stay out. So does a CONNECT BY without PRIOR, which may
// run to its level limit.
bool wanted(const QString &text) {
    const QString t = text.trimmed().toUpper();
    static const char *const first[] = {"SELECT", "WITH",  "INSERT", "UPDATE",
                                        "DELETE", "MERGE", "("};
    bool dml = false;
    for (const char *f : first)
        dml = dml || t.startsWith(QLatin1String(f));
    return dml && !(t.contains(QLatin1String("CONNECT")) && !t.contains(QLatin1String("PRIOR")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!wanted(text))
        return 0;
    nevdb::Session &session = fuzzSession();
    try {
        std::unique_ptr<nevdb::Prepared> p = session.prepare(text);
        session.execute(*p, {QVariant(1), QVariant(QStringLiteral("x"))});
        for (int rows = 0; rows < 10000 && p->next(); ++rows) {
        }
    } catch (const nevdb::OraError &e) {
        if (e.code() == 600) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            std::abort();
        }
    }
    session.rollback();
    return 0;
}
