#pragma once

// Rows of a CSV file whose first line names the columns: fields separated by commas, a field
// in double quotes may hold commas, line breaks and doubled quotes. Column names are
// upper-cased; empty fields are left out of their row.

#include <QList>
#include <QVariantMap>

namespace nevralctl {

// Raises std::runtime_error naming the file when it cannot be read or a row is malformed.
QList<QVariantMap> readCsv(const QString &path);

} // namespace nevralctl
