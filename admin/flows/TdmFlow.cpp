#include "TdmFlow.h"

#include "admin/FlowStatus.h"
#include "admin/RepositoryConnection.h"
#include "common/Errors.h"
#include "common/SqlMessage.h"
#include "kernel/KernelCalls.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nevral {

namespace {

const QChar kQuote = QLatin1Char('"');

// The names and numbers of the flow's objects; the caption as the navigator writes it.
QString flowObjectsQuery(qint64 flow) {
    return QStringLiteral(
               " select SOURCE_SID, SOURCE_MVIEW#, SOURCE_SNAP_LOG_TABLE_NAME, SOURCE_FLOW_JOB#,  "
               "case    when SOURCE_TAB# IS NOT NULL then     "
               "SOURCE_TABLE_OWNER||'.'||SOURCE_TABLE_NAME||'@'||SOURCE_SID||'->'||"
               "TARGET_TABLE_OWNER||'.'||TARGET_TABLE_NAME||'@'||TARGET_SID    else      "
               "FLOW_CATEGORY||'.'||FLOW_NAME||'('||SOURCE_SID||'->'||TARGET_SID||')'  end ") +
           kQuote + QStringLiteral("FLOW_NAME") + kQuote +
           QStringLiteral(",  SOURCE_TABLE_OWNER||'.'||SOURCE_TABLE_NAME ") + kQuote +
           QStringLiteral("SOURCE_TABLE_NAME") + kQuote +
           QStringLiteral(" from RPL_FLOW_OBJECTS where flow# =") + QString::number(flow);
}

FieldDef field(const QString &name, bool key = false, bool required = false) {
    FieldDef f;
    f.name = name;
    f.key = key;
    f.required = required;
    return f;
}

QString statusText(const QVariant &status) {
    return QStringLiteral("Status: ") + status.toString();
}

} // namespace

TdmFlow::TdmFlow(RepositoryConnection &connection, QObject *parent)
    : QObject(parent), connection_(connection) {
    const QList<FieldDef> flowFields{
        field(QStringLiteral("FLOW#"), true),
        field(QStringLiteral("FLOW_FLAG_ON_OFF")),
        field(QStringLiteral("FLOW_COMMIT_BLOCK")),
        field(QStringLiteral("FLOW_MAX_TRANSACTION")),
        field(QStringLiteral("SOURCE_SID")),
        field(QStringLiteral("SOURCE_MVIEW#")),
        field(QStringLiteral("SOURCE_TAB#")),
        field(QStringLiteral("SOURCE_FLAG_TRUNCATE")),
        field(QStringLiteral("SNAP_PARALLEL_DEGREED")),
        field(QStringLiteral("SNAP_TYPE")),
        field(QStringLiteral("SNAP_FLAG_UPDATE")),
        field(QStringLiteral("SNAP_FLAG_INSERT")),
        field(QStringLiteral("SNAP_FLAG_DELETE")),
        field(QStringLiteral("SNAP_FLAG_DELETE_LOG")),
    };
    cltdsFLOWS = new CachedDataSet(connection, QStringLiteral("RPL_FLOWS"), flowFields, this);
    FieldDef status = field(QStringLiteral("LBLSTATUS"));
    status.calculate = [](const CachedDataSet &set, int row) {
        return QVariant(statusText(set.value(row, QStringLiteral("STATUS"))));
    };
    cltdsViews =
        new CachedDataSet(connection, QStringLiteral("VIEW$"),
                          {field(QStringLiteral("GET_DB_NAME")), field(QStringLiteral("VIEW_NAME")),
                           field(QStringLiteral("TEXT")), field(QStringLiteral("STATUS")), status},
                          this);
    cltdsJob = new CachedDataSet(connection, QStringLiteral("JOB$"),
                                 {field(QStringLiteral("GET_DB_NAME")),
                                  field(QStringLiteral("JOB"), false, true),
                                  field(QStringLiteral("INTERVAL#"), false, true)},
                                 this);
    cltdsFLOWS->setWriteBack(
        [this](QSqlDatabase &db, const RowChange &c) { dsprvFLOWSBeforeUpdateRecord(db, c); });
    cltdsViews->setWriteBack(
        [this](QSqlDatabase &db, const RowChange &c) { dsprvViewsBeforeUpdateRecord(db, c); });
    cltdsJob->setWriteBack(
        [this](QSqlDatabase &db, const RowChange &c) { dsprvJobBeforeUpdateRecord(db, c); });
    for (CachedDataSet *set : {cltdsFLOWS, cltdsViews, cltdsJob})
        set->setKeepsRefusedEdits(true);
}

