#include "SnapshotScript.h"

#include "kernel/KernelCalls.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace {

QString scalar(QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    return q.value(0).toString();
}

QString password(QSqlDatabase &db, const QString &sid, const QString &owner) {
    return nevral::kernel::GetPass(db, sid, owner);
}

const QString banner = "prompt /" + QString(68, '*') + "/";

} // namespace

QString kernelName(QSqlDatabase &repository, const QStringList &a) {
    return nevral::kernel::GetName(repository, a);
}

QStringList snapshotScript(QSqlDatabase &db, const QList<SnapshotFlow> &flows, const QString &log) {
    const QString DB = nevral::kernel::GetDbName(db);
    const QString PR = password(db, DB, "SANTOVEL"), PC = password(db, DB, "MERIVAL");
    const QString R = "BASTREGO";
    QStringList s{"spool " + log}, catalog, jobs;
    for (const SnapshotFlow &f : flows) {
        const QString SS = f.sourceSid, TS = f.targetSid, SO = f.sourceOwner, ST = f.sourceTable;
        const QString PS = password(db, SS, "SANTOVEL"), PT = password(db, TS, "SANTOVEL");
        const QString TO = f.targetOwner, TT = f.targetTable;
        const QString SZ = f.volume == "L" ? "LARGE" : f.volume == "M" ? "MEDIUM" : "SMALL";
        auto name = [&](const QString &view, const QString &kind) {
            return kernelName(db, {SS, R, view, TS, TO, TT, SO, ST, kind});
        };
        const QString repoConnect = SO == "MERIVAL" ? "CONNECT MERIVAL/" + PC + "@" + DB + ";"
                                                    : "CONNECT SANTOVEL/" + PR + "@" + DB + ";";
        s << banner << "prompt **  STRUCTURE OF TABLE " + SO + "." + ST << banner << "prompt **"
          << "prompt **  STRUCTURE OF DATABASE " + SS << "prompt **"
          << "";
        const QString V = name(QString(), "SOURCE_MVIEW#");
        s << "prompt **"
          << "prompt ** " + R + "." + V + "  (Materialized View) "
          << "prompt **" << repoConnect << "prompt Clean Old Structure"
          << "exec Cleanup_Flow('" + SS + "', '" + R + "', '" + V + "', '" + TS + "', '" + TO +
                 "', '" + TT + "');"
          << "";
        s << "CONNECT SANTOVEL/" + PS + "@" + SS + ";"
          << "CREATE OR REPLACE VIEW " + R + "." + V + " AS "
          << "select * from " + SO + "." + ST + ";"
          << ""
          << "SHOW ERRORS;"
          << "";
        // Key columns (query 1 of the generator).
        QSqlQuery keys(db);
        keys.prepare("SELECT \tCOLUMN_NAME, \tDATA_TYPE, \tDATA_PRECISION, \tDATA_SCALE, "
                     "\tDATA_LENGTH from  RPL_CONS_COLUMNS_PK@" +
                     SS +
                     " where  OWNER = :AOWNER "
                     "and  TABLE_NAME = :ATABLE_NAME");
        keys.addBindValue(SO);
        keys.addBindValue(ST);
        if (!keys.exec())
            throw std::runtime_error(keys.lastError().text().toStdString());
        QStringList defs, K;
        while (keys.next()) {
            const QString type = keys.value(1).toString();
            QString d = keys.value(0).toString() + " " + type;
            if (type == "NUMBER" && keys.value(2).toInt() != 0)
                d += "(" + keys.value(2).toString() +
                     (keys.value(3).toInt() != 0 ? ", " + keys.value(3).toString() : "") + ")";
            else if (type != "DATE" && type != "NUMBER")
                d += "(" + keys.value(4).toString() + ")";
            defs << d;
            K << keys.value(0).toString();
        }
        QStringList KN, KO, KC;
        for (const QString &k : K) {
            KN << ":NEW." + k;
            KO << ":OLD." + k;
            KC << ":NEW." + k + " <> :OLD." + k;
        }
        const QString Ks = K.join(','), KNs = KN.join(','), KOs = KO.join(',');
        const QString LT = name(V, "SOURCE_SNAP_LOG_TAB#");
        s << "prompt **"
          << "prompt ** " + R + "." + LT + "  (Snapshot Log Table) "
          << "prompt **"
          << "CREATE TABLE " + R + "." + LT << "("
          << "  SEQUENCE$$  NUMBER,"
          << "  SNAPTIME$$  DATE                          DEFAULT SYSDATE,"
          << "  DMLTYPE$$   CHAR(1)                       DEFAULT 'I',"
          << "  ERROR$$     NUMBER(5),"
          << "  FLAG$$      CHAR(1)                       DEFAULT 'X',"
          << "  SESSION_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', "
             "'SESSION_USER'),"
          << "  OS_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', 'OS_USER'),";
        for (int i = 0; i < defs.size(); ++i)
            s << "  " + defs[i] + (i + 1 < defs.size() ? "," : "");
        s << ")"
          << "TABLESPACE DATA_" + SZ + ";"
          << ""
          << "prompt ** Grants "
          << "begin BASTREGO.Grant_On_To('insert', '" + LT + "', '" + SO + "'); end;"
          << "/";
        s << "prompt ** "
          << "prompt ** Constraints for Table " + R + "." + LT << "prompt ** "
          << "ALTER TABLE " + R + "." + LT + " ADD( "
          << "CHECK (DMLTYPE$$ IN ('U', 'I', 'D', 'T')));"
          << ""
          << "ALTER TABLE " + R + "." + LT + " ADD( "
          << "CHECK (FLAG$$ IN ('X', 'H', 'W')));"
          << "";
        const QString LI = name(V, "SOURCE_SNAP_LOG_INDEX#");
        s << "prompt **"
          << "prompt ** " + R + "." + LI + "  (Snapshot Log Index) "
          << "prompt **"
          << "CREATE INDEX " + R + "." + LI + " ON " + R + "." + LT << "(FLAG$$, SEQUENCE$$)"
          << "NOLOGGING"
          << "TABLESPACE INDEX_" + SZ + ";"
          << "";
        const QString LP = name(V, "SOURCE_SNAP_LOG_PK#");
        s << "prompt **"
          << "prompt ** " + R + "." + LP + "  (Snapshot Log Primary Key) "
          << "prompt **"
          << "CREATE INDEX " + R + "." + LP + " ON " + R + "." + LT << "(" + Ks + ")"
          << "NOLOGGING"
          << "TABLESPACE INDEX_" + SZ + ";"
          << "";
        const QStringList sequenceOptions{"  START WITH 1", "  MAXVALUE 1E28", "  MINVALUE 1",
                                          "  CYCLE",        "  CACHE 20",      "  ORDER;"};
        const QString SQ = name(V, "SOURCE_SNAP_SEQ#");
        s << "prompt **"
          << "prompt ** BASTREGO." + SQ + "  (Sequence) "
          << "prompt **"
          << "CREATE SEQUENCE BASTREGO." + SQ << sequenceOptions << "";
        const QString TG = name(V, "SOURCE_SNAP_TRIGGER#");
        auto logInsert = [&](const QString &indent, const QString &kind, const QString &values) {
            return QStringList{indent + "INSERT INTO " + R + "." + LT + " (",
                               indent + " DMLTYPE$$," + Ks + " )", indent + "VALUES (",
                               indent + " '" + kind + "'," + values + " );"};
        };
        s << "prompt **"
          << "prompt ** " + SO + "." + TG + "  (Trigger) "
          << "prompt **"
          << "CREATE OR REPLACE TRIGGER " + SO + "." + TG << "AFTER INSERT OR DELETE OR UPDATE "
          << "ON " + SO + "." + ST + " REFERENCING NEW AS NEW OLD AS OLD"
          << "FOR EACH ROW"
          << "BEGIN"
          << (SO == "MERIVAL" ? "  IF USER <> 'MERIVAL' THEN" : "  IF USER <> 'SANTOVEL' THEN")
          << "   IF INSERTING THEN" << logInsert("     ", "I", KNs) << "   ELSIF DELETING THEN"
          << logInsert("     ", "D", KOs) << "   ELSE"
          << "     IF " + KC.join(" OR ") + " THEN" << logInsert("       ", "D", KOs)
          << logInsert("       ", "I", KNs) << "     ELSE" << logInsert("       ", "U", KOs)
          << "     END IF;"
          << "   END IF;"
          << "  END IF;"
          << "END;"
          << "/"
          << ""
          << "SHOW ERRORS;"
          << "";
        if (f.snapType == "C")
            s << "ALTER TRIGGER " + SO + "." + TG + " DISABLE;";
        const QString LQ = name(V, "SOURCE_SNAP_LOG_SEQ#");
        s << "prompt **"
          << "prompt ** " + R + "." + LQ + "  (Snapshot Log Sequence) "
          << "prompt **"
          << "CREATE SEQUENCE " + R + "." + LQ << sequenceOptions << "";
        const QString LG = name(V, "SOURCE_SNAP_LOG_TRIGGER#");
        s << "prompt **"
          << "prompt ** " + R + "." + LG + "  (Snapshot Log Trigger) "
          << "prompt **"
          << "CREATE OR REPLACE TRIGGER " + R + "." + LG << "BEFORE INSERT"
          << "ON " + R + "." + LT + " REFERENCING NEW AS NEW OLD AS OLD"
          << "FOR EACH ROW"
          << "DECLARE"
          << " N NUMBER;"
          << "BEGIN"
          << "  SELECT " + R + "." + LQ + ".NEXTVAL INTO N FROM DUAL;"
          << "  :NEW.SEQUENCE$$:= N;"
          << "END;"
          << "/"
          << ""
          << "SHOW ERRORS;"
          << "";
        const QString TV = name(V, "SOURCE_FLOW_TEMP_VIEW#");
        s << "prompt **"
          << "prompt ** BASTREGO." + TV + "  (Flow Temporary View) "
          << "prompt **"
          << "begin"
          << "  CREATE_TEMP_VIEW('" + SS + "', '" + R + "', '" + V + "', '" + TV + "', '" + SO +
                 "', '" + ST + "', '" + LT + "');"
          << "end;"
          << "/";
        const QString TB = name(V, "TARGET_FLOW_TEMP_TAB#");
        s << "prompt **"
          << "prompt ** BASTREGO." + TB + "  (Flow Temporary Table) "
          << "prompt **"
          << "begin"
          << "  CREATE_TEMP_TABLE('" + SS + "', '" + R + "',  '" + V + "', '" + TV + "', '" + TS +
                 "', '" + TO + "', '" + TT + "', '" + TB + "');"
          << "end;"
          << "/"
          << "";
        s << "prompt **"
          << "CONNECT SANTOVEL/" + PT + "@" + TS + ";"
          << "prompt **"
          << ""
          << "prompt **"
          << "prompt ** Handle Constraints"
          << "prompt **"
          << ""
          << "create or replace procedure " + TO +
                 ".Deferred_Constraint(ACONSTRAINT_NAME varchar2) as"
          << "begin"
          << "  execute immediate 'set constraint '||ACONSTRAINT_NAME||' deferred';"
          << "end;"
          << "/"
          << "show errors"
          << ""
          << "exec  SANTOVEL.PREPARE_FOREIGN_KEYS('" + TO + "', '" + TT + "');"
          << "";
        if (f.createSnapshot == 1) {
            QString ddl = scalar(db, "select Get_Ddl_Table('" + SS + "', '" + SO + "', '" + ST +
                                         "', '" + f.dataTablespace + "', '" + f.indexTablespace +
                                         "') ACLOB from dual");
            ddl.replace(SO + "." + ST, TO + "." + TT);
            if (ddl.endsWith('\n'))
                ddl.chop(1);
            s << ddl.split('\n') << "";
        }
        if (f.populateSnapshot == 1)
            s << "prompt **"
              << "prompt **  POPULATE  " + TO + "." + TT + "@" + TS << "prompt **"
              << "truncate table " + TO + "." + TT + ";"
              << "declare"
              << "i integer:= 0;"
              << "begin"
              << "\tfor rec in (select rowid from " + SO + "." + ST + "@" + SS + ") loop"
              << "\t \t insert into " + TO + "." + TT + " select * from " + SO + "." + ST + "@" +
                     SS + " where rowid = rec.rowid;"
              << "\t\t if mod(i, 1024) = 0 then"
              << "\t\t\t commit;"
              << "\t\t   i:= 0;"
              << "\t\t end if;"
              << "\t\t i:= i + 1;"
              << "\tend loop;"
              << "\tcommit;"
              << "end;"
              << "/"
              << "";
        auto text = [](const QString &v) { return "\t'" + v + "',"; };
        auto number = [](int v) { return "\t" + QString::number(v) + ","; };
        catalog << "prompt **"
                << "prompt ** Internal Replication Catalog"
                << "prompt ** " + SO + "." + ST + "@" + SS + "->" + TO + "." + TT + "@" + TS
                << "prompt **"
                << "BEGIN"
                << "  REPLACE_INTERNAL_SNAPS(" << text(SS) << text(R) << text(V) << text(TS)
                << text(TO) << text(TT) << "\tNULL," << text(f.group) << text(f.category)
                << text(f.name) << text(TV) << text(TB) << number(f.onOff) << number(f.commitBlock)
                << number(f.maxTransaction) << text(SO) << text(ST) << number(f.truncate)
                << text(SQ) << text(TG) << text(LT) << text(LI) << text(LP) << text(LQ) << text(LG)
                << number(f.degree) << text(f.snapType) << number(f.update) << number(f.insert)
                << number(f.remove) << "\t" + QString::number(f.deleteLog) + ");"
                << "END;"
                << "/"
                << "";
        QString iv = f.interval;
        iv.replace("'", "''");
        const QStringList where{text(SS), text(R), text(V), text(TS), text(TO)};
        jobs << repoConnect << "BEGIN"
             << "  INSERT_JOB(" << where << text(TT) << "\t'" + iv + "');"
             << "END;"
             << "/"
             << "";
        if (SO == "MERIVAL")
            jobs << "CONNECT SANTOVEL/" + PR + "@" + DB + ";";
        jobs << "BEGIN"
             << "  UPDATE_JOB(" << where << "\t'" + TT + "');"
             << "END;"
             << "/"
             << "";
    }
    s << ""
      << "CONNECT SANTOVEL/" + PR + "@" + DB + ";" << catalog << ""
      << "prompt **"
      << "prompt ** Internal Replication Jobs"
      << "prompt **" << jobs << "exit 0;";
    return s;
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
