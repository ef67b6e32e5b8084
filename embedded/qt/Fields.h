#pragma once

#include "embedded/catalog/Dictionary.h"

#include <QMetaType>
#include <QSqlField>

namespace nevdb {

// The Qt type of a column: NUMBER with scale 0 and up to 18 digits as qlonglong, other
// numbers as double, DATE as QDateTime, binary as QByteArray, the rest as QString.
QMetaType metaTypeOf(const ColumnInfo &c);

// The field of a record: name, type, length (precision for numbers), scale, required.
QSqlField fieldOf(const ColumnInfo &c, const QString &name, const QString &table);

} // namespace nevdb
