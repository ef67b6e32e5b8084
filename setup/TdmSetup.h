#pragma once

// setup's database work: the SYS connections to the main and the secondary database, the
// auxiliary connection re-pointed by each operation, the small operations every wizard step
// uses, and the requirement checks of the Requirements page. No widget here: the window and
// the command line call the same operations.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace nevral::setup {

// What one requirement check found: passed or not, and why in words for the help memo.
struct CheckResult {
    bool passed = false;
    QString why;
};

// The four requirement checks of one database, in the order they run.
struct Requirements {
    CheckResult tablespaces, javaPool, parameters, manager;
    bool allPassed() const {
        return tablespaces.passed && javaPool.passed && parameters.passed && manager.passed;
    }
};

class TdmSetup {
public:
    // `driver`: the Qt SQL driver (NEVRAL_DB_DRIVER, the embedded database by default).
    explicit TdmSetup(const QString &driver = QString());
    ~TdmSetup();
    TdmSetup(const TdmSetup &) = delete;
    TdmSetup &operator=(const TdmSetup &) = delete;

    // Opens SYS as SYSDBA on the main or the secondary database; the database's message on
    // failure.
    std::optional<QString> openFirst(const QString &service, const QString &sysPassword);
    std::optional<QString> openSecond(const QString &service, const QString &sysPassword);
    QSqlDatabase CRSQLConnectionFirstDB() const;
    QSqlDatabase CRSQLConnectionSecondDB() const;
    // The auxiliary connection, closed and opened again as `user` on `service` (raises
    // NevralError with the database's message).
    QSqlDatabase pointAuxiliary(const QString &service, const QString &user,
                                const QString &password);
    void closeAuxiliary();

    // 0 when the statement ran, -1 when it raised any error (swallowed).
    int ExecuteIgnoringErrors(QSqlDatabase db, const QString &text);
    // Raises NevralError with the database's message.
    void ExecuteStatement(QSqlDatabase db, const QString &text);
    // The first column of the first row as text; empty for no row or a null.
    QString QueryValue(QSqlDatabase db, const QString &text);
    // Whether no tested init parameter has the status "error"; `why` names the ones that do,
    // with their value and threshold.
    bool CheckParameters(QSqlDatabase db, QString *why = nullptr);
    QString GetMachineName(QSqlDatabase db);
    // 8, 9, 10, or -1 for any other version.
    int GetRdbmsVersion(QSqlDatabase db);
    // The database name and domain of the global name.
    std::pair<QString, QString> GetGlobalName(QSqlDatabase db);
    // Raises NevralError when the link of `user` on `instance` to `link` does not answer 1.
    void TestDatabaseLink(const QString &user, const QString &password, const QString &instance,
                          const QString &link);
    // The stored password of `owner` on `sid` (from the main database's catalog); empty when
    // the call fails for any reason.
    QString GetPassword(const QString &sid, const QString &owner);
    // Deletes every flow from or to `sid` in the catalog of every registered database (the
    // target tables stay); a deletion that fails is skipped.
    void DeleteFlowsOfSid(const QString &sid);
    // The registered databases (sdsSIDS).
    QStringList sids();
    // Which of the six actions (in caption order) the main database offers, from its
    // MERIVAL user and its catalog; raises when the user count cannot be read.
    QList<bool> offeredActions(const QString &mainService);

    // The four requirement checks on `db`, the manager's greeting at `ip`:`port`; `shown` is
    // told each result as soon as it is known (the manager has `managerTimeoutMs` to greet). A
    // database error of the first three raises NevralError (the results told so far stay).
    Requirements
    checkRequirements(QSqlDatabase db, const QString &managerIp, const QString &managerPort,
                      const std::function<void(int check, const CheckResult &)> &shown = {},
                      int managerTimeoutMs = 5000);

private:
    std::optional<QString> openSys(const QString &name, const QString &service,
                                   const QString &password);
    QString first_, second_, auxiliary_; // connection names
};

// The manager server's greeting: passes when the first line at `ip`:`port` is exactly
// "FALA..." (then "VALEU" is written); the time-out is for the line.
CheckResult CheckManagerGreeting(const QString &ip, const QString &port, int timeoutMs = 5000);

// The address an ICMP echo to `host` comes back from where the system lets an unprivileged
// program send one; else the host's resolved IPv4 address. Empty when the host does not
// answer; NevralError when the name cannot be resolved.
QString PingAddress(const QString &host);

// The address SID$ records for a database's machine: the one its echo came back from, else
// the name's resolved address (a machine that does not answer still has one). NevralError
// when the name cannot be resolved.
QString CatalogAddress(const QString &machine);

} // namespace nevral::setup
