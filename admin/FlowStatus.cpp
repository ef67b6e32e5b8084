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

using kernel::Run;

// What the repository knows of each flow; the live figures come from the source databases.
const QString kStatusQuery = QStringLiteral(
    "select flow#, flow_category, flow_name, group_name, flow_flag_on_off, is_snapshot, "
    "source_sid, target_sid, source_table_owner, source_table_name, target_table_owner, "
    "target_table_name, log_owner, log_table, job#, last_where, ok_end, ok_rows, fail_at, "
    "fail_message, fail_where, handoff_at, handoff_to, handoff_failures, handoff_timeout "
    "from santovel.rpl_flow_status");

// The waiting and refused rows of a log and the age of the oldest waiting one; the index on
// (FLAG$$, SEQUENCE$$) keeps applied rows that a log keeps ("H") out of the count. The logs
// of one source database are read together, many in one statement.
// Two index range reads per log, one for each flag, tagged with the flow's place in the list.
const QString kLogQuery = QStringLiteral(
    "select %4, 'X', count(*), min(snaptime$$) from %1.%2@%3 where flag$$ = 'X' union all "
    "select %4, 'W', count(*), null from %1.%2@%3 where flag$$ = 'W'");
constexpr int kLogsPerStatement = 200; // SQLite takes 500 parts in a compound select at most

// The job queue table itself (what the flow page reads too): bit 1 of FLAG is "broken".
const QString kJobsQuery =
    QStringLiteral("select job, flag, failures, next_date, last_date from sys.job$@%1");

// Seconds from `from` to `to`, both the database's dates without a time zone (the local-time
// arithmetic of QDateTime asks the system's zone rules every time).
qint64 secondsBetween(const QDateTime &from, const QDateTime &to) {
    auto seconds = [](const QDateTime &d) {
        return d.date().toJulianDay() * 86400 + d.time().msecsSinceStartOfDay() / 1000;
    };
    return seconds(to) - seconds(from);
}

QDateTime dateOf(const QVariant &v) {
    return v.isNull() ? QDateTime() : v.toDateTime();
}

struct LogPlace {
    QString owner, table;
};

// Reads the logs of the flows `at` (indexes into `flows`, all of one source database).
void readLogs(QSqlDatabase &db, QList<FlowHealth> &flows, const QList<LogPlace> &logs,
              const QList<qsizetype> &at, const QDateTime &now) {
    QStringList parts;
    QList<qsizetype> named;
    for (const qsizetype i : at) {
        try {
            parts.append(kLogQuery.arg(CatalogSqlName(logs[i].owner), CatalogSqlName(logs[i].table),
                                       CatalogSqlName(flows[i].sourceSid), QString::number(i)));
            named.append(i);
        } catch (const NevralError &e) {
            flows[i].unreadable = e.message();
        }
    }
    if (parts.isEmpty())
        return;
    try {
        QSqlQuery q = Run(db, parts.join(QStringLiteral(" union all ")));
        while (q.next()) {
            FlowHealth &h = flows[q.value(0).toLongLong()];
            if (q.value(1).toString() == QLatin1String("W")) {
                h.errors = q.value(2).toLongLong();
                continue;
            }
            h.pending = q.value(2).toLongLong();
            if (!q.value(3).isNull())
                h.lagSeconds = qMax<qint64>(0, secondsBetween(q.value(3).toDateTime(), now));
        }
    } catch (const NevralError &e) {
        if (named.size() == 1) {
            flows[named.first()].unreadable = e.message();
            return;
        }
        // One log that cannot be read (dropped, say) takes its own flow only.
        for (const qsizetype i : named)
            readLogs(db, flows, logs, {i}, now);
    }
}

struct JobRow {
    bool broken = false;
    qint64 failures = 0;
    QDateTime next;
    double lateSeconds = 0;
    QVariant interval;
};

