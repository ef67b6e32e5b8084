// nevsql as the programs run it: scripts of every kind this system writes, ordinary Oracle
// scripts, exit statuses, substitution, errors, standard input.
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/SessionRows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int code = -1;
    QString out;
};

class NevsqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        nevdb::DatabaseOptions options;
        options.sysPassword = "syspw";
        dir.create("NEVA", options);
        dir.create("NEVB", options);
    }

    Outcome nevsql(const QStringList &args, const QString &input = QString(),
                   const QString &workingDir = QString()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NEVRAL_DATA", dir.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workingDir.isEmpty() ? tmp.path() : workingDir);
        p.start(NEVSQL_PROGRAM, args);
        p.write(input.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput())};
    }

    // Writes a script with the line ends the programs write (CR LF).
    QString script(const QString &name, const QStringList &lines, const QString &folder = {}) {
        const QString path = QDir(folder.isEmpty() ? tmp.path() : folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join("\r\n") + "\r\n").toUtf8());
        return path;
    }

    QStringList rows(const QString &sid, const QString &sql) {
        nevdb::Session s(dir, {sid, "SYSTEM", "manager", false, "test"});
        return nevral::test::rowsOf(s, sql);
    }

    void exec(const QString &sid, const QStringList &statements) {
        nevdb::Session s(dir, {sid, "SYSTEM", "manager", false, "test"});
        for (const QString &sql : statements)
            s.execute(sql);
        s.commit();
    }

    QString fileText(const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(f.readAll());
    }

    // The replication users and the kernel routines the generated scripts call; the kernel
    // itself comes with its own installation, here each routine records its call.
    void kernelFixture() {
        exec("NEVA",
             {"create tablespace data_small datafile 'data_small_01.dbf' size 5 m",
              "create tablespace index_small datafile 'index_small_01.dbf' size 5 m",
              "create user santovel identified by spw", "create user bastrego identified by bpw",
              // as setup grants them
              "grant dba, all privileges to santovel, bastrego",
              "create user app identified by apw",
              "create table app.orders (id number(10) primary key, item varchar2(20))",
              "create table santovel.calls (what varchar2(200))",
              "create or replace procedure santovel.Cleanup_Flow(a varchar2, b varchar2, c "
              "varchar2, d varchar2, e varchar2, f varchar2) as begin insert into "
              "santovel.calls values ('cleanup ' || c); end;",
              "create or replace procedure santovel.CREATE_TEMP_VIEW(a varchar2, b varchar2, "
              "c varchar2, d varchar2, e varchar2, f varchar2, g varchar2) as begin insert "
              "into santovel.calls values ('temp view ' || d); end;",
              "create or replace procedure santovel.Create_Table_From_View(a varchar2, b "
              "varchar2, c varchar2, d varchar2, e varchar2, f varchar2, g varchar2) as begin "
              "insert into santovel.calls values ('table ' || e || '.' || f); end;",
              "create or replace procedure santovel.REPLACE_INTERNAL_MVIEWS(a varchar2, b "
              "varchar2, c varchar2, d varchar2, e varchar2, f varchar2, g varchar2, h "
              "varchar2, i varchar2, onoff number, block number) as begin insert into "
              "santovel.calls values ('catalog ' || i || ' ' || onoff || ' ' || block); end;",
              "create or replace procedure santovel.INSERT_JOB(a varchar2, b varchar2, c "
              "varchar2, d varchar2, e varchar2, f varchar2, iv varchar2) as begin insert "
              "into santovel.calls values ('job ' || iv); end;",
              "create or replace procedure santovel.UPDATE_JOB(a varchar2, b varchar2, c "
              "varchar2, d varchar2, e varchar2, f varchar2) as begin insert into "
              "santovel.calls values ('update job ' || f); end;",
              "create or replace procedure bastrego.Grant_On_To(p varchar2, o varchar2, u "
              "varchar2) as begin execute immediate 'grant ' || p || ' on bastrego.' || o || "
              "' to ' || u; end;"});
    }

    QTemporaryDir tmp;
    nevdb::DataDirectory dir{tmp.path() + "/data"};
};

