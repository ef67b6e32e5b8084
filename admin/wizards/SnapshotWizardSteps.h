#pragma once

// What the snapshot wizard's Next button does on each page, apart from the window: the pairs
// chosen to the tables offered, the tables chosen to the flow tree (with the default row's
// properties), the tree to the flows stored for the script writer.

#include <QDateTime>
#include <QStringList>

namespace nevral {

class TdmStructureSnap;

class SnapshotWizardSteps {
public:
    explicit SnapshotWizardSteps(TdmStructureSnap &dm) : dm_(dm) {}

    // The catalog tables the Catalog button selects, as items of the table list.
    static const QStringList kCatalogTables;
    // "SOURCE -> TARGET" per pair the data module offers.
    QStringList pairItems() const;
    // The query of the tables with a primary key of the given source databases.
    static QString tablesQuery(const QStringList &sources);
    // The script's base name: "SnapshotScript(dd.mm.yyyy_hh.nn.ss)".
    static QString baseName(const QDateTime &when);

    // Page 0 to 1: the checked pair items become the chosen pairs; returns the items of the
    // table list ("OWNER;TABLE").
    QStringList pairsToTables(const QStringList &checkedPairs);
    // Page 1 to 2: a fresh row of default properties.
    void tablesToDefaults();
    // Page 2 to 3: the flow tree of the chosen pairs and the selected table items; a table
    // missing on its target gets Create and Populate Snapshot.
    void defaultsToTree(const QStringList &selectedTables);
    // Page 3 to 4: every flow node stored as a flow (each written at once).
    void treeToFlows();

private:
    TdmStructureSnap &dm_;
};

} // namespace nevral