QString TdmFlow::viewQuery(const QString &sid, qint64 view) {
    const QString s = CatalogSqlName(sid);
    return QStringLiteral(" select '") + s + QStringLiteral("' get_db_name, get_object_name@") + s +
           QStringLiteral("(get_db_name@") + s +
           QStringLiteral(", v.obj#) view_name, text, decode(status, 0, 'N/A', 1, 'VALID', "
                          "'INVALID') status ") +
           QStringLiteral(" from sys.view$") + QStringLiteral("@") + s +
           QStringLiteral(" v, sys.obj$") + QStringLiteral("@") + s + QStringLiteral(" o ") +
           QStringLiteral(" where v.obj# = ") + QString::number(view) +
           QStringLiteral(" and v.obj# = o.obj#");
}

QString TdmFlow::jobQuery(const QString &sid, qint64 job) {
    const QString s = CatalogSqlName(sid);
    return QStringLiteral(" select '") + s +
           QStringLiteral("' get_db_name, job, interval# from sys.job$@") + s +
           QStringLiteral(" where job = ") + QString::number(job);
}

void TdmFlow::LoadFlow(qint64 flow) {
    FlowNumber = flow;
    cltdsFLOWS->close();
    cltdsFLOWS->setSelect(QStringLiteral("select * from RPL_FLOWS") + QLatin1Char('\n') +
                              QStringLiteral("where FLOW# = :AFLOW"),
                          {flow});
    cltdsFLOWS->open();
    struct Objects {
        QString sid, caption, table;
        qint64 view = 0, job = 0;
        bool found = false;
    };
    const Objects o = connection_.run([&](QSqlDatabase &db) {
        QSqlQuery q = kernel::Run(db, flowObjectsQuery(flow));
        Objects r;
        if (q.next()) {
            r.found = true;
            r.sid = q.value(0).toString();
            r.view = q.value(1).toLongLong();
            r.job = q.value(3).toLongLong();
            r.caption = q.value(4).toString();
            r.table = q.value(5).toString();
        }
        return r;
    });
    if (!o.found)
        RaiseError(QStringLiteral("Flow %1 is not in the catalog").arg(flow));
    sourceSid_ = o.sid;
    FlowCaption = o.caption;
    SourceTableName = o.table;
    cltdsViews->close();
    cltdsViews->setSelect(viewQuery(o.sid, o.view));
    cltdsViews->open();
    cltdsJob->close();
    cltdsJob->setSelect(jobQuery(o.sid, o.job));
    cltdsJob->open();
    jobsIntervals_ = connection_.run([](QSqlDatabase &db) {
        QSqlQuery q = kernel::Run(db, QStringLiteral("select distinct interval# from sys.JOB$"));
        QStringList intervals;
        while (q.next())
            intervals.append(q.value(0).toString());
        return intervals;
    });
}

void TdmFlow::dsprvJobBeforeUpdateRecord(QSqlDatabase &db, const RowChange &c) {
    // The source database's job queue, directly over the link.
    kernel::Run(db,
                QStringLiteral(" update sys.job$@") +
                    CatalogSqlName(c.oldValue(QStringLiteral("GET_DB_NAME")).toString()) +
                    QStringLiteral(" set interval# = :interval# ") +
                    QStringLiteral(" where job = :job"),
                {c.newValue(QStringLiteral("INTERVAL#")), c.oldValue(QStringLiteral("JOB"))});
}

void TdmFlow::dsprvViewsBeforeUpdateRecord(QSqlDatabase &db, const RowChange &c) {
    // The kernel recreates the view in the source database, always in BASTREGO under its
    // old name.
    kernel::Run(db,
                QStringLiteral("begin execute_immediate@") +
                    CatalogSqlName(c.oldValue(QStringLiteral("GET_DB_NAME")).toString()) +
                    QStringLiteral("(:ddl); end;"),
                {QStringLiteral("create or replace view BASTREGO.") +
                 c.oldValue(QStringLiteral("VIEW_NAME")).toString() + QStringLiteral(" as ") +
                 c.newValue(QStringLiteral("TEXT")).toString()});
}

