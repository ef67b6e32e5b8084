#include "TdmStructureSnap.h"

#include "TemporaryFlows.h"

#include "admin/RepositoryConnection.h"
#include "common/Errors.h"
#include "common/SqlMessage.h"
#include "kernel/KernelCalls.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nevral {

namespace {

// The fields a stored flow is filled in, in the wizard's order: FLOW_NAME last of the names,
// so that the object names are derived once the others are there.
const QStringList kFillOrder = {"SOURCE_SID", "SOURCE_TABLE_OWNER", "SOURCE_TABLE_NAME",
                                "TARGET_SID", "TARGET_TABLE_OWNER", "TARGET_TABLE_NAME",
                                "GROUP_NAME", "FLOW_CATEGORY",      "FLOW_NAME"};

bool isEmpty(const QVariant &v) {
    return v.isNull() || v.toString().isEmpty();
}

} // namespace

const QStringList TdmStructureSnap::kSharedProperties = {
    "FLOW_FLAG_ON_OFF", "FLOW_COMMIT_BLOCK",    "FLOW_MAX_TRANSACTION", "SNAP_PARALLEL_DEGREED",
    "SNAP_TYPE",        "SNAP_FLAG_TRUNCATE",   "SNAP_FLAG_UPDATE",     "SNAP_FLAG_INSERT",
    "SNAP_FLAG_DELETE", "SNAP_FLAG_DELETE_LOG", "TRANSACTION_VOLUME",   "INTERVAL"};

TdmStructureSnap::TdmStructureSnap(RepositoryConnection &connection, QObject *parent)
    : QObject(parent),
      sdsSIDS(QStringLiteral("select S.SID SOURCE_SID, T.SID TARGET_SID\nfrom \n merival.SID$ S,\n"
                             " merival.SID$ T\nwhere \n S.SID <> T.SID\nintersect \n"
                             "select T.SID SOURCE_SID, S.SID TARGET_SID\nfrom \n merival.SID$ S,\n"
                             " merival.SID$ T\nwhere \n S.SID <> T.SID\nunion all\n"
                             "select SID SOURCE_SID, SID TARGET_SID\nfrom \n merival.SID$"),
              {QStringLiteral("SOURCE_SID"), QStringLiteral("TARGET_SID")}),
      sdsTables(QString(), {QStringLiteral("OWNER"), QStringLiteral("TABLE_NAME")}),
      sdsJobsIntervals(QStringLiteral("select distinct interval# from sys.JOB$"),
                       {QStringLiteral("INTERVAL#")}),
      sdsTablespaces(QStringLiteral("select tablespace_name \nfrom sys.dba_tablespaces\n"
                                    "order by tablespace_name"),
                     {QStringLiteral("TABLESPACE_NAME")}),
      connection_(connection) {
    cltdsTEMPORARY_FLOWS = new CachedDataSet(connection_, QStringLiteral("TEMPORARY_FLOWS"),
                                             temporaryFlowFields(FlowKind::Snapshot), this);
    connect(cltdsTEMPORARY_FLOWS, &CachedDataSet::valueChanged, this,
            &TdmStructureSnap::deriveNames);
}

void TdmStructureSnap::DataModuleCreate() {
    sdsSIDS.reload(connection_);
    sdsFlows.clear();
    sdsJobsIntervals.reload(connection_);
    sdsTablespaces.reload(connection_);
}

QVariantMap TdmStructureSnap::newDefaults() {
    return {{"FLOW_FLAG_ON_OFF", 1},
            {"FLOW_COMMIT_BLOCK", 32},
            {"FLOW_MAX_TRANSACTION", 1024},
            {"SNAP_PARALLEL_DEGREED", 1},
            {"SNAP_TYPE", "F"},
            {"SNAP_FLAG_TRUNCATE", 0},
            {"SNAP_FLAG_UPDATE", 1},
            {"SNAP_FLAG_INSERT", 1},
            {"SNAP_FLAG_DELETE", 1},
            {"SNAP_FLAG_DELETE_LOG", 1},
            {"INTERVAL", "SYSDATE + 1/24"},
            {"TRANSACTION_VOLUME", "S"}};
}

QString TdmStructureSnap::GetDbName() {
    return connection_.run([](QSqlDatabase &db) { return kernel::GetDbName(db); });
}

QString TdmStructureSnap::GetName(const QStringList &arguments) {
    try {
        return connection_.run([&](QSqlDatabase &db) { return kernel::GetName(db, arguments); });
    } catch (const NevralError &) {
        return QString(); // a failing name leaves the flow incomplete, without a message
    }
}

bool TdmStructureSnap::IsThereObject(const QString &sid, const QString &owner, const QString &name,
                                     const QString &type) {
    return connection_.run(
        [&](QSqlDatabase &db) { return kernel::IsThereObject(db, sid, owner, name, type); });
}

void TdmStructureSnap::LoadColumnList(const QString &statement, QStringList &list) {
    list.clear();
    list = connection_.run([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(statement))
            RaiseError(MessageOf(q.lastError()));
        QStringList values;
        while (q.next())
            values.append(q.value(0).toString());
        return values;
    });
}

