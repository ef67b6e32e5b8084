#include "StructureQueries.h"

#include "common/Errors.h"
#include "common/SqlMessage.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nevral {

namespace {

// The joins of a snapshot flow and of a materialized-view flow.
const QString J =
    QStringLiteral(" (flow$.source_sid = materialized_view$.source_sid) and "
                   " (flow$.source_mview# = materialized_view$.source_mview#) and "
                   " (materialized_view$.source_sid = snapshot$.source_sid) and "
                   " (materialized_view$.source_mview# = snapshot$.source_mview#) and "
                   " (flow$.target_sid = target_tab$.target_sid) and "
                   " (flow$.target_tab# = target_tab$.target_tab#)");
const QString M =
    QStringLiteral(" (flow$.source_sid = materialized_view$.source_sid) and "
                   " (flow$.source_mview# = materialized_view$.source_mview#) and "
                   " (flow$.target_sid = target_tab$.target_sid) and "
                   " (flow$.target_tab# = target_tab$.target_tab#) and "
                   " not exists "
                   "  ( select rowid from merival.snapshot$ "
                   "\t  where  "
                   "\t\t snapshot$.source_sid = materialized_view$.source_sid and "
                   "     snapshot$.source_mview# = materialized_view$.source_mview# ) ");
const QString kSnapshotTables = QStringLiteral(
    " merival.flow$,  merival.materialized_view$,  merival.snapshot$,  merival.target_tab$ where ");
const QString kMViewTables =
    QStringLiteral("  merival.flow$,  merival.materialized_view$,  merival.target_tab$ where ");

template <class Item> std::shared_ptr<Item> make(std::uint8_t kind) {
    return std::make_shared<Item>(kind);
}

// The columns of a result by name, looked up once (a name lookup per value would ask the
// driver for the whole record every time).
class Columns {
public:
    explicit Columns(const QSqlQuery &q) : record_(q.record()) {}
    int operator[](const char *name) const { return record_.indexOf(QString::fromLatin1(name)); }

private:
    QSqlRecord record_;
};

QString text(const QSqlQuery &q, const Columns &c, const char *field) {
    return q.value(c[field]).toString();
}

std::shared_ptr<TTreeItemFlow> flowItem(const QSqlQuery &q, const Columns &c, std::uint8_t kind) {
    auto f = make<TTreeItemFlow>(kind);
    f->setBranchCode(0);
    f->setSourceSid(text(q, c, "SOURCE_SID"));
    f->setTargetSid(text(q, c, "TARGET_SID"));
    f->setCategory(text(q, c, "FLOW_CATEGORY"));
    f->setFlowNumber(q.value(c["FLOW#"]).toInt());
    f->setFlowName(text(q, c, "FLOW_NAME"));
    return f;
}

} // namespace

std::vector<ChildNode> rootNodes() {
    return {{QStringLiteral("Groups"), make<TTreeItem>(kGroupsRoot)},
            {QStringLiteral("Snapshots"), make<TTreeItem>(kSnapshotsRoot)},
            {QStringLiteral("Materialized Views"), make<TTreeItem>(kMViewsRoot)}};
}

std::optional<ChildQuery> childQuery(const TCustomTreeItem &node) {
    switch (node.kind) {
    case kGroupsRoot:
        return ChildQuery{
            QStringLiteral("select group#, group_name from merival.group$ order by group_name"),
            {}};
    case kGroup:
        return ChildQuery{
            QStringLiteral("select group#, group_name, source_tab#, source_sid, target_sid, flow#, "
                           "flow_category, flow_name from santovel.rpl_flows where group# = ? "
                           "order by group_name, flow_category, flow_name"),
            {static_cast<const TTreeItemGroup &>(node).groupNumber}};
    case kSnapshotsRoot:
        return ChildQuery{QStringLiteral("select distinct source_sid from merival.snapshot$ "), {}};
    case kMViewsRoot:
        return ChildQuery{
            QStringLiteral("select distinct source_sid from merival.materialized_view$ where ") +
                M.mid(M.indexOf(QStringLiteral(" not exists"))),
            {}};
    case kSourceDatabase:
    case kTargetDatabase:
    case kCategory: {
        const auto &item = static_cast<const TTreeItemSourceSID &>(node);
        const bool snapshots = item.branchCode != kMViewsRoot;
        QString select =
            node.kind == kSourceDatabase
                ? QStringLiteral("select distinct flow$.source_sid, flow$.target_sid from ")
            : node.kind == kTargetDatabase
                ? QStringLiteral("select distinct flow$.source_sid, flow$.target_sid, "
                                 "flow$.flow_category from ")
                : QStringLiteral("select flow$.source_sid, flow$.target_sid, "
                                 "flow$.flow_category, flow$.flow_name, flow$.flow# from ");
        QString sql = select + (snapshots ? kSnapshotTables : kMViewTables) +
                      QStringLiteral(" (flow$.source_sid = ?) and ");
        QVariantList values{item.sourceSid};
        if (node.kind != kSourceDatabase) {
            sql += QStringLiteral(" (flow$.target_sid = ?) and ");
            values.append(static_cast<const TTreeItemTargetSID &>(node).targetSid);
        }
        if (node.kind == kCategory) {
            sql += QStringLiteral(" (flow$.flow_category = ?) and ");
            values.append(static_cast<const TTreeItemCategory &>(node).category);
        }
        return ChildQuery{sql + (snapshots ? J : M), values};
    }
    default:
        return std::nullopt; // a flow has no children
    }
}

