#pragma once

// The materialized-view script: for one flow (a view over the select the administrator typed,
// a target table made from it, its catalog row and its job), every line as the wizard's
// generator writes it. The repository's name and the passwords come from the same source as
// the snapshot script's.

#include "SnapshotScriptWriter.h"

namespace nevral {

// The script's lines for `flow` (fields of TEMPORARY_FLOWS); its spool file is `fileName`
// with every ".sql" made ".log" (case-sensitive).
QStringList mviewScriptLines(SnapshotScriptSource &source, const QVariantMap &flow,
                             const QString &fileName);

// Writes them to `fileName` (owner-only, whole or not at all); nothing for an empty name.
void writeMViewScript(SnapshotScriptSource &source, const QVariantMap &flow,
                      const QString &fileName);

} // namespace nevral
