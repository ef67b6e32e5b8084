#include "SnapshotScript.h"

#include "admin/wizards/SnapshotScriptWriter.h"
#include "kernel/KernelCalls.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace {

QString password(QSqlDatabase &db, const QString &sid, const QString &owner) {
    return nevral::kernel::GetPass(db, sid, owner);
}

const QString banner = "prompt /" + QString(68, '*') + "/";

} // namespace

QString kernelName(QSqlDatabase &repository, const QStringList &a) {
    return nevral::kernel::GetName(repository, a);
}

// The program's own script writer, on the flows as the wizard's work table would hold them.
QStringList snapshotScript(QSqlDatabase &db, const QList<SnapshotFlow> &flows, const QString &log) {
    QList<QVariantMap> rows;
    for (const SnapshotFlow &f : flows)
        rows.append({{"SOURCE_SID", f.sourceSid},
                     {"TARGET_SID", f.targetSid},
                     {"SOURCE_TABLE_OWNER", f.sourceOwner},
                     {"SOURCE_TABLE_NAME", f.sourceTable},
                     {"TARGET_TABLE_OWNER", f.targetOwner},
                     {"TARGET_TABLE_NAME", f.targetTable},
                     {"GROUP_NAME", f.group},
                     {"FLOW_CATEGORY", f.category},
                     {"FLOW_NAME", f.name},
                     {"FLOW_FLAG_ON_OFF", f.onOff},
                     {"FLOW_COMMIT_BLOCK", f.commitBlock},
                     {"FLOW_MAX_TRANSACTION", f.maxTransaction},
                     {"SNAP_PARALLEL_DEGREED", f.degree},
                     {"SNAP_TYPE", f.snapType},
                     {"SNAP_FLAG_TRUNCATE", f.truncate},
                     {"SNAP_FLAG_UPDATE", f.update},
                     {"SNAP_FLAG_INSERT", f.insert},
                     {"SNAP_FLAG_DELETE", f.remove},
                     {"SNAP_FLAG_DELETE_LOG", f.deleteLog},
                     {"TRANSACTION_VOLUME", f.volume},
                     {"INTERVAL", f.interval},
                     {"CREATE_SNAPSHOT", f.createSnapshot},
                     {"POPULATE_SNAPSHOT", f.populateSnapshot},
                     {"DATA_TABLESPACE", f.dataTablespace},
                     {"INDEX_TABLESPACE", f.indexTablespace}});
    nevral::RepositoryScriptSource source(db);
    return nevral::SnapshotScriptWriter(source).lines(rows, log);
}

QStringList mviewScript(QSqlDatabase &db, const MViewFlow &f, const QString &log) {
    const QString R2 = nevral::kernel::GetDbName(db);
    const QString PR = password(db, R2, "SANTOVEL"), PS = password(db, f.sourceSid, "SANTOVEL");
    const QString S = f.sourceSid, VO = f.viewOwner, VN = f.viewName, T = f.targetSid,
                  TO = f.targetOwner, TT = f.targetTable;
    QString iv = f.interval;
    iv.replace("'", "''");
    QStringList s{"spool " + log,
                  banner,
                  "prompt **  STRUCTURE OF MATERIALIZED VIEW " + f.category + "." + f.name,
                  banner,
                  "prompt **",
                  "prompt **  STRUCTURE OF DATABASE " + S,
                  "prompt **",
                  "CONNECT SANTOVEL/" + PR + "@" + R2 + ";",
                  "prompt **",
                  "",
                  "prompt **",
                  "prompt ** " + VO + "." + VN + "  (Materialized View) ",
                  "prompt **",
                  "prompt Clean Old Structure",
                  "exec Cleanup_Flow('" + S + "', '" + VO + "', '" + VN + "', '" + T + "', '" + TO +
                      "', '" + TT + "');",
                  "",
                  "CONNECT SANTOVEL/" + PS + "@" + S + ";",
                  "",
                  "CREATE OR REPLACE VIEW " + VO + "." + VN + " AS ",
                  f.select + ";",
                  "",
                  "SHOW ERRORS;",
                  "",
                  "CONNECT SANTOVEL/" + PR + "@" + R2 + ";",
                  "",
                  "prompt **",
                  "prompt ** " + TO + "." + TT + "  (Target Table) ",
                  "prompt **",
                  "exec Create_Table_From_View('" + S + "', '" + VO + "', '" + VN + "', '" + T +
                      "', '" + TO + "', '" + TT + "', '" + f.dataTablespace + "');",
                  "",
                  "",
                  "prompt **",
                  "prompt ** Internal Replication Catalog",
                  "prompt ** " + VO + "." + VN + "@" + S + "->" + TO + "." + TT + "@" + T,
                  "prompt **",
                  "",
                  "BEGIN",
                  "  REPLACE_INTERNAL_MVIEWS("};
    for (const QString &v : {S, VO, VN, T, TO, TT, f.group, f.category, f.name})
        s << "\t'" + v + "',";
    s << "\t" + QString::number(f.onOff) + ","
      << "\t" + QString::number(f.commitBlock) + ");"
      << "END;"
      << "/"
      << ""
      << "prompt **"
      << "prompt ** Internal Replication Jobs"
      << "prompt **"
      << ""
      << "BEGIN"
      << "  INSERT_JOB(";
    for (const QString &v : {S, VO, VN, T, TO, TT})
        s << "\t'" + v + "',";
    s << "\t'" + iv + "');"
      << "END;"
      << "/"
      << ""
      << ""
      << "BEGIN"
      << "  UPDATE_JOB(";
    for (const QString &v : {S, VO, VN, T, TO})
        s << "\t'" + v + "',";
    s << "\t'" + TT + "');"
      << "END;"
      << "/"
      << ""
      << "exit 0;";
    return s;
}
