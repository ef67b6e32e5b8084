/*
 * Builds the navigator dock: a Structure tab holding a tool bar and a tree of repository items,
 * and a Catalog tab holding a list. The tree fills lazily. Selecting a node posts a query to the
 * repository connection's thread, and the rows come back through the application's event loop to
 * addChildren, which keeps one shared item per node in items_. A generation counter, bumped by
 * each ClearTree, lets late results from an earlier tree be dropped. Refresh records open branches
 * and the selected node by text path so they reload as their parents' children arrive. Opening,
 * starting, stopping and deleting act on the selected node's item, and pages and failures go out
 * through callbacks.
 */
#include "TfrmStructures.h"

#include "FlowStatus.h"
#include "StructureQueries.h"
#include "TdmMain.h"

#include "common/Errors.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace nevral {

namespace {
// Why each flow among the items needs attention (empty for the others): its job is broken
// or overdue, it has rows in error, or its source cannot be read. Read once for the lot.
QStringList flowMarks(QSqlDatabase &db, const QList<std::shared_ptr<TCustomTreeItem>> &items) {
    // Returns one mark per item, in the items' order. It returns an empty list when no item is a
    // flow or the health read fails, and callers treat an empty list as nothing to mark.
    QStringList marks;
    // The scope limits the health read to these flow numbers, so one query covers every flow among
    // the children.
    FlowScope scope;
    for (const auto &item : items)
        if (item->kind == kSnapshotFlow || item->kind == kMViewFlow)
            scope.only.insert(static_cast<const TTreeItemFlow &>(*item).flowNumber);
    if (scope.only.isEmpty())
        return marks;
    QList<FlowHealth> health;
    try {
        health = ReadFlowHealth(db, scope);
    } catch (const NevralError &) {
        return marks; // the tree is shown without marks rather than not at all
    }
    QHash<qint64, QString> why;
    for (const FlowHealth &h : std::as_const(health)) {
        QStringList reasons;
        if (!h.unreadable.isEmpty())
            reasons.append(QStringLiteral("%1 cannot be read: %2").arg(h.sourceSid, h.unreadable));
        // A broken or overdue job counts only while the flow is on. Rows in error and an
        // unreadable source count either way.
        if (h.on && h.broken)
            reasons.append(QStringLiteral("Its job is broken"));
        if (h.on && h.overdue)
            reasons.append(QStringLiteral("Its job is overdue by more than one interval"));
        if (h.errors > 0)
            reasons.append(QStringLiteral("%1 row(s) in error").arg(h.errors));
        // Several reasons share one tooltip, one per line. For example, a flow that is on, broken
        // and has 2 rows in error gets "Its job is broken", then "2 row(s) in error".
        if (!reasons.isEmpty())
            why.insert(h.flow, reasons.join(QLatin1Char('\n')));
    }
    // Non-flow items get an empty mark, and flows with no problem get value's empty default, so
    // the list has exactly one entry per item.
    for (const auto &item : items)
        marks.append(item->kind == kSnapshotFlow || item->kind == kMViewFlow
                         ? why.value(static_cast<const TTreeItemFlow &>(*item).flowNumber)
                         : QString());
    return marks;
}

// The cache is static and keyed by kind only. The first caller's style decides each icon; later
// callers' styles are never consulted.
QIcon pictureOf(const QWidget *w, int kind) {
    // Made once per picture: a tree of thousands of nodes shares them.
    static QHash<int, QIcon> made;
    if (const auto it = made.constFind(kind); it != made.constEnd())
        return *it;
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_DirIcon,
                                                      QStyle::SP_DirOpenIcon,
                                                      QStyle::SP_DriveHDIcon,
                                                      QStyle::SP_DriveNetIcon,
                                                      QStyle::SP_DriveNetIcon,
                                                      QStyle::SP_FileDialogListView,
                                                      QStyle::SP_FileIcon,
                                                      QStyle::SP_DriveCDIcon,
                                                      QStyle::SP_FileLinkIcon,
                                                      QStyle::SP_BrowserReload,
                                                      QStyle::SP_FileDialogDetailedView,
                                                      QStyle::SP_FileDialogContentsView,
                                                      QStyle::SP_TrashIcon,
                                                      QStyle::SP_MediaPlay,
                                                      QStyle::SP_MediaStop};
    // Kinds outside 0..14 are clamped but cached under their own kind. For example, 20 takes index
    // 14's icon and -1 index 0's.
    return made[kind] = w->style()->standardIcon(pictures[std::clamp(kind, 0, 14)]);
}
} // namespace

