#include "embedded/storage/DataDirectory.h"
#include "embedded/OraError.h"
#include "embedded/catalog/Dictionary.h"
#include "embedded/session/AutonomousJournal.h"
#include "embedded/session/Session.h"
#include "embedded/translate/SqlFunctions.h"
#include "tests/support/SessionRows.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;

class DataDirectoryTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    DataDirectory dir{tmp.path() + "/databases"};

    // Every row of a query as "a|b|c" lines, through a connection with the engine's functions.
    QStringList rows(const QString &sid, const QString &sql) {
        SqliteConnection db(dir.fileOf(sid));
        registerFunctions(db, nullptr);
        SqliteStatement s(db, sql);
        QStringList out;
        while (s.step()) {
            QStringList cells;
            for (int i = 0; i < s.columnCount(); ++i)
                cells.append(s.value(i).toString());
            out.append(cells.join('|'));
        }
        return out;
    }
};

TEST_F(DataDirectoryTest, CreateListDrop) {
    DatabaseOptions options;
    options.version = "9.2.0.1.0";
    options.hostName = "dbhost";
    dir.create("orcl", options);
    dir.create("NEVB");
    // The files beside a database (its sessions, its autonomous commits) are no databases,
    // and the journal is its owner's alone.
    { AutonomousJournal journal(dir.fileOf("NEVB")); }
    const QString journalFile = AutonomousJournal::fileFor(dir.fileOf("NEVB"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(journalFile) & others, QFile::Permissions());
    EXPECT_EQ(dir.list(), QStringList({"NEVB", "ORCL"}));
    EXPECT_TRUE(dir.exists("Orcl"));

    try {
        dir.create("ORCL");
        FAIL() << "created twice";
    } catch (const OraError &e) {
        EXPECT_EQ(e.code(), 1501);
    }
    dir.drop("nevb");
    EXPECT_EQ(dir.list(), QStringList({"ORCL"}));
    EXPECT_FALSE(QFile::exists(journalFile));
    try {
        dir.drop("NEVB");
        FAIL() << "dropped twice";
    } catch (const OraError &e) {
        EXPECT_EQ(e.code(), 12154);
    }
}

TEST_F(DataDirectoryTest, InvalidNamesCreateNothing) {
    for (const char *bad : {"", "1ABC", "A B", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE"}) {
        EXPECT_THROW(dir.create(bad), OraError) << bad;
    }
    EXPECT_TRUE(dir.list().isEmpty());
}

TEST_F(DataDirectoryTest, NewDatabaseHasTheDictionaryTheProgramsRead) {
    DatabaseOptions options;
    options.version = "10.2.0.1.0";
    options.domain = "example.com";
    options.sysPassword = "Secret1";
    dir.create("ORCL", options);

    EXPECT_EQ(rows("ORCL", R"(SELECT "USERNAME" FROM "SYS.DBA_USERS" ORDER BY 1)"),
              QStringList({"SYS", "SYSTEM"}));
    EXPECT_EQ(rows("ORCL", R"(SELECT "TABLESPACE_NAME" FROM "SYS.DBA_TABLESPACES" ORDER BY 1)"),
              QStringList({"SYSAUX", "SYSTEM", "TEMP", "USERS"}));
    EXPECT_EQ(rows("ORCL", R"(SELECT * FROM "SYS.GLOBAL_NAME")"),
              QStringList({"ORCL.EXAMPLE.COM"}));
    EXPECT_EQ(
        rows("ORCL", R"(SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'NLS_RDBMS_VERSION')"),
        QStringList({"10.2.0.1.0"}));
    EXPECT_EQ(rows("ORCL", R"(SELECT "NAME", "VALUE" FROM "SYS.V$PARAMETER"
                              WHERE "NAME" IN ('job_queue_processes', 'open_links') ORDER BY 1)"),
              QStringList({"job_queue_processes|10", "open_links|4"}));
    EXPECT_EQ(rows("ORCL", R"(SELECT "BYTES" > 0 FROM "SYS.V$SGASTAT" WHERE "POOL" = 'java pool')"),
              QStringList({"1"}));
    EXPECT_EQ(rows("ORCL", R"(SELECT "DUMMY" FROM "SYS.DUAL")"), QStringList({"X"}));
    // The SYS tables are objects themselves, with their columns.
    EXPECT_EQ(rows("ORCL", R"(SELECT "OBJECT_TYPE", "STATUS" FROM "SYS.DBA_OBJECTS"
                              WHERE "OWNER" = 'SYS' AND "OBJECT_NAME" = 'OBJ$')"),
              QStringList({"TABLE|VALID"}));
    EXPECT_EQ(rows("ORCL", R"(SELECT "COLUMN_NAME", "DATA_TYPE" FROM "SYS.DBA_TAB_COLUMNS"
                              WHERE "TABLE_NAME" = 'VIEW$' ORDER BY "COLUMN_ID")"),
              QStringList({"OBJ#|NUMBER", "TEXT|LONG", "COLS|NUMBER"}));
    // Public names resolve to SYS's views.
    EXPECT_EQ(rows("ORCL", R"(SELECT "TABLE_OWNER" FROM "SYS.DBA_SYNONYMS"
                              WHERE "OWNER" = 'PUBLIC' AND "SYNONYM_NAME" = 'DBA_TABLES')"),
              QStringList({"SYS"}));
    EXPECT_EQ(
        rows("ORCL", R"(SELECT "TABLE_NAME" FROM "SYS.USER_TABLES" WHERE "TABLE_NAME" = 'DUAL')"),
        QStringList({"DUAL"}));
}

TEST_F(DataDirectoryTest, PasswordsAreNeverKeptInClear) {
    DatabaseOptions options;
    options.sysPassword = "TopSecret42";
    dir.create("ORCL", options);
    QFile file(dir.fileOf("ORCL"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll() + [&] {
        QFile wal(dir.fileOf("ORCL") + "-wal");
        return wal.open(QIODevice::ReadOnly) ? wal.readAll() : QByteArray();
    }();
    EXPECT_FALSE(bytes.toUpper().contains("TOPSECRET42"));
    EXPECT_EQ(rows("ORCL", R"(SELECT "PASSWORD" FROM "SYS.USER$" WHERE "NAME" = 'SYS')"),
              QStringList({passwordHash("SYS", "topsecret42")}));
}

TEST(LinkPassword, HiddenFormRoundTrips) {
    for (const QString &pw : {QString("x"), QString("pa$$w0rd#"), QString("ünïcødé"), QString()}) {
        const QString hidden = hidePassword(pw);
        if (!pw.isEmpty()) {
            EXPECT_NE(hidden, pw);
        }
        EXPECT_EQ(revealPassword(hidden), pw);
    }
}

TEST(ColumnFromDeclaredType, OracleTypesAndSizes) {
    const ColumnInfo v = columnFromDeclaredType("A", "VARCHAR2(30)");
    EXPECT_EQ(v.dataType, "VARCHAR2");
    EXPECT_EQ(v.length, 30);
    const ColumnInfo n = columnFromDeclaredType("B", "NUMBER(10,2)");
    EXPECT_EQ(n.dataType, "NUMBER");
    EXPECT_EQ(n.precision, 10);
    EXPECT_EQ(n.scale, 2);
    EXPECT_EQ(columnFromDeclaredType("C", "INTEGER").scale, 0);
    EXPECT_EQ(columnFromDeclaredType("D", "DATE").dataType, "DATE");
    EXPECT_EQ(columnFromDeclaredType("E", "").dataType, "VARCHAR2");
}

} // namespace

namespace {

// A database made before system triggers existed gets what they need at the next login,
// keeping its table triggers.
TEST_F(DataDirectoryTest, AnOlderDictionaryIsUpgradedAtLogin) {
    dir.create("OLD");
    {
        nevdb::Session s(dir, {"OLD", "SYSTEM", "manager", false, "test"});
        s.execute("create table t (n number)");
        s.execute("create table audit (n number)");
        s.execute("create trigger t_trg after insert on t for each row "
                  "begin insert into audit values (:new.n); end;");
    }
    {
        SqliteConnection db(dir.fileOf("OLD"));
        registerFunctions(db, nullptr);
        for (const char *view : {"ALL_TRIGGERS", "USER_TRIGGERS", "DBA_TRIGGERS"})
            db.exec(QString(R"(DROP VIEW "SYS.%1")").arg(view));
        db.exec(R"(ALTER TABLE "SYS.TRIGGER$" DROP COLUMN "BASE_TYPE")");
        db.exec(R"(CREATE VIEW "SYS.DBA_TRIGGERS" AS SELECT 1 AS "OWNER")");
        db.exec(R"(CREATE VIEW "SYS.ALL_TRIGGERS" AS SELECT * FROM "SYS.DBA_TRIGGERS")");
        db.exec(R"(CREATE VIEW "SYS.USER_TRIGGERS" AS SELECT * FROM "SYS.DBA_TRIGGERS")");
        // The constraint views as they were before DEFERRABLE and DEFERRED.
        for (const char *view : {"ALL_CONSTRAINTS", "USER_CONSTRAINTS", "DBA_CONSTRAINTS"})
            db.exec(QString(R"(DROP VIEW "SYS.%1")").arg(view));
        db.exec(R"(CREATE VIEW "SYS.DBA_CONSTRAINTS" AS SELECT 1 AS "OWNER")");
        db.exec(R"(CREATE VIEW "SYS.ALL_CONSTRAINTS" AS SELECT * FROM "SYS.DBA_CONSTRAINTS")");
        db.exec(R"(CREATE VIEW "SYS.USER_CONSTRAINTS" AS SELECT * FROM "SYS.DBA_CONSTRAINTS")");
        db.exec(R"(DELETE FROM "SYS.COL$" WHERE "NAME" = 'DEFERRABLE')");
        db.exec(R"(ALTER TABLE "SYS.CDEF$" DROP COLUMN "DEFER")");
    }
    nevdb::Session s(dir, {"OLD", "SYS", "change_on_install", true, "test"});
    s.execute("create table system.p (id number primary key)");
    s.execute("create table system.c (p number constraint c_p references system.p deferrable)");
    s.execute("set constraint system.c_p deferred");
    s.execute("insert into system.c values (1)");
    s.execute("insert into system.p values (1)");
    s.commit();
    s.execute("create trigger no_ddl before create on database begin "
              "raise_application_error(-20001, 'no ' || ora_dict_obj_name); end;");
    try {
        s.execute("create table u (n number)");
        ADD_FAILURE() << "the system trigger did not fire";
    } catch (const OraError &e) {
        EXPECT_EQ(e.message(), "ORA-20001: no U");
    }
    s.execute("insert into system.t values (7)");
    s.commit();
    EXPECT_EQ(rows("OLD", R"(SELECT count(*) FROM "SYSTEM.AUDIT")"), QStringList{"1"});
    EXPECT_EQ(
        rows("OLD",
             R"(SELECT "TRIGGER_NAME", "BASE_OBJECT_TYPE" FROM "SYS.DBA_TRIGGERS" ORDER BY 1)"),
        (QStringList{"NO_DDL|DATABASE", "T_TRG|TABLE"}));
    EXPECT_EQ(
        nevral::test::rowsOf(s, "select constraint_name, deferrable, deferred from all_constraints "
                                "where owner = 'SYSTEM' and constraint_type = 'R'"),
        QStringList{"C_P|DEFERRABLE|IMMEDIATE"});
}

} // namespace
