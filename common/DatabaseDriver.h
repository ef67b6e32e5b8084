#pragma once

#include <QString>

namespace nevral {

// The Qt SQL driver the programs log in with: $NEVRAL_DB_DRIVER (QOCI for Qt's Oracle driver,
// QODBC for an Oracle ODBC driver), NEVDB — the embedded database — when unset.
QString DatabaseDriver();

} // namespace nevral
