// The steps that let the databases of a set reach and know each other: links, their test,
// the catalog's databases, passwords and managers, and the replication structure script.
#include "SetupSteps.h"

#include "common/Errors.h"
#include "kernel/KernelCalls.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace nevral::setup {

namespace {

// The members of a set share the key of the catalog's passwords: the catalog flows carry the
// encrypted form from one to the other. The new member takes the main one's before any
// password is written into it (its trigger encrypts them with that key), then the databases.
QString keyAndDatabasesFrom(const QString &main) {
    return QStringLiteral(
               "delete MERIVAL.KEY$;  insert into MERIVAL.KEY$ select * from MERIVAL.KEY$@") +
           main + QStringLiteral(";  insert into MERIVAL.SID$ select * from MERIVAL.SID$@") + main +
           QStringLiteral("; ");
}

} // namespace

const QString &SetupSteps::usersBlock() {
    static const QString text = QStringLiteral(
        "begin  insert into MERIVAL.USER$(SID, OWNER, PASSWORD)  values(:SID1, :OWNER1, "
        ":PASSWORD1);  "
        "insert into MERIVAL.USER$(SID, OWNER, PASSWORD)  values(:SID2, :OWNER2, :PASSWORD2);  "
        "insert into MERIVAL.USER$(SID, OWNER, PASSWORD)  values(:SID3, :OWNER3, :PASSWORD3);  "
        "insert into MERIVAL.USER$(SID, OWNER, PASSWORD)  values(:SID4, :OWNER4, :PASSWORD4);  "
        "commit; end;");
    return text;
}

