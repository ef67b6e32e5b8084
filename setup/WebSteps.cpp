// Apply of the Configurations page: the links of the databases concerned, the web server and
// its descriptor in the main catalog, and for a stand-by database its whole registration.
#include "SetupSteps.h"

#include "common/Errors.h"
#include "kernel/KernelCalls.h"

#include <QSqlQuery>

namespace nevral::setup {

void SetupSteps::applyWebAccess(const Question &ask) {
    const QString sql = enter(QStringLiteral("sql"));
    QStringList services;
    if (f_.action == Action::InstallSimpleDemo)
        services = {f_.first.service, f_.second.service};
    else if (f_.action == Action::AddKernel)
        services = {f_.second.service};
    else if (f_.action == Action::AddKernelStandby)
        services = {f_.first.service};
    for (const QString &s : std::as_const(services))
        run(sql, QString(), QStringLiteral("populate_links.sql"), {f_.kolmbarPassword, s}, {0});
    if (f_.action == Action::AddKernelStandby)
        registerStandby();
    else if (f_.action == Action::InstallSimpleDemo || f_.action == Action::AddKernel)
        registerWebServer(ask);
}

namespace {
// A DAD$ row of the Configurations page, served by web server `http`.
Binds webRows(const SetupFields &f, int http) {
    return {{QStringLiteral("SID"), f.appointTo},
            {QStringLiteral("HTTP#"), http},
            {QStringLiteral("DAD_NAME"), f.apacheDAD},
            {QStringLiteral("URL_ROOT"), f.apacheURL},
            {QStringLiteral("DESCRIPTOR_NAME"), f.apacheDescriptor}};
}
} // namespace

void SetupSteps::registerStandby() {
    const QString main = f_.first.service;
    QSqlDatabase first = dm_.CRSQLConnectionFirstDB();
    const Binds sid = sidRow(first, f_.first, QStringLiteral("1"));
    QSqlDatabase aux = dm_.pointAuxiliary(main, QStringLiteral("MERIVAL"), f_.merivalPassword);
    execute(aux,
            QStringLiteral("begin  delete MERIVAL.DAD$;  delete MERIVAL.HTTP$;  delete "
                           "MERIVAL.SERVICE$;  delete MERIVAL.MANAGER$;  delete "
                           "MERIVAL.USER$;  delete MERIVAL.SID$;  commit; end;"),
            {});
    execute(aux,
            QStringLiteral("begin  insert into MERIVAL.SID$(SID, HOST_NAME, IP, SHORT_NAME, "
                           "DB_NAME, DB_DOMAIN)  values(:SID1, :HOST_NAME1, :IP1, :SHORT_NAME1, "
                           ":DB_NAME1, :DB_DOMAIN1);  commit; end;"),
            sid);
    Binds users;
    int k = 0;
    for (const auto &[owner, p] : {std::pair{QStringLiteral("MERIVAL"), f_.merivalPassword},
                                   std::pair{QStringLiteral("SANTOVEL"), f_.santovelPassword},
                                   std::pair{QStringLiteral("KOLMBAR"), f_.kolmbarPassword},
                                   std::pair{QStringLiteral("BASTREGO"), f_.bastregoPassword}}) {
        const QString n = QString::number(++k);
        users += {{QStringLiteral("SID") + n, main},
                  {QStringLiteral("OWNER") + n, owner},
                  {QStringLiteral("PASSWORD") + n, p}};
    }
    execute(aux, usersBlock(), users);
    execute(aux,
            QStringLiteral("begin  insert into MERIVAL.MANAGER$(MID#, HOST_NAME, IP, PORT)  "
                           "values(:MID#1, :HOST_NAME1, :IP1, :PORT1);  commit; end;"),
            {{QStringLiteral("MID#1"), 1},
             {QStringLiteral("HOST_NAME1"), f_.firstManager.hostName},
             {QStringLiteral("IP1"), f_.firstManager.ip},
             {QStringLiteral("PORT1"), f_.firstManager.port}});
    execute(aux,
            QStringLiteral("begin  insert into MERIVAL.SERVICE$(SID, MID#, ORDER#, TIMEOUT)  "
                           "values(:SID1, :MID#1, :ORDER#1, :TIMEOUT1);  commit; end;"),
            {{QStringLiteral("SID1"), main},
             {QStringLiteral("MID#1"), 1},
             {QStringLiteral("ORDER#1"), 1},
             {QStringLiteral("TIMEOUT1"), 5000}});
    execute(aux,
            QStringLiteral("begin  insert into MERIVAL.HTTP$(HTTP#, HOST_NAME, IP)  "
                           "values(:HTTP#, :HOST_NAME, :IP);  insert into MERIVAL.DAD$(SID, "
                           "HTTP#, DAD_NAME, URL_ROOT, DESCRIPTOR_NAME)  values (:SID, :HTTP#, "
                           ":DAD_NAME, :URL_ROOT, :DESCRIPTOR_NAME);  commit; end;"),
            Binds{{QStringLiteral("HOST_NAME"), f_.apacheHostName},
                  {QStringLiteral("IP"), f_.apacheIP}} +
                webRows(f_, 1));
    dm_.closeAuxiliary();
}

void SetupSteps::registerWebServer(const Question &ask) {
    QSqlDatabase first = dm_.CRSQLConnectionFirstDB();
    // The values are bound, not spliced: a field with a quote cannot change the statement.
    auto value = [&](const QString &text, const QVariantList &values) {
        QSqlQuery q = kernel::Run(first, text, values);
        return q.next() && !q.value(0).isNull() ? q.value(0).toString() : QString();
    };
    int http = value(QStringLiteral("select nvl((select HTTP# from MERIVAL.HTTP$ where IP = ?), "
                                    "-1) from dual"),
                     {f_.apacheIP})
                   .toInt();
    if (http == -1)
        http = value(QStringLiteral("select nvl(max(HTTP#), 0)+1 from MERIVAL.HTTP$"), {}).toInt();
    execute(first,
            QStringLiteral("begin  insert into MERIVAL.HTTP$(HTTP#, HOST_NAME, IP)  "
                           "values(:HTTP#, :HOST_NAME, :IP);  commit; end;"),
            {{QStringLiteral("HTTP#"), http},
             {QStringLiteral("HOST_NAME"), f_.apacheHostName},
             {QStringLiteral("IP"), f_.apacheIP}},
            true);
    const Binds rows = webRows(f_, http);
    if (value(QStringLiteral("select 1 from MERIVAL.DAD$ where DESCRIPTOR_NAME = ?"),
              {f_.apacheDescriptor}) == QLatin1String("1")) {
        if (ask(QStringLiteral("There is a descriptor with this name, do you want to override?")))
            execute(first,
                    QStringLiteral("begin  update MERIVAL.DAD$ set SID = :SID, HTTP# = :HTTP#, "
                                   "DAD_NAME = :DAD_NAME, URL_ROOT = :URL_ROOT  where "
                                   "DESCRIPTOR_NAME = :DESCRIPTOR_NAME;  commit; end;"),
                    rows, true);
        return;
    }
    if (value(QStringLiteral("select 1 from MERIVAL.DAD$ where SID = ? and HTTP# = ? and "
                             "DAD_NAME = ? and URL_ROOT = ?"),
              {f_.appointTo, http, f_.apacheDAD, f_.apacheURL}) == QLatin1String("1")) {
        if (ask(QStringLiteral("Do want to change the values to descriptor ") +
                f_.apacheDescriptor + QLatin1Char('?')))
            execute(first,
                    QStringLiteral("begin  update MERIVAL.DAD$  set DESCRIPTOR_NAME = "
                                   ":DESCRIPTOR_NAME  where SID = :SID and HTTP# = :HTTP# and "
                                   "DAD_NAME = :DAD_NAME and URL_ROOT = :URL_ROOT;  commit; end;"),
                    rows, true);
        return;
    }
    execute(first,
            QStringLiteral("begin  insert into MERIVAL.DAD$(SID, HTTP#, DAD_NAME, URL_ROOT, "
                           "DESCRIPTOR_NAME)  values(:SID, :HTTP#, :DAD_NAME, :URL_ROOT, "
                           ":DESCRIPTOR_NAME);  commit; end;"),
            rows, true);
}

} // namespace nevral::setup
