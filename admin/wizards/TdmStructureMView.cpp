#include "TdmStructureMView.h"

#include "MViewScriptWriter.h"
#include "TemporaryFlows.h"

#include "admin/RepositoryConnection.h"
#include "common/Errors.h"
#include "kernel/KernelCalls.h"

namespace nevral {

TdmStructureMView::TdmStructureMView(RepositoryConnection &connection, QObject *parent)
    : QObject(parent), sdsSOURCE_SID(QStringLiteral("select SID from merival.SID$"), {"SID"}),
      sdsTARGET_SID(QStringLiteral("select SID from merival.SID$"), {"SID"}),
      sdsOwners(QString(), {"USERNAME"}), connection_(connection) {
    cltdsTEMPORARY_FLOWS = new CachedDataSet(connection_, QStringLiteral("TEMPORARY_FLOWS"),
                                             temporaryFlowFields(FlowKind::MView), this);
    connect(cltdsTEMPORARY_FLOWS, &CachedDataSet::valueChanged, this,
            &TdmStructureMView::fieldChanged);
}

void TdmStructureMView::DataModuleCreate() {
    sdsSOURCE_SID.reload(connection_);
    sdsTARGET_SID.reload(connection_);
    cltdsTEMPORARY_FLOWS->open();
}

int TdmStructureMView::insertRecord() {
    CachedDataSet &set = *cltdsTEMPORARY_FLOWS;
    const int row = set.appendRow();
    const auto sid = [](const LookupList &list, int at) {
        return at >= 0 && at < list.rows().size() ? list.rows()[at].value(0) : QVariant();
    };
    set.setValue(row, QStringLiteral("SOURCE_SID"), sid(sdsSOURCE_SID, sourceRow));
    set.setValue(row, QStringLiteral("TARGET_SID"), sid(sdsTARGET_SID, targetRow));
    return row;
}

QString TdmStructureMView::GetDbName() {
    return connection_.run([](QSqlDatabase &db) { return kernel::GetDbName(db); });
}

QString TdmStructureMView::GetName(const QStringList &arguments) {
    try {
        return connection_.run([&](QSqlDatabase &db) { return kernel::GetName(db, arguments); });
    } catch (const NevralError &) {
        return QString();
    }
}

void TdmStructureMView::fieldChanged(int row, const QString &field) {
    CachedDataSet &set = *cltdsTEMPORARY_FLOWS;
    if (field == QLatin1String("TARGET_SID")) {
        const QString target = set.value(row, field).toString();
        if (target.isEmpty())
            return; // the owners and the view's name stay as they were
        sdsOwners.setQuery(QStringLiteral("select username from sys.dba_users@") + target +
                           QStringLiteral(" order by username"));
        try {
            sdsOwners.reload(connection_);
        } catch (const NevralError &) {
            sdsOwners.clear(); // an unreachable target offers no owners
        }
    } else if (!kViewNameInputs.contains(field)) {
        return;
    }
    deriveSourceViewName(set, row, [this](const QStringList &a) { return GetName(a); });
}

QVariantMap TdmStructureMView::record(int row) const {
    QVariantMap flow;
    for (const FieldDef &f : cltdsTEMPORARY_FLOWS->fields())
        flow.insert(f.name, cltdsTEMPORARY_FLOWS->value(row, f.name));
    return flow;
}

QString TdmStructureMView::scriptName(const QDateTime &when) {
    return QStringLiteral("MViewScript(") + when.toString(QStringLiteral("dd.MM.yyyy_HH.mm.ss")) +
           QStringLiteral(").sql");
}

void TdmStructureMView::setTypedValues(int row, const QVariantMap &values) {
    CachedDataSet &set = *cltdsTEMPORARY_FLOWS;
    QStringList order = values.keys();
    order.removeAll(QStringLiteral("FLOW_NAME"));
    if (values.contains(QStringLiteral("FLOW_NAME")))
        order.append(QStringLiteral("FLOW_NAME")); // the view is named once the rest is there
    for (const QString &f : std::as_const(order)) {
        if (!set.hasField(f))
            RaiseError(QStringLiteral("TEMPORARY_FLOWS has no column %1").arg(f));
        if (!set.setTypedValue(row, f, values.value(f)))
            RaiseError(set.lastError());
    }
}

void TdmStructureMView::GenerateScript(const QString &fileName, int row) {
    if (fileName.isEmpty())
        return;
    CachedDataSet &set = *cltdsTEMPORARY_FLOWS;
    // The record as the administrator sees it, stored first; a refusal is not generated over.
    const QVariantMap flow = record(row);
    if (set.isModified(row) && set.post() > 0)
        RaiseError(QStringLiteral("The flow could not be stored in TEMPORARY_FLOWS: ") +
                   set.lastError());
    connection_.run([&](QSqlDatabase &db) {
        RepositoryScriptSource source(db);
        writeMViewScript(source, flow, fileName);
    });
}

} // namespace nevral
