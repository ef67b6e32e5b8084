#pragma once

// The health of replication flows, as of the moment it is read: the changes waiting in each
// snapshot flow's log and the rows it refused (read from the log in the source database, not
// from the statistics job's last run), the age of the oldest waiting change, what the latest
// applies recorded of themselves (FLOW_STAT$), and the flow's job in the source database.
// nevral's flow pages and navigator and `nevralctl status` read it through here.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace nevral {

struct FlowHealth {
    enum Level { Healthy = 0, Lagging = 1, Failing = 2 };

    qint64 flow = 0;
    QString caption, category, name, group, sourceSid, targetSid;
    bool snapshot = false, on = true;

    // Live figures of a snapshot flow's log (zero for the others).
    qint64 pending = 0, errors = 0;
    QVariant lagSeconds; // the oldest waiting change's age; null when nothing waits

    // What the applies recorded.
    QDateTime okEnd, failAt, handoffAt;
    QVariant okRows;
    QString lastWhere, failMessage, failWhere, handoffTo;
    qint64 handoffFailures = 0;  // hand-overs in a row that no apply confirmed
    bool handoffOverdue = false; // a hand-over waits for its apply longer than its timeout

    // The flow's job in the source database.
    QVariant job;
    bool jobFound = false, broken = false, overdue = false;
    QDateTime nextRun;
    qint64 jobFailures = 0;
    QVariant intervalSeconds; // between its last and its next run

    QString unreadable; // why the source database's figures could not be read

    Level level = Healthy;
    QStringList reasons; // why the level is what it is, one sentence each
};

struct FlowScope {
    QVariant category, group, flow; // a null value widens the scope
    QSet<qint64> only;              // when not empty: these flows only

    static FlowScope ofFlow(qint64 flow) {
        FlowScope s;
        s.flow = flow;
        return s;
    }
    static FlowScope ofCategory(const QString &category) {
        FlowScope s;
        s.category = category;
        return s;
    }
};

// A name from the catalog that is spliced into a query (a database link, a log table): one
// that is not a plain name raises NevralError rather than being run.
QString CatalogSqlName(const QString &name);

// Reads the health of every flow in the scope (raises NevralError with the database's message
// when the repository cannot be read; a source database that cannot be read makes its flows
// Failing, with the reason).
QList<FlowHealth> ReadFlowHealth(QSqlDatabase &db, const FlowScope &scope = {});

// The level and its reasons from the figures (kept apart so that they can be judged alone).
void JudgeFlowHealth(FlowHealth &health);

// A duration for people: "45 s", "12 min", "3 h 5 min", "2 d 4 h".
QString DurationText(qint64 seconds);

// The rows a snapshot flow's apply refused, with their messages.
struct RefusedRow {
    qint64 sequence = 0;
    QVariant errorCode;
    QString message;
    QDateTime logged;
};
QList<RefusedRow> ReadRefusedRows(QSqlDatabase &db, qint64 flow, const QString &sourceSid);
// Puts the row (every refused row when `sequence` is null) back for the next apply, or
// takes it out of the log unapplied.
void RetryRefusedRow(QSqlDatabase &db, qint64 flow, const QString &sourceSid,
                     const QVariant &sequence);
void DiscardRefusedRow(QSqlDatabase &db, qint64 flow, const QString &sourceSid,
                       const QVariant &sequence);

} // namespace nevral
