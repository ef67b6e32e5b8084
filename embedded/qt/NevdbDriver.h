#pragma once

// The Qt SQL driver "NEVDB": QSqlDatabase and QSqlQuery over the embedded database.
// Built on Qt's public QSqlDriver/QSqlResult API only.
//
//   QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB");
//   db.setDatabaseName("ORCL");           // the SID
//   db.setUserName("SANTOVEL"); db.setPassword("...");
//   db.setConnectOptions("OCI_AUTH_MODE=OCI_SYSDBA");   // as Qt's Oracle driver names it
//
// As Qt's Oracle driver does, each statement is committed when it succeeds unless a
// transaction was begun with QSqlDatabase::transaction().

#include "embedded/session/Session.h"

#include <QSqlDriver>
#include <QVariantList>
#include <functional>
#include <memory>

namespace nevdb {

class NevdbDriver : public QSqlDriver {
    Q_OBJECT
public:
    explicit NevdbDriver(QObject *parent = nullptr);
    ~NevdbDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host,
              int port, const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlIndex primaryIndex(const QString &tableName) const override;
    QSqlRecord record(const QString &tableName) const override;
    QString formatValue(const QSqlField &field, bool trimStrings) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    QVariant handle() const override;

    Session *session() const { return session_.get(); }
    bool autoCommit() const { return autoCommit_; }
    // The logon the connection was opened with.
    const ConnectOptions &logon() const { return logon_; }

private:
    std::unique_ptr<Session> session_;
    ConnectOptions logon_;
    bool autoCommit_ = true;
};

// Told each statement a connection of this process is about to run, with its logon and its
// bound values: benchmarks replay what a program ran to compare it with the bare statements.
// Unset (the default) costs nothing; set it before the connections run, from one thread.
using StatementObserver = std::function<void(const ConnectOptions &logon, const QString &text,
                                             const QVariantList &values)>;
void setStatementObserver(StatementObserver observer);
const StatementObserver &statementObserver();

// Registers the driver under the name "NEVDB" (once per process; later calls do nothing).
void registerQtDriver();

} // namespace nevdb
