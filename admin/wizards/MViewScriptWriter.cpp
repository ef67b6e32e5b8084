/*
 * Builds the script for one materialized-view flow as a list of lines and writes it to a file. The
 * script spools to the .log twin of its file name and connects as SANTOVEL to the repository to
 * clean out the old structure. It then connects to the source database to create the view from the
 * typed select, and returns to the repository to create the target table from that view. Last, it
 * calls the catalog and job procedures. The same six identifying values (source SID, view owner
 * and name, target SID, table owner and name) are passed to every call in that order.
 */
#include "MViewScriptWriter.h"

namespace nevral {

QStringList mviewScriptLines(SnapshotScriptSource &source, const QVariantMap &f,
                             const QString &fileName) {
    const QString R = source.dbName();
    // The SANTOVEL password of the repository; PS below is the one for the source database.
    const QString PR = source.password(R, QStringLiteral("SANTOVEL"));
    const QString S = flowText(f, "SOURCE_SID"), VO = flowText(f, "SOURCE_MVIEW_VIEW_OWNER"),
                  VN = flowText(f, "SOURCE_MVIEW_VIEW_NAME"), T = flowText(f, "TARGET_SID"),
                  TO = flowText(f, "TARGET_TABLE_OWNER"), TT = flowText(f, "TARGET_TABLE_NAME");
    const QString PS = source.password(S, QStringLiteral("SANTOVEL"));
    QString log = fileName;
    // Every occurrence is replaced: "flow.sql" gives "flow.log", while "FLOW.SQL" keeps its name,
    // so the spool would overwrite the script itself.
    log.replace(QLatin1String(".sql"), QLatin1String(".log"), Qt::CaseSensitive);
    QString interval = flowText(f, "INTERVAL");
    // The interval is placed inside a single-quoted literal, so each quote in it is doubled: a
    // value holding one quote ends up with two.
    interval.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString banner = scriptBanner();
    // The six values, each in quotes and separated by commas, shared by Cleanup_Flow and
    // Create_Table_From_View.
    const QString calls =
        QStringLiteral("'%1', '%2', '%3', '%4', '%5', '%6'").arg(S, VO, VN, T, TO, TT);
    // One call argument per script line: a tab, the value in quotes, and a trailing comma.
    auto quoted = [](const QString &v) { return QStringLiteral("\t'") + v + QStringLiteral("',"); };

    QStringList s{QStringLiteral("spool ") + log, banner,
                  QStringLiteral("prompt **  STRUCTURE OF MATERIALIZED VIEW ") +
                      flowText(f, "FLOW_CATEGORY") + QLatin1Char('.') + flowText(f, "FLOW_NAME"),
                  banner};
    s << QStringLiteral("prompt **") << QStringLiteral("prompt **  STRUCTURE OF DATABASE ") + S
      << QStringLiteral("prompt **")
      << QStringLiteral("CONNECT SANTOVEL/") + PR + QLatin1Char('@') + source.dbName() +
             QLatin1Char(';')
      << QStringLiteral("prompt **") << QString()
      << objectBanner(VO + QLatin1Char('.') + VN, QStringLiteral("Materialized View"))
      << QStringLiteral("prompt Clean Old Structure")
      << QStringLiteral("exec Cleanup_Flow(") + calls + QStringLiteral(");") << QString()
      << QStringLiteral("CONNECT SANTOVEL/") + PS + QLatin1Char('@') + S + QLatin1Char(';')
      << QString()
      << QStringLiteral("CREATE OR REPLACE VIEW ") + VO + QLatin1Char('.') + VN +
             QStringLiteral(" AS ");
    // The select as typed, line breaks and all: the ";" follows its last character.
    QString select = flowText(f, "SOURCE_SELECT_VIEW") + QLatin1Char(';');
    // Turning CRLF into LF keeps a stray carriage return off the end of each split line. A lone CR
    // is left as it is.
    select.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Each line of the select becomes its own script line, and the last one carries the ";".
    s << select.split(QLatin1Char('\n'));
    s << QString() << QStringLiteral("SHOW ERRORS;") << QString()
      << QStringLiteral("CONNECT SANTOVEL/") + PR + QLatin1Char('@') + source.dbName() +
             QLatin1Char(';')
      << QString() << objectBanner(TO + QLatin1Char('.') + TT, QStringLiteral("Target Table"))
      << QStringLiteral("exec Create_Table_From_View(") + calls + QStringLiteral(", '") +
             flowText(f, "DATA_TABLESPACE") + QStringLiteral("');")
      << QString() << QString();
    s << QStringLiteral("prompt **") << QStringLiteral("prompt ** Internal Replication Catalog")
      << QStringLiteral("prompt ** ") + VO + QLatin1Char('.') + VN + QLatin1Char('@') + S +
             QStringLiteral("->") + TO + QLatin1Char('.') + TT + QLatin1Char('@') + T
      << QStringLiteral("prompt **") << QString() << QStringLiteral("BEGIN")
      << QStringLiteral("  REPLACE_INTERNAL_MVIEWS(");
    // Nine quoted arguments. The on/off flag and the commit block follow unquoted, and the commit
    // block closes the call.
    for (const QString &v : {S, VO, VN, T, TO, TT, flowText(f, "GROUP_NAME"),
                             flowText(f, "FLOW_CATEGORY"), flowText(f, "FLOW_NAME")})
        s << quoted(v);
    s << QLatin1Char('\t') + flowNumber(f, "FLOW_FLAG_ON_OFF") + QLatin1Char(',')
      << QLatin1Char('\t') + flowNumber(f, "FLOW_COMMIT_BLOCK") + QStringLiteral(");")
      << QStringLiteral("END;") << QStringLiteral("/") << QString();
    s << QStringLiteral("prompt **") << QStringLiteral("prompt ** Internal Replication Jobs")
      << QStringLiteral("prompt **") << QString() << QStringLiteral("BEGIN")
      << QStringLiteral("  INSERT_JOB(");
    for (const QString &v : {S, VO, VN, T, TO, TT})
        s << quoted(v);
    // INSERT_JOB ends with the escaped interval, in quotes.
    s << QStringLiteral("\t'") + interval + QStringLiteral("');") << QStringLiteral("END;")
      << QStringLiteral("/") << QString() << QString() << QStringLiteral("BEGIN")
      << QStringLiteral("  UPDATE_JOB(");
    // Five quoted values; the target table name then closes UPDATE_JOB's call.
    for (const QString &v : {S, VO, VN, T, TO})
        s << quoted(v);
    s << QStringLiteral("\t'") + TT + QStringLiteral("');") << QStringLiteral("END;")
      << QStringLiteral("/") << QString() << QStringLiteral("exit 0;");
    return s;
}

void writeMViewScript(SnapshotScriptSource &source, const QVariantMap &flow,
                      const QString &fileName) {
    // An empty file name writes nothing, and no lines are built.
    if (fileName.isEmpty())
        return;
    writeScriptFile(fileName, mviewScriptLines(source, flow, fileName));
}

} // namespace nevral
