#pragma once

// The navigator's database work, apart from its window: which query loads a node's
// children and which children its rows give, which kernel call starts or stops a node, and
// which nodes a deletion walks over. Values reach the database as bind variables, so a
// category or SID with an apostrophe loads like any other.

#include "TreeItems.h"

#include "kernel/KernelCalls.h"

#include <QSqlDatabase>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace nevral {

struct ChildQuery {
    QString sql;
    QVariantList values; // bound in order
};

struct ChildNode {
    QString text;
    std::shared_ptr<TCustomTreeItem> item;
};

// The three roots, in their order.
std::vector<ChildNode> rootNodes();
// The query that loads the children of a node; none for a flow.
std::optional<ChildQuery> childQuery(const TCustomTreeItem &node);
// Runs the node's query on the connection and makes its children, in the order the rows
// come (raises NevralError with the database's message when the query fails).
std::vector<ChildNode> loadChildren(QSqlDatabase &db, const TCustomTreeItem &node);

// Start and Stop: the group procedure with a group number, or the replication procedure
// with a scope.
struct SwitchCall {
    bool group = false;
    QVariant groupNumber;
    kernel::ReplicationScope scope;
};
SwitchCall switchCallFor(const TCustomTreeItem &node);
void switchReplication(QSqlDatabase &db, const SwitchCall &call, bool start);

// Delete Item: whether the walk from a node of `selectedKind` goes on over a node of `kind`,
// and whether that node's flow is deleted.
bool deleteWalkContinues(int selectedKind, int kind);
bool deleteWalkDeletes(int selectedKind, int kind);

} // namespace nevral