TEST_F(NevsqlTest, ASnapshotScriptBuildsItsObjectsAndSpoolsItsSession) {
    kernelFixture();
    const QString log = tmp.filePath("SnapshotScript(1).log");
    const QString banner = "prompt /" + QString(68, '*') + "/";
    const QString path =
        script("SnapshotScript(1).sql",
               {"spool " + log,
                banner,
                "prompt **  STRUCTURE OF TABLE APP.ORDERS",
                banner,
                "prompt **",
                "prompt **  STRUCTURE OF DATABASE NEVA",
                "prompt **",
                "",
                "prompt **",
                "prompt ** BASTREGO.V_ORDERS  (Materialized View) ",
                "prompt **",
                "CONNECT SANTOVEL/spw@NEVA;",
                "prompt Clean Old Structure",
                "exec Cleanup_Flow('NEVA', 'BASTREGO', 'V_ORDERS', 'NEVB', 'APP', 'ORDERS');",
                "",
                "CONNECT SANTOVEL/spw@NEVA;",
                "CREATE OR REPLACE VIEW BASTREGO.V_ORDERS AS ",
                "select * from APP.ORDERS;",
                "",
                "SHOW ERRORS;",
                "",
                "prompt **",
                "prompt ** BASTREGO.L_ORDERS  (Snapshot Log Table) ",
                "prompt **",
                "CREATE TABLE BASTREGO.L_ORDERS",
                "(",
                "  SEQUENCE$$  NUMBER,",
                "  SNAPTIME$$  DATE                          DEFAULT SYSDATE,",
                "  DMLTYPE$$   CHAR(1)                       DEFAULT 'I',",
                "  ERROR$$     NUMBER(5),",
                "  FLAG$$      CHAR(1)                       DEFAULT 'X',",
                "  SESSION_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', "
                "'SESSION_USER'),",
                "  OS_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', 'OS_USER'),",
                "  ID NUMBER(10)",
                ")",
                "TABLESPACE DATA_SMALL;",
                "",
                "prompt ** Grants ",
                "begin BASTREGO.Grant_On_To('insert', 'L_ORDERS', 'APP'); end;",
                "/",
                "prompt ** ",
                "prompt ** Constraints for Table BASTREGO.L_ORDERS",
                "prompt ** ",
                "ALTER TABLE BASTREGO.L_ORDERS ADD( ",
                "CHECK (DMLTYPE$$ IN ('U', 'I', 'D', 'T')));",
                "",
                "prompt **",
                "CREATE INDEX BASTREGO.LI_ORDERS ON BASTREGO.L_ORDERS",
                "(FLAG$$, SEQUENCE$$)",
                "NOLOGGING",
                "TABLESPACE INDEX_SMALL;",
                "",
                "prompt **",
                "CREATE SEQUENCE BASTREGO.LQ_ORDERS",
                "  START WITH 1",
                "  MAXVALUE 1E28",
                "  MINVALUE 1",
                "  CYCLE",
                "  CACHE 20",
                "  ORDER;",
                "",
                "prompt **",
                "CREATE OR REPLACE TRIGGER APP.TG_ORDERS",
                "AFTER INSERT OR DELETE OR UPDATE ",
                "ON APP.ORDERS REFERENCING NEW AS NEW OLD AS OLD",
                "FOR EACH ROW",
                "BEGIN",
                "  IF USER <> 'SANTOVEL' THEN",
                "   IF INSERTING THEN",
                "     INSERT INTO BASTREGO.L_ORDERS (",
                "      DMLTYPE$$,ID )",
                "     VALUES (",
                "      'I',:NEW.ID );",
                "   ELSIF DELETING THEN",
                "     INSERT INTO BASTREGO.L_ORDERS (",
                "      DMLTYPE$$,ID )",
                "     VALUES (",
                "      'D',:OLD.ID );",
                "   ELSE",
                "     INSERT INTO BASTREGO.L_ORDERS (",
                "      DMLTYPE$$,ID )",
                "     VALUES (",
                "      'U',:OLD.ID );",
                "   END IF;",
                "  END IF;",
                "END;",
                "/",
                "",
                "SHOW ERRORS;",
                "",
                "CREATE OR REPLACE TRIGGER BASTREGO.LG_ORDERS",
                "BEFORE INSERT",
                "ON BASTREGO.L_ORDERS REFERENCING NEW AS NEW OLD AS OLD",
                "FOR EACH ROW",
                "DECLARE",
                " N NUMBER;",
                "BEGIN",
                "  SELECT BASTREGO.LQ_ORDERS.NEXTVAL INTO N FROM DUAL;",
                "  :NEW.SEQUENCE$$:= N;",
                "END;",
                "/",
                "",
                "SHOW ERRORS;",
                "",
                "prompt **",
                "prompt ** BASTREGO.TV_ORDERS  (Flow Temporary View) ",
                "prompt **",
                "begin",
                "  CREATE_TEMP_VIEW('NEVA', 'BASTREGO', 'V_ORDERS', 'TV_ORDERS', 'APP', 'ORDERS', "
                "'L_ORDERS');",
                "end;",
                "/",
                "exit 0;"});
    const Outcome r = nevsql({"/nolog", "@" + path});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    const QString spooled = fileText(log);
    EXPECT_FALSE(spooled.contains("ERROR")) << spooled.toStdString();
    EXPECT_FALSE(spooled.contains("SP2-")) << spooled.toStdString();
    for (const char *expected :
         {"**  STRUCTURE OF TABLE APP.ORDERS", "Connected.", "View created.", "No errors.",
          "Table created.", "Table altered.", "Index created.", "Sequence created.",
          "Trigger created.", "PL/SQL procedure successfully completed."})
        EXPECT_TRUE(spooled.contains(expected)) << expected << "\n" << spooled.toStdString();
    EXPECT_FALSE(spooled.contains("spool ")); // the command itself is not shown

    // The objects work: a change of the source table is captured and numbered.
    exec("NEVA", {"insert into app.orders values (7, 'seven')"});
    EXPECT_EQ(rows("NEVA", "select dmltype$$, id, sequence$$ from bastrego.l_orders"),
              QStringList{"I|7|1"});
    EXPECT_EQ(rows("NEVA", "select what from santovel.calls order by rowid"),
              (QStringList{"cleanup V_ORDERS", "temp view TV_ORDERS"}));
}