TfrmStructures::TfrmStructures(TdmMain &dm, QWidget *parent) : QWidget(parent), dm_(dm) {
    setWindowTitle(QStringLiteral("Structures"));
    tviewStructures = new QTreeWidget;
    tviewStructures->setHeaderHidden(true);
    tviewStructures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tviewStructures->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The filter turns Return and Enter into opening; see eventFilter.
    tviewStructures->installEventFilter(this);
    lboxCatalog = new QListWidget;
    lboxCatalog->addItems(
        {"Databases", "Apaches", "Descriptors", "Application Servers", "Services", "Users"});
    lboxCatalog->installEventFilter(this);

    // The picture number indexes pictureOf's table, e.g. 9 for Refresh and 12 for Delete.
    auto action = [this](const char *caption, const char *hint, int picture) {
        auto *a = new QAction(pictureOf(this, picture), QString::fromLatin1(caption), this);
        a->setToolTip(QString::fromLatin1(hint));
        a->setStatusTip(QString::fromLatin1(hint));
        return a;
    };
    actRefresh = action("Refresh", "Refresh Tree", 9);
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actDeleteItem = action("Delete Item", "Delete the Selected Item", 12);
    actDeleteItem->setShortcut(QKeySequence(Qt::Key_Delete));
    actStart = action("&Start", "Start Replication", 13);
    actStop = action("S&top", "Stop Replication", 14);
    // Keeps F5 and Delete to the navigator and its children, so Delete typed in a page elsewhere
    // in the window does not delete a tree item.
    for (QAction *a : {actRefresh, actDeleteItem, actStart, actStop})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actRefresh, &QAction::triggered, this, &TfrmStructures::actRefreshExecute);
    connect(actDeleteItem, &QAction::triggered, this, &TfrmStructures::actDeleteItemExecute);
    connect(actStart, &QAction::triggered, this, [this] { switchSelected(true); });
    connect(actStop, &QAction::triggered, this, [this] { switchSelected(false); });
    // The pop-up menu's order, then the tool bar's.
    tviewStructures->addActions({actDeleteItem, actRefresh, actStart, actStop});
    auto *bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addActions({actRefresh, actDeleteItem, actStart, actStop});
    // Added to the widget itself as well, so the shortcuts work anywhere inside the navigator, not
    // only over the tree.
    addActions({actRefresh, actDeleteItem, actStart, actStop});

    auto *structure = new QWidget;
    auto *structureLayout = new QVBoxLayout(structure);
    structureLayout->setContentsMargins(0, 0, 0, 0);
    structureLayout->addWidget(bar);
    structureLayout->addWidget(tviewStructures);
    pcStructures = new QTabWidget;
    pcStructures->setTabPosition(QTabWidget::South);
    pcStructures->addTab(structure, pictureOf(this, 10), QStringLiteral("Structure"));
    pcStructures->addTab(lboxCatalog, pictureOf(this, 11), QStringLiteral("Catalog"));
    pcStructures->setCurrentIndex(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcStructures);
    // Never narrower than its buttons and its two tabs: a dock the main window squeezed
    // would otherwise stay so and hide Stop and the Catalog tab.
    setMinimumWidth(std::max(bar->sizeHint().width(), pcStructures->tabBar()->sizeHint().width()));

    // Selecting a node refreshes the actions and loads that node's children, so the tree grows one
    // level per selection.
    connect(tviewStructures, &QTreeWidget::currentItemChanged, this, [this] {
        updateActions();
        LoadChildren();
    });
    connect(tviewStructures, &QTreeWidget::itemDoubleClicked, this, [this] { openSelected(); });
    // The double-clicked row is current, but the callback may be unset.
    connect(lboxCatalog, &QListWidget::itemDoubleClicked, this, [this] {
        if (lboxCatalog->currentRow() >= 0 && openCatalogPage)
            openCatalogPage(lboxCatalog->currentRow());
    });
    connect(&dm_.SQLConnectionSantovel, &RepositoryConnection::openChanged, this,
            &TfrmStructures::updateActions);
    updateActions();
}

