#include "TemporaryFlows.h"

namespace nevral {

namespace {

FieldDef field(const char *name, QVariant initial = QVariant(), bool key = false) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.initial = std::move(initial);
    f.key = key;
    return f;
}

// A name the administrator types: upper case, and no quote (it is written into scripts).
FieldDef typedName(const char *name, bool key = false) {
    FieldDef f = field(name, QVariant(), key);
    f.upperCaseTyped = true;
    f.noQuotes = true;
    return f;
}

const QString kBastrego = QStringLiteral("BASTREGO");

} // namespace

QList<FieldDef> temporaryFlowFields(FlowKind kind) {
    FieldDef targetOwner = field("TARGET_TABLE_OWNER", QVariant(), true);
    targetOwner.noQuotes = true;
    // The snapshot wizard's objects on the source belong to BASTREGO from the start; a
    // materialized-view flow has none of them.
    const QVariant objectOwner = kind == FlowKind::Snapshot ? QVariant(kBastrego) : QVariant();
    QList<FieldDef> fields = {field("SOURCE_SID", QVariant(), true),
                              field("TARGET_SID", QVariant(), true),
                              typedName("GROUP_NAME"),
                              typedName("FLOW_CATEGORY"),
                              typedName("FLOW_NAME"),
                              field("SOURCE_MVIEW_VIEW_OWNER", kBastrego, true),
                              field("SOURCE_MVIEW_VIEW_NAME", QVariant(), true),
                              field("SOURCE_TABLE_OWNER"),
                              field("SOURCE_TABLE_NAME"),
                              targetOwner,
                              typedName("TARGET_TABLE_NAME", true),
                              field("SOURCE_FLOW_TEMP_VIEW_OWNER", objectOwner),
                              field("SOURCE_FLOW_TEMP_VIEW_NAME"),
                              field("TARGET_FLOW_TEMP_TABLE_OWNER", objectOwner),
                              field("TARGET_FLOW_TEMP_TABLE_NAME"),
                              field("FLOW_FLAG_ON_OFF", 1),
                              field("FLOW_COMMIT_BLOCK", 32),
                              field("FLOW_MAX_TRANSACTION", 1024),
                              field("SNAP_PARALLEL_DEGREED", 1),
                              field("SOURCE_SNAP_LOG_TABLE_OWNER", objectOwner),
                              field("SOURCE_SNAP_LOG_TABLE_NAME"),
                              field("SNAP_TYPE", QStringLiteral("F")),
                              field("SNAP_FLAG_TRUNCATE", 0),
                              field("SNAP_FLAG_UPDATE", 1),
                              field("SNAP_FLAG_INSERT", 1),
                              field("SNAP_FLAG_DELETE", 1),
                              field("SNAP_FLAG_DELETE_LOG", 1),
                              field("TRANSACTION_VOLUME", QStringLiteral("S")),
                              field("INTERVAL", QStringLiteral("SYSDATE + 1/24")),
                              field("CREATE_SNAPSHOT", 0),
                              field("POPULATE_SNAPSHOT", 0),
                              field("DATA_TABLESPACE"),
                              field("INDEX_TABLESPACE"),
                              field("SOURCE_SELECT_VIEW")};
    if (kind == FlowKind::MView)
        fields << field("CROSS_FLOW") << field("REPLICATION_CATALOG", 0);
    return fields;
}

const QStringList kViewNameInputs = {"SOURCE_SID", "SOURCE_MVIEW_VIEW_OWNER", "FLOW_CATEGORY",
                                     "FLOW_NAME"};

void deriveSourceViewName(CachedDataSet &set, int row,
                          const std::function<QString(const QStringList &)> &getName) {
    auto v = [&](const char *f) { return set.value(row, QString::fromLatin1(f)).toString(); };
    for (const char *f : {"SOURCE_SID", "SOURCE_MVIEW_VIEW_OWNER", "TARGET_SID",
                          "TARGET_TABLE_OWNER", "FLOW_CATEGORY", "FLOW_NAME"})
        if (v(f).isEmpty())
            return;
    set.setValue(row, QStringLiteral("SOURCE_MVIEW_VIEW_NAME"),
                 getName({v("SOURCE_SID"), v("SOURCE_MVIEW_VIEW_OWNER"), QString(), v("TARGET_SID"),
                          v("TARGET_TABLE_OWNER"), v("TARGET_TABLE_NAME"), v("FLOW_CATEGORY"),
                          v("FLOW_NAME"), QStringLiteral("SOURCE_MVIEW#")}));
}

} // namespace nevral
