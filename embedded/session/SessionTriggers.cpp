// Triggers of a session's database: kept in SYS.TRIGGER$, fired by SQLite triggers that call
// back into the session (AFTER triggers, BEFORE DELETE), and for BEFORE INSERT and UPDATE by
// the translated statement itself, so that a trigger can change the row before it is stored.
// Statement triggers are run by the session around the DML statement (runDml).
#include "Session.h"
#include "embedded/OraError.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlParser.h"

#include <QScopedValueRollback>

namespace nevdb {

namespace {
QString q(const QString &name) {
    return Translator::quoteName(name);
}
} // namespace

// The SQLite triggers of a table, made again from SYS.TRIGGER$ (after CREATE, ALTER, DROP
// TRIGGER and after the table's storage was rebuilt).
void Session::installTriggers(qint64 table) {
    const QVariantList info = db_->row(
        QStringLiteral(
            R"(SELECT u."NAME", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."OBJ#" = ? AND o."TYPE#" = ?)"),
        {table, TableObject});
    if (info.isEmpty())
        return;
    const QString storage = q(info[0].toString() + QLatin1Char('.') + info[1].toString());
    QStringList old;
    {
        SqliteStatement s(*db_,
                          QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                         "AND tbl_name = ? AND name LIKE 'NEVTRG#%'"));
        s.bind(1, info[0].toString() + QLatin1Char('.') + info[1].toString());
        while (s.step())
            old.append(s.value(0).toString());
    }
    for (const QString &name : old)
        db_->exec(QStringLiteral("DROP TRIGGER %1").arg(q(name)));
    const std::vector<ColumnInfo> columns = Dictionary(*db_).columnsOf(table);
    QStringList nulls;
    for (size_t i = 0; i < columns.size(); ++i)
        nulls.append(QStringLiteral("NULL"));
    SqliteStatement triggers(
        *db_, QStringLiteral(
                  R"(SELECT "OBJ#", "TIMING", "EVENTS", "UPDATE_COLUMNS" FROM "SYS.TRIGGER$"
           WHERE "BASEOBJECT" = ? AND "ENABLED" = 1 AND "ROW_LEVEL" = 1 ORDER BY "OBJ#")"));
    triggers.bind(1, table);
    std::vector<QVariantList> rows;
    while (triggers.step())
        rows.push_back(
            {triggers.value(0), triggers.value(1), triggers.value(2), triggers.value(3)});
    triggers.reset();
    for (const QVariantList &t : rows) {
        const QString timing = t[1].toString();
        // A column the trigger never names reaches it as NULL: a row's other columns are
        // not converted for every firing (a capture trigger reads the key of a wide table).
        const std::optional<QSet<QString>> named = rowFieldsNamed(t[0].toLongLong());
        QStringList newValues, oldValues;
        for (const ColumnInfo &c : columns) {
            const bool passed = !named || named->contains(c.name);
            newValues.append(passed ? QStringLiteral("NEW.") + q(c.name) : QStringLiteral("NULL"));
            oldValues.append(passed ? QStringLiteral("OLD.") + q(c.name) : QStringLiteral("NULL"));
        }
        for (const QChar event : t[2].toString()) {
            if (timing == QLatin1String("BEFORE") && event != QLatin1Char('D'))
                continue; // fired by the INSERT or UPDATE itself, which stores what :NEW holds
            QString on = event == QLatin1Char('I')   ? QStringLiteral("INSERT")
                         : event == QLatin1Char('D') ? QStringLiteral("DELETE")
                                                     : QStringLiteral("UPDATE");
            if (event == QLatin1Char('U') && !t[3].toString().isEmpty()) {
                QStringList cols;
                for (const QString &c : t[3].toString().split(QLatin1Char(',')))
                    cols.append(q(c));
                on += QStringLiteral(" OF ") + cols.join(QStringLiteral(", "));
            }
            // The trigger's database first: a table reached over a link fires here too.
            const QString args =
                Translator::quoteText(sid_) + QStringLiteral(", ") +
                QStringLiteral("%1, '%2', %3, %4, %5")
                    .arg(t[0].toLongLong())
                    .arg(event)
                    .arg(columns.size())
                    .arg(
                        (event == QLatin1Char('D') ? nulls : newValues).join(QStringLiteral(", ")),
                        (event == QLatin1Char('I') ? nulls : oldValues).join(QStringLiteral(", ")));
            db_->exec(
                QStringLiteral(
                    "CREATE TRIGGER %1 %2 %3 ON %4 FOR EACH ROW BEGIN SELECT ora_fire(%5); END")
                    .arg(q(QStringLiteral("NEVTRG#%1#%2").arg(t[0].toLongLong()).arg(event)),
                         timing, on, storage, args));
        }
    }
}

// The columns a row trigger names, read from its stored text; nothing when they cannot be
// told (every column is then passed).
std::optional<QSet<QString>> Session::rowFieldsNamed(qint64 trigger) {
    try {
        const plsql::ParsedUnit unit =
            plsql::parsePlsql(QStringLiteral("CREATE ") + unitSource(trigger));
        if (!unit.trigger)
            return std::nullopt;
        return plsql::rowFieldsNamed(*unit.trigger, unit.source);
    } catch (const OraError &) {
        return std::nullopt;
    }
}

// The enabled BEFORE row triggers of a table for an event ('I' or 'U'), in order, with the
// columns of an UPDATE OF.
QList<std::pair<qint64, QStringList>> Session::beforeRowTriggers(qint64 table, QChar event) {
    // Asked for every row an INSERT or UPDATE stores: read once per dictionary version.
    if (const quint64 version = dictionaryVersion(); triggers_.beforeRowVersion != version) {
        triggers_.beforeRow.clear();
        triggers_.beforeRowVersion = version;
    }
    const std::pair<qint64, char16_t> key{table, event.unicode()};
    if (auto cached = triggers_.beforeRow.constFind(key); cached != triggers_.beforeRow.cend())
        return *cached;
    SqliteStatement triggers(
        *db_,
        QStringLiteral(
            R"(SELECT "OBJ#", "UPDATE_COLUMNS" FROM "SYS.TRIGGER$" WHERE "BASEOBJECT" = ? AND "ENABLED" = 1
           AND "ROW_LEVEL" = 1 AND "TIMING" = 'BEFORE' AND instr("EVENTS", ?) > 0 ORDER BY "OBJ#")"));
    triggers.bindAll({table, QString(event)});
    QList<std::pair<qint64, QStringList>> list;
    while (triggers.step())
        list.append({triggers.value(0).toLongLong(),
                     triggers.value(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)});
    triggers_.beforeRow.insert(key, list);
    return list;
}

bool Session::hasBeforeInsertTriggers(const ObjectInfo &table) {
    return !beforeRowTriggers(table.id, QLatin1Char('I')).isEmpty();
}

std::optional<QStringList> Session::beforeUpdateColumns(const ObjectInfo &table) {
    const QList<std::pair<qint64, QStringList>> triggers =
        beforeRowTriggers(table.id, QLatin1Char('U'));
    if (triggers.isEmpty())
        return std::nullopt;
    QSet<QString> fields;
    for (const auto &[id, columns] : triggers) {
        const std::shared_ptr<TriggerInfo> info = triggerInfo(id);
        if (info->unit)
            fields.unite(plsql::assignedFields(info->unit->trigger->block->body,
                                               QLatin1Char(':') + info->unit->trigger->newName));
    }
    fields.remove(QString());
    QStringList list = fields.values();
    list.sort();
    return list;
}

// What a trigger is and runs, read once per dictionary version; a disabled or dropped trigger
// has no unit.
std::shared_ptr<Session::TriggerInfo> Session::triggerInfo(qint64 trigger) {
    if (const quint64 version = dictionaryVersion(); triggers_.cacheVersion != version) {
        triggers_.cache.clear();
        interpreter().forgetTriggers(); // their frames point at the trees just dropped
        triggers_.cacheVersion = version;
    }
    std::shared_ptr<TriggerInfo> info = triggers_.cache.value(trigger);
    if (info)
        return info;
    const QVariantList row = db_->row(
        QStringLiteral(
            R"(SELECT u."NAME", o."NAME", t."BASEOBJECT", t."ENABLED", t."BASE_TYPE" FROM "SYS.TRIGGER$" t JOIN "SYS.OBJ$" o ON o."OBJ#" = t."OBJ#"
           JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE t."OBJ#" = ?)"),
        {trigger});
    info = std::make_shared<TriggerInfo>();
    if (!row.isEmpty() && row[3].toInt() == 1) {
        info->owner = row[0].toString();
        if (row[4].toString() == QLatin1String("TABLE"))
            info->columns = Dictionary(*db_).columnsOf(row[2].toLongLong());
        try {
            info->unit = std::make_shared<plsql::ParsedUnit>(
                loadUnit(info->owner, row[1].toString(), TriggerObject));
            if (const plsql::Trigger *t = info->unit->trigger.get())
                info->table = (t->table.owner.isEmpty() ? info->owner : t->table.owner) +
                              QLatin1Char('.') + t->table.name;
        } catch (const OraError &) {
            throw OraError(4098,
                           QStringLiteral("trigger '%1.%2' is invalid and failed re-validation")
                               .arg(info->owner, row[1].toString()));
        }
    }
    triggers_.cache.insert(trigger, info);
    return info;
}

// Runs one row trigger with the row's values; BEFORE INSERT and UPDATE triggers may change
// `newValues`.
void Session::runTrigger(qint64 trigger, QChar event, QVariantList &newValues,
                         const QVariantList &oldValues) {
    if (autonomous_.replaying)
        return; // what the trigger did then is in the redo being made again
    const std::shared_ptr<TriggerInfo> info = triggerInfo(trigger);
    if (!info->unit)
        return; // disabled or gone
    // The trigger's SQL resolves names in its owner's schema.
    const QScopedValueRollback<QString> owner(contextOwner_, info->owner);
    const QScopedValueRollback<int> depth(triggers_.depth, triggers_.depth + 1);
    // While a row trigger runs, its table is changing under it: a statement of the trigger
    // (or of what it calls) that reads or changes that table gets ORA-04091, as in Oracle.
    const plsql::Trigger &t = *info->unit->trigger;
    const bool rowTrigger = t.forEachRow && t.base == plsql::Trigger::Base::Table;
    if (rowTrigger)
        triggers_.mutatingTables.append(info->table);
    try {
        interpreter().fireTrigger(t, info->columns, event, newValues, oldValues);
    } catch (...) {
        if (rowTrigger)
            triggers_.mutatingTables.removeLast();
        throw;
    }
    if (rowTrigger)
        triggers_.mutatingTables.removeLast();
}

// Triggers without rows (statement and system triggers), in order.
void Session::runStatementTriggers(const QList<qint64> &triggers, QChar event) {
    for (qint64 id : triggers) {
        QVariantList none;
        runTrigger(id, event, none, {});
    }
}

void Session::fireRowTrigger(QByteArrayView database, qint64 trigger, QChar event,
                             QVariantList &newValues, const QVariantList &oldValues) {
    if (truncating_)
        return;
    if (QAnyStringView(QUtf8StringView(database)) != QAnyStringView(sid_))
        raiseUnsupported(QStringLiteral("triggers of a table changed over a database link"));
    runTrigger(trigger, event, newValues, oldValues);
}

qint64 Session::fireBeforeInsert(qint64 table, const QVariantList &values) {
    QVariantList row = values;
    for (const auto &[id, columns] : beforeRowTriggers(table, QLatin1Char('I')))
        runTrigger(id, QLatin1Char('I'), row, QVariantList(row.size()));
    const qint64 handle = ++triggers_.insertedHandle;
    triggers_.inserted.insert(handle, row);
    return handle;
}

qint64 Session::fireBeforeUpdate(qint64 table, const QStringList &setColumns,
                                 const QVariantList &values) {
    const int count = int(values.size() / 2);
    QVariantList row = values.mid(0, count);
    const QVariantList old = values.mid(count, count);
    for (const auto &[id, columns] : beforeRowTriggers(table, QLatin1Char('U'))) {
        // UPDATE OF fires when the statement names one of the columns, whatever the values.
        if (!columns.isEmpty() &&
            std::none_of(columns.begin(), columns.end(),
                         [&](const QString &c) { return setColumns.contains(c); }))
            continue;
        runTrigger(id, QLatin1Char('U'), row, old);
    }
    const qint64 handle = ++triggers_.insertedHandle;
    triggers_.inserted.insert(handle, row);
    return handle;
}

void Session::runDml(Prepared &p, quint64 dictionary) {
    const int returnWidth = p.state().translation.returns ? int(p.columns().size()) : 0;
    auto steps = [&] {
        if (returnWidth == 0) {
            while (p.state().stmt->step()) {
            }
            p.state().rowsAffected = db_->changes();
            return;
        }
        // RETURNING: one row for each row changed. INTO scalars takes one row at most: the
        // statement is undone when there are more, as it fails in Oracle.
        const QString savepoint = q(QStringLiteral("NEVRETURN#"));
        if (p.state().singleReturn)
            db_->exec(QStringLiteral("SAVEPOINT ") + savepoint);
        try {
            while (p.state().stmt->step()) {
                QVariantList row;
                for (int i = 0; i < returnWidth; ++i)
                    row.append(p.typed(p.state().stmt->value(i), i));
                p.state().returned.push_back(std::move(row));
            }
            p.state().rowsAffected = db_->changes();
            if (p.state().singleReturn && p.state().returned.size() > 1)
                raise(1422);
        } catch (...) {
            if (p.state().singleReturn) {
                db_->exec(QStringLiteral("ROLLBACK TO ") + savepoint);
                db_->exec(QStringLiteral("RELEASE ") + savepoint);
            }
            p.state().returned.clear();
            throw;
        }
        if (p.state().singleReturn)
            db_->exec(QStringLiteral("RELEASE ") + savepoint);
    };
    const StatementKind kind = p.kind();
    const ObjectInfo &target = p.state().translation.target;
    if ((kind != StatementKind::Insert && kind != StatementKind::Update &&
         kind != StatementKind::Delete) ||
        !target.id)
        return steps();
    if (!target.schema.isEmpty()) {
        checkLinkedWrites(target.schema, false);
        // A linked table's statement triggers would have to run in the linked database.
        const QVariant triggered = db_->scalar(
            QStringLiteral(
                R"(SELECT 1 FROM %1."SYS.TRIGGER$" WHERE "BASEOBJECT" = ? AND "ROW_LEVEL" = 0 AND "ENABLED" = 1)")
                .arg(q(target.schema)),
            {target.id});
        if (!triggered.isNull())
            raiseUnsupported(QStringLiteral("triggers of a table changed over a database link"));
        return steps();
    }
    if (p.state().noStatementTriggersAt == dictionary)
        return steps();
    if (triggers_.statementLevelVersion != dictionary) {
        triggers_.statementLevel.clear();
        triggers_.statementLevelVersion = dictionary;
    }
    auto cached = triggers_.statementLevel.find(target.id);
    if (cached == triggers_.statementLevel.end()) {
        QList<StatementTrigger> list;
        SqliteStatement s(
            *db_,
            QStringLiteral(
                R"(SELECT "OBJ#", "TIMING", "EVENTS", "UPDATE_COLUMNS" FROM "SYS.TRIGGER$" WHERE "BASEOBJECT" = ?
               AND "BASE_TYPE" = 'TABLE' AND "ROW_LEVEL" = 0 AND "ENABLED" = 1 ORDER BY "OBJ#")"));
        s.bind(1, target.id);
        while (s.step())
            list.append({s.value(0).toLongLong(), s.value(1).toString() == QLatin1String("BEFORE"),
                         s.value(2).toString(),
                         s.value(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)});
        cached = triggers_.statementLevel.insert(target.id, list);
    }
    const QChar event = kind == StatementKind::Insert   ? QLatin1Char('I')
                        : kind == StatementKind::Update ? QLatin1Char('U')
                                                        : QLatin1Char('D');
    QStringList updated;
    if (kind == StatementKind::Update)
        for (const Assignment &a : static_cast<const UpdateStatement &>(*p.state().ast).assignments)
            for (const QString &c : a.columns)
                updated.append(c.toUpper());
    QList<qint64> before, after;
    for (const StatementTrigger &t : *cached) {
        if (!t.events.contains(event))
            continue;
        if (event == QLatin1Char('U') && !t.columns.isEmpty() &&
            std::none_of(t.columns.begin(), t.columns.end(),
                         [&](const QString &c) { return updated.contains(c); }))
            continue;
        (t.before ? before : after).append(t.id);
    }
    if (before.isEmpty() && after.isEmpty()) {
        p.state().noStatementTriggersAt = dictionary;
        return steps();
    }
    // The statement and its triggers succeed or fail together.
    const QString savepoint = QStringLiteral("NEVSTMT#");
    db_->exec(QStringLiteral("SAVEPOINT ") + q(savepoint));
    try {
        runStatementTriggers(before, event);
        steps();
        const qint64 rows = p.state().rowsAffected;
        runStatementTriggers(after, event);
        p.state().rowsAffected = rows;
    } catch (...) {
        db_->exec(QStringLiteral("ROLLBACK TO ") + q(savepoint));
        db_->exec(QStringLiteral("RELEASE ") + q(savepoint));
        throw;
    }
    db_->exec(QStringLiteral("RELEASE ") + q(savepoint));
}

// An INSERT into a linked table that reads this database: its rows, made here, are inserted
// by the session of the linked database, all or none.
void Session::insertRemote(Prepared &p) {
    Session &remote = linkSession(p.state().translation.remoteLink);
    checkLinkedWrites(linkAlias(remote.sid_, remote.user_, true), true);
    std::unique_ptr<Prepared> insert = remote.prepare(p.state().translation.remoteInsert);
    remote.beginIfNeeded();
    const QString savepoint = q(QStringLiteral("NEVRMT#"));
    remote.db_->exec(QStringLiteral("SAVEPOINT ") + savepoint);
    try {
        const int width = int(p.state().translation.columns.size());
        QVariantList row(width);
        while (p.state().stmt->step()) {
            for (int i = 0; i < width; ++i)
                row[i] = p.value(i);
            remote.execute(*insert, row);
            ++p.state().rowsAffected;
        }
    } catch (...) {
        remote.db_->exec(QStringLiteral("ROLLBACK TO ") + savepoint);
        remote.db_->exec(QStringLiteral("RELEASE ") + savepoint);
        throw;
    }
    remote.db_->exec(QStringLiteral("RELEASE ") + savepoint);
}

QVariant Session::insertedValue(qint64 handle, int column, bool last) {
    auto it = triggers_.inserted.find(handle);
    if (it == triggers_.inserted.end())
        return QVariant();
    const QVariant v = it->value(column);
    if (last || column >= int(it->size()) - 1) // the last column read: the row is done
        triggers_.inserted.erase(it);
    return v;
}

} // namespace nevdb