const TCustomTreeItem *TfrmStructures::itemOf(QTreeWidgetItem *node) const {
    const auto it = items_.find(node);
    return it == items_.end() ? nullptr : it->get();
}

void TfrmStructures::updateActions() {
    const bool open = dm_.SQLConnectionSantovel.isOpen();
    actRefresh->setEnabled(open);
    lboxCatalog->setEnabled(open); // the catalog list only while connected
    actDeleteItem->setEnabled(open);
    // Start and Stop need a selected node as well as an open connection.
    const bool selected = open && tviewStructures->currentItem();
    actStart->setEnabled(selected);
    actStop->setEnabled(selected);
}

void TfrmStructures::ClearTree() {
    const QSignalBlocker quiet(tviewStructures); // clearing loads nothing
    tviewStructures->clear();
    items_.clear();
    // Bumping the generation makes every load still in flight from the old tree drop its rows in
    // addChildren and markFlows.
    ++generation_;
    updateActions();
}

// Joins node texts from the root down with a unit separator, so root A with child B gives A,
// separator, B; a null node gives an empty string. Paths identify nodes across a Refresh, so
// siblings with the same text share one path.
QString TfrmStructures::pathOf(QTreeWidgetItem *node) {
    QStringList texts;
    for (; node; node = node->parent())
        texts.prepend(node->text(0));
    return texts.join(QLatin1Char('\x1f'));
}

void TfrmStructures::actRefreshExecute() {
    if (!dm_.SQLConnectionSantovel.isOpen())
        return;
    // The branches that were open and the selected node come back where they still exist:
    // each is loaded again as its parent's children arrive.
    restoreExpanded_.clear();
    // Every expanded node is recorded, even under a collapsed parent, so a deeper branch returns
    // when its parent does.
    for (QTreeWidgetItemIterator it(tviewStructures); *it; ++it)
        if ((*it)->isExpanded())
            restoreExpanded_.insert(pathOf(*it));
    restoreCurrent_ = pathOf(tviewStructures->currentItem());
    ClearTree();
    // After ClearTree no node is current, so this loads the root nodes.
    LoadChildren();
}

void TfrmStructures::LoadChildren() {
    loadChildrenOf(tviewStructures->currentItem());
}

