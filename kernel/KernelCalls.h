#pragma once

// The kernel's routines as the programs call them, one place for each call's text. Every
// call runs on the given connection (a Qt SQL connection belongs to the thread that opened
// it); a failure raises NevralError with the database's own message.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace nevral::kernel {

// Runs a statement with its values bound by position; raises NevralError with the database's
// message when it fails. The query is forward only, ready to be read.
QSqlQuery Run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// MERIVAL.GET_PASS: the password of schema `owner` in database `sid` (empty when the catalog
// has none).
QString GetPass(QSqlDatabase &db, const QString &sid, const QString &owner);
// DELETE_FLOW: removes the flow, its catalog rows and objects; the target table too when
// `deleteTargetTable`.
void DeleteFlow(QSqlDatabase &db, qint64 flow, bool deleteTargetTable);

// The scope of START_REPLICATION and STOP_REPLICATION; a null value widens it.
struct ReplicationScope {
    QVariant type, sourceSid, targetSid, flowCategory, flow;
};
void StartReplication(QSqlDatabase &db, const ReplicationScope &scope);
void StopReplication(QSqlDatabase &db, const ReplicationScope &scope);
void StartReplicationGroup(QSqlDatabase &db, const QVariant &group);
void StopReplicationGroup(QSqlDatabase &db, const QVariant &group);

// KOLMBAR.GET_DB_NAME through "select kolmbar.get_db_name from dual".
QString GetDbName(QSqlDatabase &db);
// GET_NAME with its nine arguments; the empty name when the call fails.
QString GetName(QSqlDatabase &db, const QStringList &arguments);
// IS_THERE_OBJECT: whether the object exists.
bool IsThereObject(QSqlDatabase &db, const QString &sid, const QString &owner, const QString &name,
                   const QString &type);

} // namespace nevral::kernel