QHash<qint64, JobRow> readJobs(QSqlDatabase &db, const QString &sid, const QDateTime &now) {
    QHash<qint64, JobRow> jobs;
    QSqlQuery q = Run(db, kJobsQuery.arg(CatalogSqlName(sid)));
    while (q.next()) {
        JobRow j;
        j.broken = (q.value(1).toLongLong() & 1) == 1;
        j.failures = q.value(2).toLongLong();
        j.next = dateOf(q.value(3));
        const QDateTime last = dateOf(q.value(4));
        j.lateSeconds = j.next.isValid() ? double(secondsBetween(j.next, now)) : 0.0;
        if (j.next.isValid() && last.isValid() && secondsBetween(last, j.next) > 0)
            j.interval = secondsBetween(last, j.next);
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
    // The times are the repository database's, as Oracle's SYSDATE in a distributed query.
    QDateTime now;
    {
        QSqlQuery q = Run(db, QStringLiteral("select sysdate from dual"));
        now = q.next() ? q.value(0).toDateTime() : QDateTime::currentDateTime();
    }
    {
        // Only the scope's conditions, their values bound.
        QStringList where;
        QVariantList values;
        const std::pair<const char *, QVariant> conditions[] = {
            {"flow_category = ?", scope.category},
            {"group# = ?", scope.group},
            {"flow# = ?", scope.flow}};
        for (const auto &[condition, value] : conditions)
            if (!value.isNull()) {
                where.append(QLatin1String(condition));
                values.append(value);
            }
        QSqlQuery q;
        try {
            q = Run(db,
                    kStatusQuery +
                        (where.isEmpty()
                             ? QString()
                             : QStringLiteral(" where ") + where.join(QStringLiteral(" and "))) +
                        QStringLiteral(" order by flow#"),
                    values);
        } catch (const NevralError &e) {
            // A kernel installed before the view existed: installing it again adds the view.
            RaiseError(QStringLiteral("Cannot read the flows' status from "
                                      "SANTOVEL.RPL_FLOW_STATUS: %1")
                           .arg(e.message()));
        }
        while (q.next()) {
            FlowHealth h;
            h.flow = q.value(0).toLongLong();
            if (!scope.only.isEmpty() && !scope.only.contains(h.flow))
                continue;
            h.category = q.value(1).toString();
            h.name = q.value(2).toString();
            h.group = q.value(3).toString();
            h.on = q.value(4).toInt() != 0;
            h.snapshot = q.value(5).toInt() == 1;
            h.sourceSid = q.value(6).toString();
            h.targetSid = q.value(7).toString();
            // As the flow page captions it.
            h.caption = h.snapshot
                            ? QStringLiteral("%1.%2@%3->%4.%5@%6")
                                  .arg(q.value(8).toString(), q.value(9).toString(), h.sourceSid,
                                       q.value(10).toString(), q.value(11).toString(), h.targetSid)
                            : QStringLiteral("%1.%2(%3->%4)")
                                  .arg(h.category, h.name, h.sourceSid, h.targetSid);
            logs.append({q.value(12).toString(), q.value(13).toString()});
            h.job = q.value(14);
            h.lastWhere = q.value(15).toString();
            h.okEnd = dateOf(q.value(16));
            h.okRows = q.value(17);
            h.failAt = dateOf(q.value(18));
            h.failMessage = q.value(19).toString();
            h.failWhere = q.value(20).toString();
            h.handoffAt = dateOf(q.value(21));
            h.handoffTo = q.value(22).toString();
            h.handoffFailures = q.value(23).toLongLong();
            // A hand-over still waiting for its apply after the manager's timeout.
            h.handoffOverdue = h.handoffAt.isValid() &&
                               1000 * secondsBetween(h.handoffAt, now) >= q.value(24).toLongLong();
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
                jobs.insert(sid, readJobs(db, sid, now));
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
        }
    }
    QHash<QString, QList<qsizetype>> snapshots; // by source database
    for (qsizetype i = 0; i < flows.size(); ++i)
        if (flows[i].snapshot && flows[i].unreadable.isEmpty())
            snapshots[flows[i].sourceSid].append(i);
    for (const QList<qsizetype> &of : std::as_const(snapshots))
        for (qsizetype from = 0; from < of.size(); from += kLogsPerStatement)
            readLogs(db, flows, logs, of.mid(from, kLogsPerStatement), now);
    for (FlowHealth &h : flows)
        JudgeFlowHealth(h);
    return flows;
}

QList<RefusedRow> ReadRefusedRows(QSqlDatabase &db, qint64 flow, const QString &sourceSid) {
    QSqlQuery q = Run(db,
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
    Run(db,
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