namespace {

const QString kSidBlock2 = QStringLiteral(
    "begin  insert into MERIVAL.SID$(SID, HOST_NAME, IP, SHORT_NAME, DB_NAME, DB_DOMAIN)  "
    "values(:SID2, :HOST_NAME2, :IP2, :SHORT_NAME2, :DB_NAME2, :DB_DOMAIN2);  commit; end;");

// Every occurrence of each placeholder, in the order given.
QStringList replaced(QStringList lines, const QList<std::pair<QString, QString>> &values) {
    for (QString &line : lines)
        for (const auto &[placeholder, value] : values)
            line.replace(placeholder, value, Qt::CaseSensitive);
    return lines;
}

QStringList linesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        RaiseError(QStringLiteral("Cannot read %1: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString()));
    QString text = QString::fromLocal8Bit(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

void SetupSteps::linkRun(const QString &word, const QString &p1, const QString &s1,
                         const QString &s2, const QString &p2) {
    run(program_ + QStringLiteral("sql"), QString(),
        program_ + QStringLiteral("sql/create_database_links.sql"), {word, p1, s1, s2, p2}, {1, 4});
}

QList<SetupSteps::Member> SetupSteps::members() {
    QSqlDatabase first = dm_.CRSQLConnectionFirstDB();
    QSqlQuery q = kernel::Run(
        first, QStringLiteral("select SID, merival.get_pass(SID, 'MERIVAL') MERIVAL, "
                              "merival.get_pass(SID, 'SANTOVEL') SANTOVEL, "
                              "merival.get_pass(SID, 'KOLMBAR') KOLMBAR from MERIVAL.SID$"));
    QList<Member> all;
    while (q.next())
        all.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString()});
    return all;
}

void SetupSteps::createDatabaseLinks() {
    const QString pM = f_.merivalPassword, pS = f_.santovelPassword, pK = f_.kolmbarPassword;
    const QString sec = f_.second.service;
    if (f_.action == Action::InstallSimpleDemo) {
        const QString main = f_.first.service;
        for (const auto &[from, to] : {std::pair{main, sec}, std::pair{sec, main}}) {
            linkRun(QStringLiteral("merival"), pM, from, to, pM);
            linkRun(QStringLiteral("santovel"), pS, from, to, pS);
            linkRun(QStringLiteral("kolmbar"), pK, from, to, pK);
        }
        return;
    }
    for (const Member &r : members()) {
        linkRun(QStringLiteral("merival"), pM, sec, r.sid, r.merival);
        linkRun(QStringLiteral("santovel"), pS, sec, r.sid, r.santovel);
        linkRun(QStringLiteral("kolmbar"), pK, sec, r.sid, r.kolmbar);
        linkRun(QStringLiteral("merival"), r.merival, r.sid, sec, pM);
        linkRun(QStringLiteral("santovel"), r.santovel, r.sid, sec, pS);
        linkRun(QStringLiteral("kolmbar"), r.kolmbar, r.sid, sec, pK);
    }
}

void SetupSteps::testDatabaseLinks() {
    const QString sec = f_.second.service;
    if (f_.action == Action::InstallSimpleDemo) {
        const QString main = f_.first.service;
        for (const auto &[user, password] :
             {std::pair{QStringLiteral("MERIVAL"), f_.merivalPassword},
              std::pair{QStringLiteral("SANTOVEL"), f_.santovelPassword},
              std::pair{QStringLiteral("KOLMBAR"), f_.kolmbarPassword}}) {
            dm_.TestDatabaseLink(user, password, main, sec);
            dm_.TestDatabaseLink(user, password, sec, main);
        }
        return;
    }
    for (const Member &r : members()) {
        dm_.TestDatabaseLink(QStringLiteral("MERIVAL"), f_.merivalPassword, sec, r.sid);
        dm_.TestDatabaseLink(QStringLiteral("MERIVAL"), r.merival, r.sid, sec);
        dm_.TestDatabaseLink(QStringLiteral("SANTOVEL"), f_.santovelPassword, sec, r.sid);
        dm_.TestDatabaseLink(QStringLiteral("SANTOVEL"), r.santovel, r.sid, sec);
        dm_.TestDatabaseLink(QStringLiteral("KOLMBAR"), f_.kolmbarPassword, sec, r.sid);
        dm_.TestDatabaseLink(QStringLiteral("KOLMBAR"), r.kolmbar, r.sid, sec);
    }
}

// A SID$ row of a database: its machine, that machine's address, its alias and global name.
Binds SetupSteps::sidRow(QSqlDatabase db, const DatabaseFields &fields, const QString &n) {
    const auto [dbName, dbDomain] = dm_.GetGlobalName(db);
    const QString machine = dm_.GetMachineName(db);
    return {{QStringLiteral("SID") + n, fields.service},
            {QStringLiteral("HOST_NAME") + n, machine},
            {QStringLiteral("IP") + n, CatalogAddress(machine)},
            {QStringLiteral("SHORT_NAME") + n, fields.alias},
            {QStringLiteral("DB_NAME") + n, dbName},
            {QStringLiteral("DB_DOMAIN") + n, dbDomain}};
}

void SetupSteps::prepareReplicationStructure() {
    if (f_.action == Action::AddKernel)
        prepareAddKernel();
    else
        prepareInstall();
}

void SetupSteps::prepareInstall() {
    const QString main = f_.first.service, sec = f_.second.service;
    const QString pM = f_.merivalPassword;
    QSqlDatabase first = dm_.CRSQLConnectionFirstDB(), second = dm_.CRSQLConnectionSecondDB();
    QSqlDatabase aux = dm_.pointAuxiliary(main, QStringLiteral("MERIVAL"), pM);
    execute(aux,
            QStringLiteral("begin  delete MERIVAL.SERVICE$;  delete MERIVAL.MANAGER$;  delete "
                           "MERIVAL.USER$;  delete MERIVAL.SID$;  commit; end;"),
            {});
    dm_.closeAuxiliary();

    Binds sids = sidRow(first, f_.first, QStringLiteral("1"));
    sids += sidRow(second, f_.second, QStringLiteral("2"));
    execute(
        first,
        QStringLiteral("begin  insert into MERIVAL.SID$(SID, HOST_NAME, IP, SHORT_NAME, DB_NAME, "
                       "DB_DOMAIN)  values(:SID1, :HOST_NAME1, :IP1, :SHORT_NAME1, :DB_NAME1, "
                       ":DB_DOMAIN1);  insert into MERIVAL.SID$(SID, HOST_NAME, IP, SHORT_NAME, "
                       "DB_NAME, DB_DOMAIN)  values(:SID2, :HOST_NAME2, :IP2, :SHORT_NAME2, "
                       ":DB_NAME2, :DB_DOMAIN2);  commit; end;"),
        sids);

    aux = dm_.pointAuxiliary(main, QStringLiteral("MERIVAL"), pM);
    QString users = QStringLiteral("begin ");
    Binds userRows;
    int n = 0;
    for (const QString &p : {pM, f_.santovelPassword, f_.kolmbarPassword, f_.bastregoPassword}) {
        static const QStringList owners{"MERIVAL", "SANTOVEL", "KOLMBAR", "BASTREGO"};
        const QString owner = owners.at(n / 2);
        for (const QString &sid : {main, sec}) {
            const QString k = QString::number(++n);
            users += QStringLiteral(" insert into MERIVAL.USER$(SID, OWNER, PASSWORD)  "
                                    "values(:SID%1, :OWNER%1, :PASSWORD%1); ")
                         .arg(k);
            userRows += {{QStringLiteral("SID") + k, sid},
                         {QStringLiteral("OWNER") + k, owner},
                         {QStringLiteral("PASSWORD") + k, p}};
        }
    }
    execute(aux, users + QStringLiteral(" commit; end;"), userRows);
    dm_.closeAuxiliary();

    // One manager serves both databases when both columns name the same address.
    const bool two = f_.firstManager.ip != f_.secondManager.ip;
    auto managerBinds = [](const ManagerFields &m, int mid, const QString &k) -> Binds {
        return {{QStringLiteral("MID#") + k, mid},
                {QStringLiteral("HOST_NAME") + k, m.hostName},
                {QStringLiteral("IP") + k, m.ip},
                {QStringLiteral("PORT") + k, m.port}};
    };
    QString managers = QStringLiteral("begin  insert into MERIVAL.MANAGER$(MID#, HOST_NAME, IP, "
                                      "PORT)  values(:MID#1, :HOST_NAME1, :IP1, :PORT1); ");
    Binds managerRows = managerBinds(f_.firstManager, 1, QStringLiteral("1"));
    if (two) {
        managers += QStringLiteral(" insert into MERIVAL.MANAGER$(MID#, HOST_NAME, IP, PORT) ") +
                    QStringLiteral(" values(:MID#2, :HOST_NAME2, :IP2, :PORT2); ");
        managerRows += managerBinds(f_.secondManager, 2, QStringLiteral("2"));
    }
    execute(first, managers + QStringLiteral(" commit; ") + QStringLiteral("end;"), managerRows);

    const QString services = QStringLiteral(
        "begin  insert into MERIVAL.SERVICE$(SID, MID#, ORDER#, TIMEOUT)  values(:SID1, :MID#1, "
        ":ORDER#1, :TIMEOUT1);  insert into MERIVAL.SERVICE$(SID, MID#, ORDER#, TIMEOUT)  "
        "values(:SID2, :MID#2, :ORDER#2, :TIMEOUT2);  commit; end;");
    auto serviceRows = [&](int mainMid, int secondMid) -> Binds {
        return {{QStringLiteral("SID1"), main}, {QStringLiteral("MID#1"), mainMid},
                {QStringLiteral("ORDER#1"), 1}, {QStringLiteral("TIMEOUT1"), 5000},
                {QStringLiteral("SID2"), sec},  {QStringLiteral("MID#2"), secondMid},
                {QStringLiteral("ORDER#2"), 1}, {QStringLiteral("TIMEOUT2"), 5000}};
    };
    execute(first, services, serviceRows(1, two ? 2 : 1));
    if (two)
        execute(first, services, serviceRows(2, 1));

    const QString sql = enter(QStringLiteral("sql"));
    for (const QString &sid : {main, sec})
        run(sql, QString(), QStringLiteral("populate_links.sql"), {f_.kolmbarPassword, sid}, {0});

    const QString tabs5(5, QLatin1Char('\t')), tabs6(6, QLatin1Char('\t'));
    const QString copy =
        QStringLiteral("begin  delete MERIVAL.SERVICE$;  delete MERIVAL.MANAGER$;  delete "
                       "MERIVAL.USER$;  delete MERIVAL.SID$;  ") +
        keyAndDatabasesFrom(main) + QStringLiteral(" for r in (select ") + tabs6 +
        QStringLiteral(" SID, ") + tabs6 + QStringLiteral(" OWNER, ") + tabs6 +
        QStringLiteral(" decode(PASSWORD, null, null, replace(Pass.DECRYPT@") + main +
        QStringLiteral("(PASSWORD), CHR(0), '')) PASSWORD ") + tabs5 +
        QStringLiteral("  from MERIVAL.USER$@") + main + QStringLiteral(") loop ") +
        QStringLiteral("   insert into MERIVAL.USER$(SID, OWNER, PASSWORD) ") + QLatin1Char('\t') +
        QStringLiteral(" values(r.SID, r.OWNER, r.PASSWORD); ") + QStringLiteral(" end loop; ") +
        QStringLiteral(" insert into MERIVAL.MANAGER$ select * from MERIVAL.MANAGER$@") + main +
        QStringLiteral("; ") +
        QStringLiteral(" insert into MERIVAL.SERVICE$ select * from MERIVAL.SERVICE$@") + main +
        QStringLiteral("; ") + QStringLiteral(" commit; ") + QStringLiteral("end;");
    aux = dm_.pointAuxiliary(sec, QStringLiteral("MERIVAL"), pM);
    execute(aux, copy, {});
    dm_.closeAuxiliary();
}

void SetupSteps::prepareAddKernel() {
    const QString main = f_.first.service, sec = f_.second.service;
    const QString pM = f_.merivalPassword;
    QSqlDatabase second = dm_.CRSQLConnectionSecondDB();
    const QStringList registered = dm_.sids();
    for (const QString &r : registered) {
        QSqlDatabase aux = dm_.pointAuxiliary(r, QStringLiteral("MERIVAL"), pM);
        execute(aux, kSidBlock2, sidRow(second, f_.second, QStringLiteral("2")), true);
        // The member's own numbering: a manager it knows by the address keeps its number.
        QSqlQuery known =
            kernel::Run(aux, QStringLiteral("select IP, MID# from MERIVAL.MANAGER$ where IP = ?"),
                        {f_.secondManager.ip});
        int mid = 0;
        if (known.next() && !known.value(0).toString().isEmpty()) {
            mid = known.value(1).toInt();
            known.finish();
        } else {
            known.finish();
            QSqlQuery highest = kernel::Run(
                aux, QStringLiteral("select nvl(max(MID#), 0) M from MERIVAL.MANAGER$"));
            mid = (highest.next() ? highest.value(0).toInt() : 0) + 1;
            highest.finish();
            execute(aux,
                    QStringLiteral("begin  insert into MERIVAL.MANAGER$(MID#, HOST_NAME, IP, "
                                   "PORT)  values(:MID#2, :HOST_NAME2, :IP2, :PORT2);  commit; "
                                   "end;"),
                    {{QStringLiteral("MID#2"), mid},
                     {QStringLiteral("HOST_NAME2"), f_.secondManager.hostName},
                     {QStringLiteral("IP2"), f_.secondManager.ip},
                     {QStringLiteral("PORT2"), f_.secondManager.port}},
                    true);
        }
        execute(aux,
                QStringLiteral("begin  insert into MERIVAL.SERVICE$(SID, MID#, ORDER#, TIMEOUT)  "
                               "values(:SID2, :MID#2, :ORDER#2, :TIMEOUT2);  commit; end;"),
                {{QStringLiteral("SID2"), sec},
                 {QStringLiteral("MID#2"), mid},
                 {QStringLiteral("ORDER#2"), 1},
                 {QStringLiteral("TIMEOUT2"), 5000}},
                true);
        Binds users;
        int k = 0;
        for (const auto &[owner, p] :
             {std::pair{QStringLiteral("MERIVAL"), pM},
              std::pair{QStringLiteral("SANTOVEL"), f_.santovelPassword},
              std::pair{QStringLiteral("KOLMBAR"), f_.kolmbarPassword},
              std::pair{QStringLiteral("BASTREGO"), f_.bastregoPassword}}) {
            const QString n = QString::number(++k);
            users += {{QStringLiteral("SID") + n, sec},
                      {QStringLiteral("OWNER") + n, owner},
                      {QStringLiteral("PASSWORD") + n, p}};
        }
        execute(aux, usersBlock(), users, true);
        dm_.closeAuxiliary();
    }

    QString copy =
        QStringLiteral(
            "declare   apass varchar2(30); begin  delete MERIVAL.FLOW$;  delete "
            "MERIVAL.MATERIALIZED_VIEW$;  delete MERIVAL.SNAPSHOT$;  delete "
            "MERIVAL.SOURCE_TAB$;  delete MERIVAL.TARGET_TAB$;  delete MERIVAL.GROUP$;  "
            "delete MERIVAL.DAD$;  delete MERIVAL.HTTP$;  delete MERIVAL.SERVICE$;  "
            "delete MERIVAL.MANAGER$;  delete MERIVAL.USER$;  delete MERIVAL.SID$;    ") +
        keyAndDatabasesFrom(main) + QStringLiteral(" for r in (select ") +
        QStringLiteral("            SID, ") + QStringLiteral("            OWNER ") +
        QStringLiteral("            from MERIVAL.USER$@") + main + QStringLiteral(") loop ") +
        QStringLiteral("   select merival.get_pass@") + main +
        QStringLiteral("(r.SID, r.OWNER) into apass from dual; ") +
        QStringLiteral("   insert into MERIVAL.USER$(SID, OWNER, PASSWORD) ") +
        QStringLiteral("   values(r.SID, r.OWNER, apass); ") + QStringLiteral(" end loop; ");
    for (const char *t : {"MANAGER$", "SERVICE$", "HTTP$", "DAD$", "GROUP$", "TARGET_TAB$",
                          "SOURCE_TAB$", "MATERIALIZED_VIEW$", "SNAPSHOT$", "FLOW$"})
        copy += QStringLiteral(" insert into MERIVAL.") + QLatin1String(t) +
                QStringLiteral(" select * from MERIVAL.") + QLatin1String(t) + QLatin1Char('@') +
                main + QStringLiteral("; ");
    copy += QStringLiteral(" commit; ") + QStringLiteral("end;");
    QSqlDatabase aux = dm_.pointAuxiliary(sec, QStringLiteral("MERIVAL"), pM);
    execute(aux, copy, {}, true);
    dm_.closeAuxiliary();
}

QString SetupSteps::createReplicationStructure(const std::function<void(const QString &)> &submit) {
    const QString sql = enter(QStringLiteral("sql"));
    QStringList lines;
    if (f_.action == Action::AddKernel) {
        QSqlDatabase first = dm_.CRSQLConnectionFirstDB();
        QSqlQuery q = kernel::Run(
            first,
            QStringLiteral("select  SID,  SHORT_NAME,  merival.get_pass(SID, 'MERIVAL') "
                           "MERIVAL,  merival.get_pass(SID, 'SANTOVEL') SANTOVEL from "
                           "MERIVAL.SID$ where  SID <> ?"),
            {f_.second.service});
        QList<QStringList> rows;
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString()});
        for (const char *templ : {"template_create_replication_structure.sql",
                                  "template_create_replication_catalog.sql"})
            for (const QStringList &r : std::as_const(rows))
                lines += replaced(linesOf(sql + QLatin1Char('/') + QLatin1String(templ)),
                                  {{"<SID1>", f_.second.service},
                                   {"<SID2>", r.at(0)},
                                   {"<SID1_ALIAS>", f_.second.alias},
                                   {"<SID2_ALIAS>", r.at(1)},
                                   {"<MERIVAL_PASS>", r.at(2)},
                                   {"<SANTOVEL_PASS>", r.at(3)}});
    } else {
        lines = replaced(linesOf(sql + QStringLiteral("/template_create_replication.sql")),
                         {{"<SID1>", f_.first.service},
                          {"<SID2>", f_.second.service},
                          {"<SID1_ALIAS>", f_.first.alias},
                          {"<SID2_ALIAS>", f_.second.alias},
                          {"<MERIVAL_PASS>", f_.merivalPassword},
                          {"<SANTOVEL_PASS>", f_.santovelPassword}});
    }
    const QString script = sql + QStringLiteral("/create_replication.sql");
    const QString log = sql + QStringLiteral("/create_replication.log");
    lines.prepend(QStringLiteral("spool ") + QDir::toNativeSeparators(log));
    lines << QStringLiteral("exit 0;") << QString();
    // The script holds the schemas' passwords: its owner's alone, and gone once it ran or
    // failed, from here on.
    struct Removed {
        QString path;
        ~Removed() { QFile::remove(path); }
    } removed{script};
    QFile::remove(script);
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        RaiseError(QStringLiteral("Cannot write %1: %2")
                       .arg(QDir::toNativeSeparators(script), file.errorString()));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit());
    file.close();
    // The spool replaces the log's text but keeps the file, and so its owner-only mode.
    QFile spool(log);
    if (spool.open(QIODevice::WriteOnly | QIODevice::Truncate))
        spool.close();
    spool.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    submit(script);
    return script;
}

} // namespace nevral::setup
