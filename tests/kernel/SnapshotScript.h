#pragma once
// The replication scripts for the kernel's end-to-end tests: the snapshot script by nevral's
// own script writer, the materialized-view script composed line by line as its generator
// writes it (until that generator exists), reading names and passwords through the kernel.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct SnapshotFlow {
    QString sourceSid, targetSid, sourceOwner, sourceTable, targetOwner, targetTable;
    QString group, category, name;
    int onOff = 1, commitBlock = 32, maxTransaction = 1024, truncate = 0, degree = 1;
    QString snapType = QStringLiteral("F");
    int update = 1, insert = 1, remove = 1, deleteLog = 1;
    QString volume = QStringLiteral("S"), interval = QStringLiteral("SYSDATE + 1/24");
    int createSnapshot = 0, populateSnapshot = 0;
    QString dataTablespace = QStringLiteral("DATA_SMALL"),
            indexTablespace = QStringLiteral("INDEX_SMALL");
};

struct MViewFlow {
    QString sourceSid, targetSid, viewOwner = QStringLiteral("BASTREGO"), viewName;
    QString targetOwner, targetTable, group, category, name, select;
    int onOff = 1, commitBlock = 32;
    QString interval = QStringLiteral("SYSDATE + 1/24"),
            dataTablespace = QStringLiteral("DATA_SMALL");
};

// The lines of the snapshot script for the flows; `log` is the spool file.
QStringList snapshotScript(QSqlDatabase &repository, const QList<SnapshotFlow> &flows,
                           const QString &log);
QStringList mviewScript(QSqlDatabase &repository, const MViewFlow &flow, const QString &log);
QString kernelName(QSqlDatabase &repository, const QStringList &arguments);
