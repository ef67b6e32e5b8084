#include "Fields.h"

namespace nevdb {

QMetaType metaTypeOf(const ColumnInfo &c) {
    const QString &t = c.dataType;
    if (t == QLatin1String("NUMBER")) {
        if (c.scale == 0 && c.precision >= 1 && c.precision <= 18)
            return QMetaType(QMetaType::LongLong);
        return QMetaType(QMetaType::Double);
    }
    if (t == QLatin1String("FLOAT") || t.startsWith(QLatin1String("BINARY_")))
        return QMetaType(QMetaType::Double);
    if (t == QLatin1String("DATE") || t == QLatin1String("TIMESTAMP"))
        return QMetaType(QMetaType::QDateTime);
    if (t == QLatin1String("BLOB") || t == QLatin1String("RAW") || t == QLatin1String("LONG RAW"))
        return QMetaType(QMetaType::QByteArray);
    return QMetaType(QMetaType::QString);
}

QSqlField fieldOf(const ColumnInfo &c, const QString &name, const QString &table) {
    QSqlField f(name, metaTypeOf(c), table);
    f.setLength(c.dataType == QLatin1String("NUMBER") ? (c.precision < 0 ? 38 : c.precision)
                                                      : c.length);
    f.setPrecision(c.scale < 0 ? 0 : c.scale);
    f.setRequiredStatus(c.nullable ? QSqlField::Optional : QSqlField::Required);
    if (!c.defaultText.isEmpty())
        f.setDefaultValue(c.defaultText);
    return f;
}

} // namespace nevdb
