#include "NevdbDriver.h"

#include "Fields.h"
#include "NevdbResult.h"
#include "embedded/OraError.h"
#include "embedded/session/Session.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <mutex>

namespace nevdb {

namespace {

QSqlError errorOf(const QString &what, const OraError &e, QSqlError::ErrorType type) {
    return QSqlError(what, e.message(), type, QString::number(e.code()));
}

// "owner.table", "table", "\"Mixed\".T": the parts as the dictionary keeps them.
ObjectName objectNameOf(const QString &text) {
    QStringList parts;
    QString current;
    bool quoted = false, wasQuoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            wasQuoted = true;
        } else if (c == QLatin1Char('.') && !quoted) {
            parts.append(wasQuoted ? current : current.trimmed().toUpper());
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    parts.append(wasQuoted ? current : current.trimmed().toUpper());
    ObjectName name;
    name.name = parts.takeLast();
    if (!parts.isEmpty())
        name.owner = parts.takeLast();
    return name;
}

} // namespace

NevdbDriver::NevdbDriver(QObject *parent) : QSqlDriver(parent) {}

NevdbDriver::~NevdbDriver() = default;

bool NevdbDriver::hasFeature(DriverFeature feature) const {
    switch (feature) {
    case Transactions:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case NamedPlaceholders:
    case PositionalPlaceholders:
    case LowPrecisionNumbers:
    case FinishQuery:
        return true;
    default:
        return false;
    }
}

bool NevdbDriver::open(const QString &db, const QString &user, const QString &password,
                       const QString &, int, const QString &options) {
    if (isOpen())
        close();
    ConnectOptions c;
    c.sid = db;
    c.user = user;
    c.password = password;
    for (const QString &option : options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = option.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        const QString value = option.section(QLatin1Char('='), 1).trimmed().toUpper();
        if (key == QLatin1String("OCI_AUTH_MODE"))
            c.sysdba = value == QLatin1String("OCI_SYSDBA");
    }
    try {
        session_ = std::make_unique<Session>(DataDirectory(), c);
        logon_ = c;
    } catch (const OraError &e) {
        setLastError(errorOf(QStringLiteral("Unable to logon"), e, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    autoCommit_ = true;
    setOpen(true);
    setOpenError(false);
    return true;
}

void NevdbDriver::close() {
    session_.reset();
    logon_ = {};
    setOpen(false);
    setOpenError(false);
}

namespace {
StatementObserver &observerSlot() {
    static StatementObserver observer;
    return observer;
}
} // namespace

void setStatementObserver(StatementObserver observer) {
    observerSlot() = std::move(observer);
}

const StatementObserver &statementObserver() {
    return observerSlot();
}

QSqlResult *NevdbDriver::createResult() const {
    return new NevdbResult(this);
}

bool NevdbDriver::beginTransaction() {
    if (!session_)
        return false;
    autoCommit_ = false;
    return true;
}

bool NevdbDriver::commitTransaction() {
    if (!session_)
        return false;
    try {
        session_->commit();
    } catch (const OraError &e) {
        setLastError(errorOf(QStringLiteral("Unable to commit transaction"), e,
                             QSqlError::TransactionError));
        return false;
    }
    autoCommit_ = true;
    return true;
}

bool NevdbDriver::rollbackTransaction() {
    if (!session_)
        return false;
    try {
        session_->rollback();
    } catch (const OraError &e) {
        setLastError(errorOf(QStringLiteral("Unable to roll back transaction"), e,
                             QSqlError::TransactionError));
        return false;
    }
    autoCommit_ = true;
    return true;
}

QStringList NevdbDriver::tables(QSql::TableType type) const {
    QStringList names;
    if (!session_)
        return names;
    QStringList sources;
    if (type & QSql::Tables)
        sources << QStringLiteral("select owner, table_name from all_tables where owner <> 'SYS'");
    if (type & QSql::Views)
        sources << QStringLiteral("select owner, view_name from all_views where owner <> 'SYS'");
    if (type & QSql::SystemTables)
        sources << QStringLiteral("select owner, object_name from all_objects where owner = 'SYS' "
                                  "and object_type in ('TABLE', 'VIEW')");
    try {
        for (const QString &sql : sources) {
            std::unique_ptr<Prepared> p = session_->execute(sql);
            while (p->next()) {
                const QString owner = p->value(0).toString(), name = p->value(1).toString();
                names.append(owner == session_->user() ? name : owner + QLatin1Char('.') + name);
            }
        }
    } catch (const OraError &) {
    }
    return names;
}

QSqlRecord NevdbDriver::record(const QString &tableName) const {
    QSqlRecord record;
    if (!session_)
        return record;
    try {
        const ObjectInfo info = session_->resolveObject(
            objectNameOf(tableName), session_->defaultContext(), Lookup::Relation);
        for (const ColumnInfo &c : info.columns)
            record.append(fieldOf(c, c.name, tableName));
    } catch (const OraError &) {
    }
    return record;
}

QSqlIndex NevdbDriver::primaryIndex(const QString &tableName) const {
    QSqlIndex index(tableName);
    if (!session_)
        return index;
    try {
        const ObjectInfo info = session_->resolveObject(
            objectNameOf(tableName), session_->defaultContext(), Lookup::Relation);
        std::unique_ptr<Prepared> p = session_->execute(
            QStringLiteral("select c.constraint_name, cc.column_name from all_constraints c, "
                           "all_cons_columns cc "
                           "where c.owner = :o and c.table_name = :t and c.constraint_type = 'P' "
                           "and cc.owner = c.owner and cc.constraint_name = c.constraint_name "
                           "order by cc.position"),
            {info.owner, info.name});
        const QSqlRecord fields = record(tableName);
        while (p->next()) {
            index.setName(p->value(0).toString());
            index.append(fields.field(p->value(1).toString()));
        }
    } catch (const OraError &) {
    }
    return index;
}

QString NevdbDriver::formatValue(const QSqlField &field, bool trimStrings) const {
    if (!field.isNull() && field.metaType().id() == QMetaType::QDateTime)
        return QStringLiteral("TO_DATE('%1', 'YYYY-MM-DD HH24:MI:SS')")
            .arg(field.value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!field.isNull() && field.metaType().id() == QMetaType::QDate)
        return QStringLiteral("TO_DATE('%1', 'YYYY-MM-DD')")
            .arg(field.value().toDate().toString(QStringLiteral("yyyy-MM-dd")));
    return QSqlDriver::formatValue(field, trimStrings);
}

QString NevdbDriver::escapeIdentifier(const QString &identifier, IdentifierType) const {
    if (identifier.startsWith(QLatin1Char('"')) && identifier.endsWith(QLatin1Char('"')))
        return identifier;
    QString id = identifier;
    id.replace(QLatin1Char('"'), QLatin1String("\"\""));
    id.replace(QLatin1Char('.'), QLatin1String("\".\""));
    return QLatin1Char('"') + id + QLatin1Char('"');
}

QVariant NevdbDriver::handle() const {
    return QVariant::fromValue(static_cast<void *>(session_.get()));
}

void registerQtDriver() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        QSqlDatabase::registerSqlDriver(QStringLiteral("NEVDB"),
                                        new QSqlDriverCreator<NevdbDriver>());
    });
}

} // namespace nevdb