void TdmStructureSnap::deriveNames(int row, const QString &changed) {
    CachedDataSet &set = *cltdsTEMPORARY_FLOWS;
    auto v = [&](const char *f) { return set.value(row, QString::fromLatin1(f)).toString(); };
    if (kViewNameInputs.contains(changed)) // N1: the source view's name
        return deriveSourceViewName(set, row, [this](const QStringList &a) { return GetName(a); });
    if (changed != QLatin1String("SOURCE_MVIEW_VIEW_NAME") || v("SOURCE_MVIEW_VIEW_NAME").isEmpty())
        return;
    // N2: the names that depend on the source view.
    const std::pair<const char *, const char *> derived[] = {
        {"SOURCE_FLOW_TEMP_VIEW#", "SOURCE_FLOW_TEMP_VIEW_NAME"},
        {"TARGET_FLOW_TEMP_TAB#", "TARGET_FLOW_TEMP_TABLE_NAME"},
        {"SOURCE_SNAP_LOG_TAB#", "SOURCE_SNAP_LOG_TABLE_NAME"}};
    for (const auto &[kind, target] : derived)
        set.setValue(
            row, QString::fromLatin1(target),
            GetName({v("SOURCE_SID"), v("SOURCE_MVIEW_VIEW_OWNER"), v("SOURCE_MVIEW_VIEW_NAME"),
                     v("TARGET_SID"), v("TARGET_TABLE_OWNER"), v("TARGET_TABLE_NAME"),
                     v("FLOW_CATEGORY"), v("FLOW_NAME"), QString::fromLatin1(kind)}));
}

void TdmStructureSnap::setTreeValue(int node, const QString &field, const QVariant &value,
                                    bool typed) {
    if (node < 0 || node >= int(sdsTreeFlows.size()))
        return;
    static const QStringList upper = {"TARGET_TABLE_OWNER", "TARGET_TABLE_NAME", "GROUP_NAME",
                                      "FLOW_CATEGORY", "FLOW_NAME"};
    QVariant stored = value;
    if (typed && upper.contains(field)) {
        const QString text = value.toString();
        if (text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"')))
            RaiseError(
                QStringLiteral("%1: a quote (' or \") cannot be part of this name").arg(field));
        stored = text.toUpper();
    }
    QVariantMap &row = sdsTreeFlows[size_t(node)];
    const bool created = field == QLatin1String("CREATE_SNAPSHOT") &&
                         row.value(field).toInt() != 1 && stored.toInt() == 1;
    row.insert(field, stored);
    if (created) // T1: the tablespaces of that target database
        showTargetTablespaces(row.value(QStringLiteral("TARGET_SID")).toString());
}

void TdmStructureSnap::showTargetTablespaces(const QString &sid) {
    sdsTablespaces.setQuery(QStringLiteral("select tablespace_name from sys.dba_tablespaces@") +
                            sid + QStringLiteral(" order by tablespace_name"));
    sdsTablespaces.reload(connection_);
}

void TdmStructureSnap::postTreeNode(int node) {
    if (propagating_ || node < 0 || node >= int(sdsTreeFlows.size()))
        return;
    const int type = sdsTreeFlows[size_t(node)].value(QStringLiteral("TYPE")).toInt();
    if (type >= FlowNode)
        return;
    propagating_ = true;
    // P1: what the group node was given goes to every flow below it; it keeps nothing.
    QVariantMap given;
    for (const QString &p : kSharedProperties) {
        const QVariant v = sdsTreeFlows[size_t(node)].value(p);
        if (!isEmpty(v))
            given.insert(p, v);
        sdsTreeFlows[size_t(node)].remove(p);
    }
    for (size_t i = size_t(node) + 1;
         i < sdsTreeFlows.size() && sdsTreeFlows[i].value(QStringLiteral("TYPE")).toInt() > type;
         ++i)
        if (sdsTreeFlows[i].value(QStringLiteral("TYPE")).toInt() == FlowNode)
            for (auto it = given.cbegin(); it != given.cend(); ++it)
                sdsTreeFlows[i].insert(it.key(), it.value());
    propagating_ = false;
}

QList<QVariantMap> TdmStructureSnap::temporaryFlows() const {
    QList<QVariantMap> flows;
    const CachedDataSet &set = *cltdsTEMPORARY_FLOWS;
    for (int row = 0; row < set.rowCount(); ++row) {
        // The materialized-view wizard keeps its records in the same table: a snapshot flow
        // is one with a source table.
        if (set.value(row, QStringLiteral("SOURCE_TABLE_NAME")).toString().isEmpty())
            continue;
        QVariantMap flow;
        for (const FieldDef &f : set.fields())
            flow.insert(f.name, set.value(row, f.name));
        flows.append(flow);
    }
    return flows;
}

int TdmStructureSnap::replaceTemporaryFlows(const QList<QVariantMap> &rows) {
    CachedDataSet &set = *cltdsTEMPORARY_FLOWS;
    set.open();
    while (set.rowCount() > 0)
        set.deleteRow(set.rowCount() - 1); // each written at once
    int refused = 0;
    for (const QVariantMap &values : rows)
        for (const char *needed : {"SOURCE_SID", "TARGET_SID", "SOURCE_TABLE_OWNER",
                                   "SOURCE_TABLE_NAME", "TARGET_TABLE_OWNER", "TARGET_TABLE_NAME"})
            if (values.value(QString::fromLatin1(needed)).toString().isEmpty())
                RaiseError(QStringLiteral("A snapshot flow needs %1 (flow %2)")
                               .arg(QString::fromLatin1(needed))
                               .arg(rows.indexOf(values) + 1));
    for (const QVariantMap &values : rows) {
        const int row = set.appendRow();
        QStringList order = kFillOrder;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (!order.contains(it.key()))
                order.append(it.key());
        for (const QString &f : std::as_const(order)) {
            if (!values.contains(f))
                continue;
            if (!set.hasField(f)) {
                set.cancel(row);
                RaiseError(QStringLiteral("TEMPORARY_FLOWS has no column %1").arg(f));
            }
            if (!set.setTypedValue(row, f, values.value(f))) {
                set.cancel(row);
                RaiseError(set.lastError());
            }
        }
        refused += set.post();
    }
    return refused;
}

} // namespace nevral
