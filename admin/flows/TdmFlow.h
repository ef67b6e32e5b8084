#pragma once

// The data module of a flow page: the flow's row of the catalog, its view and its job in the
// source database (read over the link that bears the source's SID), and the job intervals
// offered for choice. Each of the three data sets is written back at once when posted, by a
// handler of its own; a refused write-back keeps the edit pending with the database's
// message, so that the administrator can correct it or cancel. The variants supply the
// write-back of the flow row.

#include "admin/CachedDataSet.h"

#include <QObject>
#include <QStringList>

namespace nevral {

class RepositoryConnection;

class TdmFlow : public QObject {
    Q_OBJECT
public:
    explicit TdmFlow(RepositoryConnection &connection, QObject *parent = nullptr);

    // Reads the flow, its view and its job, and the intervals (raises NevralError with the
    // database's message: an unknown flow, an unreachable link, a missing kernel function).
    void LoadFlow(qint64 flow);

    CachedDataSet *cltdsFLOWS, *cltdsViews, *cltdsJob;
    // The INTERVAL# values of the repository's job queue, in the order returned.
    const QStringList &jobsIntervals() const { return jobsIntervals_; }

    qint64 FlowNumber = 0;
    QString FlowCaption, SourceTableName;
    QString sourceSid() const { return sourceSid_; }
    RepositoryConnection &connection() { return connection_; }

    // The view and job queries LoadFlow builds (for a flow in database `sid`).
    static QString viewQuery(const QString &sid, qint64 view);
    static QString jobQuery(const QString &sid, qint64 job);

protected:
    // The write-back of a modified flow row, in the repository.
    virtual void dsprvFLOWSBeforeUpdateRecord(QSqlDatabase &db, const RowChange &change) = 0;
    void dsprvViewsBeforeUpdateRecord(QSqlDatabase &db, const RowChange &change);
    void dsprvJobBeforeUpdateRecord(QSqlDatabase &db, const RowChange &change);

private:
    RepositoryConnection &connection_;
    QStringList jobsIntervals_;
    QString sourceSid_;
};

// The materialized-view variant: the flow row's on/off switch and commit block.
class TdmMView : public TdmFlow {
    Q_OBJECT
public:
    using TdmFlow::TdmFlow;

protected:
    void dsprvFLOWSBeforeUpdateRecord(QSqlDatabase &db, const RowChange &change) override;
};

// The snapshot variant: the flow row's settings go to FLOW$, SNAPSHOT$ and SOURCE_TAB$.
class TdmSnap : public TdmFlow {
    Q_OBJECT
public:
    using TdmFlow::TdmFlow;

protected:
    void dsprvFLOWSBeforeUpdateRecord(QSqlDatabase &db, const RowChange &change) override;
};

// The flows of a group, in the order the database returns them: each with whether it is a
// snapshot flow (it has a source table).
struct GroupFlow {
    qint64 flow = 0;
    bool snapshot = false;
};
QList<GroupFlow> ReadGroupFlows(RepositoryConnection &connection, qint64 group);

} // namespace nevral
