#include "Sqlite.h"

#include "FaultInjection.h"
#include "RedoLog.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUrl>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace nevdb {

SqliteFailure::SqliteFailure(int rc, const QString &sqliteText)
    : OraError(600, QStringLiteral("internal error code, arguments: [sqlite %1], [%2]")
                        .arg(rc)
                        .arg(sqliteText)),
      rc_(rc), sqliteText_(sqliteText) {}

void raiseSqlite(sqlite3 *db, int rc) {
    const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (std::optional<OraError> e = parseOraMessage(text))
        throw *e;
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
        throw OraError(
            54,
            QStringLiteral("resource busy and acquire with NOWAIT specified or timeout expired") +
                (qEnvironmentVariableIsSet("NEVDB_DEBUG") ? text : QString()));
    if ((rc & 0xFF) == SQLITE_INTERRUPT)
        raise(28);
    if (text.startsWith(QLatin1String("ESCAPE expression must be a single character")))
        raise(1425); // LIKE ... ESCAPE 'ab', or an escape value of another length

    // A statement nested past what SQLite's parser holds (its own limits lie below the
    // engine's): the error the engine gives for nesting, not an internal one.
    if (text.startsWith(QLatin1String("parser stack overflow")) ||
        text.startsWith(QLatin1String("Expression tree is too large")) ||
        text.startsWith(QLatin1String("too many terms in compound SELECT")))
        raiseUnsupported(QStringLiteral("statement nested too deeply (%1)").arg(text));
    throw SqliteFailure(rc, text);
}

namespace {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx"))) void zeroUpperHalves() {
    _mm256_zeroupper();
}
#endif

// The copies inside a step (glibc's 256- and 512-bit memmove) leave the upper halves of the
// vector registers in use; measured on the machines we benchmark on, the caller's next SSE
// instruction (a QVariant made, a string copied) then waited about 100 ns, a tenth of a
// single-row insert. Clearing them where the step returns costs a few cycles.
void clearUpperVectorState() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        zeroUpperHalves();
#endif
}
} // namespace

SqliteConnection::SqliteConnection(const QString &path) {
    fault::installFromEnvironment();
    // Nothing here reads SQLite's memory statistics, which cost a global lock on every
    // allocation. Set before SQLite starts; if something else in the process started it first,
    // SQLite refuses and keeps its statistics.
    [[maybe_unused]] static const int noStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // A connection belongs to one session, which one thread uses at a time (a Qt connection
    // stays in the thread that opened it): SQLite's lock around every call is not needed.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        raiseSqlite(nullptr, rc);
    }
    // A writer waits for another writer instead of failing at once.
    sqlite3_busy_timeout(db_, 60000);
    sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() {
    life_->connection = nullptr;
    redo_.reset();
    for (const auto &[sql, kept] : kept_)
        if (!kept.inUse) // one in use ends with its statement, after the connection
            sqlite3_finalize(kept.stmt);
    sqlite3_close_v2(db_);
}

sqlite3_stmt *SqliteConnection::takePrepared(const QByteArray &sql, KeptStatement *&entry) {
    auto kept = kept_.find(sql);
    if (kept == kept_.end() || kept->second.inUse)
        return nullptr;
    kept->second.inUse = true;
    entry = &kept->second; // stays where it is: the map's entries do not move
    return kept->second.stmt;
}

// Statements in use are finalized by their owners, who find the generation changed.
void SqliteConnection::forgetPrepared() {
    for (const auto &[sql, kept] : kept_)
        if (!kept.inUse)
            sqlite3_finalize(kept.stmt);
    kept_.clear();
    ++generation_;
}

void SqliteConnection::keepPrepared(const QByteArray &sql, sqlite3_stmt *stmt, quint64 generation,
                                    KeptStatement *entry) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (generation != generation_) { // forgotten since: its entry is gone
        sqlite3_finalize(stmt);
        return;
    }
    if (entry) {
        entry->inUse = false;
        return;
    }
    if (kept_.size() >= kKeptStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    KeptStatement &slot = kept_[sql]; // one look-up of the text
    if (slot.stmt)
        sqlite3_finalize(stmt); // the same text is kept already
    else
        slot.stmt = stmt;
}

