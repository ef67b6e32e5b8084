#include "DatabaseDriver.h"

namespace nevral {

QString DatabaseDriver() {
    const QString driver = qEnvironmentVariable("NEVRAL_DB_DRIVER").trimmed().toUpper();
    return driver.isEmpty() ? QStringLiteral("NEVDB") : driver;
}

} // namespace nevral
