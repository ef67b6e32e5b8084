#include "SqlMessage.h"

namespace nevral {

QString MessageOf(const QSqlError &error) {
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace nevral
