#pragma once

// A thin RAII layer over SQLite's C API: one connection, prepared statements with Qt values.

#include "TextHash.h"
#include "embedded/OraError.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace nevdb {

class RedoLog;
class SqliteStatement;

class SqliteConnection {
public:
    explicit SqliteConnection(const QString &path); // opens (and creates) the file
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return db_; }
    // Runs statements without results; SQLite errors become ORA-00600 with SQLite's text.
    void exec(const QString &sql);
    // The first column of the first row, or a null value.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // The first row, or an empty list. The statement is finished before this returns, so
    // no read stays open (DROP TABLE fails while one does).
    QVariantList row(const QString &sql, const QVariantList &binds = {});
    qint64 lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    bool inTransaction() const { return !sqlite3_get_autocommit(db_); }
    // Whether a statement that writes is running (a function or trigger of it runs now):
    // SQLite opens no savepoint then.
    bool writing() const;
    // Drops the statements kept prepared, and keeps none prepared before now: for a change
    // that SQLite compiles into statements (deferring foreign keys).
    void forgetPrepared();
    // Reads to their end the queries of this connection that are open between two rows (not
    // one that is running now) and lets them go on from what they read: SQLite cannot drop a
    // table while a query of the connection is open, and Oracle's queries go on reading
    // what they saw when they began. Returns how many it read out.
    int closeReaders();
    // Keeps the row changes of each transaction for a replay (see RedoLog), or stops.
    void recordRedo(bool on);
    RedoLog *redo() const { return redo_.get(); }

private:
    friend class SqliteStatement;
    // Statements of texts run before (the dictionary's queries above all), kept prepared:
    // a SqliteStatement takes one and gives it back reset when it ends; one in use is not
    // shared, the text is prepared again. A statement taken stays in the map, marked in use,
    // so that giving it back needs no second look-up of its text (`entry`: where it is kept;
    // null for one prepared anew).
    struct KeptStatement {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    sqlite3_stmt *takePrepared(const QByteArray &sql, KeptStatement *&entry);
    void keepPrepared(const QByteArray &sql, sqlite3_stmt *stmt, quint64 generation,
                      KeptStatement *entry);
    static constexpr int kKeptStatements = 256;

    sqlite3 *db_ = nullptr;
    std::unique_ptr<RedoLog> redo_;
    quint64 generation_ = 0;
    std::unordered_map<QByteArray, KeptStatement, TextHash> kept_;
    QSet<SqliteStatement *> live_; // the statements made on it that still exist
    // What its statements know of it: nothing once it is gone (a statement may outlive
    // its connection, as a query outlives a closed QSqlDatabase).
    struct Life {
        SqliteConnection *connection;
    };
    std::shared_ptr<Life> life_ = std::make_shared<Life>(Life{this});
};

class SqliteStatement {
public:
    SqliteStatement(SqliteConnection &db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bind(int index, const QVariant &value); // 1-based
    void bindAll(const QVariantList &values);
    // Steps once: true while there is a row.
    bool step();
    void reset();
    // Before every parameter is bound again: what was bound stays until it is replaced.
    void resetKeepingBinds();
    int parameterCount() const { return sqlite3_bind_parameter_count(stmt_); }
    int columnCount() const { return sqlite3_column_count(stmt_); }
    QString columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
    QString columnDeclType(int i) const {
        const char *t = sqlite3_column_decltype(stmt_, i);
        return t ? QString::fromUtf8(t) : QString();
    }
    QVariant value(int i) const;
    sqlite3_stmt *handle() const { return stmt_; }

private:
    friend class SqliteConnection; // closeReaders
    SqliteConnection &db_;
    QByteArray sql_;
    quint64 generation_ = 0;
    sqlite3_stmt *stmt_ = nullptr;
    // Where the connection keeps it, if it does.
    SqliteConnection::KeptStatement *keptEntry_ = nullptr;
    std::vector<QByteArray> texts_; // the UTF-8 of text bound to each parameter (bindText)
    int bindText(int index, QStringView text);
    qsizetype redoMark_ = -1; // where the redo stood when the statement began its run
    std::shared_ptr<SqliteConnection::Life> life_;
    bool stepping_ = false; // inside sqlite3_step (a function it calls may run DDL)
    // The rows closeReaders read ahead, served in its place until reset; `row_`: the one
    // being read (1-based; 0: none buffered).
    std::vector<QVariantList> buffered_;
    size_t row_ = 0;
    bool fromBuffer_ = false;
};

// A failure reported by SQLite itself, with its result code and text, so that the session
// can turn constraint failures into Oracle's errors.
class SqliteFailure : public OraError {
public:
    SqliteFailure(int rc, const QString &sqliteText);
    int resultCode() const { return rc_; }
    const QString &sqliteText() const { return sqliteText_; }

private:
    int rc_;
    QString sqliteText_;
};

// The URI that opens a database file read-only (for ATTACH): a read-only attachment takes
// no write lock when its connection begins a transaction.
QString readOnlyUri(const QString &path);

// Throws for the last failed call: an ORA- error raised inside one of the engine's SQL
// functions keeps its code and text; busy becomes ORA-00054; others a SqliteFailure.
[[noreturn]] void raiseSqlite(sqlite3 *db, int rc);

} // namespace nevdb
