#pragma once

// What a node of the navigator's tree stands for: its kind (which is also its picture) and
// the values its children, its start and stop and its page are found with.

#include <QString>
#include <cstdint>

namespace nevral {

// The kinds of nodes, equal to their pictures.
enum TreeKind : std::uint8_t {
    kGroupsRoot = 0,
    kGroup = 1,
    kSnapshotsRoot = 2,
    kSourceDatabase = 3,
    kTargetDatabase = 4,
    kCategory = 5,
    kSnapshotFlow = 6,
    kMViewsRoot = 7,
    kMViewFlow = 8,
};

class TCustomTreeItem {
public:
    explicit TCustomTreeItem(std::uint8_t aKind) : kind(aKind) {}
    virtual ~TCustomTreeItem() = default;
    const std::uint8_t kind;
};

class TTreeItem : public TCustomTreeItem {
public:
    using TCustomTreeItem::TCustomTreeItem;
    void setBranchCode(std::uint8_t v) { branchCode = v; }
    std::uint8_t branchCode = 0; // 2 under "Snapshots", 7 under "Materialized Views"
};

class TTreeItemGroup : public TCustomTreeItem {
public:
    using TCustomTreeItem::TCustomTreeItem;
    void setGroupNumber(std::int32_t v) { groupNumber = v; }
    void setGroupName(const QString &v) { groupName = v; }
    std::int32_t groupNumber = 0;
    QString groupName;
};

class TTreeItemSourceSID : public TTreeItem {
public:
    using TTreeItem::TTreeItem;
    void setSourceSid(const QString &v) { sourceSid = v; }
    QString sourceSid;
};

class TTreeItemTargetSID : public TTreeItemSourceSID {
public:
    using TTreeItemSourceSID::TTreeItemSourceSID;
    void setTargetSid(const QString &v) { targetSid = v; }
    QString targetSid;
};

class TTreeItemCategory : public TTreeItemTargetSID {
public:
    using TTreeItemTargetSID::TTreeItemTargetSID;
    void setCategory(const QString &v) { category = v; }
    QString category;
};

class TTreeItemFlow : public TTreeItemCategory {
public:
    using TTreeItemCategory::TTreeItemCategory;
    void setFlowNumber(std::int32_t v) { flowNumber = v; }
    void setFlowName(const QString &v) { flowName = v; }
    std::int32_t flowNumber = 0;
    QString flowName;
};

} // namespace nevral