TEST_F(NevsqlTest, AMaterializedViewScriptRegistersItsFlow) {
    kernelFixture();
    const QString banner = "prompt /" + QString(68, '*') + "/";
    const QString path =
        script("MViewScript(1).sql",
               {"spool " + tmp.filePath("MViewScript(1).log"),
                banner,
                "prompt **  STRUCTURE OF MATERIALIZED VIEW SALES.ORDERS_MV",
                banner,
                "prompt **",
                "prompt **  STRUCTURE OF DATABASE NEVA",
                "prompt **",
                "CONNECT SANTOVEL/spw@NEVA;",
                "prompt **",
                "",
                "prompt **",
                "prompt ** BASTREGO.MV_ORDERS  (Materialized View) ",
                "prompt **",
                "prompt Clean Old Structure",
                "exec Cleanup_Flow('NEVA', 'BASTREGO', 'MV_ORDERS', 'NEVB', 'APP', 'ORDERS_COPY');",
                "",
                "CONNECT SANTOVEL/spw@NEVA;",
                "",
                "CREATE OR REPLACE VIEW BASTREGO.MV_ORDERS AS ",
                "select id,",
                "       upper(item) item",
                "from app.orders;",
                "",
                "SHOW ERRORS;",
                "",
                "CONNECT SANTOVEL/spw@NEVA;",
                "",
                "prompt **",
                "prompt ** APP.ORDERS_COPY  (Target Table) ",
                "prompt **",
                "exec Create_Table_From_View('NEVA', 'BASTREGO', 'MV_ORDERS', 'NEVB', 'APP', "
                "'ORDERS_COPY', 'DATA_SMALL');",
                "",
                "",
                "prompt **",
                "prompt ** Internal Replication Catalog",
                "prompt ** BASTREGO.MV_ORDERS@NEVA->APP.ORDERS_COPY@NEVB",
                "prompt **",
                "",
                "BEGIN",
                "  REPLACE_INTERNAL_MVIEWS(",
                "\t'NEVA',",
                "\t'BASTREGO',",
                "\t'MV_ORDERS',",
                "\t'NEVB',",
                "\t'APP',",
                "\t'ORDERS_COPY',",
                "\t'SALES',",
                "\t'SALES',",
                "\t'ORDERS_MV',",
                "\t1,",
                "\t32);",
                "END;",
                "/",
                "",
                "prompt **",
                "prompt ** Internal Replication Jobs",
                "prompt **",
                "",
                "BEGIN",
                "  INSERT_JOB(",
                "\t'NEVA',",
                "\t'BASTREGO',",
                "\t'MV_ORDERS',",
                "\t'NEVB',",
                "\t'APP',",
                "\t'ORDERS_COPY',",
                "\t'SYSDATE + 1/24');",
                "END;",
                "/",
                "",
                "",
                "BEGIN",
                "  UPDATE_JOB(",
                "\t'NEVA',",
                "\t'BASTREGO',",
                "\t'MV_ORDERS',",
                "\t'NEVB',",
                "\t'APP',",
                "\t'ORDERS_COPY');",
                "END;",
                "/",
                "",
                "exit 0;"});
    const Outcome r = nevsql({"-S", "/nolog", "@" + path});
    EXPECT_EQ(r.code, 0);
    const QString spooled = fileText(tmp.filePath("MViewScript(1).log"));
    EXPECT_FALSE(spooled.contains("ERROR")) << spooled.toStdString();
    EXPECT_EQ(spooled.count("PL/SQL procedure successfully completed."), 5)
        << spooled.toStdString();
    EXPECT_EQ(rows("NEVA", "select what from santovel.calls order by rowid"),
              (QStringList{"cleanup MV_ORDERS", "table APP.ORDERS_COPY", "catalog ORDERS_MV 1 32",
                           "job SYSDATE + 1/24", "update job ORDERS_COPY"}));
    EXPECT_EQ(rows("NEVA", "select status from dba_objects where object_name = 'MV_ORDERS'"),
              QStringList{"VALID"});
}

