// The status of 1,000 snapshot flows (what nevralctl status reads: the repository's figures,
// each flow's log in its source database and the source's job queue) beside reading
// RPL_FLOWS for the same flows. Run: build/bin/status_bench
#include "admin/FlowStatus.h"
#include "admin/RepositoryConnection.h"
#include "bench/Median.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFlows = 1000;
constexpr int kRuns = 5;

using nevral::bench::median;

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    nevral::test::copyInstalledKernel(tmp.path());
    qputenv("NEVRAL_DATA", tmp.path().toUtf8());
    nevdb::registerQtDriver();
    {
        // 1,000 snapshot flows of ALPHA to BRAVO in the category BIG, each with its log table
        // (a few waiting changes and a refused one), its job and the catalog rows that name
        // them, as a snapshot script leaves them.
        nevdb::Session s(nevdb::DataDirectory(tmp.path()),
                         {"ALPHA", "SYSTEM", "manager", false, "bench"});
        s.execute(
            "begin for i in 1 .. " + QString::number(kFlows) +
            " loop "
            "execute immediate 'create table bastrego.l_big_' || i || ' (sequence$$ number, "
            "snaptime$$ date default sysdate, dmltype$$ char(1), error$$ number(5), flag$$ "
            "char(1) default ''X'', id number)'; "
            "execute immediate 'create index bastrego.li_big_' || i || ' on bastrego.l_big_' || "
            "i || ' (flag$$, sequence$$)'; "
            "for k in 1 .. 5 loop execute immediate 'insert into bastrego.l_big_' || i || "
            "' (sequence$$, dmltype$$, flag$$, id) values (:1, ''U'', :2, :3)' using k, "
            "case when k = 1 then 'W' else 'X' end, k; end loop; "
            "insert into sys.job$ (job, lowner, powner, cowner, last_date, next_date, "
            "interval#, failures, flag, what) values (900000 + i, 'SANTOVEL', 'SANTOVEL', "
            "'SANTOVEL', sysdate, sysdate + 1/24, 'SYSDATE + 1/24', 0, 0, "
            "'santovel.replication.run_flow(' || (100000 + i) || ', ''ALPHA'');'); "
            "insert into merival.materialized_view$ values ('ALPHA', 100000 + i); "
            "insert into merival.source_tab$ (source_sid, source_tab#, source_flag_truncate) "
            "values ('ALPHA', 100000 + i, 1); "
            "insert into merival.snapshot$ values ('ALPHA', 100000 + i, 100000 + i, 1, 'F', "
            "1, 1, 1, 1); "
            "insert into merival.target_tab$ values ('BRAVO', 100000 + i); "
            "insert into merival.flow$ (flow#, source_sid, source_mview#, target_sid, "
            "target_tab#, flow_category, flow_name, flow_flag_on_off, flow_commit_block, "
            "flow_max_transaction) values (100000 + i, 'ALPHA', 100000 + i, 'BRAVO', "
            "100000 + i, 'BIG', 'FLOW_' || i, 1, 32, 1024); "
            "insert into merival.flow_object$ values (100000 + i, 'SOURCE_TAB#', 'ALPHA', "
            "'SHOP', 'T_' || i, 100000 + i); "
            "insert into merival.flow_object$ values (100000 + i, 'SOURCE_MVIEW#', 'ALPHA', "
            "'BASTREGO', 'V_BIG_' || i, 100000 + i); "
            "insert into merival.flow_object$ values (100000 + i, 'SOURCE_SNAP_LOG_TAB#', "
            "'ALPHA', 'BASTREGO', 'L_BIG_' || i, 200000 + i); "
            "insert into merival.flow_object$ values (100000 + i, 'SOURCE_FLOW_JOB#', 'ALPHA', "
            "null, null, 900000 + i); "
            "insert into merival.flow_object$ values (100000 + i, 'TARGET_TAB#', 'BRAVO', "
            "'SHOP', 'T_' || i, 100000 + i); "
            "insert into merival.flow_stat$ (flow#, pending, errors) values (100000 + i, 0, 0); "
            "end loop; end;");
        s.commit();
    }
    nevral::RepositoryConnection connection;
    if (const auto failure = connection.open("ALPHA", "SANTOVEL", "santovel")) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    std::vector<double> flows, status;
    for (int run = 0; run < kRuns; ++run) {
        flows.push_back(connection.run([](QSqlDatabase &db) {
            QElapsedTimer t;
            t.start();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec("select * from santovel.rpl_flows where flow_category = 'BIG'");
            int rows = 0;
            while (q.next())
                rows += q.value(0).isValid() ? 1 : 0;
            if (rows != kFlows)
                qFatal("RPL_FLOWS gave %d rows", rows);
            return t.nsecsElapsed() / 1e6;
        }));
        status.push_back(connection.run([](QSqlDatabase &db) {
            QElapsedTimer t;
            t.start();
            const QList<nevral::FlowHealth> all =
                nevral::ReadFlowHealth(db, nevral::FlowScope::ofCategory("BIG"));
            if (all.size() != kFlows || all.first().pending != 4 || all.first().errors != 1)
                qFatal("the status gave %d flows, %lld pending", int(all.size()),
                       all.isEmpty() ? -1LL : all.first().pending);
            return t.nsecsElapsed() / 1e6;
        }));
        std::printf("run %d: RPL_FLOWS %.1f ms, status %.1f ms\n", run + 1, flows.back(),
                    status.back());
    }
    // The whole command once, as a monitoring system runs it.
    QProcess ctl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEVRAL_PASSWORD", "santovel");
    ctl.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    ctl.start(QStringLiteral(NEVRAL_BIN_DIR) + "/nevralctl",
              {"status", "--service", "ALPHA", "--category", "BIG", "--format", "json"});
    ctl.waitForFinished(120000);
    const double command = t.nsecsElapsed() / 1e6;
    std::printf("%d flows: RPL_FLOWS %.1f ms, status %.1f ms (medians of %d), ratio %.2f; "
                "nevralctl status as a process %.0f ms (exit %d)\n",
                kFlows, median(flows), median(status), kRuns, median(status) / median(flows),
                command, ctl.exitCode());
    return 0;
}
