#include "TdmSetup.h"

#include "SetupNavigation.h"

#include "common/DatabaseDriver.h"
#include "common/Errors.h"
#include "common/HourglassCursor.h"
#include "common/SqlMessage.h"
#include "kernel/KernelCalls.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>

namespace nevral::setup {

namespace {

const QChar kQuote = QLatin1Char('"');

// Each instance's connections have names of their own.
QString connectionName(const char *role) {
    static QAtomicInteger<int> next = 0;
    return QStringLiteral("setup-%1-%2").arg(QLatin1String(role)).arg(next.fetchAndAddRelaxed(1));
}

QString parametersQuery() {
    return QStringLiteral("select  name ") + kQuote + QStringLiteral("Name") + kQuote +
           QStringLiteral(",  value ") + kQuote + QStringLiteral("Value") + kQuote +
           QStringLiteral(
               ",  case    when name = 'job_queue_processes' and value < 10 then 'error'    "
               "when name = 'job_queue_processes' and value >= 10 then 'ok'    when name = "
               "'job_queue_interval' and value <> 1 then 'error'    when name = "
               "'job_queue_interval' and value = 1 then 'ok'    when name = 'open_links' and "
               "value < 20 then 'error'    when name = 'open_links' and value >= 20 then 'ok'  "
               "end ") +
           kQuote + QStringLiteral("Status") + kQuote +
           QStringLiteral(" from v$parameter  where name in ('job_queue_processes', "
                          "'job_queue_interval', 'open_links') ");
}

// What each tested parameter must be, for the help memo.
QString thresholdOf(const QString &name) {
    if (name == QLatin1String("job_queue_processes"))
        return QStringLiteral("at least 10");
    if (name == QLatin1String("job_queue_interval"))
        return QStringLiteral("exactly 1");
    if (name == QLatin1String("open_links"))
        return QStringLiteral("at least 20");
    return QString();
}

const QStringList kTablespaces{"DATA_SMALL",   "INDEX_SMALL", "DATA_MEDIUM",
                               "INDEX_MEDIUM", "DATA_LARGE",  "INDEX_LARGE"};

} // namespace

TdmSetup::TdmSetup(const QString &driver)
    : first_(connectionName("first")), second_(connectionName("second")),
      auxiliary_(connectionName("auxiliary")) {
    const QString name = driver.isEmpty() ? DatabaseDriver() : driver;
    for (const QString &c : {first_, second_, auxiliary_})
        QSqlDatabase::addDatabase(name, c);
}

TdmSetup::~TdmSetup() {
    for (const QString &c : {first_, second_, auxiliary_}) {
        QSqlDatabase::database(c, false).close();
        QSqlDatabase::removeDatabase(c);
    }
}

std::optional<QString> TdmSetup::openSys(const QString &name, const QString &service,
                                         const QString &password) {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    db.close();
    db.setDatabaseName(service);
    db.setUserName(QStringLiteral("SYS"));
    db.setPassword(password);
    db.setConnectOptions(QStringLiteral("OCI_AUTH_MODE=OCI_SYSDBA"));
    if (!db.open())
        return MessageOf(db.lastError());
    return std::nullopt;
}

std::optional<QString> TdmSetup::openFirst(const QString &service, const QString &sysPassword) {
    return openSys(first_, service, sysPassword);
}

std::optional<QString> TdmSetup::openSecond(const QString &service, const QString &sysPassword) {
    return openSys(second_, service, sysPassword);
}

QSqlDatabase TdmSetup::CRSQLConnectionFirstDB() const {
    return QSqlDatabase::database(first_, false);
}

QSqlDatabase TdmSetup::CRSQLConnectionSecondDB() const {
    return QSqlDatabase::database(second_, false);
}

QSqlDatabase TdmSetup::pointAuxiliary(const QString &service, const QString &user,
                                      const QString &password) {
    QSqlDatabase db = QSqlDatabase::database(auxiliary_, false);
    db.close();
    db.setDatabaseName(service);
    db.setUserName(user);
    db.setPassword(password);
    if (!db.open())
        RaiseError(MessageOf(db.lastError()));
    return db;
}

void TdmSetup::closeAuxiliary() {
    QSqlDatabase::database(auxiliary_, false).close();
}

int TdmSetup::ExecuteIgnoringErrors(QSqlDatabase db, const QString &text) {
    const HourglassCursor busy;
    QSqlQuery q(db);
    return q.exec(text) ? 0 : -1;
}

void TdmSetup::ExecuteStatement(QSqlDatabase db, const QString &text) {
    const HourglassCursor busy;
    QSqlQuery q(db);
    if (!q.exec(text)) // directly: a text may be a whole PL/SQL block
        RaiseError(MessageOf(q.lastError()));
}

QString TdmSetup::QueryValue(QSqlDatabase db, const QString &text) {
    QSqlQuery q = kernel::Run(db, text);
    return q.next() && !q.value(0).isNull() ? q.value(0).toString() : QString();
}

bool TdmSetup::CheckParameters(QSqlDatabase db, QString *why) {
    QSqlQuery q = kernel::Run(db, parametersQuery());
    QStringList wrong;
    while (q.next()) {
        if (q.value(2).toString() != QLatin1String("error"))
            continue;
        const QString name = q.value(0).toString();
        wrong.append(QStringLiteral("%1 is %2, it must be %3")
                         .arg(name, q.value(1).toString(), thresholdOf(name)));
        break; // the rows are read while none so far was wrong
    }
    if (why)
        *why = wrong.join(QStringLiteral("; "));
    return wrong.isEmpty();
}

QString TdmSetup::GetMachineName(QSqlDatabase db) {
    return QueryValue(
        db, QStringLiteral("select machine from  (select * from v$session   where schema# "
                           "= 0 and machine is not null and not machine like '%\\%' and not "
                           "machine like '%/%') where rownum = 1 "));
}

int TdmSetup::GetRdbmsVersion(QSqlDatabase db) {
    if (QueryValue(db, QStringLiteral("select substr(value$, 1, instr(value$, '.')-1) from "
                                      "SYS.PROPS$ where name = 'NLS_RDBMS_VERSION' ")) ==
        QLatin1String("8"))
        return 8;
    const QString compact = QStringLiteral("select substr(value$,1,instr(value$, '.')-1) from "
                                           "SYS.PROPS$ where name = 'NLS_RDBMS_VERSION' ");
    if (QueryValue(db, compact) == QLatin1String("9"))
        return 9;
    return QueryValue(db, compact) == QLatin1String("10") ? 10 : -1;
}

std::pair<QString, QString> TdmSetup::GetGlobalName(QSqlDatabase db) {
    const QString global = QueryValue(db, QStringLiteral("select * from global_name"));
    const qsizetype dot = global.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), global};
    return {global.left(dot), global.mid(dot + 1)};
}