bool SqliteConnection::writing() const {
    for (sqlite3_stmt *s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
        if (sqlite3_stmt_busy(s) && !sqlite3_stmt_readonly(s))
            return true;
    return false;
}

void SqliteConnection::recordRedo(bool on) {
    if (on && !redo_)
        redo_ = std::make_unique<RedoLog>(db_);
    else if (!on)
        redo_.reset();
}

void SqliteConnection::exec(const QString &sql) {
    const qsizetype mark = redo_ ? redo_->mark() : -1;
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) {
        if (redo_) // SQLite undid the failed statement's changes
            redo_->truncate(mark);
        raiseSqlite(db_, rc);
    }
    if (!redo_)
        return;
    // The redo follows SQLite's savepoints.
    static const QRegularExpression savepoint(
        QStringLiteral(
            R"(^\s*(SAVEPOINT|ROLLBACK\s+TO(?:\s+SAVEPOINT)?|RELEASE(?:\s+SAVEPOINT)?)\s+(.+?)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = savepoint.match(sql);
    if (!m.hasMatch())
        return;
    const QString verb = m.captured(1).left(3).toUpper();
    if (verb == QLatin1String("SAV"))
        redo_->savepoint(m.captured(2));
    else if (verb == QLatin1String("ROL"))
        redo_->rollbackTo(m.captured(2));
    else
        redo_->release(m.captured(2));
}

QVariant SqliteConnection::scalar(const QString &sql, const QVariantList &binds) {
    SqliteStatement s(*this, sql);
    s.bindAll(binds);
    return s.step() ? s.value(0) : QVariant();
}

QString readOnlyUri(const QString &path) {
    return QStringLiteral("file:") +
           QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded(QUrl::RemoveScheme)) +
           QStringLiteral("?mode=ro");
}

QVariantList SqliteConnection::row(const QString &sql, const QVariantList &binds) {
    SqliteStatement s(*this, sql);
    s.bindAll(binds);
    QVariantList values;
    if (s.step())
        for (int i = 0; i < s.columnCount(); ++i)
            values.append(s.value(i));
    return values;
}

SqliteStatement::SqliteStatement(SqliteConnection &db, const QString &sql)
    : db_(db), sql_(sql.toUtf8()), generation_(db.generation_), life_(db.life_) {
    stmt_ = db.takePrepared(sql_, keptEntry_);
    if (stmt_) {
        db.live_.insert(this);
        return;
    }
    const int rc =
        sqlite3_prepare_v2(db.handle(), sql_.constData(), int(sql_.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(db.handle(), rc);
    db.live_.insert(this);
}

SqliteStatement::~SqliteStatement() {
    if (!stmt_)
        return;
    if (life_->connection) {
        db_.live_.remove(this);
        db_.keepPrepared(sql_, stmt_, generation_, keptEntry_);
    } else {
        sqlite3_finalize(stmt_); // the connection closed first (sqlite3_close_v2 waited)
    }
}

namespace {

// Long text is encoded straight into memory SQLite takes over, so it is neither copied again
// nor allocated twice.
int bindLongUtf8(sqlite3_stmt *stmt, int index, QStringView text) {
    QStringEncoder encoder(QStringEncoder::Utf8);
    char *buffer =
        static_cast<char *>(sqlite3_malloc64(quint64(encoder.requiredSpace(text.size()))));
    if (!buffer)
        return SQLITE_NOMEM;
    const char *end = encoder.appendToBuffer(buffer, text);
    return sqlite3_bind_text64(stmt, index, buffer, quint64(end - buffer), sqlite3_free,
                               SQLITE_UTF8);
}

} // namespace

// Text of ordinary length is encoded into a buffer the statement keeps for the parameter and
// bound without SQLite copying it: the buffer stays as it is until the parameter is bound
// again or the statement ends (its bindings are cleared before then), and the next value of
// the parameter reuses its memory.
int SqliteStatement::bindText(int index, QStringView text) {
    constexpr qsizetype kKeptLength = 1024; // longer text is handed over instead of kept
    if (index < 1)
        return SQLITE_RANGE;
    if (text.size() > kKeptLength)
        return bindLongUtf8(stmt_, index, text);
    if (texts_.size() < size_t(index))
        texts_.resize(size_t(index));
    QByteArray &buffer = texts_[size_t(index - 1)];
    buffer.resize(text.size() * 3); // enough for any UTF-16 text in UTF-8
    char *out = buffer.data();
    qsizetype length = 0;
    for (const QChar c : text) { // ASCII as it is, without an encoder
        if (c.unicode() >= 0x80) {
            length = -1;
            break;
        }
        out[length++] = char(c.unicode());
    }
    if (length < 0)
        length = QStringEncoder(QStringEncoder::Utf8).appendToBuffer(out, text) - out;
    return sqlite3_bind_text64(stmt_, index, out, quint64(length), SQLITE_STATIC, SQLITE_UTF8);
}

void SqliteStatement::bind(int index, const QVariant &value) {
    // Binds are numbered as the statement wrote them (?1, ?2 ...); one that its translation
    // left out (in a WITH query nothing reads) takes no value.
    if (index > sqlite3_bind_parameter_count(stmt_))
        return;
    int rc = SQLITE_OK;
    // Integers and text are read in place: QVariant's conversions go through the meta-type
    // system and cost more than the bind itself.
    switch (value.isNull() ? int(QMetaType::UnknownType) : value.typeId()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case QMetaType::Int:
        rc = sqlite3_bind_int64(stmt_, index, *static_cast<const int *>(value.constData()));
        break;
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(stmt_, index, *static_cast<const qlonglong *>(value.constData()));
        break;
    case QMetaType::QString: {
        const auto &text = *static_cast<const QString *>(value.constData());
        rc = text.isEmpty() ? sqlite3_bind_null(stmt_, index) // '' is NULL
                            : bindText(index, text);
        break;
    }
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::Long:
        rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        rc = sqlite3_bind_blob(stmt_, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // to the millisecond a QDateTime keeps: a DATE column cuts the fraction
        const QDateTime dt = value.toDateTime();
        const QByteArray b = timestampText(Timestamp{dt, dt.time().msec() * 1000000}).toUtf8();
        rc = sqlite3_bind_text(stmt_, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        if (value.metaType() == QMetaType::fromType<Interval>()) {
            rc = sqlite3_bind_double(stmt_, index, value.value<Interval>().value);
            break;
        }
        const QString text = value.metaType() == QMetaType::fromType<TypedTimestamp>()
                                 ? timestampText(value.value<TypedTimestamp>().value)
                                 : value.toString();
        // '' is NULL; UTF-8, as SQLite keeps text: no conversion inside SQLite
        rc = text.isEmpty() ? sqlite3_bind_null(stmt_, index) : bindText(index, text);
    }
    }
    if (rc != SQLITE_OK)
        raiseSqlite(db_.handle(), rc);
}

void SqliteStatement::bindAll(const QVariantList &values) {
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

int SqliteConnection::closeReaders() {
    int closed = 0;
    for (SqliteStatement *s : std::as_const(live_)) {
        if (s->stepping_ || s->fromBuffer_ || !sqlite3_stmt_busy(s->stmt_))
            continue;
        // The current row first (its values are still there), then the rest.
        std::vector<QVariantList> rows;
        const int width = sqlite3_column_count(s->stmt_);
        auto current = [&] {
            QVariantList row;
            for (int i = 0; i < width; ++i)
                row.append(s->value(i));
            rows.push_back(std::move(row));
        };
        current();
        int rc;
        while ((rc = sqlite3_step(s->stmt_)) == SQLITE_ROW)
            current();
        sqlite3_reset(s->stmt_);
        if (rc != SQLITE_DONE)
            raiseSqlite(db_, rc);
        s->buffered_ = std::move(rows);
        s->row_ = 1; // the current row is the first buffered one
        s->fromBuffer_ = true;
        ++closed;
    }
    return closed;
}

bool SqliteStatement::step() {
    RedoLog *redo = life_->connection ? db_.redo() : nullptr;
    if (redo && redoMark_ < 0)
        redoMark_ = redo->mark();
    if (fromBuffer_) {
        if (row_ < buffered_.size()) {
            ++row_;
            return true;
        }
        buffered_.clear();
        row_ = 0;
        fromBuffer_ = false;
        return false; // (reset, the statement runs again from SQLite)
    }
    stepping_ = true;
    const int rc = sqlite3_step(stmt_);
    clearUpperVectorState();
    stepping_ = false;
    if (rc == SQLITE_ROW)
        return true;
    const qsizetype mark = redoMark_;
    redoMark_ = -1;
    if (rc == SQLITE_DONE)
        return false;
    if (redo) // SQLite undid the failed statement's changes
        redo->truncate(mark);
    raiseSqlite(db_.handle(), rc);
}

void SqliteStatement::reset() {
    resetKeepingBinds();
    sqlite3_clear_bindings(stmt_);
}

void SqliteStatement::resetKeepingBinds() {
    redoMark_ = -1;
    buffered_.clear();
    row_ = 0;
    fromBuffer_ = false;
    sqlite3_reset(stmt_);
}

QVariant SqliteStatement::value(int i) const {
    if (fromBuffer_)
        return row_ > 0 ? buffered_[row_ - 1].value(i) : QVariant();
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, i)),
                          sqlite3_column_bytes(stmt_, i));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i)),
                                 sqlite3_column_bytes(stmt_, i));
    }
}

} // namespace nevdb
