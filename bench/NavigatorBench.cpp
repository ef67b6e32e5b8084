// The navigator on a category of 1,000 flows: the time until the children appear in the
// tree, beside the bare query through QSqlQuery, and the longest stall of the user-interface
// thread meanwhile. Run: build/bin/navigator_bench (offscreen when there is no display).
#include "admin/StructureQueries.h"
#include "admin/TdmMain.h"
#include "admin/TfrmStructures.h"
#include "bench/Median.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFlows = 1000;
constexpr int kRuns = 5;

QTreeWidgetItem *childNamed(QTreeWidgetItem *node, const QString &text) {
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

using nevral::bench::median;

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    nevral::test::copyInstalledKernel(tmp.path());
    qputenv("NEVRAL_DATA", tmp.path().toUtf8());
    nevdb::registerQtDriver();
    {
        // 1,000 snapshot flows of ALPHA to BRAVO in the category BIG (catalog rows only: the
        // navigator reads nothing else).
        nevdb::Session s(nevdb::DataDirectory(tmp.path()),
                         {"ALPHA", "MERIVAL", "merival", false, "bench"});
        s.execute("begin for i in 1 .. " + QString::number(kFlows) +
                  " loop "
                  "insert into merival.materialized_view$ values ('ALPHA', 100000 + i); "
                  "insert into merival.snapshot$ values ('ALPHA', 100000 + i, 100000 + i, 1, 'F', "
                  "1, 1, 1, 1); "
                  "insert into merival.target_tab$ values ('BRAVO', 100000 + i); "
                  "insert into merival.flow$ (flow#, source_sid, source_mview#, target_sid, "
                  "target_tab#, flow_category, flow_name, flow_flag_on_off, flow_commit_block, "
                  "flow_max_transaction) values (100000 + i, 'ALPHA', 100000 + i, 'BRAVO', "
                  "100000 + i, 'BIG', 'FLOW_' || i, 1, 32, 1024); end loop; end;");
        s.commit();
    }

    nevral::TdmMain dm;
    if (dm.Connect("ALPHA", "santovel"))
        return 1;
    // The bare query: the category's text through QSqlQuery, every row read.
    nevral::TTreeItemCategory category(nevral::kCategory);
    category.setBranchCode(nevral::kSnapshotsRoot);
    category.setSourceSid("ALPHA");
    category.setTargetSid("BRAVO");
    category.setCategory("BIG");
    const nevral::ChildQuery query = *nevral::childQuery(category);
    std::vector<double> bare, shown;
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(dm.SQLConnectionSantovel.run([&](QSqlDatabase &db) {
            QElapsedTimer t;
            t.start();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(query.sql);
            for (const QVariant &v : query.values)
                q.addBindValue(v);
            q.exec();
            int rows = 0;
            while (q.next())
                rows += q.value(4).isValid() ? 1 : 0;
            if (rows != kFlows)
                qFatal("the bare query read %d rows", rows);
            return t.nsecsElapsed() / 1e6;
        }));
    }

    // The navigator: select the category, wait until its 1,000 children are in the tree.
    nevral::TfrmStructures navigator(dm);
    navigator.show();
    QTreeWidget *tree = navigator.tviewStructures;
    double worstStall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        worstStall = std::max(worstStall, tick.nsecsElapsed() / 1e6);
        tick.restart();
    });
    watch.start(1);
    auto waitFor = [&](const std::function<bool()> &done) {
        QElapsedTimer limit;
        limit.start();
        while (!done() && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    };
    for (int run = 0; run < kRuns; ++run) {
        navigator.actRefreshExecute();
        QTreeWidgetItem *node = tree->topLevelItem(1);
        for (const QString next : {"ALPHA", "BRAVO", "BIG"}) {
            tree->setCurrentItem(node);
            if (!waitFor([&] { return childNamed(node, next) != nullptr; }))
                qFatal("no node %s", qPrintable(next));
            node = childNamed(node, next);
        }
        QCoreApplication::processEvents();
        tick.restart();
        worstStall = 0;
        QElapsedTimer t;
        t.start();
        tree->setCurrentItem(node);
        if (!waitFor([&] { return node->childCount() == kFlows; }))
            qFatal("the category's flows did not appear");
        shown.push_back(t.nsecsElapsed() / 1e6);
        std::printf("run %d: children shown after %.1f ms, longest stall of the window's thread "
                    "%.1f ms\n",
                    run + 1, shown.back(), worstStall);
    }
    std::printf("a category of %d flows: bare query %.1f ms (median of %d), children in the tree "
                "%.1f ms (median), ratio %.2f\n",
                kFlows, median(bare), kRuns, median(shown), median(shown) / median(bare));
    return 0;
}