std::vector<ChildNode> loadChildren(QSqlDatabase &db, const TCustomTreeItem &node) {
    const std::optional<ChildQuery> query = childQuery(node);
    if (!query)
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(query->sql);
    for (const QVariant &v : query->values)
        q.addBindValue(v);
    if (!ok || !q.exec())
        RaiseError(MessageOf(q.lastError()));
    const std::uint8_t branch = node.kind == kSnapshotsRoot || node.kind == kMViewsRoot
                                    ? node.kind
                                    : (node.kind >= kSourceDatabase && node.kind <= kCategory
                                           ? static_cast<const TTreeItem &>(node).branchCode
                                           : std::uint8_t(0));
    std::vector<ChildNode> children;
    const Columns c(q);
    while (q.next()) {
        switch (node.kind) {
        case kGroupsRoot: {
            auto g = make<TTreeItemGroup>(kGroup);
            g->setGroupNumber(q.value(0).toInt());
            g->setGroupName(q.value(1).toString());
            children.push_back({g->groupName, g});
            break;
        }
        case kGroup: {
            const bool snapshot = !q.value(c["SOURCE_TAB#"]).isNull();
            auto f = flowItem(q, c, snapshot ? kSnapshotFlow : kMViewFlow);
            children.push_back({f->category + QLatin1Char('.') + f->flowName + QLatin1Char('(') +
                                    f->sourceSid + QStringLiteral("->") + f->targetSid +
                                    QLatin1Char(')'),
                                f});
            break;
        }
        case kSnapshotsRoot:
        case kMViewsRoot:
        case kSourceDatabase:
        case kTargetDatabase: {
            const std::uint8_t kind = node.kind == kSourceDatabase   ? kTargetDatabase
                                      : node.kind == kTargetDatabase ? kCategory
                                                                     : kSourceDatabase;
            std::shared_ptr<TTreeItemSourceSID> item =
                kind == kSourceDatabase ? make<TTreeItemSourceSID>(kind)
                : kind == kTargetDatabase
                    ? std::shared_ptr<TTreeItemSourceSID>(make<TTreeItemTargetSID>(kind))
                    : std::shared_ptr<TTreeItemSourceSID>(make<TTreeItemCategory>(kind));
            item->setBranchCode(branch);
            item->setSourceSid(text(q, c, "SOURCE_SID"));
            QString shown = item->sourceSid;
            if (kind != kSourceDatabase) {
                auto *t = static_cast<TTreeItemTargetSID *>(item.get());
                t->setTargetSid(text(q, c, "TARGET_SID"));
                shown = t->targetSid;
            }
            if (kind == kCategory) {
                auto *cat = static_cast<TTreeItemCategory *>(item.get());
                cat->setCategory(text(q, c, "FLOW_CATEGORY"));
                shown = cat->category;
            }
            children.push_back({shown, item});
            break;
        }
        case kCategory: {
            auto f = flowItem(q, c, branch == kMViewsRoot ? kMViewFlow : kSnapshotFlow);
            children.push_back({f->flowName, f});
            break;
        }
        default:
            break;
        }
    }
    return children;
}

SwitchCall switchCallFor(const TCustomTreeItem &node) {
    SwitchCall call;
    switch (node.kind) {
    case kGroupsRoot:
        call.group = true;
        break;
    case kGroup:
        call.group = true;
        call.groupNumber = static_cast<const TTreeItemGroup &>(node).groupNumber;
        break;
    case kSnapshotsRoot:
        call.scope.type = QStringLiteral("S");
        break;
    case kMViewsRoot:
        call.scope.type = QStringLiteral("M");
        break;
    default: {
        const auto &item = static_cast<const TTreeItemSourceSID &>(node);
        const bool mview = node.kind == kMViewFlow ||
                           (node.kind != kSnapshotFlow && item.branchCode == kMViewsRoot);
        call.scope.type = mview ? QStringLiteral("M") : QStringLiteral("S");
        call.scope.sourceSid = item.sourceSid;
        if (node.kind >= kTargetDatabase)
            call.scope.targetSid = static_cast<const TTreeItemTargetSID &>(node).targetSid;
        if (node.kind >= kCategory)
            call.scope.flowCategory = static_cast<const TTreeItemCategory &>(node).category;
        if (node.kind == kSnapshotFlow || node.kind == kMViewFlow)
            call.scope.flow = static_cast<const TTreeItemFlow &>(node).flowNumber;
    }
    }
    return call;
}

void switchReplication(QSqlDatabase &db, const SwitchCall &call, bool start) {
    if (call.group)
        start ? kernel::StartReplicationGroup(db, call.groupNumber)
              : kernel::StopReplicationGroup(db, call.groupNumber);
    else
        start ? kernel::StartReplication(db, call.scope) : kernel::StopReplication(db, call.scope);
}

bool deleteWalkContinues(int selectedKind, int kind) {
    switch (selectedKind) {
    case kGroupsRoot:
        return kind == kGroup || kind == kSnapshotFlow || kind == kMViewFlow;
    case kGroup:
    case kCategory:
        return kind == kSnapshotFlow || kind == kMViewFlow;
    case kSnapshotsRoot:
        return kind >= kSourceDatabase && kind <= kSnapshotFlow;
    case kMViewsRoot:
        return (kind >= kSourceDatabase && kind <= kCategory) || kind == kMViewFlow;
    case kSourceDatabase:
        return (kind >= kTargetDatabase && kind <= kSnapshotFlow) || kind == kMViewFlow;
    case kTargetDatabase:
        return kind == kCategory || kind == kSnapshotFlow || kind == kMViewFlow;
    default:
        return false;
    }
}

bool deleteWalkDeletes(int selectedKind, int kind) {
    if (!deleteWalkContinues(selectedKind, kind))
        return false;
    if (selectedKind == kSnapshotsRoot)
        return kind == kSnapshotFlow;
    if (selectedKind == kMViewsRoot)
        return kind == kMViewFlow;
    return kind == kSnapshotFlow || kind == kMViewFlow;
}

} // namespace nevral
