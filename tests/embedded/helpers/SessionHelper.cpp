// A second process for session tests: logs on to a database in $NEVRAL_DATA, prints its
// SID and SERIAL# on one line, then runs the statement given as its argument and prints
// "ok" or the error.
#include "embedded/DataDirectory.h"
#include "embedded/OraError.h"
#include "embedded/Session.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: session_helper SID STATEMENT\n");
        return 2;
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
