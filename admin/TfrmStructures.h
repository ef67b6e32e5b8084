#pragma once

// The navigator window "Structures": the tree of the replication structures (groups,
// snapshots and materialized views by source, target, category and flow), loaded a level at
// a time when a node is selected, with Refresh, Delete Item, Start and Stop; and the list of
// the catalog's tables. Its database work runs on the repository connection's thread; rows
// come back to the tree on this window's thread.

#include "TreeItems.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace nevral {

class TdmMain;

class TfrmStructures : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStructures(TdmMain &dm, QWidget *parent = nullptr);

    // What the main window does for a node or a catalog entry.
    std::function<void(qint64 group, const QString &caption)> openGroupPage;
    std::function<void(qint64 flow)> openSnapshotFlowPage, openMViewFlowPage;
    std::function<void(int index)> openCatalogPage;
    // Where a failure the window itself keeps silent is told (the main window's status bar).
    std::function<void(const QString &message)> reportFailure;

    QTabWidget *pcStructures;
    QTreeWidget *tviewStructures;
    QListWidget *lboxCatalog;
    QAction *actRefresh, *actDeleteItem, *actStart, *actStop;

    void actRefreshExecute();
    void actDeleteItemExecute();
    // Loads the children of the selected node (the roots when none is selected).
    void LoadChildren();
    // Loads still pending (for tests and the benchmark).
    int loading() const { return loading_; }
    const TCustomTreeItem *itemOf(QTreeWidgetItem *node) const;

signals:
    void loaded(); // a load's rows are in the tree

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ClearTree();
    void addChildren(QTreeWidgetItem *parent, quint64 generation, const QList<QString> &texts,
                     const QList<std::shared_ptr<TCustomTreeItem>> &items);
    // Marks the flows among `parent`'s children that need attention (picture and tooltip).
    void markFlows(QTreeWidgetItem *parent, quint64 generation,
                   const QList<std::shared_ptr<TCustomTreeItem>> &items, const QStringList &marks);
    void switchSelected(bool start);
    void openSelected();
    void updateActions();

    TdmMain &dm_;
    QHash<QTreeWidgetItem *, std::shared_ptr<TCustomTreeItem>> items_;
    quint64 generation_ = 0;                    // a Refresh makes loads of the tree before it stale
    void loadChildrenOf(QTreeWidgetItem *node); // null: the roots
    static QString pathOf(QTreeWidgetItem *node); // the texts from the root down
    QSet<QString> restoreExpanded_;               // what a Refresh opens again as it reloads
    QString restoreCurrent_;
    int loading_ = 0;
};

} // namespace nevral
