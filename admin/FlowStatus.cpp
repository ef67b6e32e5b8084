#include "FlowStatus.h"

#include "common/Errors.h"
#include "kernel/KernelCalls.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nevral {

namespace {

QString messageOf(const QSqlQuery &q) {
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (int i = 0; ok && i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!ok || !q.exec())
        RaiseError(messageOf(q));
    return q;
}

// What the repository knows of each flow; the live figures come from the source databases.
const QString kStatusQuery = QStringLiteral(
    "select flow#, flow_category, flow_name, group_name, flow_flag_on_off, is_snapshot, "
    "source_sid, target_sid, caption, log_owner, log_table, job#, last_start, last_end, "
    "last_where, ok_end, ok_rows, fail_at, fail_message, fail_where, handoff_at, handoff_to, "
    "handoff_failures, (sysdate - handoff_at) * 86400000 - handoff_timeout "
    "from santovel.rpl_flow_status "
    "where (flow_category = ? or ? is null) and (group# = ? or ? is null) "
    "and (flow# = ? or ? is null) order by flow#");

// The waiting and refused rows of a log and the age of the oldest waiting one; the index on
// (FLAG$$, SEQUENCE$$) keeps applied rows that a log keeps ("H") out of the count.
const QString kLogQuery = QStringLiteral(
    "select count(case when flag$$ = 'X' then 1 end), count(case when flag$$ = 'W' then 1 end), "
    "(sysdate - min(case when flag$$ = 'X' then snaptime$$ end)) * 86400 "
    "from %1.%2@%3 where flag$$ in ('X', 'W')");

const QString kJobsQuery =
    QStringLiteral("select job, broken, failures, next_date, (sysdate - next_date) * 86400, "
                   "(next_date - last_date) * 86400 from sys.dba_jobs@%1");

QDateTime dateOf(const QVariant &v) {
    return v.isNull() ? QDateTime() : v.toDateTime();
}

struct LogPlace {
    QString owner, table;
};

void readLog(QSqlDatabase &db, FlowHealth &h, const LogPlace &log) {
    QSqlQuery q = run(db, kLogQuery.arg(CatalogSqlName(log.owner), CatalogSqlName(log.table),
                                        CatalogSqlName(h.sourceSid)));
    if (q.next()) {
        h.pending = q.value(0).toLongLong();
        h.errors = q.value(1).toLongLong();
        if (!q.value(2).isNull())
            h.lagSeconds = qMax<qint64>(0, qRound64(q.value(2).toDouble()));
    }
}

struct JobRow {
    bool broken = false;
    qint64 failures = 0;
    QDateTime next;
    double lateSeconds = 0;
    QVariant interval;
};

QHash<qint64, JobRow> readJobs(QSqlDatabase &db, const QString &sid) {
    QHash<qint64, JobRow> jobs;
    QSqlQuery q = run(db, kJobsQuery.arg(CatalogSqlName(sid)));
    while (q.next()) {
        JobRow j;
        j.broken = q.value(1).toString() == QLatin1String("Y");
        j.failures = q.value(2).toLongLong();
        j.next = dateOf(q.value(3));
        j.lateSeconds = q.value(4).toDouble();
        if (!q.value(5).isNull() && q.value(5).toDouble() > 0)
            j.interval = qRound64(q.value(5).toDouble());
        jobs.insert(q.value(0).toLongLong(), j);
    }
    return jobs;
}

} // namespace

QString CatalogSqlName(const QString &name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#.]*$"));
    if (!plain.match(name).hasMatch())
        RaiseError(QStringLiteral("The catalog names an object \"%1\" that is not a plain name")
                       .arg(name));
    return name;
}

QString DurationText(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
    return QStringLiteral("%1 d %2 h").arg(seconds / 86400).arg(seconds % 86400 / 3600);
}

void JudgeFlowHealth(FlowHealth &h) {
    h.reasons.clear();
    int level = FlowHealth::Healthy;
    auto raise = [&](FlowHealth::Level to, const QString &why) {
        level = qMax(level, int(to));
        h.reasons.append(why);
    };
    if (!h.unreadable.isEmpty())
        raise(FlowHealth::Failing,
              QStringLiteral("%1 cannot be read: %2").arg(h.sourceSid, h.unreadable));
    if (h.on) {
        if (h.unreadable.isEmpty() && !h.jobFound)
            raise(FlowHealth::Failing,
                  QStringLiteral("its job is not in the job queue of %1").arg(h.sourceSid));
        if (h.broken)
            raise(FlowHealth::Failing, QStringLiteral("its job is broken"));
        else if (h.overdue)
            raise(FlowHealth::Failing, QStringLiteral("its job is overdue by more than one "
                                                      "interval"));
    } else {
        h.reasons.append(QStringLiteral("switched off"));
    }
    if (h.errors > 0)
        raise(FlowHealth::Lagging, QStringLiteral("%1 row(s) refused by the target").arg(h.errors));
    // Changes wait for the next run; they lag when the oldest has waited more than two
    // intervals (a minute at least).
    const qint64 allowed = qMax<qint64>(60, 2 * h.intervalSeconds.toLongLong());
    if (h.on && !h.lagSeconds.isNull() && h.lagSeconds.toLongLong() > allowed)
        raise(FlowHealth::Lagging, QStringLiteral("the oldest waiting change is %1 old")
                                       .arg(DurationText(h.lagSeconds.toLongLong())));
    if (h.handoffFailures > 0 || h.handoffOverdue)
        raise(FlowHealth::Lagging,
              QStringLiteral("%1 hand-over(s) in a row to a manager were never applied")
                  .arg(h.handoffFailures + (h.handoffOverdue ? 1 : 0)));
    else if (h.failAt.isValid() && (!h.okEnd.isValid() || h.failAt > h.okEnd))
        raise(FlowHealth::Lagging,
              QStringLiteral("the latest apply failed: %1").arg(h.failMessage));
    h.level = FlowHealth::Level(level);
}

