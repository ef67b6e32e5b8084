#pragma once

// The administration program's data module: the one repository connection (as SANTOVEL),
// the six catalog data sets the catalog pages edit, the three lookup lists of their
// drop-down columns, and the kernel calls of the navigator and the script generators.

#include "CachedDataSet.h"
#include "LookupList.h"
#include "RepositoryConnection.h"

#include "kernel/KernelCalls.h"

#include <QObject>
#include <memory>

namespace nevral {

class TdmMain : public QObject {
    Q_OBJECT
public:
    explicit TdmMain(QObject *parent = nullptr);

    RepositoryConnection SQLConnectionSantovel;

    LookupList sdsSIDS{QStringLiteral("select SID from merival.SID$"), {QStringLiteral("SID")}};
    LookupList sdsHTTPS{QStringLiteral("select HTTP#, HOST_NAME from merival.HTTP$"),
                        {QStringLiteral("HTTP#"), QStringLiteral("HOST_NAME")}};
    LookupList sdsMANAGERS{QStringLiteral("select MID#, HOST_NAME from merival.MANAGER$"),
                           {QStringLiteral("MID#"), QStringLiteral("HOST_NAME")}};

    CachedDataSet *cltdsSIDS;
    CachedDataSet *cltdsHTTPS;
    CachedDataSet *cltdsDESCRIPTORS;
    CachedDataSet *cltdsMANAGERS;
    CachedDataSet *cltdsSERVICES;
    CachedDataSet *cltdsUSERS;
    // The catalog entries in the order of the navigator's catalog list (indexes 0 to 5).
    QList<CachedDataSet *> catalog() const {
        return {cltdsSIDS, cltdsHTTPS, cltdsDESCRIPTORS, cltdsMANAGERS, cltdsSERVICES, cltdsUSERS};
    }

    // The login's connect: SANTOVEL on `service`; the lookup lists are read at once so the
    // catalog pages' drop-down columns work from the start. The database's message on
    // failure (the connection then stays closed).
    std::optional<QString> Connect(const QString &service, const QString &password);
    // Reads the three lookup lists again (a failure leaves them empty).
    void RefreshLookups();
    QString GetPassword(const QString &sid, const QString &owner);
    // Deletes one flow unless it replicates a catalog table; raises NevralError with the
    // database's message when DELETE_FLOW fails.
    void DeleteFlow(qint64 flow, bool dropTargetObjects);
    // The last database message of a silent failure (a refused catalog edit, a failed
    // login), for the main window's status bar.
    QString lastError() const { return lastError_; }

signals:
    void silentFailure(const QString &message);

private:
    void DataSetAfterPost(CachedDataSet *set, int refused);
    void noteFailure(const QString &message);

    QString lastError_;
};

} // namespace nevral
