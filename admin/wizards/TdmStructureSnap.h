#pragma once

// The snapshot wizard's data module: the lists the wizard offers (database pairs, tables with
// a primary key, job intervals, tablespaces), its working lists (the chosen pairs, the flow
// tree, the row of default properties), the flows to generate in SANTOVEL.TEMPORARY_FLOWS
// (written back at once), and the kernel calls the wizard and the script writer need. No
// widgets: the wizard window, nevralctl and the tests drive it alike.

#include "admin/CachedDataSet.h"
#include "admin/LookupList.h"

#include <QObject>
#include <QVariantMap>
#include <vector>

namespace nevral {

class RepositoryConnection;

class TdmStructureSnap : public QObject {
    Q_OBJECT
public:
    explicit TdmStructureSnap(RepositoryConnection &connection, QObject *parent = nullptr);

    // The twelve properties a flow shares with the group nodes above it in the tree.
    static const QStringList kSharedProperties;
    // A tree node's kinds.
    enum NodeType { SourceNode = 0, TargetNode = 1, OwnerNode = 2, FlowNode = 3 };

    LookupList sdsSIDS;
    LookupList sdsTables; // its query is set by the wizard (pairs to tables)
    LookupList sdsJobsIntervals;
    LookupList sdsTablespaces;

    // Working lists, never written to the database.
    struct Pair {
        QString source, target;
    };
    QList<Pair> sdsFlows;                  // the database pairs chosen
    QVariantMap sdsTemporaryFlows;         // the row of default properties
    std::vector<QVariantMap> sdsTreeFlows; // the flow tree, in ID order

    CachedDataSet *cltdsTEMPORARY_FLOWS;

    RepositoryConnection &connection() { return connection_; }
    // Reads the lists the wizard offers first (pairs, intervals, tablespaces).
    void DataModuleCreate();
    // The defaults a new default row takes.
    static QVariantMap newDefaults();

    QString GetDbName();
    QString GetName(const QStringList &arguments); // the empty name on a failure
    bool IsThereObject(const QString &sid, const QString &owner, const QString &name,
                       const QString &type);
    void LoadColumnList(const QString &statement, QStringList &list);

    // A tree node's value: typed text of the name fields is stored in upper case; ticking
    // CREATE_SNAPSHOT shows the tablespaces of the node's target database.
    void setTreeValue(int node, const QString &field, const QVariant &value, bool typed);
    // The tablespace list shows those of that database (over the link named after it).
    void showTargetTablespaces(const QString &sid);
    // Posts a tree node: a group node hands the properties it was given to the flows below
    // it and keeps none itself.
    void postTreeNode(int node);

    // The stored snapshot flows (rows with a source table), as the script writer reads them.
    QList<QVariantMap> temporaryFlows() const;
    // Replaces every stored flow by these (each row's values as typed: the entry rules
    // apply; FLOW_NAME set last so that the object names are derived). Returns how many the
    // database refused; a refused value's reason, or a flow without its databases or
    // tables, is raised as NevralError before anything is changed.
    int replaceTemporaryFlows(const QList<QVariantMap> &rows);

private:
    void deriveNames(int row, const QString &field); // rules N1 and N2
    RepositoryConnection &connection_;
    bool propagating_ = false;
};

} // namespace nevral
