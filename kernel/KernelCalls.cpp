#include "KernelCalls.h"

#include "common/Errors.h"
#include "common/SqlMessage.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nevral::kernel {

namespace {

// A null of the parameter's kind: text parameters as text, numbers as numbers.
QVariant orNull(const QVariant &v, QMetaType::Type type) {
    return v.isValid() && !v.isNull() ? v : QVariant(QMetaType(type));
}

[[noreturn]] void fail(const QSqlQuery &q) {
    RaiseError(MessageOf(q.lastError()));
}

QSqlQuery call(QSqlDatabase &db, const QString &text, const QVariantList &values,
               bool resultFirst = false) {
    QSqlQuery q(db);
    if (!q.prepare(text))
        fail(q);
    int i = 0;
    if (resultFirst)
        q.bindValue(i++, QString(), QSql::Out);
    for (const QVariant &v : values)
        q.bindValue(i++, v);
    if (!q.exec())
        fail(q);
    return q;
}

void switchScope(QSqlDatabase &db, const QString &procedure, const ReplicationScope &s) {
    call(db,
         QStringLiteral(
             "begin %1(:ATYPE, :ASOURCE_SID, :ATARGET_SID, :AFLOW_CATEGORY, :AFLOW); end;")
             .arg(procedure),
         {orNull(s.type, QMetaType::QString), orNull(s.sourceSid, QMetaType::QString),
          orNull(s.targetSid, QMetaType::QString), orNull(s.flowCategory, QMetaType::QString),
          orNull(s.flow, QMetaType::Double)});
}

} // namespace

QString GetPass(QSqlDatabase &db, const QString &sid, const QString &owner) {
    QSqlQuery q =
        call(db, QStringLiteral("begin :Result := MERIVAL.GET_PASS(:ASID, :AOWNER); end;"),
             {sid, owner}, true);
    return q.boundValue(0).toString();
}

void DeleteFlow(QSqlDatabase &db, qint64 flow, bool deleteTargetTable) {
    call(db, QStringLiteral("begin DELETE_FLOW(:AFLOW, :DELETE_TARGET_TABLE); end;"),
         {flow, deleteTargetTable ? 1 : 0});
}

void StartReplication(QSqlDatabase &db, const ReplicationScope &scope) {
    switchScope(db, QStringLiteral("START_REPLICATION"), scope);
}

void StopReplication(QSqlDatabase &db, const ReplicationScope &scope) {
    switchScope(db, QStringLiteral("STOP_REPLICATION"), scope);
}

void StartReplicationGroup(QSqlDatabase &db, const QVariant &group) {
    call(db, QStringLiteral("begin START_REPLICATION_GROUP(:AGROUP); end;"),
         {orNull(group, QMetaType::Double)});
}

void StopReplicationGroup(QSqlDatabase &db, const QVariant &group) {
    call(db, QStringLiteral("begin STOP_REPLICATION_GROUP(:AGROUP); end;"),
         {orNull(group, QMetaType::Double)});
}

QSqlQuery Run(QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (int i = 0; ok && i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!ok || !q.exec())
        fail(q);
    return q;
}

QString GetDbName(QSqlDatabase &db) {
    QSqlQuery q = call(db, QStringLiteral("select kolmbar.get_db_name from dual"), {});
    if (!q.next())
        fail(q);
    return q.value(0).toString();
}

QString GetName(QSqlDatabase &db, const QStringList &arguments) {
    try {
        QVariantList values;
        for (int i = 0; i < 9; ++i)
            values.append(arguments.value(i));
        QSqlQuery q =
            call(db,
                 QStringLiteral("begin :Result := GET_NAME(:ASOURCE_SID, "
                                ":ASOURCE_MVIEW_VIEW_OWNER, :ASOURCE_MVIEW_VIEW_NAME, "
                                ":ATARGET_SID, :ATARGET_TABLE_OWNER, :ATARGET_TABLE_NAME, "
                                ":AOBJECT_OWNER, :AOBJECT_NAME, :AINTERNAL_TYPE); end;"),
                 values, true);
        return q.boundValue(0).toString();
    } catch (const NevralError &) {
        return QString(); // a failing name request gives the empty name
    }
}

bool IsThereObject(QSqlDatabase &db, const QString &sid, const QString &owner, const QString &name,
                   const QString &type) {
    QSqlQuery q = call(db,
                       QStringLiteral("begin :Result := IS_THERE_OBJECT(:ASID, :AOWNER, "
                                      ":AOBJECT_NAME, :AOBJECT_TYPE); end;"),
                       {sid, owner, name, type}, true);
    return q.boundValue(0).toInt() == 1;
}

} // namespace nevral::kernel
