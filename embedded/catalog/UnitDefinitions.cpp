// The dictionary rows of stored units and triggers: their source, their compile errors and
// the triggers' events.
#include "Dictionary.h"

namespace nevdb {

namespace {
QString timing(bool before) {
    return before ? QStringLiteral("BEFORE") : QStringLiteral("AFTER");
}
} // namespace

void Dictionary::addSource(qint64 unitId, const QString &source) {
    int line = 0;
    for (const QString &text : source.split(QLatin1Char('\n')))
        db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.SOURCE$" VALUES (?, ?, ?))")),
                   {unitId, ++line, text});
}

void Dictionary::setCompileError(qint64 unitId, int line, int column, const QString &text) {
    setObjectStatus(unitId, 5);
    db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.ERROR$" VALUES (?, 1, ?, ?, ?))")),
               {unitId, line, column, text});
}

void Dictionary::addSystemTrigger(qint64 triggerId, const QVariant &baseUser, bool before,
                                  const QString &events, bool enabled, const QVariant &when,
                                  bool onDatabase) {
    db_.scalar(
        sql(QStringLiteral(R"(INSERT INTO "SYS.TRIGGER$" VALUES (?, ?, ?, ?, NULL, 0, ?, ?, ?))")),
        {triggerId, baseUser, timing(before), events, enabled ? 1 : 0, when,
         onDatabase ? QStringLiteral("DATABASE") : QStringLiteral("SCHEMA")});
}

void Dictionary::addTableTrigger(qint64 triggerId, qint64 tableId, bool before,
                                 const QString &events, const QString &columns, bool forEachRow,
                                 bool enabled, const QVariant &when) {
    db_.scalar(sql(QStringLiteral(
                   R"(INSERT INTO "SYS.TRIGGER$" VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'TABLE'))")),
               {triggerId, tableId, timing(before), events, columns, forEachRow ? 1 : 0,
                enabled ? 1 : 0, when});
}

void Dictionary::setTriggerEnabled(qint64 triggerId, bool enabled) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.TRIGGER$" SET "ENABLED" = ? WHERE "OBJ#" = ?)")),
               {enabled ? 1 : 0, triggerId});
}

} // namespace nevdb