QList<FlowHealth> ReadFlowHealth(QSqlDatabase &db, const FlowScope &scope) {
    QList<FlowHealth> flows;
    QList<LogPlace> logs;
    {
        QSqlQuery q =
            run(db, kStatusQuery,
                {scope.category, scope.category, scope.group, scope.group, scope.flow, scope.flow});
        while (q.next()) {
            FlowHealth h;
            h.flow = q.value(0).toLongLong();
            h.category = q.value(1).toString();
            h.name = q.value(2).toString();
            h.group = q.value(3).toString();
            h.on = q.value(4).toInt() != 0;
            h.snapshot = q.value(5).toInt() == 1;
            h.sourceSid = q.value(6).toString();
            h.targetSid = q.value(7).toString();
            h.caption = q.value(8).toString();
            logs.append({q.value(9).toString(), q.value(10).toString()});
            h.job = q.value(11);
            h.lastStart = dateOf(q.value(12));
            h.lastEnd = dateOf(q.value(13));
            h.lastWhere = q.value(14).toString();
            h.okEnd = dateOf(q.value(15));
            h.okRows = q.value(16);
            h.failAt = dateOf(q.value(17));
            h.failMessage = q.value(18).toString();
            h.failWhere = q.value(19).toString();
            h.handoffAt = dateOf(q.value(20));
            h.handoffTo = q.value(21).toString();
            h.handoffFailures = q.value(22).toLongLong();
            h.handoffOverdue = !q.value(23).isNull() && q.value(23).toDouble() >= 0;
            flows.append(h);
        }
    }
    // One read of the job queue per source database; a database that cannot be read marks
    // its flows and the others go on.
    QHash<QString, QHash<qint64, JobRow>> jobs;
    QHash<QString, QString> unreadable;
    for (qsizetype i = 0; i < flows.size(); ++i) {
        FlowHealth &h = flows[i];
        const QString sid = h.sourceSid;
        if (!jobs.contains(sid) && !unreadable.contains(sid)) {
            try {
                jobs.insert(sid, readJobs(db, sid));
            } catch (const NevralError &e) {
                unreadable.insert(sid, e.message());
            }
        }
        if (unreadable.contains(sid)) {
            h.unreadable = unreadable.value(sid);
        } else {
            const auto &queue = jobs[sid];
            if (!h.job.isNull() && queue.contains(h.job.toLongLong())) {
                const JobRow &j = queue[h.job.toLongLong()];
                h.jobFound = true;
                h.broken = j.broken;
                h.jobFailures = j.failures;
                h.nextRun = j.next;
                h.intervalSeconds = j.interval;
                // Late by more than its interval (by more than a minute when it has run once
                // at most and so has no interval to go by).
                h.overdue = !j.broken && j.lateSeconds > qMax<double>(60.0, j.interval.toDouble());
            }
            if (h.snapshot) {
                try {
                    readLog(db, h, logs[i]);
                } catch (const NevralError &e) {
                    h.unreadable = e.message();
                }
            }
        }
        JudgeFlowHealth(h);
    }
    return flows;
}

QList<RefusedRow> ReadRefusedRows(QSqlDatabase &db, qint64 flow, const QString &sourceSid) {
    QSqlQuery q = run(db,
                      QStringLiteral("select sequence$$, error_code, message, logged from "
                                     "santovel.flow_error$@%1 where flow# = ? order by sequence$$")
                          .arg(CatalogSqlName(sourceSid)),
                      {flow});
    QList<RefusedRow> rows;
    while (q.next())
        rows.append(
            {q.value(0).toLongLong(), q.value(1), q.value(2).toString(), dateOf(q.value(3))});
    return rows;
}

namespace {
void refusedRowCall(QSqlDatabase &db, const char *procedure, qint64 flow, const QString &sid,
                    const QVariant &sequence) {
    const QString repository = kernel::GetDbName(db);
    run(db,
        QStringLiteral("begin santovel.replication.%1@%2(?, ?, ?); end;")
            .arg(QLatin1String(procedure), CatalogSqlName(sid)),
        {flow, repository, sequence.isNull() ? QVariant(QMetaType::fromType<qint64>()) : sequence});
    db.commit();
}
} // namespace

void RetryRefusedRow(QSqlDatabase &db, qint64 flow, const QString &sourceSid,
                     const QVariant &sequence) {
    refusedRowCall(db, "retry_error", flow, sourceSid, sequence);
}

void DiscardRefusedRow(QSqlDatabase &db, qint64 flow, const QString &sourceSid,
                       const QVariant &sequence) {
    refusedRowCall(db, "discard_error", flow, sourceSid, sequence);
}

} // namespace nevral
