#include "SnapshotScriptWriter.h"

#include "common/Errors.h"
#include "common/Process.h"
#include "common/SqlMessage.h"
#include "kernel/KernelCalls.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace nevral {

namespace {

const QString kOwner = QStringLiteral("BASTREGO"); // owner of the objects built on the source

// A number as plain decimal text; an empty field gives an empty text.
QString numberText(const QVariant &v) {
    if (v.isNull() || v.toString().isEmpty())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v.toString();
    if (d == std::floor(d) && std::fabs(d) < 1e18)
        return QString::number(qlonglong(d));
    return QString::number(d, 'g', 17);
}

// A key column's definition in the log table.
QString columnDefinition(const KeyColumn &c) {
    QString d = c.name + QLatin1Char(' ') + c.dataType;
    if (c.dataType == QLatin1String("DATE"))
        return d;
    if (c.dataType == QLatin1String("NUMBER")) {
        if (numberText(c.precision).isEmpty() || c.precision.toDouble() == 0)
            return d;
        d += QLatin1Char('(') + numberText(c.precision);
        if (!numberText(c.scale).isEmpty() && c.scale.toDouble() != 0)
            d += QStringLiteral(", ") + numberText(c.scale);
        return d + QLatin1Char(')');
    }
    return d + QLatin1Char('(') + numberText(c.length) + QLatin1Char(')');
}

const QStringList kSequenceOptions = {
    QStringLiteral("  START WITH 1"), QStringLiteral("  MAXVALUE 1E28"),
    QStringLiteral("  MINVALUE 1"),   QStringLiteral("  CYCLE"),
    QStringLiteral("  CACHE 20"),     QStringLiteral("  ORDER;")};

} // namespace

QString flowText(const QVariantMap &flow, const char *field) {
    return flow.value(QString::fromLatin1(field)).toString();
}

QString flowNumber(const QVariantMap &flow, const char *field) {
    return numberText(flow.value(QString::fromLatin1(field)));
}

QString scriptBanner() {
    return QStringLiteral("prompt /") + QString(68, QLatin1Char('*')) + QLatin1Char('/');
}

QStringList objectBanner(const QString &object, const QString &kind) {
    return {QStringLiteral("prompt **"),
            QStringLiteral("prompt ** ") + object + QStringLiteral("  (") + kind +
                QStringLiteral(") "),
            QStringLiteral("prompt **")};
}

QString commaText(const QStringList &entries) {
    QStringList out;
    for (const QString &e : entries) {
        bool quote = false;
        for (const QChar c : e)
            quote = quote || c == QLatin1Char(' ') || c.unicode() < 32 || c == QLatin1Char('"') ||
                    c == QLatin1Char(',');
        if (!quote) {
            out.append(e);
            continue;
        }
        QString inner = e;
        inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out.append(QLatin1Char('"') + inner + QLatin1Char('"'));
    }
    return out.join(QLatin1Char(','));
}

// ---- the repository ----

QString RepositoryScriptSource::dbName() {
    return kernel::GetDbName(db_);
}

QString RepositoryScriptSource::password(const QString &sid, const QString &owner) {
    return kernel::GetPass(db_, sid, owner);
}

QString RepositoryScriptSource::name(const QStringList &arguments) {
    return kernel::GetName(db_, arguments);
}

QList<KeyColumn> RepositoryScriptSource::keyColumns(const QString &sid, const QString &owner,
                                                    const QString &table) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT \tCOLUMN_NAME, \tDATA_TYPE, \tDATA_PRECISION, "
                                  "\tDATA_SCALE, \tDATA_LENGTH from  RPL_CONS_COLUMNS_PK@") +
                   sid + QStringLiteral(" where  OWNER = :AOWNER and  TABLE_NAME = :ATABLE_NAME")))
        RaiseError(MessageOf(q.lastError()));
    q.bindValue(QStringLiteral(":AOWNER"), owner);
    q.bindValue(QStringLiteral(":ATABLE_NAME"), table);
    if (!q.exec())
        RaiseError(MessageOf(q.lastError()));
    QList<KeyColumn> columns;
    while (q.next())
        columns.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2), q.value(3), q.value(4)});
    return columns;
}

