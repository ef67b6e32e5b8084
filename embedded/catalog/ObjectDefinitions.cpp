// The dictionary rows of a schema's objects that DDL makes and drops: tables' storage places
// and constraints, indexes, views, sequences, synonyms and the grants on them.
#include "Dictionary.h"

namespace nevdb {

namespace {
std::vector<std::pair<qint64, qint64>> pairsOf(SqliteStatement &s) {
    std::vector<std::pair<qint64, qint64>> found;
    while (s.step())
        found.emplace_back(s.value(0).toLongLong(), s.value(1).toLongLong());
    return found;
}
} // namespace

void Dictionary::setObjectTablespace(qint64 objectId, const QString &tablespace) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.OBJ$" SET "TS_NAME" = ? WHERE "OBJ#" = ?)")),
               {tablespace, objectId});
}

QVariant Dictionary::objectTablespace(qint64 objectId) {
    return db_.scalar(sql(QStringLiteral(R"(SELECT "TS_NAME" FROM "SYS.OBJ$" WHERE "OBJ#" = ?)")),
                      {objectId});
}

void Dictionary::setObjectStatus(qint64 objectId, int status) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.OBJ$" SET "STATUS" = ? WHERE "OBJ#" = ?)")),
               {status, objectId});
}

qint64 Dictionary::addConstraintRows(qint64 ownerId, const QString &name, qint64 tableId,
                                     QChar type, const QVariant &condition,
                                     const QVariant &referenced, const QVariant &deleteRule,
                                     bool disabled, bool generatedName, const QVariant &defer,
                                     const QStringList &columns) {
    SqliteStatement ins(
        db_,
        sql(QStringLiteral(
            R"(INSERT INTO "SYS.CDEF$" ("OWNER#", "NAME", "OBJ#", "TYPE", "CONDITION", "R_CON#", "DELETE_RULE", "STATUS", "GENERATED", "DEFER")
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))")));
    ins.bindAll({ownerId, name, tableId, QString(type), condition, referenced, deleteRule,
                 disabled ? QStringLiteral("DISABLED") : QStringLiteral("ENABLED"),
                 generatedName ? QStringLiteral("GENERATED NAME") : QStringLiteral("USER NAME"),
                 defer});
    ins.step();
    const qint64 constraintId = db_.lastInsertRowId();
    int position = 0;
    for (const QString &column : columns)
        db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.CCOL$" VALUES (?, ?, ?, ?))")),
                   {constraintId, tableId, column, ++position});
    return constraintId;
}

std::vector<std::pair<qint64, qint64>> Dictionary::foreignKeysInto(qint64 tableId) {
    SqliteStatement s(
        db_,
        sql(QStringLiteral(
            R"(SELECT d."CON#", d."OBJ#" FROM "SYS.CDEF$" d JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#" WHERE r."OBJ#" = ? AND d."OBJ#" <> ?)")));
    s.bindAll({tableId, tableId});
    return pairsOf(s);
}

std::vector<std::pair<qint64, qint64>> Dictionary::foreignKeysIntoOwner(qint64 ownerId) {
    SqliteStatement s(
        db_,
        sql(QStringLiteral(
            R"(SELECT d."CON#", d."OBJ#" FROM "SYS.CDEF$" d JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#"
               WHERE r."OWNER#" = ? AND d."OWNER#" <> ?)")));
    s.bindAll({ownerId, ownerId});
    return pairsOf(s);
}

void Dictionary::addIndex(qint64 indexId, qint64 tableId, bool unique, const QVariant &tablespace,
                          const QStringList &columns, const std::vector<bool> &descending) {
    db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.IND$" VALUES (?, ?, ?, ?))")),
               {indexId, tableId, unique ? QStringLiteral("UNIQUE") : QStringLiteral("NONUNIQUE"),
                tablespace});
    for (int i = 0; i < columns.size(); ++i)
        db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.ICOL$" VALUES (?, ?, ?, ?))")),
                   {indexId, columns[i], i + 1,
                    size_t(i) < descending.size() && descending[size_t(i)]
                        ? QStringLiteral("DESC")
                        : QStringLiteral("ASC")});
}

void Dictionary::dropIndex(qint64 indexId) {
    for (const char *table : {"SYS.ICOL$", "SYS.IND$", "SYS.OBJ$"})
        db_.scalar(
            sql(QStringLiteral(R"(DELETE FROM "%1" WHERE "OBJ#" = ?)").arg(QLatin1String(table))),
            {indexId});
}

void Dictionary::dropTableRows(qint64 tableId) {
    SqliteStatement indexes(
        db_, sql(QStringLiteral(R"(SELECT "OBJ#" FROM "SYS.IND$" WHERE "BO#" = ?)")));
    indexes.bind(1, tableId);
    std::vector<qint64> ids;
    while (indexes.step())
        ids.push_back(indexes.value(0).toLongLong());
    for (qint64 index : ids)
        dropIndex(index);
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.CCOL$" WHERE "OBJ#" = ?)")), {tableId});
    db_.scalar(sql(QStringLiteral(R"(DELETE FROM "SYS.CDEF$" WHERE "OBJ#" = ?)")), {tableId});
    // Its triggers go with it.
    SqliteStatement triggers(
        db_, sql(QStringLiteral(R"(SELECT "OBJ#" FROM "SYS.TRIGGER$" WHERE "BASEOBJECT" = ?)")));
    triggers.bind(1, tableId);
    ids.clear();
    while (triggers.step())
        ids.push_back(triggers.value(0).toLongLong());
    for (qint64 trigger : ids)
        removeObject(trigger);
}

void Dictionary::dropGrantsOn(const QString &owner, const QString &name) {
    db_.scalar(
        sql(QStringLiteral(R"(DELETE FROM "SYS.GRANT$" WHERE "OWNER" = ? AND "TABLE_NAME" = ?)")),
        {owner, name});
}

void Dictionary::addView(qint64 viewId, const QString &queryText, int columnCount) {
    db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.VIEW$" VALUES (?, ?, ?))")),
               {viewId, queryText, columnCount});
}

void Dictionary::addSequence(qint64 sequenceId, qint64 increment, const QVariant &minValue,
                             const QVariant &maxValue, bool cycle, bool order, int cache,
                             qint64 start) {
    db_.scalar(
        sql(QStringLiteral(R"(INSERT INTO "SYS.SEQ$" VALUES (?, ?, ?, ?, ?, ?, ?, ?))")),
        {sequenceId, increment, minValue, maxValue, cycle ? 1 : 0, order ? 1 : 0, cache, start});
}

void Dictionary::setSequenceField(qint64 sequenceId, const char *field, const QVariant &value) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.SEQ$" SET "%1" = ? WHERE "OBJ#" = ?)")
                       .arg(QLatin1String(field))),
               {value, sequenceId});
}

void Dictionary::setSequenceHighwater(qint64 sequenceId, qint64 value) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.SEQ$" SET "HIGHWATER" = ? WHERE "OBJ#" = ?)")),
               {value, sequenceId});
}

void Dictionary::addSynonym(qint64 synonymId, const QString &owner, const QString &name,
                            const QVariant &link) {
    db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.SYN$" VALUES (?, ?, ?, ?))")),
               {synonymId, owner, name, link});
}

} // namespace nevdb
