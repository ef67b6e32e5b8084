// The steps that put the kernel's users and schemas into a database and take them out again.
#include "SetupSteps.h"

#include "common/Errors.h"
#include "kernel/KernelCalls.h"

#include <QSqlQuery>

namespace nevral::setup {

namespace {
const QList<SchemaUser> kUsers{SchemaUser::Merival, SchemaUser::Santovel, SchemaUser::Kolmbar,
                               SchemaUser::Bastrego};
} // namespace

bool SetupSteps::createUsers() {
    const QList<Target> targets = installTargets();
    for (const Target &t : targets) {
        for (const SchemaUser user : kUsers) {
            const QString u = UserName(user);
            dm_.ExecuteIgnoringErrors(t.db, QStringLiteral("DROP USER ") + u +
                                                QStringLiteral(" CASCADE"));
            dm_.ExecuteIgnoringErrors(t.db, QStringLiteral("CREATE USER ") + u +
                                                QStringLiteral(" IDENTIFIED BY ") +
                                                passwordOf(user) +
                                                QStringLiteral(" DEFAULT TABLESPACE DATA_SMALL "
                                                               "PROFILE DEFAULT ACCOUNT UNLOCK"));
            dm_.ExecuteIgnoringErrors(t.db, QStringLiteral("GRANT DBA TO ") + u);
            dm_.ExecuteIgnoringErrors(t.db, QStringLiteral("GRANT ALL PRIVILEGES TO ") + u);
        }
    }
    // Asked in order; a database without the four ends the check.
    for (const Target &t : targets)
        if (dm_.QueryValue(t.db, QStringLiteral("select count(*) from sys.dba_users where "
                                                "username in ('MERIVAL', 'SANTOVEL', "
                                                "'KOLMBAR', 'BASTREGO')")) != QLatin1String("4"))
            return false;
    return !targets.isEmpty();
}

void SetupSteps::prepareSys() {
    const QList<Target> targets = installTargets();
    const QString sql = enter(QStringLiteral("sql"));
    for (const Target &t : targets)
        run(sql, QString(), program_ + QStringLiteral("sql/create_sys.sql"),
            {t.fields.sysPassword, t.fields.service}, {0});
    for (const Target &t : targets)
        loadSources(QStringLiteral("sources/sys"), t, SchemaUser::Merival, true);
}

void SetupSteps::createSchema(SchemaUser user) {
    const QList<Target> targets = installTargets();
    const QString word = wordOf(user), password = passwordOf(user);
    auto logon = [&](const QString &w, const QString &p, const Target &t) {
        return w + QLatin1Char('/') + p + QLatin1Char('@') + t.fields.service;
    };
    if (user == SchemaUser::Santovel) {
        const QString sql = enter(QStringLiteral("sql"));
        for (const Target &t : targets)
            run(sql, QString(), QStringLiteral("loadsocket"), {password, t.fields.service}, {0},
                true);
        for (const Target &t : targets)
            dm_.ExecuteIgnoringErrors(
                t.db, QStringLiteral("begin dbms_java.grant_permission( 'SANTOVEL', "
                                     "'SYS:java.net.SocketPermission', '*', 'connect,resolve' ); "
                                     "end;"));
    }
    if (user != SchemaUser::Bastrego) {
        const QString sql = enter(QStringLiteral("sql"));
        for (const Target &t : targets)
            run(sql, QString(), QStringLiteral("create_") + word + QStringLiteral(".sql"),
                {password, t.fields.service}, {0});
    }
    for (const Target &t : targets)
        loadSources(QStringLiteral("sources/") + word, t, user, false);
    const QString sql = enter(QStringLiteral("sql"));
    if (user != SchemaUser::Bastrego) {
        for (const Target &t : targets)
            run(sql, logon(word, password, t),
                QStringLiteral("grants_") + word + QStringLiteral(".sql"), {});
        return;
    }
    // The last schema: everything compiled, the statistics job, the SYS triggers.
    for (const Target &t : targets)
        run(sql, logon(QStringLiteral("kolmbar"), f_.kolmbarPassword, t),
            QStringLiteral("compile_schemas.sql"), {});
    for (const Target &t : targets) {
        dm_.ExecuteIgnoringErrors(t.db, QStringLiteral("alter package sys.tuning compile"));
        dm_.ExecuteIgnoringErrors(t.db, QStringLiteral("alter package sys.tuning compile body"));
    }
    for (const Target &t : targets)
        dm_.ExecuteIgnoringErrors(
            t.db, QStringLiteral(
                      "DECLARE   X NUMBER; BEGIN   delete from sys.job$   where what = "
                      "'SYS.TUNING.COLLECT_INFO;';   commit;   SYS.DBMS_JOB.SUBMIT   ( job     "
                      "  => X     ,what      => 'SYS.TUNING.COLLECT_INFO;'     ,next_date => "
                      "SYSDATE     ,interval  => 'SYSDATE + 15/1440'     ,no_parse  => TRUE   "
                      ");   commit; END;"));
    for (const Target &t : targets) {
        for (const char *trigger : {"tr_truncate_replication.trg", "tr_security_replication.trg"})
            run(sql, QString(), program_ + QStringLiteral("sources/sys/") + QLatin1String(trigger),
                {t.fields.sysPassword, t.fields.service}, {0});
        if (f_.securityReplication)
            dm_.ExecuteIgnoringErrors(
                t.db, QStringLiteral("alter trigger tr_security_replication enable"));
    }
}

void SetupSteps::removeReplication() {
    const QStringList sysObjects{
        QStringLiteral("BEGIN   KOLMBAR.REMOVE_JOB('SYS.TUNING.COLLECT_INFO;');   commit; END;"),
        QStringLiteral("DROP PACKAGE SYS.TUNING"), QStringLiteral("DROP PACKAGE BODY SYS.TUNING"),
        QStringLiteral("DROP TRIGGER SYS.TR_SECURITY_REPLICATION"),
        QStringLiteral("DROP TRIGGER SYS.TR_TRUNCATE_REPLICATION")};
    QSqlDatabase first = dm_.CRSQLConnectionFirstDB();
    for (const QString &s : sysObjects)
        dm_.ExecuteIgnoringErrors(first, s);
    const QString m = f_.first.service;
    if (f_.action == Action::RemoveSimpleDemo) {
        dm_.DeleteFlowsOfSid(m);
        dm_.DeleteFlowsOfSid(f_.second.service);
        QSqlDatabase second = dm_.CRSQLConnectionSecondDB();
        for (const QString &s : sysObjects)
            dm_.ExecuteIgnoringErrors(second, s);
    } else if (f_.action == Action::RemoveKernel) {
        dm_.DeleteFlowsOfSid(m);
        // Every catalog of the set forgets the main database, its own included. The SIDs are
        // read first: the catalog of the main database is among those written.
        QStringList registered;
        QSqlQuery q = kernel::Run(first, QStringLiteral("select  SID from MERIVAL.SID$ "));
        while (q.next())
            registered << q.value(0).toString();
        q.finish();
        for (const QString &s : std::as_const(registered)) {
            const QString p = dm_.GetPassword(s, QStringLiteral("MERIVAL"));
            if (!p.isEmpty()) {
                QSqlDatabase aux = dm_.pointAuxiliary(s, QStringLiteral("MERIVAL"), p);
                execute(aux,
                        QStringLiteral("begin  delete MERIVAL.SERVICE$ where SID = :M;  delete "
                                       "MERIVAL.USER$ where SID = :M;  delete MERIVAL.DAD$ where "
                                       "SID = :M;  delete MERIVAL.SID$ where SID = :M;  commit; "
                                       "end;"),
                        {{QStringLiteral("M"), m}});
            }
            dm_.closeAuxiliary();
        }
    }
}

void SetupSteps::removeSchema(SchemaUser user) {
    for (const Target &t : removalTargets())
        dm_.ExecuteStatement(t.db, QStringLiteral("DROP USER ") + UserName(user) +
                                       QStringLiteral(" CASCADE"));
}

} // namespace nevral::setup
