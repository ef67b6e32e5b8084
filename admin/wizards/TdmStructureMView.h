#pragma once

// The materialized-view wizard's data module: the one flow record it edits (a row of
// SANTOVEL.TEMPORARY_FLOWS, written back at once), the source and target database lists, the
// target's user names (over the link named after it), the source view's name derived through
// the kernel, and the script. No widgets.

#include "admin/CachedDataSet.h"
#include "admin/LookupList.h"

#include <QDateTime>
#include <QObject>
#include <QVariantMap>

namespace nevral {

class RepositoryConnection;

class TdmStructureMView : public QObject {
    Q_OBJECT
public:
    explicit TdmStructureMView(RepositoryConnection &connection, QObject *parent = nullptr);

    LookupList sdsSOURCE_SID, sdsTARGET_SID, sdsOwners;
    // The current rows of the two database lists (a new record takes their SIDs).
    int sourceRow = 0, targetRow = 0;
    CachedDataSet *cltdsTEMPORARY_FLOWS;

    RepositoryConnection &connection() { return connection_; }
    void DataModuleCreate();
    // A new record with the defaults and the current SIDs; returns its row.
    int insertRecord();

    QString GetDbName();
    QString GetName(const QStringList &arguments); // the empty name on a failure

    // Writes the script of the record at `row` (the one the administrator edits, whatever
    // else the table holds) to `fileName`; posts it first. Nothing for an empty name. A
    // record the database refuses, or any other failure, raises NevralError and writes no file.
    void GenerateScript(const QString &fileName, int row);
    QVariantMap record(int row) const;
    // Replaces the record's values by these, as typed (the entry rules apply; FLOW_NAME last);
    // raises NevralError naming a refused value or an unknown column.
    void setTypedValues(int row, const QVariantMap &values);
    // "MViewScript(dd.mm.yyyy_hh.nn.ss).sql"
    static QString scriptName(const QDateTime &when);

private:
    void fieldChanged(int row, const QString &field);
    RepositoryConnection &connection_;
};

} // namespace nevral