QStringList RepositoryScriptSource::keyColumnNames(const QString &sid, const QString &owner,
                                                   const QString &table) {
    // The values bound, not spliced into the text: a name cannot change the statement.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select COLUMN_NAME from RPL_CONS_COLUMNS_PK@") + sid +
                   QStringLiteral(" where  OWNER = ? and  TABLE_NAME = ?")))
        RaiseError(MessageOf(q.lastError()));
    q.addBindValue(owner);
    q.addBindValue(table);
    if (!q.exec())
        RaiseError(MessageOf(q.lastError()));
    QStringList names;
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

QString RepositoryScriptSource::tableDdl(const QString &sid, const QString &owner,
                                         const QString &table, const QString &dataTablespace,
                                         const QString &indexTablespace) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select Get_Ddl_Table(?, ?, ?, ?, ?) ACLOB from dual")))
        RaiseError(MessageOf(q.lastError()));
    for (const QString &v : {sid, owner, table, dataTablespace, indexTablespace})
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        RaiseError(MessageOf(q.lastError()));
    return q.value(0).toString();
}

// ---- the script ----

QStringList SnapshotScriptWriter::lines(const QList<QVariantMap> &flows, const QString &spool) {
    if (flows.isEmpty())
        return {};
    auto stepped = [this] {
        if (step)
            step();
    };
    if (started)
        started(15 * int(flows.size()));
    stepped();
    const QString R = kOwner;
    const QString DB = source_.dbName();
    const QString PR = source_.password(DB, QStringLiteral("SANTOVEL"));
    const QString PC = source_.password(DB, QStringLiteral("MERIVAL"));
    QStringList s{QStringLiteral("spool ") + spool}, catalog, jobs;
    const QString banner = scriptBanner();
    for (const QVariantMap &f : flows) {
        if (cancelled && cancelled())
            return {};
        const QString SS = flowText(f, "SOURCE_SID"), TS = flowText(f, "TARGET_SID");
        const QString PS = source_.password(SS, QStringLiteral("SANTOVEL"));
        const QString PT = source_.password(TS, QStringLiteral("SANTOVEL"));
        const QString SO = flowText(f, "SOURCE_TABLE_OWNER"), ST = flowText(f, "SOURCE_TABLE_NAME");
        const bool merival = SO == QLatin1String("MERIVAL");
        const QString volume = flowText(f, "TRANSACTION_VOLUME").left(1);
        const QString SZ = volume == QLatin1String("L")   ? QStringLiteral("LARGE")
                           : volume == QLatin1String("M") ? QStringLiteral("MEDIUM")
                                                          : QStringLiteral("SMALL");
        s << banner << QStringLiteral("prompt **  STRUCTURE OF TABLE ") + SO + QLatin1Char('.') + ST
          << banner << QStringLiteral("prompt **")
          << QStringLiteral("prompt **  STRUCTURE OF DATABASE ") + SS << QStringLiteral("prompt **")
          << QString();
        const QString TO = flowText(f, "TARGET_TABLE_OWNER"), TT = flowText(f, "TARGET_TABLE_NAME");
        auto name = [&](const QString &view, const char *kind) {
            return source_.name({SS, R, view, TS, TO, TT, SO, ST, QString::fromLatin1(kind)});
        };
        const QString repository = merival
                                       ? QStringLiteral("CONNECT MERIVAL/") + PC + '@' + DB + ';'
                                       : QStringLiteral("CONNECT SANTOVEL/") + PR + '@' + DB + ';';
        const QString V = name(QString(), "SOURCE_MVIEW#");
        s << objectBanner(R + '.' + V, QStringLiteral("Materialized View")) << repository
          << QStringLiteral("prompt Clean Old Structure")
          << QStringLiteral("exec Cleanup_Flow('%1', '%2', '%3', '%4', '%5', '%6');")
                 .arg(SS, R, V, TS, TO, TT)
          << QString();
        s << QStringLiteral("CONNECT SANTOVEL/") + PS + '@' + SS + ';'
          << QStringLiteral("CREATE OR REPLACE VIEW ") + R + '.' + V + QStringLiteral(" AS ")
          << QStringLiteral("select * from ") + SO + '.' + ST + ';' << QString()
          << QStringLiteral("SHOW ERRORS;") << QString();
        stepped();

        const QString LT = name(V, "SOURCE_SNAP_LOG_TAB#");
        s << objectBanner(R + '.' + LT, QStringLiteral("Snapshot Log Table"))
          << QStringLiteral("CREATE TABLE ") + R + '.' + LT << QStringLiteral("(")
          << QStringLiteral("  SEQUENCE$$  NUMBER,")
          << QStringLiteral("  SNAPTIME$$  DATE                          DEFAULT SYSDATE,")
          << QStringLiteral("  DMLTYPE$$   CHAR(1)                       DEFAULT 'I',")
          << QStringLiteral("  ERROR$$     NUMBER(5),")
          << QStringLiteral("  FLAG$$      CHAR(1)                       DEFAULT 'X',")
          << QStringLiteral("  SESSION_USER$$ VARCHAR2(30)               DEFAULT "
                            "SYS_CONTEXT('USERENV', 'SESSION_USER'),")
          << QStringLiteral("  OS_USER$$ VARCHAR2(30)               DEFAULT "
                            "SYS_CONTEXT('USERENV', 'OS_USER'),");
        const QList<KeyColumn> definitions = source_.keyColumns(SS, SO, ST);
        for (qsizetype i = 0; i < definitions.size(); ++i)
            s << QStringLiteral("  ") + columnDefinition(definitions[i]) +
                     (i + 1 < definitions.size() ? QStringLiteral(",") : QString());
        s << QStringLiteral(")") << QStringLiteral("TABLESPACE DATA_") + SZ + ';' << QString()
          << QStringLiteral("prompt ** Grants ")
          << QStringLiteral("begin BASTREGO.Grant_On_To('insert', '") + LT +
                 QStringLiteral("', '") + SO + QStringLiteral("'); end;")
          << QStringLiteral("/");
        stepped();

        s << QStringLiteral("prompt ** ")
          << QStringLiteral("prompt ** Constraints for Table ") + R + '.' + LT
          << QStringLiteral("prompt ** ")
          << QStringLiteral("ALTER TABLE ") + R + '.' + LT + " ADD( "
          << QStringLiteral("CHECK (DMLTYPE$$ IN ('U', 'I', 'D', 'T')));") << QString()
          << QStringLiteral("ALTER TABLE ") + R + '.' + LT + " ADD( "
          << QStringLiteral("CHECK (FLAG$$ IN ('X', 'H', 'W')));") << QString();
        stepped();

        const QString LI = name(V, "SOURCE_SNAP_LOG_INDEX#");
        s << objectBanner(R + '.' + LI, QStringLiteral("Snapshot Log Index"))
          << QStringLiteral("CREATE INDEX ") + R + '.' + LI + QStringLiteral(" ON ") + R + '.' + LT
          << QStringLiteral("(FLAG$$, SEQUENCE$$)") << QStringLiteral("NOLOGGING")
          << QStringLiteral("TABLESPACE INDEX_") + SZ + ';' << QString();
        stepped();

        const QString LP = name(V, "SOURCE_SNAP_LOG_PK#");
        s << objectBanner(R + '.' + LP, QStringLiteral("Snapshot Log Primary Key"))
          << QStringLiteral("CREATE INDEX ") + R + '.' + LP + QStringLiteral(" ON ") + R + '.' + LT;
        const QStringList keys = source_.keyColumnNames(SS, SO, ST);
        QStringList news, olds;
        QString changed;
        for (const QString &k : keys) {
            news.append(QStringLiteral(":NEW.") + k);
            olds.append(QStringLiteral(":OLD.") + k);
            changed += (changed.isEmpty() ? QString() : QStringLiteral(" OR ")) +
                       QStringLiteral(":NEW.") + k + QStringLiteral(" <> :OLD.") + k;
        }
        const QString K = commaText(keys), KN = commaText(news), KO = commaText(olds);
        s << QLatin1Char('(') + K + QLatin1Char(')') << QStringLiteral("NOLOGGING")
          << QStringLiteral("TABLESPACE INDEX_") + SZ + ';' << QString();
        stepped();

        const QString SQ = name(V, "SOURCE_SNAP_SEQ#");
        s << objectBanner(QStringLiteral("BASTREGO.") + SQ, QStringLiteral("Sequence"))
          << QStringLiteral("CREATE SEQUENCE BASTREGO.") + SQ << kSequenceOptions << QString();
        stepped();

        const QString TG = name(V, "SOURCE_SNAP_TRIGGER#");
        auto logInsert = [&](const QString &indent, const QString &kind, const QString &values) {
            s << indent + QStringLiteral("INSERT INTO ") + R + '.' + LT + QStringLiteral(" (")
              << indent + QStringLiteral(" DMLTYPE$$,") + K + QStringLiteral(" )")
              << indent + QStringLiteral("VALUES (")
              << indent + QStringLiteral(" '") + kind + QStringLiteral("',") + values +
                     QStringLiteral(" );");
        };
        s << objectBanner(SO + '.' + TG, QStringLiteral("Trigger"))
          << QStringLiteral("CREATE OR REPLACE TRIGGER ") + SO + '.' + TG
          << QStringLiteral("AFTER INSERT OR DELETE OR UPDATE ")
          << QStringLiteral("ON ") + SO + '.' + ST +
                 QStringLiteral(" REFERENCING NEW AS NEW OLD AS OLD")
          << QStringLiteral("FOR EACH ROW") << QStringLiteral("BEGIN")
          << (merival ? QStringLiteral("  IF USER <> 'MERIVAL' THEN")
                      : QStringLiteral("  IF USER <> 'SANTOVEL' THEN"))
          << QStringLiteral("   IF INSERTING THEN");
        logInsert(QStringLiteral("     "), QStringLiteral("I"), KN);
        s << QStringLiteral("   ELSIF DELETING THEN");
        logInsert(QStringLiteral("     "), QStringLiteral("D"), KO);
        s << QStringLiteral("   ELSE")
          << QStringLiteral("     IF ") + changed + QStringLiteral(" THEN");
        logInsert(QStringLiteral("       "), QStringLiteral("D"), KO);
        logInsert(QStringLiteral("       "), QStringLiteral("I"), KN);
        s << QStringLiteral("     ELSE");
        logInsert(QStringLiteral("       "), QStringLiteral("U"), KO);
        s << QStringLiteral("     END IF;") << QStringLiteral("   END IF;")
          << QStringLiteral("  END IF;") << QStringLiteral("END;") << QStringLiteral("/")
          << QString() << QStringLiteral("SHOW ERRORS;") << QString();
        stepped();
        if (flowText(f, "SNAP_TYPE") == QLatin1String("C"))
            s << QStringLiteral("ALTER TRIGGER ") + SO + '.' + TG + QStringLiteral(" DISABLE;");

        const QString LQ = name(V, "SOURCE_SNAP_LOG_SEQ#");
        s << objectBanner(R + '.' + LQ, QStringLiteral("Snapshot Log Sequence"))
          << QStringLiteral("CREATE SEQUENCE ") + R + '.' + LQ << kSequenceOptions << QString();
        stepped();

        const QString LG = name(V, "SOURCE_SNAP_LOG_TRIGGER#");
        s << objectBanner(R + '.' + LG, QStringLiteral("Snapshot Log Trigger"))
          << QStringLiteral("CREATE OR REPLACE TRIGGER ") + R + '.' + LG
          << QStringLiteral("BEFORE INSERT")
          << QStringLiteral("ON ") + R + '.' + LT +
                 QStringLiteral(" REFERENCING NEW AS NEW OLD AS OLD")
          << QStringLiteral("FOR EACH ROW") << QStringLiteral("DECLARE")
          << QStringLiteral(" N NUMBER;") << QStringLiteral("BEGIN")
          << QStringLiteral("  SELECT ") + R + '.' + LQ +
                 QStringLiteral(".NEXTVAL INTO N FROM DUAL;")
          << QStringLiteral("  :NEW.SEQUENCE$$:= N;") << QStringLiteral("END;")
          << QStringLiteral("/") << QString() << QStringLiteral("SHOW ERRORS;") << QString();
        stepped();

        const QString TV = name(V, "SOURCE_FLOW_TEMP_VIEW#");
        s << objectBanner(QStringLiteral("BASTREGO.") + TV, QStringLiteral("Flow Temporary View"))
          << QStringLiteral("begin")
          << QStringLiteral("  CREATE_TEMP_VIEW('%1', '%2', '%3', '%4', '%5', '%6', '%7');")
                 .arg(SS, R, V, TV, SO, ST, LT)
          << QStringLiteral("end;") << QStringLiteral("/");
        stepped();

        const QString TB = name(V, "TARGET_FLOW_TEMP_TAB#");
        s << objectBanner(QStringLiteral("BASTREGO.") + TB, QStringLiteral("Flow Temporary Table"))
          << QStringLiteral("begin")
          << QStringLiteral("  CREATE_TEMP_TABLE('%1', '%2',  '%3', '%4', '%5', '%6', '%7', '%8');")
                 .arg(SS, R, V, TV, TS, TO, TT, TB)
          << QStringLiteral("end;") << QStringLiteral("/") << QString();
        stepped();

        s << QStringLiteral("prompt **")
          << QStringLiteral("CONNECT SANTOVEL/") + PT + '@' + TS + ';'
          << QStringLiteral("prompt **") << QString() << QStringLiteral("prompt **")
          << QStringLiteral("prompt ** Handle Constraints") << QStringLiteral("prompt **")
          << QString()
          << QStringLiteral("create or replace procedure ") + TO +
                 QStringLiteral(".Deferred_Constraint(ACONSTRAINT_NAME varchar2) as")
          << QStringLiteral("begin")
          << QStringLiteral("  execute immediate 'set constraint '||ACONSTRAINT_NAME||' deferred';")
          << QStringLiteral("end;") << QStringLiteral("/") << QStringLiteral("show errors")
          << QString()
          << QStringLiteral("exec  SANTOVEL.PREPARE_FOREIGN_KEYS('") + TO + QStringLiteral("', '") +
                 TT + QStringLiteral("');")
          << QString();
        stepped();

        if (flowNumber(f, "CREATE_SNAPSHOT") == QLatin1String("1")) {
            QString ddl = source_.tableDdl(SS, SO, ST, flowText(f, "DATA_TABLESPACE"),
                                           flowText(f, "INDEX_TABLESPACE"));
            ddl.replace(SO + '.' + ST, TO + '.' + TT, Qt::CaseSensitive);
            s << TextToLines(ddl) << QString();
        }
        if (flowNumber(f, "POPULATE_SNAPSHOT") == QLatin1String("1")) {
            const QString source = SO + '.' + ST + '@' + SS;
            s << QStringLiteral("prompt **")
              << QStringLiteral("prompt **  POPULATE  ") + TO + '.' + TT + '@' + TS
              << QStringLiteral("prompt **")
              << QStringLiteral("truncate table ") + TO + '.' + TT + ';'
              << QStringLiteral("declare") << QStringLiteral("i integer:= 0;")
              << QStringLiteral("begin")
              << QStringLiteral("\tfor rec in (select rowid from ") + source +
                     QStringLiteral(") loop")
              << QStringLiteral("\t \t insert into ") + TO + '.' + TT +
                     QStringLiteral(" select * from ") + source +
                     QStringLiteral(" where rowid = rec.rowid;")
              << QStringLiteral("\t\t if mod(i, 1024) = 0 then") << QStringLiteral("\t\t\t commit;")
              << QStringLiteral("\t\t   i:= 0;") << QStringLiteral("\t\t end if;")
              << QStringLiteral("\t\t i:= i + 1;") << QStringLiteral("\tend loop;")
              << QStringLiteral("\tcommit;") << QStringLiteral("end;") << QStringLiteral("/")
              << QString();
        }
        stepped();

        auto textArgument = [](const QString &v) {
            return QStringLiteral("\t'") + v + QStringLiteral("',");
        };
        auto numberArgument = [&](const char *field) {
            return QLatin1Char('\t') + flowNumber(f, field) + QLatin1Char(',');
        };
        catalog << QStringLiteral("prompt **")
                << QStringLiteral("prompt ** Internal Replication Catalog")
                << QStringLiteral("prompt ** ") + SO + '.' + ST + '@' + SS + QStringLiteral("->") +
                       TO + '.' + TT + '@' + TS
                << QStringLiteral("prompt **") << QStringLiteral("BEGIN")
                << QStringLiteral("  REPLACE_INTERNAL_SNAPS(") << textArgument(SS)
                << textArgument(R) << textArgument(V) << textArgument(TS) << textArgument(TO)
                << textArgument(TT) << QStringLiteral("\tNULL,")
                << textArgument(flowText(f, "GROUP_NAME"))
                << textArgument(flowText(f, "FLOW_CATEGORY"))
                << textArgument(flowText(f, "FLOW_NAME")) << textArgument(TV) << textArgument(TB)
                << numberArgument("FLOW_FLAG_ON_OFF") << numberArgument("FLOW_COMMIT_BLOCK")
                << numberArgument("FLOW_MAX_TRANSACTION") << textArgument(SO) << textArgument(ST)
                << numberArgument("SNAP_FLAG_TRUNCATE") << textArgument(SQ) << textArgument(TG)
                << textArgument(LT) << textArgument(LI) << textArgument(LP) << textArgument(LQ)
                << textArgument(LG) << numberArgument("SNAP_PARALLEL_DEGREED")
                << textArgument(flowText(f, "SNAP_TYPE")) << numberArgument("SNAP_FLAG_UPDATE")
                << numberArgument("SNAP_FLAG_INSERT") << numberArgument("SNAP_FLAG_DELETE")
                << QLatin1Char('\t') + flowNumber(f, "SNAP_FLAG_DELETE_LOG") + QStringLiteral(");")
                << QStringLiteral("END;") << QStringLiteral("/") << QString();

        QString interval = flowText(f, "INTERVAL");
        interval.replace(QLatin1Char('\''), QStringLiteral("''"));
        const QStringList jobArguments = {textArgument(SS), textArgument(R), textArgument(V),
                                          textArgument(TS), textArgument(TO)};
        jobs << repository << QStringLiteral("BEGIN") << QStringLiteral("  INSERT_JOB(")
             << jobArguments << textArgument(TT)
             << QStringLiteral("\t'") + interval + QStringLiteral("');") << QStringLiteral("END;")
             << QStringLiteral("/") << QString();
        if (merival)
            jobs << QStringLiteral("CONNECT SANTOVEL/") + PR + '@' + DB + ';';
        jobs << QStringLiteral("BEGIN") << QStringLiteral("  UPDATE_JOB(") << jobArguments
             << QStringLiteral("\t'") + TT + QStringLiteral("');") << QStringLiteral("END;")
             << QStringLiteral("/") << QString();
        stepped();
    }
    if (cancelled && cancelled())
        return {}; // a cancel during the last flow: that flow was finished, nothing is written
    s << QString() << QStringLiteral("CONNECT SANTOVEL/") + PR + '@' + DB + ';' << catalog
      << QString() << QStringLiteral("prompt **")
      << QStringLiteral("prompt ** Internal Replication Jobs") << QStringLiteral("prompt **")
      << jobs;
    stepped();
    s << QStringLiteral("exit 0;");
    return s;
}

QString SnapshotScriptWriter::write(const QList<QVariantMap> &flows, const QString &directory,
                                    const QString &baseName) {
    const QString base = QDir(directory).filePath(baseName);
    const QStringList script = lines(flows, base + QStringLiteral(".log"));
    if (script.isEmpty())
        return QString();
    const QString path = base + QStringLiteral(".sql");
    writeScriptFile(path, script);
    return path;
}

void writeScriptFile(const QString &path, const QStringList &lines) {
    // Written under a temporary name and renamed at the end: a failed run leaves no half
    // script, and the passwords of its CONNECT lines are for its owner alone.
    QSaveFile file(path);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly))
        RaiseError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit());
    if (!file.commit())
        RaiseError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
    QFile::setPermissions(path, ownerOnly);
}

} // namespace nevral
