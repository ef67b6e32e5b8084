#pragma once

#include <QSqlError>
#include <QString>

namespace nevral {

// What a failed statement or logon says to the user: the database's own message
// ("ORA-00942: table or view does not exist") unchanged, or Qt's text when the database gave
// none (a driver that could not be loaded, a connection never opened).
QString MessageOf(const QSqlError &error);

} // namespace nevral
