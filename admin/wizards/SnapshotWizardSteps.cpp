#include "SnapshotWizardSteps.h"

#include "TdmStructureSnap.h"

#include "admin/CachedDataSet.h"

namespace nevral {

const QStringList SnapshotWizardSteps::kCatalogTables = {
    "MERIVAL;DAD$",        "MERIVAL;FLOW$",       "MERIVAL;GROUP$",
    "MERIVAL;HTTP$",       "MERIVAL;MANAGER$",    "MERIVAL;MATERIALIZED_VIEW$",
    "MERIVAL;SERVICE$",    "MERIVAL;SID$",        "MERIVAL;SNAPSHOT$",
    "MERIVAL;SOURCE_TAB$", "MERIVAL;TARGET_TAB$", "MERIVAL;USER$"};

QStringList SnapshotWizardSteps::pairItems() const {
    QStringList items;
    for (const QVariantList &row : dm_.sdsSIDS.rows())
        items.append(row.value(0).toString() + QStringLiteral(" -> ") + row.value(1).toString());
    return items;
}

QString SnapshotWizardSteps::tablesQuery(const QStringList &sources) {
    QStringList parts;
    for (const QString &sid : sources)
        parts.append(
            QStringLiteral("select OWNER, TABLE_NAME from sys.dba_tables@") + sid +
            QStringLiteral(" t where owner not in ('SYS', 'SYSTEM', 'BASTREGO', 'OUTLN', "
                           "'WMSYS', 'ODM', 'ODM_MTR', 'XDB', 'AURORA$JIS$UTILITY$', "
                           "'OSE$HTTP$ADMIN', 'CTXSYS', 'DBSNMP', 'FLOWS_020100', 'HR', 'MDSYS', "
                           "'TSMSYS', 'FLOWS_FILES') and exists (select 1 from dba_constraints@") +
            sid +
            QStringLiteral(" c where c.OWNER = t.OWNER and c.TABLE_NAME = t.TABLE_NAME and "
                           "CONSTRAINT_TYPE = 'P')"));
    return parts.join(QStringLiteral(" union ")) + QStringLiteral(" order by OWNER, TABLE_NAME");
}

QString SnapshotWizardSteps::baseName(const QDateTime &when) {
    return QStringLiteral("SnapshotScript(") +
           when.toString(QStringLiteral("dd.MM.yyyy_HH.mm.ss")) + QLatin1Char(')');
}

QStringList SnapshotWizardSteps::pairsToTables(const QStringList &checkedPairs) {
    dm_.sdsFlows.clear();
    QStringList sources;
    for (const QString &item : checkedPairs) {
        const qsizetype blank = item.indexOf(QLatin1Char(' '));
        const TdmStructureSnap::Pair pair{item.left(blank), item.mid(blank + 4)};
        dm_.sdsFlows.append(pair);
        if (!sources.contains(pair.source))
            sources.append(pair.source);
    }
    if (dm_.sdsFlows.isEmpty())
        return {};
    dm_.sdsTables.setQuery(tablesQuery(sources));
    dm_.sdsTables.reload(dm_.connection());
    QStringList items;
    for (const QVariantList &row : dm_.sdsTables.rows())
        items.append(row.value(0).toString() + QLatin1Char(';') + row.value(1).toString());
    return items;
}

void SnapshotWizardSteps::tablesToDefaults() {
    dm_.sdsTemporaryFlows = TdmStructureSnap::newDefaults();
}

void SnapshotWizardSteps::defaultsToTree(const QStringList &selectedTables) {
    auto &tree = dm_.sdsTreeFlows;
    tree.clear();
    int counter = 0;
    QString previousSource, previousTarget;
    int sourceNode = -1, targetNode = -1;
    auto add = [&](int type, int parent, const QString &name) {
        QVariantMap node{{"ID", counter}, {"PARENT_ID", parent}, {"TYPE", type}, {"NAME", name}};
        ++counter;
        tree.push_back(node);
        return int(tree.size()) - 1;
    };
    for (const TdmStructureSnap::Pair &pair : std::as_const(dm_.sdsFlows)) {
        if (pair.source != previousSource) {
            sourceNode = add(TdmStructureSnap::SourceNode, -1, pair.source);
            previousSource = pair.source;
            previousTarget.clear(); // the new source always gets its target node
        }
        if (pair.target != previousTarget) {
            targetNode = add(TdmStructureSnap::TargetNode, sourceNode, pair.target);
            previousTarget = pair.target;
        }
        QString previousOwner;
        int ownerNode = -1;
        for (const QString &item : selectedTables) {
            const QString owner = item.section(QLatin1Char(';'), 0, 0);
            const QString table = item.section(QLatin1Char(';'), 1);
            if (owner != previousOwner) {
                ownerNode = add(TdmStructureSnap::OwnerNode, targetNode, owner);
                previousOwner = owner;
            }
            const int flow = add(TdmStructureSnap::FlowNode, ownerNode, table);
            QVariantMap &node = tree[size_t(flow)];
            node.insert(QStringLiteral("SOURCE_SID"), pair.source);
            node.insert(QStringLiteral("SOURCE_TABLE_OWNER"), owner);
            node.insert(QStringLiteral("SOURCE_TABLE_NAME"), table);
            node.insert(QStringLiteral("TARGET_SID"), pair.target);
            node.insert(QStringLiteral("TARGET_TABLE_OWNER"), owner);
            node.insert(QStringLiteral("TARGET_TABLE_NAME"), table);
            node.insert(QStringLiteral("GROUP_NAME"), table);
            node.insert(QStringLiteral("FLOW_CATEGORY"), owner);
            node.insert(QStringLiteral("FLOW_NAME"), table);
            for (const QString &p : TdmStructureSnap::kSharedProperties)
                node.insert(p, dm_.sdsTemporaryFlows.value(p));
            node.insert(QStringLiteral("SOURCE_SELECT_VIEW"),
                        QStringLiteral("select * from ") + owner + QLatin1Char('.') + table);
            const int create =
                dm_.IsThereObject(pair.target, owner, table, QStringLiteral("TABLE")) ? 0 : 1;
            node.insert(QStringLiteral("CREATE_SNAPSHOT"), 0);
            dm_.setTreeValue(flow, QStringLiteral("CREATE_SNAPSHOT"), create, false);
            node.insert(QStringLiteral("POPULATE_SNAPSHOT"), create);
        }
    }
}

void SnapshotWizardSteps::treeToFlows() {
    CachedDataSet &set = *dm_.cltdsTEMPORARY_FLOWS;
    set.open();
    while (set.rowCount() > 0)
        set.deleteRow(set.rowCount() - 1);
    static const QStringList names = {"SOURCE_SID", "SOURCE_TABLE_OWNER", "SOURCE_TABLE_NAME",
                                      "TARGET_SID", "TARGET_TABLE_OWNER", "TARGET_TABLE_NAME",
                                      "GROUP_NAME", "FLOW_CATEGORY",      "FLOW_NAME"};
    static const QStringList rest = {"CREATE_SNAPSHOT", "POPULATE_SNAPSHOT", "DATA_TABLESPACE",
                                     "INDEX_TABLESPACE", "SOURCE_SELECT_VIEW"};
    for (const QVariantMap &node : dm_.sdsTreeFlows) {
        if (node.value(QStringLiteral("TYPE")).toInt() != TdmStructureSnap::FlowNode)
            continue;
        const int row = set.appendRow();
        for (const QStringList *fields : {&names, &TdmStructureSnap::kSharedProperties, &rest})
            for (const QString &f : *fields)
                set.setValue(row, f, node.value(f));
        set.post();
    }
}

} // namespace nevral
