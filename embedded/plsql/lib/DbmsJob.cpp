#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlValues.h"
#include "embedded/session/Session.h"

#include <QDateTime>
#include <QHash>

namespace nevdb::plsql {

// DBMS_JOB: the queue is the table SYS.JOB$, changed in the caller's transaction as Oracle
// does; the job queue (nevdb jobs) runs what is due. Its eight procedures are one function
// because each is a few statements over the same named-argument matching and the same
// statement helper run with SYS's rights.
void Interpreter::dbmsJob(const QString &procedure, const Stmt &s, Frame &frame) {
    static const QHash<QString, QStringList> parameters = {
        {"SUBMIT", {"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "NO_PARSE", "INSTANCE", "FORCE"}},
        {"REMOVE", {"JOB"}},
        {"CHANGE", {"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "INSTANCE", "FORCE"}},
        {"WHAT", {"JOB", "WHAT"}},
        {"NEXT_DATE", {"JOB", "NEXT_DATE"}},
        {"INTERVAL", {"JOB", "INTERVAL"}},
        {"BROKEN", {"JOB", "BROKEN", "NEXT_DATE"}},
        {"RUN", {"JOB", "FORCE"}},
    };
    if (!parameters.contains(procedure))
        fail(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(procedure));
    const QStringList &names = parameters.value(procedure);
    std::vector<int> argumentOf(size_t(names.size()), -1);
    for (int i = 0; i < int(s.arguments.size()); ++i) {
        const QString named = s.argumentNames.value(i);
        const int at = named.isEmpty() ? i : int(names.indexOf(named.toUpper()));
        if (at < 0 || at >= names.size())
            fail(6550,
                 QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
                     .arg(procedure));
        argumentOf[size_t(at)] = i;
    }
    auto given = [&](const char *p) {
        return argumentOf[size_t(names.indexOf(QLatin1String(p)))] >= 0;
    };
    auto value = [&](const char *p) {
        const int i = argumentOf[size_t(names.indexOf(QLatin1String(p)))];
        return i < 0 ? QVariant() : eval(*s.arguments[size_t(i)], frame);
    };
    // The queue is SYS's table, which DBMS_JOB changes with SYS's rights.
    auto sql = [&](const QString &text, const QVariantList &binds) {
        UnitOwnerGuard asSys(session_, QStringLiteral("SYS"));
        std::unique_ptr<Prepared> p = session_.prepare(text);
        session_.execute(*p, binds);
        return p;
    };
    auto dateOf = [&](const QVariant &v) {
        ColumnInfo date;
        date.dataType = QStringLiteral("DATE");
        return dateText(isNull(v) ? QDateTime::currentDateTime()
                                  : convert(v, date, QString()).toDateTime());
    };
    const QString now = dateText(QDateTime::currentDateTime());
    if (procedure == QLatin1String("SUBMIT")) {
        std::unique_ptr<Prepared> n =
            sql(QStringLiteral("select nvl(max(job), 0) + 1 from sys.job$"), {});
        n->next();
        const qlonglong job = n->value(0).toLongLong();
        const QVariant interval =
            given("INTERVAL") ? value("INTERVAL") : QVariant(QStringLiteral("null"));
        sql(QStringLiteral("insert into sys.job$ (job, lowner, powner, cowner, next_date, "
                           "interval#, failures, flag, what, total) "
                           "values (:job, user, user, :schema, to_date(:next, 'YYYY-MM-DD "
                           "HH24:MI:SS'), :interval, 0, 0, :what, 0)"),
            {job, session_.schema(), given("NEXT_DATE") ? dateOf(value("NEXT_DATE")) : now,
             interval, value("WHAT")});
        const int target = argumentOf[0];
        if (target < 0 || s.arguments[size_t(target)]->expr->kind != ExprKind::Column)
            fail(6550,
                 QStringLiteral("PLS-00363: expression cannot be used as an assignment target"));
        assign(s.arguments[size_t(target)]->expr->parts, QVariant(job), frame);
        return;
    }
    const QVariant job = value("JOB");
    {
        // Another user's job is not there for the caller, unless a DBA calls.
        std::unique_ptr<Prepared> exists =
            sql(QStringLiteral("select count(*) from sys.job$ where job = :job and (powner = :me "
                               "or :dba = 1)"),
                {job, session_.currentGrantee().user, session_.isDba() ? 1 : 0});
        exists->next();
        if (exists->value(0).toInt() == 0)
            fail(23421,
                 QStringLiteral("job number %1 is not a job in the job queue").arg(textOf(job)));
    }
    if (procedure == QLatin1String("REMOVE")) {
        sql(QStringLiteral("delete from sys.job$ where job = :job"), {job});
    } else if (procedure == QLatin1String("BROKEN")) {
        const bool broken = value("BROKEN").toBool();
        sql(QStringLiteral("update sys.job$ set flag = :f, failures = case when :f2 = 0 then 0 "
                           "else failures end, "
                           "next_date = case when :f3 = 0 then to_date(:next, 'YYYY-MM-DD "
                           "HH24:MI:SS') else next_date end where job = :job"),
            {broken ? 1 : 0, broken ? 1 : 0, broken ? 1 : 0,
             given("NEXT_DATE") ? dateOf(value("NEXT_DATE")) : now, job});
    } else if (procedure == QLatin1String("RUN")) {
        std::unique_ptr<Prepared> w =
            sql(QStringLiteral("select what, interval# from sys.job$ where job = :job"), {job});
        w->next();
        const QString what = w->value(0).toString(), interval = w->value(1).toString();
        session_.execute(QStringLiteral("begin ") + what + QStringLiteral("\nend;"));
        std::unique_ptr<Prepared> next =
            sql(QStringLiteral("select ") +
                    (interval.trimmed().isEmpty() ? QStringLiteral("null") : interval) +
                    QStringLiteral(" from dual"),
                {});
        next->next();
        sql(QStringLiteral("update sys.job$ set last_date = to_date(:now, 'YYYY-MM-DD "
                           "HH24:MI:SS'), next_date = :next, "
                           "failures = 0, flag = 0 where job = :job"),
            {now,
             next->value(0).typeId() == QMetaType::QDateTime ? dateText(next->value(0).toDateTime())
                                                             : next->value(0),
             job});
    } else {
        if ((procedure == QLatin1String("WHAT") || procedure == QLatin1String("CHANGE")) &&
            given("WHAT") && !isNull(value("WHAT")))
            sql(QStringLiteral("update sys.job$ set what = :w where job = :job"),
                {value("WHAT"), job});
        if ((procedure == QLatin1String("NEXT_DATE") || procedure == QLatin1String("CHANGE")) &&
            given("NEXT_DATE") && !isNull(value("NEXT_DATE")))
            sql(QStringLiteral("update sys.job$ set next_date = to_date(:d, 'YYYY-MM-DD "
                               "HH24:MI:SS') where job = :job"),
                {dateOf(value("NEXT_DATE")), job});
        if ((procedure == QLatin1String("INTERVAL") || procedure == QLatin1String("CHANGE")) &&
            given("INTERVAL") && !isNull(value("INTERVAL")))
            sql(QStringLiteral("update sys.job$ set interval# = :i where job = :job"),
                {value("INTERVAL"), job});
    }
}

} // namespace nevdb::plsql