TEST_F(NevsqlTest, TheTablespaceScriptRunsWithoutAnExitLine) {
    QStringList lines{"conn sys/syspw@NEVA as sysdba;"};
    for (const QString &name : {QString("DATA_SMALL"), QString("INDEX_SMALL")}) {
        if (lines.size() > 1)
            lines << "";
        lines << "CREATE TABLESPACE " + name << "DATAFILE"
              << "'C:\\oracle\\oradata\\VELDAR\\" + name + "_01.DBF' SIZE 5 M "
              << "AUTOEXTEND ON NEXT 5 M MAXSIZE 2000 M"
              << "NOLOGGING"
              << "ONLINE"
              << "PERMANENT"
              << "EXTENT MANAGEMENT LOCAL UNIFORM SIZE 128 K;";
    }
    const Outcome r = nevsql({"/nolog", "@" + script("create_tablespaces.sql", lines)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.count("Tablespace created."), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith("SQL>")); // it waited at the prompt, then input ended
    EXPECT_EQ(rows("NEVA", "select count(*) from dba_tablespaces where tablespace_name in "
                           "('DATA_SMALL', 'INDEX_SMALL')"),
              QStringList{"2"});
}

// A script whose path holds blanks runs, named on the command line (one word, as programs
// hand it over) and inside a script in double quotes, with its arguments; so does a spool
// file's.
TEST_F(NevsqlTest, AScriptPathWithBlanksRuns) {
    QDir(tmp.path()).mkpath("my scripts");
    const QString inner =
        script("inner script.sql", {"prompt inner &1 &2"}, tmp.filePath("my scripts"));
    const QString spool = tmp.filePath("my scripts/the log.log");
    const QString outer = script(
        "outer script.sql",
        {"spool \"" + spool + "\"", "prompt outer &1", "@\"" + inner + "\" one 'two'", "exit;"},
        tmp.filePath("my scripts"));
    const Outcome r = nevsql({"-S", "/nolog", "@" + outer, "first"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("outer first")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("inner one two")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("SP2-")) << r.out.toStdString();
    QFile log(spool);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("inner one two"));
}

TEST_F(NevsqlTest, DriverScriptsRunTheSourcesOfAFolder) {
    exec("NEVA", {"create user merival identified by mpw", "grant connect, resource to merival"});
    QDir(tmp.path()).mkpath("sources/sys");
    QDir(tmp.path()).mkpath("sources/merival");
    const QString sys = tmp.filePath("sources/sys");
    const QString merival = tmp.filePath("sources/merival");
    const QString a = script(
        "a.wrap10g",
        {"create or replace procedure sys.tuning_probe as", "begin", "  null;", "end;", "/"}, sys);
    script("create_sources.sql", {"conn sys/&1@&2 as sysdba;", "@" + a + ";", "exit;"}, sys);
    Outcome r = nevsql({"/nolog", "@" + sys + "/create_sources.sql", "syspw", "NEVA"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Procedure created.")) << r.out.toStdString();

    const QString b = script("pass.wrap10g",
                             {"create or replace function get_pass(s varchar2) return varchar2 as",
                              "begin", "  return s || '!';", "end;", "/", "show errors"},
                             merival);
    script("create_sources.sql", {"@" + b + ";", "exit;"}, merival);
    // A schema's driver is named relative to the current folder, which is its own.
    r = nevsql({"merival/mpw@NEVA", "@create_sources.sql"}, {}, merival);
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Function created.")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("No errors.")) << r.out.toStdString();
    EXPECT_EQ(rows("NEVA", "select object_name, status from dba_objects where object_name in "
                           "('TUNING_PROBE', 'GET_PASS') order by 1"),
              (QStringList{"GET_PASS|VALID", "TUNING_PROBE|VALID"}));
}

TEST_F(NevsqlTest, AnOrdinaryApplicationScriptRunsCleanly) {
    const QString path =
        script("app.sql",
               {"set echo off feedback on",
                "connect system/manager@NEVB",
                "create user shop identified by shop;",
                "grant connect, resource to shop;",
                "connect shop/shop@NEVB",
                "",
                "create table customers (",
                "  id number(6) constraint customers_pk primary key,",
                "  name varchar2(40) not null,",
                "  email varchar2(60) unique,",
                "  created date default sysdate not null",
                ");",
                "",
                "create table orders (",
                "  id number(8) primary key,",
                "  customer_id number(6) not null references customers,",
                "  amount number(10,2) check (amount >= 0),",
                "  status varchar2(10) default 'NEW'",
                ");",
                "create sequence orders_seq start with 100;",
                "create index orders_customer_ix on orders (customer_id);",
                "",
                "create or replace trigger orders_id",
                "before insert on orders for each row",
                "when (new.id is null)",
                "begin",
                "  :new.id := orders_seq.nextval;",
                "end;",
                "/",
                "",
                "create or replace package shop_api as",
                "  procedure add_order(p_customer number, p_amount number);",
                "  function total(p_customer number) return number;",
                "end shop_api;",
                "/",
                "create or replace package body shop_api as",
                "  procedure add_order(p_customer number, p_amount number) is",
                "  begin",
                "    insert into orders (customer_id, amount) values (p_customer, p_amount);",
                "  end;",
                "  function total(p_customer number) return number is",
                "    t number;",
                "  begin",
                "    select nvl(sum(amount), 0) into t from orders where customer_id = p_customer;",
                "    return t;",
                "  end;",
                "end shop_api;",
                "/",
                "show errors package body shop_api",
                "",
                "insert into customers (id, name, email) values (1, 'Ann', 'ann@example.com');",
                "insert into customers (id, name, email) values (2, 'Bob', null);",
                "exec shop_api.add_order(1, 10.5)",
                "exec shop_api.add_order(1, 4.5)",
                "exec shop_api.add_order(2, 7)",
                "commit;",
                "",
                "column name format a10",
                "select c.name, shop_api.total(c.id) total",
                "from customers c",
                "order by c.id;",
                "select count(*) from orders where id >= 100;",
                "exit"});
    const Outcome r = nevsql({"-S", "/nolog", "@" + path});
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.out.contains("ERROR")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("SP2-")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Package body created.")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("NAME            TOTAL\n"
                               "---------- ----------\n"
                               "Ann                15\n"
                               "Bob                 7\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("2 rows selected.")) << r.out.toStdString();
    EXPECT_EQ(rows("NEVB", "select id, customer_id, amount, status from shop.orders order by id"),
              (QStringList{"100|1|10.5|NEW", "101|1|4.5|NEW", "102|2|7|NEW"}));
}

TEST_F(NevsqlTest, ExitStatusesAndWheneverSqlError) {
    exec("NEVA", {"create table t (n number)"});
    struct Case {
        const char *name;
        QStringList lines;
        int code;
        const char *rowsOfT; // after the run
        const char *shown;   // must appear in the output
        const char *notShown;
    };
    const Case cases[] = {
        {"the ORA code",
         {"whenever sqlerror exit sql.sqlcode", "select * from nosuch;", "prompt not reached"},
         942 & 0xFF,
         "0",
         "ORA-00942: table or view does not exist",
         "not reached"},
        {"a number and rollback",
         {"whenever sqlerror exit 5 rollback", "insert into t values (1);",
          "select * from nosuch;"},
         5,
         "0",
         "1 row created.",
         nullptr},
        {"exit commits", {"insert into t values (2);", "exit"}, 0, "1", nullptr, nullptr},
        {"exit rollback",
         {"insert into t values (3);", "exit 3 rollback"},
         3,
         "1",
         nullptr,
         nullptr},
        {"failure", {"exit failure"}, 1, "1", nullptr, nullptr},
        {"errors do not stop a script",
         {"select * from nosuch;", "prompt goes on", "exit 0"},
         0,
         "1",
         "goes on",
         nullptr},
        {"continue",
         {"whenever sqlerror exit 9", "whenever sqlerror continue", "select * from nosuch;",
          "exit 4"},
         4,
         "1",
         "ERROR at line 1:",
         nullptr},
    };
    for (const Case &c : cases) {
        QStringList lines{"connect system/manager@NEVA"};
        lines += c.lines;
        const Outcome r = nevsql({"-S", "/nolog", "@" + script("exit.sql", lines)});
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out.toStdString();
        EXPECT_EQ(rows("NEVA", "select count(*) from t"), QStringList{c.rowsOfT}) << c.name;
        if (c.shown) {
            EXPECT_TRUE(r.out.contains(c.shown)) << c.name << "\n" << r.out.toStdString();
        }
        if (c.notShown) {
            EXPECT_FALSE(r.out.contains(c.notShown)) << c.name << "\n" << r.out.toStdString();
        }
    }
}

TEST_F(NevsqlTest, SubstitutionCompileErrorsAndNoConnection) {
    Outcome r = nevsql({"-S", "/nolog"}, "select 1 from dual;\nexit\n");
    EXPECT_TRUE(r.out.contains("SP2-0640: Not connected")) << r.out.toStdString();

    const QString path = script(
        "subst.sql",
        {"connect system/manager@&2", "define greeting = 'hello there'", "prompt &greeting from &1",
         "select '&1' who from dual;", "set verify off", "select '&1.!' again from dual;",
         "create or replace procedure broken as", "begin", "  null", "end;", "/", "show errors",
         "show errors procedure broken", "show user", "exit"});
    r = nevsql({"-S", "/nolog", "@" + path, "me", "NEVA"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("hello there from me")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("old   1: select '&1' who from dual\n"
                               "new   1: select 'me' who from dual\n"))
        << r.out.toStdString();
    EXPECT_EQ(r.out.count("old   1:"), 1); // VERIFY OFF for the second query
    EXPECT_TRUE(r.out.contains("me!")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Warning: Procedure created with compilation errors."))
        << r.out.toStdString();
    EXPECT_EQ(r.out.count("Errors for PROCEDURE BROKEN:"), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("LINE/COL ERROR\n-------- ---")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("USER is \"SYSTEM\"")) << r.out.toStdString();
}

TEST_F(NevsqlTest, SettingsSpoolAndNestedScripts) {
    QDir(tmp.path()).mkpath("lib");
    script("inner.sql", {"prompt inner sees &1", "select count(*) from t;"}, tmp.filePath("lib"));
    const QString spool = tmp.filePath("run.lst");
    { // left by someone else, readable by all: the spool makes it its owner's alone
        QFile old(spool);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.setPermissions(old.permissions() | QFile::ReadGroup | QFile::ReadOther);
    }
    const QString path =
        script("lib/outer.sql", {"connect system/manager@NEVA",
                                 "create table t (n number, s varchar2(5) not null);",
                                 "spool " + spool,
                                 "prompt first",
                                 "spool off",
                                 "spool " + spool + " append",
                                 "set serveroutput on",
                                 "exec dbms_output.put_line('shown')",
                                 "set serveroutput off",
                                 "exec dbms_output.put_line('not shown')",
                                 "set termout off",
                                 "prompt quiet",
                                 "set termout on",
                                 "insert into t values (1, 'a');",
                                 "/",
                                 "select n",
                                 "from t",
                                 "",
                                 "select count(*) from t",
                                 ".",
                                 "set sqlblanklines on",
                                 "select s",
                                 "",
                                 "from t;",
                                 "set echo on",
                                 "select 'echoed' x from dual;",
                                 "set echo off",
                                 "@@inner 42",
                                 "desc t",
                                 "set timing on",
                                 "select 1 from dual;",
                                 "exit"});
    const Outcome r = nevsql({"-S", "/nolog", "@" + path});
    EXPECT_EQ(r.code, 0);
    const QString out = r.out;
    // A block's output comes before its feedback line, as in SQL*Plus.
    EXPECT_TRUE(out.contains("shown\n\nPL/SQL procedure successfully completed."))
        << out.toStdString();
    EXPECT_FALSE(out.contains("not shown")) << out.toStdString();
    EXPECT_FALSE(out.contains("quiet")) << out.toStdString();           // TERMOUT OFF in a script
    EXPECT_EQ(out.count("1 row created."), 2) << out.toStdString();     // "/" ran it again
    EXPECT_FALSE(out.contains("         N\n")) << out.toStdString();    // ended by a blank line
    EXPECT_TRUE(out.contains("S\n-----\na\na\n")) << out.toStdString(); // SQLBLANKLINES
    EXPECT_TRUE(out.contains("SQL> select 'echoed' x from dual;")) << out.toStdString();
    EXPECT_TRUE(out.contains("inner sees 42")) << out.toStdString(); // @@ beside the caller
    EXPECT_TRUE(out.contains(" S                                        NOT NULL VARCHAR2(5)"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Elapsed: 00:00:00.")) << out.toStdString();
    const QString spooled = fileText(spool);
    EXPECT_TRUE(spooled.startsWith("first\n")) << spooled.toStdString(); // APPEND kept it
    EXPECT_TRUE(spooled.contains("quiet")) << spooled.toStdString();     // the spool still gets it
    EXPECT_EQ(QFile::permissions(spool) & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
}

TEST_F(NevsqlTest, ReadsStandardInputWithPromptsAndCommitsAtItsEnd) {
    exec("NEVA", {"create table t (n number)"});
    const Outcome r =
        nevsql({"system/manager@NEVA"}, "insert into t values (5);\nselect n\nfrom t\n/\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("SQL> ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("  2  ")) << r.out.toStdString(); // a continuation line
    EXPECT_TRUE(r.out.contains("         N\n----------\n         5\n")) << r.out.toStdString();
    EXPECT_EQ(rows("NEVA", "select count(*) from t"), QStringList{"1"});

    const Outcome wrong = nevsql({"-S", "system/wrong@NEVA"});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.out.contains("ORA-01017")) << wrong.out.toStdString();
}

// Widths that would make every row a gigabyte are refused as SQL*Plus refuses them, and the
// setting stays as it was.
TEST_F(NevsqlTest, OutOfRangeWidthsAreRefusedAndTheSettingKept) {
    const Outcome r = nevsql({"-S", "/nolog"}, "connect system/manager@NEVA\n"
                                               "column dummy format a5\n"
                                               "column dummy format a999999999\n"
                                               "set linesize 99999\n"
                                               "set pagesize 60000\n"
                                               "select dummy from dual;\n");
    EXPECT_EQ(r.code, 0);
    for (const char *expected :
         {"SP2-0246: Illegal FORMAT string \"a999999999\"",
          "SP2-0267: linesize option 99999 out of range (1 through 32767)",
          "SP2-0267: pagesize option 60000 out of range (0 through 50000)", "DUMMY\n-----\nX"})
        EXPECT_TRUE(r.out.contains(expected)) << expected << "\n" << r.out.toStdString();
}

// Expressions are as wide as Oracle describes them: a literal its length (its heading cut to
// it, as for any narrow text column), a concatenation both parts, UPPER and SUBSTR their text.
TEST_F(NevsqlTest, ExpressionColumnsAreAsWideAsTheirText) {
    const Outcome r = nevsql({"-S", "/nolog"}, "connect system/manager@NEVA\n"
                                               "create table w (flag char(1), name varchar2(8));\n"
                                               "insert into w values ('Y', 'abc');\n"
                                               "select flag, 'x' lit, name || 'z' expr, "
                                               "upper(name) up, substr(name, 1, 2) sub from w;\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("F L EXPR      UP       SUB\n"
                               "- - --------- -------- --------\n"
                               "Y x abcz      ABC      ab\n"))
        << r.out.toStdString();
}

// A sample schema's installation script as vendors write them (indexes before the constraints
// that take them over, an index-organized table, deferred keys, a package with RETURNING
// INTO, a view of joins, bind variables) and reports over it (top-N, analytic, hierarchy,
// WITH and (+), MERGE): it runs to its end without an error.
TEST_F(NevsqlTest, TheSampleSchemaScriptRunsWithoutAnError) {
    const Outcome r = nevsql({"-S", "/nolog", "@" + QStringLiteral(SAMPLE_SCHEMA_SCRIPT)});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    for (const char *error : {"ORA-", "SP2-", "PLS-", "Warning", "ERROR"})
        EXPECT_FALSE(r.out.contains(error)) << error << "\n" << r.out.toStdString();
    for (const char *expected :
         {"    NEW_ID\n----------\n       207", "NEW_SALARY\n----------\n      6600",
          "Rajs                      IT_PROG",
          "King              24000\nRussell           11000\n"
          "Tucker            10000",
          "           30 Lorentz            4200            4", "  Hunold ", "    Rajs ",
          "Shipping              0", "HISTORY_ROWS\n------------\n           1", "2 rows merged.",
          "HR_REP           4000", "Done."})
        EXPECT_TRUE(r.out.contains(expected)) << expected << "\n" << r.out.toStdString();
}

// The dictionary's computed columns are as wide as Oracle declares them: a one-character flag
// is one character, OBJECT_TYPE 23, STATUS 7.
TEST_F(NevsqlTest, DictionaryColumnsAreAsWideAsOraclesOwn) {
    const Outcome r = nevsql({"-S", "/nolog"}, "connect system/manager@NEVA\n"
                                               "create sequence w_seq;\n"
                                               "select object_type, status from user_objects "
                                               "where object_name = 'W_SEQ';\n"
                                               "select cycle_flag c, order_flag from "
                                               "user_sequences where sequence_name = 'W_SEQ';\n");
    EXPECT_EQ(r.code, 0);
    for (const char *expected : {"OBJECT_TYPE             STATUS\n----------------------- "
                                 "-------\nSEQUENCE                VALID\n",
                                 "C O\n- -\nN N\n"})
        EXPECT_TRUE(r.out.contains(expected)) << expected << "\n" << r.out.toStdString();
}

// VARIABLE and PRINT: declared with SQL*Plus's types, set by blocks, read by statements;
// what is not declared or no type is said so, and the statement does not run.
TEST_F(NevsqlTest, BindVariablesAreDeclaredSetReadAndPrinted) {
    const Outcome r = nevsql({"-S", "/nolog"}, "connect system/manager@NEVA\n"
                                               "variable n number\n"
                                               "variable s varchar2(5)\n"
                                               "variable bad varchar2\n"
                                               "variable worse date\n"
                                               "exec :n := 42; :s := 'abc'\n"
                                               "select :n * 2 twice, :s || 'd' text from dual;\n"
                                               "print s n\n"
                                               "print nosuch\n"
                                               "select :nosuch from dual;\n"
                                               "variable s\n");
    EXPECT_EQ(r.code, 0);
    for (const char *expected :
         {"     TWICE TEXT\n", "        84 abcd\n", "S\n-----\nabc\n",
          "         N\n----------\n        42", "SP2-0552: Bind variable \"NOSUCH\" not declared.",
          "variable   S\ndatatype   VARCHAR2(5)"})
        EXPECT_TRUE(r.out.contains(expected)) << expected << "\n" << r.out.toStdString();
    EXPECT_EQ(r.out.count("Usage: VAR[IABLE]"), 2) << r.out.toStdString();
    EXPECT_EQ(r.out.count("SP2-0552"), 2) << r.out.toStdString();
}

} // namespace
