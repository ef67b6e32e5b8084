// The dictionary rows that ALTER TABLE changes: columns, constraints and the indexes that
// enforce them, names.
#include "Dictionary.h"

namespace nevdb {

namespace {
QVariant orNull(int v) {
    return v < 0 ? QVariant() : QVariant(v);
}
} // namespace

std::optional<qint64> Dictionary::constraintNamed(qint64 tableId, const QString &name) {
    const QVariant id = db_.scalar(
        sql(QStringLiteral(R"(SELECT "CON#" FROM "SYS.CDEF$" WHERE "OBJ#" = ? AND "NAME" = ?)")),
        {tableId, name});
    return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
}

std::optional<qint64> Dictionary::primaryKeyOf(qint64 tableId) {
    const QVariant id = db_.scalar(
        sql(QStringLiteral(R"(SELECT "CON#" FROM "SYS.CDEF$" WHERE "OBJ#" = ? AND "TYPE" = 'P')")),
        {tableId});
    return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
}

QStringList Dictionary::constraintColumns(qint64 constraintId) {
    SqliteStatement s(
        db_,
        sql(QStringLiteral(R"(SELECT "NAME" FROM "SYS.CCOL$" WHERE "CON#" = ? ORDER BY "POS#")")));
    s.bind(1, constraintId);
    QStringList names;
    while (s.step())
        names.append(s.value(0).toString());
    return names;
}

std::optional<qint64> Dictionary::keyWithColumns(qint64 tableId, const QStringList &columns) {
    SqliteStatement s(
        db_, sql(QStringLiteral(
                 R"(SELECT "CON#" FROM "SYS.CDEF$" WHERE "OBJ#" = ? AND "TYPE" IN ('P', 'U'))")));
    s.bind(1, tableId);
    std::vector<qint64> keys;
    while (s.step())
        keys.push_back(s.value(0).toLongLong());
    for (qint64 key : keys)
        if (constraintColumns(key) == columns)
            return key;
    return std::nullopt;
}

std::vector<qint64> Dictionary::constraintsOnColumn(qint64 tableId, const QString &column) {
    SqliteStatement s(
        db_, sql(QStringLiteral(
                 R"(SELECT DISTINCT "CON#" FROM "SYS.CCOL$" WHERE "OBJ#" = ? AND "NAME" = ?)")));
    s.bindAll({tableId, column});
    std::vector<qint64> ids;
    while (s.step())
        ids.push_back(s.value(0).toLongLong());
    return ids;
}

std::vector<std::pair<qint64, qint64>> Dictionary::referencingConstraints(qint64 keyId) {
    SqliteStatement s(
        db_, sql(QStringLiteral(R"(SELECT "CON#", "OBJ#" FROM "SYS.CDEF$" WHERE "R_CON#" = ?)")));
    s.bind(1, keyId);
    std::vector<std::pair<qint64, qint64>> found;
    while (s.step())
        found.emplace_back(s.value(0).toLongLong(), s.value(1).toLongLong());
    return found;
}

void Dictionary::dropConstraint(qint64 tableId, qint64 constraintId) {
    const QString name =
        db_.scalar(sql(QStringLiteral(R"(SELECT "NAME" FROM "SYS.CDEF$" WHERE "CON#" = ?)")),
                   {constraintId})
            .toString();
    const QVariant index = db_.scalar(
        sql(QStringLiteral(
            R"(SELECT i."OBJ#" FROM "SYS.IND$" i JOIN "SYS.OBJ$" o ON o."OBJ#" = i."OBJ#" WHERE i."BO#" = ? AND o."NAME" = ?)")),
        {tableId, name});
    if (!index.isNull())
        dropIndex(index.toLongLong());
    dropConstraintRows(constraintId);
}

void Dictionary::dropConstraintRows(qint64 constraintId) {
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.CCOL$" WHERE "CON#" = ?)")), {constraintId});
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.CDEF$" WHERE "CON#" = ?)")), {constraintId});
}

void Dictionary::setConstraintEnabled(qint64 constraintId, bool enabled) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.CDEF$" SET "STATUS" = ? WHERE "CON#" = ?)")),
               {enabled ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED"), constraintId});
}

void Dictionary::changeColumnType(qint64 tableId, const ColumnInfo &c) {
    db_.scalar(
        sql(QStringLiteral(
            R"(UPDATE "SYS.COL$" SET "DATA_TYPE" = ?, "DATA_LENGTH" = ?, "DATA_PRECISION" = ?, "DATA_SCALE" = ? WHERE "OBJ#" = ? AND "NAME" = ?)")),
        {c.dataType, c.length, orNull(c.precision), orNull(c.scale), tableId, c.name});
}

void Dictionary::setColumnDefault(qint64 tableId, const QString &column,
                                  const QString &defaultText) {
    db_.scalar(sql(QStringLiteral(
                   R"(UPDATE "SYS.COL$" SET "DATA_DEFAULT" = ? WHERE "OBJ#" = ? AND "NAME" = ?)")),
               {defaultText, tableId, column});
}

void Dictionary::setColumnNotNull(qint64 tableId, const QString &column) {
    db_.scalar(sql(QStringLiteral(
                   R"(UPDATE "SYS.COL$" SET "NULLABLE" = 'N' WHERE "OBJ#" = ? AND "NAME" = ?)")),
               {tableId, column});
}

void Dictionary::dropColumn(qint64 tableId, const QString &column) {
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" = ? AND "NAME" = ?)")),
               {tableId, column});
    // Number the remaining columns 1..n again: first out of the way, then counted.
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.COL$" SET "COL#" = -"COL#" WHERE "OBJ#" = ?)")),
               {tableId});
    db_.scalar(
        sql(QStringLiteral(
            R"(UPDATE "SYS.COL$" SET "COL#" = (SELECT count(*) FROM "SYS.COL$" c2 WHERE c2."OBJ#" = "SYS.COL$"."OBJ#" AND c2."COL#" >= "SYS.COL$"."COL#") WHERE "OBJ#" = ?)")),
        {tableId});
}

void Dictionary::renameObject(qint64 objectId, const QString &name) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.OBJ$" SET "NAME" = ? WHERE "OBJ#" = ?)")),
               {name, objectId});
}

void Dictionary::renameColumn(qint64 tableId, const QString &from, const QString &to) {
    for (const char *table : {"SYS.COL$", "SYS.CCOL$"})
        db_.scalar(
            sql(QStringLiteral(R"(UPDATE "%1" SET "NAME" = ? WHERE "OBJ#" = ? AND "NAME" = ?)")
                    .arg(QLatin1String(table))),
            {to, tableId, from});
}

} // namespace nevdb