void TfrmStructures::loadChildrenOf(QTreeWidgetItem *node) {
    // The generation at request time travels with the result, so addChildren can tell whether a
    // ClearTree came in between.
    const quint64 generation = generation_;
    // A null node means the top level. Root nodes come from rootNodes without a query and are
    // added at once.
    if (!node) {
        QList<QString> texts;
        QList<std::shared_ptr<TCustomTreeItem>> items;
        for (ChildNode &root : rootNodes()) {
            texts.append(root.text);
            items.append(root.item);
        }
        addChildren(nullptr, generation, texts, items);
        return;
    }
    const std::shared_ptr<TCustomTreeItem> item = items_.value(node);
    if (!item || node->childCount() > 0 || !childQuery(*item))
        return; // loaded once until the next Refresh; flows have no children
    // The query runs on the connection's thread; its rows come back here.
    ++loading_;
    // QPointer lets both callbacks notice that the navigator was deleted while the query ran, and
    // then do nothing.
    QPointer<TfrmStructures> self(this);
    // This lambda gets the connection's database and touches no widget. Its results go back to the
    // application thread through qApp.
    dm_.SQLConnectionSantovel.post([self, node, item, generation](QSqlDatabase &db) {
        QList<QString> texts;
        QList<std::shared_ptr<TCustomTreeItem>> items;
        QString failure;
        try {
            for (ChildNode &c : loadChildren(db, *item)) {
                texts.append(c.text);
                items.append(c.item);
            }
        } catch (const NevralError &e) {
            failure = e.message();
        }
        // node is a raw pointer, used only after addChildren finds it still in items_ and the
        // generation unchanged.
        QMetaObject::invokeMethod(qApp, [self, node, generation, texts, items, failure] {
            if (!self)
                return;
            --self->loading_;
            if (!failure.isEmpty() && self->reportFailure)
                self->reportFailure(failure); // the node stays without children
            if (failure.isEmpty())
                self->addChildren(node, generation, texts, items);
            // Emitted on failure as well, so a listener hears whenever a request ended.
            emit self->loaded();
        });
        if (!failure.isEmpty())
            return;
        // The flows' marks come after the flows: reading their health must not hold up the
        // tree (the next request on the connection is this one).
        const QStringList marks = flowMarks(db, items);
        // An empty list means there was no flow or no health, so nothing is sent back.
        if (marks.isEmpty())
            return;
        QMetaObject::invokeMethod(qApp, [self, node, generation, items, marks] {
            if (self)
                self->markFlows(node, generation, items, marks);
        });
    });
}

void TfrmStructures::addChildren(QTreeWidgetItem *parent, quint64 generation,
                                 const QList<QString> &texts,
                                 const QList<std::shared_ptr<TCustomTreeItem>> &items) {
    // Dropped when the generation moved on, the parent left items_, or the parent already got
    // children from another request. For example, if the same node is selected twice before its
    // first load returns, only the first answer is kept.
    if (generation != generation_ || (parent && !items_.contains(parent)) ||
        (parent && parent->childCount() > 0))
        return; // the tree changed since the load began
    // Made apart and added at once: the view hears of one insertion, not of one per row.
    QList<QTreeWidgetItem *> children;
    children.reserve(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        auto *child = new QTreeWidgetItem(QStringList{texts[i]});
        child->setIcon(0, pictureOf(this, items[i]->kind));
        // items_ holds the shared item per node. itemOf and items_.value look it up for every
        // action on a node.
        items_.insert(child, items[i]);
        children.append(child);
    }
    if (parent)
        parent->addChildren(children);
    else
        tviewStructures->addTopLevelItems(children);
    // Re-expanded only now that its children exist.
    if (parent && restoreExpanded_.contains(pathOf(parent)))
        parent->setExpanded(true);
    // Each child that was expanded before the Refresh loads its own children, and that load
    // re-expands it, repeating down the saved branches.
    for (QTreeWidgetItem *child : std::as_const(children)) {
        const QString path = pathOf(child);
        if (restoreExpanded_.contains(path))
            loadChildrenOf(child);
        // setCurrentItem fires currentItemChanged, which also updates the actions and loads that
        // node's children.
        if (!restoreCurrent_.isEmpty() && path == restoreCurrent_)
            tviewStructures->setCurrentItem(child);
    }
    // Only the top level emits here; child loads emit loaded from the queued callback instead.
    if (!parent)
        emit loaded();
}

void TfrmStructures::markFlows(QTreeWidgetItem *parent, quint64 generation,
                               const QList<std::shared_ptr<TCustomTreeItem>> &items,
                               const QStringList &marks) {
    // Marks for a parent that a Refresh replaced are ignored.
    if (generation != generation_ || !items_.contains(parent))
        return; // the tree changed since the load began
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
        // indexOf compares the shared pointers, so each child finds its own mark whatever the
        // children's order.
        const int at = int(items.indexOf(items_.value(child)));
        if (at < 0 || marks.value(at).isEmpty())
            continue;
        child->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxWarning));
        child->setToolTip(0, marks[at]);
    }
}

