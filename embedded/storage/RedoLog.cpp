// Debian's SQLite is built with the pre-update hook; its header declares the hook's calls
// only when told so.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "RedoLog.h"

#include "Sqlite.h"

#include <QHash>
#include <cstring>
#include <sqlite3.h>

namespace nevdb {

namespace {

template <typename T> void put(QByteArray &out, T value) {
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void putBytes(QByteArray &out, const void *bytes, int size) {
    put<qint32>(out, size);
    out.append(static_cast<const char *>(bytes), size);
}

void putValue(QByteArray &out, sqlite3_value *v) {
    const int type = sqlite3_value_type(v);
    out.append(char(type));
    switch (type) {
    case SQLITE_INTEGER:
        put<qint64>(out, sqlite3_value_int64(v));
        break;
    case SQLITE_FLOAT:
        put<double>(out, sqlite3_value_double(v));
        break;
    case SQLITE_TEXT:
        putBytes(out, sqlite3_value_text(v), sqlite3_value_bytes(v));
        break;
    case SQLITE_BLOB:
        putBytes(out, sqlite3_value_blob(v), sqlite3_value_bytes(v));
        break;
    default:
        break;
    }
}

// Reads what the hook wrote; every read is checked against the end of the record.
class Reader {
public:
    explicit Reader(const QByteArray &data) : data_(data) {}
    bool atEnd() const { return at_ >= data_.size(); }
    template <typename T> T get() {
        T value{};
        need(qsizetype(sizeof value));
        std::memcpy(&value, data_.constData() + at_, sizeof value);
        at_ += qsizetype(sizeof value);
        return value;
    }
    QByteArray bytes() {
        const qint32 size = get<qint32>();
        need(size);
        const QByteArray b = data_.mid(at_, size);
        at_ += size;
        return b;
    }
    // One value bound to a statement, with its storage class.
    void bindNext(sqlite3_stmt *stmt, int index) {
        switch (get<char>()) {
        case SQLITE_INTEGER:
            sqlite3_bind_int64(stmt, index, get<qint64>());
            break;
        case SQLITE_FLOAT:
            sqlite3_bind_double(stmt, index, get<double>());
            break;
        case SQLITE_TEXT: {
            const QByteArray b = bytes();
            sqlite3_bind_text(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case SQLITE_BLOB: {
            const QByteArray b = bytes();
            sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            sqlite3_bind_null(stmt, index);
        }
    }

private:
    void need(qsizetype size) const {
        if (size < 0 || at_ + size > data_.size())
            throw OraError(600, QStringLiteral("internal error code, arguments: [redo], "
                                               "[record cut short]"));
    }
    const QByteArray &data_;
    qsizetype at_ = 0;
};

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

// The statement that makes one change again, for a table of these columns.
QString replayText(char op, const QString &table, const QStringList &columns) {
    QStringList match, set, names, marks;
    for (const QString &c : columns) {
        match.append(quoted(c) + QStringLiteral(" IS ?"));
        set.append(quoted(c) + QStringLiteral(" = ?"));
        names.append(quoted(c));
        marks.append(QStringLiteral("?"));
    }
    const QString name = quoted(table);
    const QString row = QStringLiteral("(SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
                            .arg(name, match.join(QStringLiteral(" AND ")));
    if (op == 'I')
        return QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
            .arg(name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (op == 'D')
        return QStringLiteral("DELETE FROM %1 WHERE rowid = %2").arg(name, row);
    return QStringLiteral("UPDATE OR IGNORE %1 SET %2 WHERE rowid = %3")
        .arg(name, set.join(QStringLiteral(", ")), row);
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
    QByteArray &out = static_cast<RedoLog *>(self)->buffer_;
    out.append(op == SQLITE_INSERT ? 'I' : op == SQLITE_DELETE ? 'D' : 'U');
    putBytes(out, table, int(qstrlen(table)));
    const int columns = sqlite3_preupdate_count(db);
    put<qint32>(out, columns);
    sqlite3_value *v = nullptr;
    if (op != SQLITE_INSERT)
        for (int i = 0; i < columns; ++i) {
            sqlite3_preupdate_old(db, i, &v);
            putValue(out, v);
        }
    if (op != SQLITE_DELETE)
        for (int i = 0; i < columns; ++i) {
            sqlite3_preupdate_new(db, i, &v);
            putValue(out, v);
        }
}

void RedoLog::truncate(qsizetype mark) {
    if (mark >= 0 && mark < buffer_.size())
        buffer_.truncate(mark);
}

void RedoLog::clear() {
    buffer_.clear();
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

void RedoLog::replay(SqliteConnection &db, const QByteArray &redo) {
    Reader in(redo);
    QHash<QByteArray, QStringList> columnsOf;
    while (!in.atEnd()) {
        const char op = in.get<char>();
        const QByteArray table = in.bytes();
        const qint32 width = in.get<qint32>();
        if (!columnsOf.contains(table)) {
            QStringList names;
            SqliteStatement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
            info.bind(1, QString::fromUtf8(table));
            while (info.step())
                names.append(info.value(0).toString());
            columnsOf.insert(table, names);
        }
        const QStringList &columns = columnsOf[table];
        if (columns.size() != width)
            throw OraError(600, QStringLiteral("internal error code, arguments: [redo], "
                                               "[table %1 changed shape]")
                                    .arg(QString::fromUtf8(table)));
        SqliteStatement statement(db, replayText(op, QString::fromUtf8(table), columns));
        // The statement's marks: the new row's values first (INSERT, UPDATE's SET), then the
        // old row's (the row to find); the record holds the old row first.
        const int values = width * (op == 'U' ? 2 : 1);
        if (op == 'U') {
            for (int i = 0; i < width; ++i)
                in.bindNext(statement.handle(), width + i + 1);
            for (int i = 0; i < width; ++i)
                in.bindNext(statement.handle(), i + 1);
        } else {
            for (int i = 0; i < values; ++i)
                in.bindNext(statement.handle(), i + 1);
        }
        statement.step();
    }
}

} // namespace nevdb