void TdmMView::dsprvFLOWSBeforeUpdateRecord(QSqlDatabase &db, const RowChange &c) {
    kernel::Run(db,
                QStringLiteral("update merival.flow$ set FLOW_FLAG_ON_OFF = :FLOW_FLAG_ON_OFF, "
                               "FLOW_COMMIT_BLOCK = :FLOW_COMMIT_BLOCK where FLOW# = :FLOW#"),
                {c.newOrOld(QStringLiteral("FLOW_FLAG_ON_OFF")),
                 c.newOrOld(QStringLiteral("FLOW_COMMIT_BLOCK")),
                 c.oldValue(QStringLiteral("FLOW#"))});
}

void TdmSnap::dsprvFLOWSBeforeUpdateRecord(QSqlDatabase &db, const RowChange &c) {
    auto v = [&](const char *field) { return c.newOrOld(QLatin1String(field)); };
    auto old = [&](const char *field) { return c.oldValue(QLatin1String(field)); };
    // The three statements are one change of the flow: all of them or none.
    if (!db.transaction())
        RaiseError(QStringLiteral("Cannot write flow %1: %2")
                       .arg(old("FLOW#").toString(), db.lastError().text()));
    try {
        kernel::Run(db,
                    QStringLiteral("update merival.flow$ set FLOW_MAX_TRANSACTION = "
                                   ":FLOW_MAX_TRANSACTION, FLOW_FLAG_ON_OFF = :FLOW_FLAG_ON_OFF, "
                                   "FLOW_COMMIT_BLOCK = :FLOW_COMMIT_BLOCK where FLOW# = :FLOW#"),
                    {v("FLOW_MAX_TRANSACTION"), v("FLOW_FLAG_ON_OFF"), v("FLOW_COMMIT_BLOCK"),
                     old("FLOW#")});
        kernel::Run(
            db,
            QStringLiteral(
                "update merival.snapshot$ set  SNAP_PARALLEL_DEGREED = "
                ":SNAP_PARALLEL_DEGREED,  SNAP_TYPE = :SNAP_TYPE,  SNAP_FLAG_UPDATE = "
                ":SNAP_FLAG_UPDATE,  SNAP_FLAG_INSERT = :SNAP_FLAG_INSERT,  SNAP_FLAG_DELETE "
                "= :SNAP_FLAG_DELETE,  SNAP_FLAG_DELETE_LOG = :SNAP_FLAG_DELETE_LOG where  "
                "SOURCE_SID = :SOURCE_SID and  SOURCE_MVIEW# = :SOURCE_MVIEW# and  "
                "SOURCE_TAB# = :SOURCE_TAB#"),
            {v("SNAP_PARALLEL_DEGREED"), v("SNAP_TYPE"), v("SNAP_FLAG_UPDATE"),
             v("SNAP_FLAG_INSERT"), v("SNAP_FLAG_DELETE"), v("SNAP_FLAG_DELETE_LOG"),
             old("SOURCE_SID"), old("SOURCE_MVIEW#"), old("SOURCE_TAB#")});
        kernel::Run(db,
                    QStringLiteral("update merival.source_tab$ set  SOURCE_FLAG_TRUNCATE = "
                                   ":SOURCE_FLAG_TRUNCATE where  SOURCE_SID = :SOURCE_SID and  "
                                   "SOURCE_TAB# = :SOURCE_TAB#"),
                    {v("SOURCE_FLAG_TRUNCATE"), old("SOURCE_SID"), old("SOURCE_TAB#")});
    } catch (const NevralError &) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        RaiseError(MessageOf(db.lastError()));
}

QList<GroupFlow> ReadGroupFlows(RepositoryConnection &connection, qint64 group) {
    return connection.run([&](QSqlDatabase &db) {
        // The group's number is bound, never part of the text.
        QSqlQuery q = kernel::Run(db,
                                  QStringLiteral("select SOURCE_TAB#, FLOW# from rpl_flows where "
                                                 "group# = :AGROUP"),
                                  {group});
        QList<GroupFlow> flows;
        while (q.next())
            // SOURCE_TAB# read as text: a null is empty, whatever type the driver gave it.
            flows.append(
                {q.value(1).toLongLong(), !q.isNull(0) && !q.value(0).toString().isEmpty()});
        return flows;
    });
}

} // namespace nevral