// The switch runs on the connection's thread. Only a failure comes back, as a report through
// reportFailure.
void TfrmStructures::switchSelected(bool start) {
    QTreeWidgetItem *node = tviewStructures->currentItem();
    const std::shared_ptr<TCustomTreeItem> item = items_.value(node);
    if (!item)
        return; // nothing selected: nothing called
    const SwitchCall call = switchCallFor(*item);
    QPointer<TfrmStructures> self(this);
    dm_.SQLConnectionSantovel.post([self, call, start](QSqlDatabase &db) {
        try {
            switchReplication(db, call, start);
        } catch (const NevralError &e) {
            const QString message = e.message();
            QMetaObject::invokeMethod(qApp, [self, message] {
                if (self && self->reportFailure)
                    self->reportFailure(message);
            });
        }
    });
}

void TfrmStructures::actDeleteItemExecute() {
    QTreeWidgetItem *node = tviewStructures->currentItem();
    const TCustomTreeItem *selected = itemOf(node);
    if (!selected)
        return;
    // Yes keeps the target objects and No drops them; Cancel or closing the box does nothing.
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Confirm"), QStringLiteral("Do not Drop Target Object(s)?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    const bool dropTargets = answer == QMessageBox::No;
    // Deletes one flow in the repository, then forgets its item and deletes its node, which also
    // removes it from the tree.
    auto deleteNode = [&](QTreeWidgetItem *flowNode) {
        const auto &flow = static_cast<const TTreeItemFlow &>(*items_.value(flowNode));
        dm_.DeleteFlow(flow.flowNumber, dropTargets);
        items_.remove(flowNode);
        delete flowNode;
    };
    try {
        // A selected flow deletes itself. Any other node deletes the flows deleteWalkDeletes picks
        // below it, in tree order.
        if (selected->kind == kSnapshotFlow || selected->kind == kMViewFlow) {
            deleteNode(node);
        } else {
            const int kind = selected->kind;
            QTreeWidgetItemIterator it(node);
            ++it; // from the node's first child, in tree order
            // The walk stops at the first node for which deleteWalkContinues is false. The
            // iterator moves on before a visited node is deleted, so it never points at a freed
            // node.
            while (*it && deleteWalkContinues(kind, itemOf(*it)->kind)) {
                QTreeWidgetItem *visited = *it;
                ++it;
                if (deleteWalkDeletes(kind, itemOf(visited)->kind))
                    deleteNode(visited);
            }
        }
    } catch (const NevralError &e) {
        QMessageBox::critical(this, QStringLiteral("Error"), e.message());
        return; // the flow's node stays, and no Refresh runs
    }
    // After a successful delete the whole tree reloads, keeping open branches and the selection
    // where they survive.
    actRefreshExecute();
}

void TfrmStructures::openSelected() {
    QTreeWidgetItem *node = tviewStructures->currentItem();
    const TCustomTreeItem *item = itemOf(node);
    if (!item)
        return;
    // A wait cursor while the page is built, since the main window opens flows and groups
    // synchronously inside these callbacks.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    if (item->kind == kSnapshotFlow && openSnapshotFlowPage)
        openSnapshotFlowPage(static_cast<const TTreeItemFlow *>(item)->flowNumber);
    else if (item->kind == kMViewFlow && openMViewFlowPage)
        openMViewFlowPage(static_cast<const TTreeItemFlow *>(item)->flowNumber);
    else if (item->kind == kGroup && openGroupPage)
        openGroupPage(static_cast<const TTreeItemGroup *>(item)->groupNumber, node->text(0));
    QApplication::restoreOverrideCursor();
}

bool TfrmStructures::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return and Enter are swallowed in both watched widgets even when nothing opens, e.g.
            // with no catalog row selected.
            if (watched == tviewStructures)
                openSelected();
            else if (watched == lboxCatalog && lboxCatalog->currentRow() >= 0 && openCatalogPage)
                openCatalogPage(lboxCatalog->currentRow());
            return true; // swallowed
        }
    }
    // Every other event goes on to the watched widget as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace nevral
