// A second process for session tests: logs on to a database in $NEVRAL_DATA, prints its
// SID and SERIAL# on one line, then runs the statement given as its argument and prints
// "ok" or the error. With --jobs it runs the database's due jobs once instead.
#include "embedded/OraError.h"
#include "embedded/session/JobQueue.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: session_helper SID STATEMENT | --jobs SID\n");
        return 2;
    }
    if (qstrcmp(argv[1], "--jobs") == 0) {
        try {
            const int ran = nevdb::JobQueue(nevdb::DataDirectory())
                                .runDue(QString::fromUtf8(argv[2]), QDateTime::currentDateTime());
            std::printf("ran %d\n", ran);
        } catch (const nevdb::OraError &e) {
            std::printf("%s\n", qPrintable(e.message()));
        }
        return 0;
    }
    try {
        nevdb::Session session(nevdb::DataDirectory(),
                               {QString::fromUtf8(argv[1]), "SYSTEM", "manager", false, "helper"});
        std::unique_ptr<nevdb::Prepared> me =
            session.execute("select sid, serial# from v$session where audsid = "
                            "sys_context('USERENV', 'SESSIONID')");
        me->next();
        std::printf("%lld %lld\n", me->value(0).toLongLong(), me->value(1).toLongLong());
        std::fflush(stdout);
        session.execute(QString::fromUtf8(argv[2]));
        std::printf("ok\n");
    } catch (const nevdb::OraError &e) {
        std::printf("%s\n", qPrintable(e.message()));
    }
    return 0;
}