void TdmSetup::TestDatabaseLink(const QString &user, const QString &password,
                                const QString &instance, const QString &link) {
    QSqlDatabase db = pointAuxiliary(instance, user, password);
    if (QueryValue(db, QStringLiteral("select 1 from dual@") + link) != QLatin1String("1"))
        RaiseError(QStringLiteral("The database link of the user ") + user +
                   QStringLiteral(" of instance ") + instance + QStringLiteral(" to instance ") +
                   link + QStringLiteral(" is not working"));
    closeAuxiliary();
}

QString TdmSetup::GetPassword(const QString &sid, const QString &owner) {
    try {
        QSqlDatabase db = CRSQLConnectionFirstDB();
        return kernel::GetPass(db, sid, owner);
    } catch (const NevralError &) {
        return QString(); // no catalog, no function, no row: the caller's logon will tell
    }
}

QStringList TdmSetup::sids() {
    QSqlDatabase db = CRSQLConnectionFirstDB();
    QSqlQuery q = kernel::Run(db, QStringLiteral("select SID from merival.SID$"));
    QStringList all;
    while (q.next())
        all.append(q.value(0).toString());
    return all;
}

QList<bool> TdmSetup::offeredActions(const QString &mainService) {
    QSqlDatabase first = CRSQLConnectionFirstDB();
    const QString users = QueryValue(
        first, QStringLiteral("select count(*) from dba_users where username = 'MERIVAL' "));
    if (users != QLatin1String("1"))
        return OfferedActions(users, std::nullopt, false);
    int registered = 0;
    try {
        registered = QueryValue(first, QStringLiteral("select count(*) from merival.sid$")).toInt();
    } catch (const NevralError &) {
        // a MERIVAL without its catalog counts as no database registered
    }
    bool itself = false;
    if (registered > 0) {
        QSqlQuery q =
            kernel::Run(first, QStringLiteral("select count(*) from merival.sid$ where sid = ?"),
                        {mainService});
        itself = q.next() && q.value(0).toString() == QLatin1String("1");
    }
    return OfferedActions(users, registered, itself);
}

