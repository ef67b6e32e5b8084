#pragma once

#include "embedded/storage/Sqlite.h"

#include <QVariantList>

namespace nevdb {

// What the SQL functions of one connection need to know of the session that owns it.
class SessionContext {
public:
    virtual ~SessionContext() = default;
    virtual QString currentUser() const = 0;
    // SYS_CONTEXT(namespace, parameter); unknown names raise ORA-02003.
    virtual QString sysContext(const QString &ns, const QString &parameter) const = 0;
    virtual QString dateFormat() const = 0; // NLS_DATE_FORMAT of the session
    virtual QString timestampFormat() const { return QStringLiteral("DD-MON-RR HH.MI.SSXFF AM"); }
    // The longest text a function gives: 4,000 bytes in SQL, 32,767 while PL/SQL evaluates an
    // expression of its own through SQL.
    virtual qsizetype textLimit() const { return 4000; }
    virtual qint64 nextValue(const QString &owner, const QString &sequence) = 0;
    virtual qint64 currentValue(const QString &owner, const QString &sequence) = 0;
    // A stored PL/SQL function called from SQL.
    virtual QVariant callStored(const QString &owner, const QString &package, const QString &name,
                                const QVariantList &arguments) = 0;
    // Triggers: a row trigger fired by SQLite in `database` (UTF-8) with the row's :NEW and
    // :OLD columns; the BEFORE INSERT row triggers of a table, which keep the row as they leave
    // it under a handle; the column of such a row.
    virtual void fireRowTrigger(QByteArrayView database, qint64 trigger, QChar event,
                                QVariantList &newValues, const QVariantList &oldValues) = 0;
    virtual qint64 fireBeforeInsert(qint64 table, const QVariantList &values) = 0;
    // The BEFORE UPDATE row triggers for an UPDATE that sets `setColumns` (values: the :NEW
    // then the :OLD columns); the row is kept under a handle as for inserts.
    virtual qint64 fireBeforeUpdate(qint64 table, const QStringList &setColumns,
                                    const QVariantList &values) = 0;
    // `last`: the statement reads no more columns of this row.
    virtual QVariant insertedValue(qint64 handle, int column, bool last) = 0;
    // An element of a PL/SQL collection that SQL inside PL/SQL names (ora_element).
    virtual QVariant plsqlElement(qint64 collection, const QVariant &index,
                                  const QString &fields) = 0;
    // A function of another database, called over a link.
    virtual QVariant callRemote(const QString &link, const QStringList &routine,
                                const QVariantList &arguments) = 0;
};

// Registers the engine's SQL functions on a connection: Oracle's functions that SQLite
// lacks or computes differently (all named ora_*), and the helpers the dictionary views
// use. `session` may be null while a database is created; USER is then SYS.
void registerFunctions(SqliteConnection &db, SessionContext *session);

} // namespace nevdb
