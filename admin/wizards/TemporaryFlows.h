#pragma once

// The work table SANTOVEL.TEMPORARY_FLOWS as both wizards edit it: its fields with the values
// a new row takes and the entry rules of typed names, and the rule that names a flow's source
// view once what the name depends on is there.

#include "admin/CachedDataSet.h"

#include <functional>

namespace nevral {

enum class FlowKind { Snapshot, MView };

QList<FieldDef> temporaryFlowFields(FlowKind kind);

// The fields whose change names the source view again.
extern const QStringList kViewNameInputs;

// When none of SOURCE_SID, SOURCE_MVIEW_VIEW_OWNER, TARGET_SID, TARGET_TABLE_OWNER,
// FLOW_CATEGORY and FLOW_NAME is empty, SOURCE_MVIEW_VIEW_NAME becomes GET_NAME's
// "SOURCE_MVIEW#" for them (the flow's category and name as the object); else nothing.
void deriveSourceViewName(CachedDataSet &set, int row,
                          const std::function<QString(const QStringList &)> &getName);

} // namespace nevral