void TdmSetup::DeleteFlowsOfSid(const QString &sid) {
    const HourglassCursor busy;
    for (const QString &s : sids()) {
        const QString password = GetPassword(s, QStringLiteral("MERIVAL"));
        QSqlDatabase db = pointAuxiliary(s, QStringLiteral("MERIVAL"), password);
        // The SID is bound, not spliced: a name with a quote cannot change the statement.
        QSqlQuery flows = kernel::Run(
            db,
            QStringLiteral(
                "select flow# from MERIVAL.FLOW$ where SOURCE_SID = ? or TARGET_SID = ?"),
            {sid, sid});
        QList<qint64> numbers;
        while (flows.next())
            numbers.append(flows.value(0).toLongLong());
        flows.finish();
        for (const qint64 flow : std::as_const(numbers)) {
            try {
                kernel::DeleteFlow(db, flow, false); // the target tables stay
            } catch (const NevralError &) {
                // one flow that cannot be deleted does not stop the others
            }
        }
        closeAuxiliary();
    }
}

Requirements TdmSetup::checkRequirements(QSqlDatabase db, const QString &managerIp,
                                         const QString &managerPort,
                                         const std::function<void(int, const CheckResult &)> &shown,
                                         int managerTimeoutMs) {
    const HourglassCursor busy;
    Requirements r;
    auto tell = [&](int check, const CheckResult &result) {
        if (shown)
            shown(check, result);
    };
    {
        // The six by name: the count the check is made of, and the names missing.
        QSqlQuery q = kernel::Run(
            db, QStringLiteral("select tablespace_name from dba_tablespaces where tablespace_name "
                               "in ('DATA_SMALL', 'INDEX_SMALL', 'DATA_MEDIUM', "
                               "'INDEX_MEDIUM', 'DATA_LARGE', 'INDEX_LARGE')"));
        QStringList missing = kTablespaces;
        while (q.next())
            missing.removeAll(q.value(0).toString());
        r.tablespaces.passed = missing.isEmpty();
        if (!r.tablespaces.passed)
            r.tablespaces.why =
                QStringLiteral("Missing tablespace(s): %1").arg(missing.join(QStringLiteral(", ")));
        tell(0, r.tablespaces);
    }
    {
        const QString sum = QueryValue(
            db, QStringLiteral("select sum(bytes) from v$sgastat where pool like '%java%' "));
        r.javaPool.passed = sum != QLatin1String("0");
        if (!r.javaPool.passed)
            r.javaPool.why = QStringLiteral("The Java pool is empty (java_pool_size is 0)");
        tell(1, r.javaPool);
    }
    {
        QString why;
        r.parameters.passed = CheckParameters(db, &why);
        r.parameters.why = why;
        tell(2, r.parameters);
    }
    r.manager = CheckManagerGreeting(managerIp, managerPort, managerTimeoutMs);
    tell(3, r.manager);
    return r;
}

CheckResult CheckManagerGreeting(const QString &ip, const QString &port, int timeoutMs) {
    const QString where = QStringLiteral("The manager server at %1 port %2").arg(ip, port);
    bool number = false;
    const int portNumber = port.trimmed().toInt(&number);
    if (!number || portNumber <= 0 || portNumber > 65535)
        return {false, QStringLiteral("\"%1\" is not a port number").arg(port)};
    QTcpSocket socket;
    socket.connectToHost(ip, quint16(portNumber), QIODevice::ReadWrite,
                         QAbstractSocket::IPv4Protocol);
    if (!socket.waitForConnected(timeoutMs))
        return {false, where + QStringLiteral(" cannot be reached: ") + socket.errorString()};
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            socket.abort();
            return {false, where + QStringLiteral(" accepted the connection but said nothing "
                                                  "for %1 seconds")
                                       .arg(timeoutMs / 1000)};
        }
    }
    QByteArray line = socket.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line != "FALA...") {
        socket.abort();
        return {false, where + QStringLiteral(" answered \"%1\" instead of \"FALA...\"")
                                   .arg(QString::fromUtf8(line.left(200)))};
    }
    socket.write("VALEU\r\n");
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromHost();
    return {true, QString()};
}

} // namespace nevral::setup
