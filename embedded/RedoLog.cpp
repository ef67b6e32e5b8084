// Debian's SQLite is built with the pre-update hook; its header declares the hook's calls
// only when told so.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "RedoLog.h"

#include "Sqlite.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <sqlite3.h>

namespace nevdb {

namespace {

// A value as SQLite stores it: the storage class is kept, so that a replayed row is the
// same row and a value compares equal to itself.
QVariant valueOf(sqlite3_value *v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                          sqlite3_value_bytes(v)));
    default:
        return QVariant();
    }
}

void bindStored(sqlite3_stmt *stmt, int index, const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::LongLong:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QString: {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_null(stmt, index);
    }
}

QString quoted(const QString &name) {
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Savepoint names as SQLite compares them.
QString savepointKey(const QString &name) {
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')) && n.size() >= 2)
        n = n.mid(1, n.size() - 2);
    return n.toUpper();
}

} // namespace

RedoLog::RedoLog(sqlite3 *db) : db_(db) {
    sqlite3_preupdate_hook(db_, &RedoLog::onPreUpdate, this);
    // Whatever way the transaction ends, its changes are no longer this log's.
    sqlite3_commit_hook(
        db_,
        [](void *self) {
            static_cast<RedoLog *>(self)->clear();
            return 0;
        },
        this);
    sqlite3_rollback_hook(
        db_, [](void *self) { static_cast<RedoLog *>(self)->clear(); }, this);
}

RedoLog::~RedoLog() {
    sqlite3_preupdate_hook(db_, nullptr, nullptr);
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
}

void RedoLog::onPreUpdate(void *self, sqlite3 *db, int op, const char *database, const char *table,
                          long long, long long) {
    if (qstrcmp(database, "main") != 0)
        return; // attachments (links read, the session registry) are not this database
    auto *log = static_cast<RedoLog *>(self);
    Change c;
    c.op = op == SQLITE_INSERT ? 'I' : op == SQLITE_DELETE ? 'D' : 'U';
    c.table = QByteArray(table);
    const int columns = sqlite3_preupdate_count(db);
    sqlite3_value *v = nullptr;
    if (op != SQLITE_INSERT) {
        c.oldValues.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            sqlite3_preupdate_old(db, i, &v);
            c.oldValues.append(valueOf(v));
        }
    }
    if (op != SQLITE_DELETE) {
        c.newValues.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            sqlite3_preupdate_new(db, i, &v);
            c.newValues.append(valueOf(v));
        }
    }
    log->changes_.push_back(std::move(c));
}

void RedoLog::truncate(int mark) {
    if (mark >= 0 && mark < int(changes_.size()))
        changes_.resize(size_t(mark));
}

void RedoLog::clear() {
    changes_.clear();
    savepoints_.clear();
}

void RedoLog::savepoint(const QString &name) {
    savepoints_.emplace_back(savepointKey(name), mark());
}

void RedoLog::rollbackTo(const QString &name) {
    const QString key = savepointKey(name);
    for (size_t i = savepoints_.size(); i-- > 0;) {
        if (savepoints_[i].first != key)
            continue;
        truncate(savepoints_[i].second);
        savepoints_.resize(i + 1); // the savepoint itself stays, as in SQLite
        return;
    }
}

void RedoLog::release(const QString &name) {
    const QString key = savepointKey(name);
    for (size_t i = savepoints_.size(); i-- > 0;) {
        if (savepoints_[i].first == key) {
            savepoints_.resize(i);
            return;
        }
    }
}

QByteArray RedoLog::serialize() const {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << quint32(changes_.size());
    for (const Change &c : changes_)
        s << qint8(c.op) << c.table << c.oldValues << c.newValues;
    return out;
}

void RedoLog::replay(SqliteConnection &db, const QByteArray &redo) {
    QDataStream s(redo);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 count = 0;
    s >> count;
    QHash<QByteArray, QStringList> columnsOf;
    for (quint32 n = 0; n < count; ++n) {
        qint8 op = 0;
        QByteArray table;
        QVariantList oldValues, newValues;
        s >> op >> table >> oldValues >> newValues;
        if (s.status() != QDataStream::Ok)
            throw OraError(600, QStringLiteral("internal error code, arguments: [redo], "
                                               "[unreadable record %1]")
                                    .arg(n));
        if (!columnsOf.contains(table)) {
            QStringList names;
            SqliteStatement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
            info.bind(1, QString::fromUtf8(table));
            while (info.step())
                names.append(info.value(0).toString());
            columnsOf.insert(table, names);
        }
        const QStringList &columns = columnsOf[table];
        const QVariantList &width = op == 'I' ? newValues : oldValues;
        if (columns.size() != width.size())
            throw OraError(600, QStringLiteral("internal error code, arguments: [redo], "
                                               "[table %1 changed shape]")
                                    .arg(QString::fromUtf8(table)));
        const QString name = quoted(QString::fromUtf8(table));
        QStringList match, set, marks;
        for (int i = 0; i < columns.size(); ++i) {
            match.append(quoted(columns[i]) + QStringLiteral(" IS ?"));
            set.append(quoted(columns[i]) + QStringLiteral(" = ?"));
            marks.append(QStringLiteral("?"));
        }
        const QString row = QStringLiteral("(SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
                                .arg(name, match.join(QStringLiteral(" AND ")));
        QString sql;
        QVariantList binds;
        if (op == 'I') {
            QStringList names;
            for (const QString &c : columns)
                names.append(quoted(c));
            sql =
                QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                    .arg(name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            binds = newValues;
        } else if (op == 'D') {
            sql = QStringLiteral("DELETE FROM %1 WHERE rowid = %2").arg(name, row);
            binds = oldValues;
        } else {
            sql = QStringLiteral("UPDATE OR IGNORE %1 SET %2 WHERE rowid = %3")
                      .arg(name, set.join(QStringLiteral(", ")), row);
            binds = newValues + oldValues;
        }
        SqliteStatement statement(db, sql);
        for (int i = 0; i < binds.size(); ++i)
            bindStored(statement.handle(), i + 1, binds[i]);
        statement.step();
    }
}

} // namespace nevdb
