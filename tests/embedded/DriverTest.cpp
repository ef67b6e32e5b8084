// The NEVDB Qt SQL driver as the programs use it: QSqlDatabase and QSqlQuery.
#include "embedded/OraError.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/Waits.h"

#include <QDebug>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Fixture shared by the driver tests: each test gets its own temporary directory, the ORCL
// database created there with the SYS password "sys", a second user and its flow$ table, and all
// connections are removed once the test ends.
class DriverTest : public ::testing::Test {
protected:
    // SetUp fails the test at once if the temporary directory could not be made, because
    // everything after it writes there.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Set before the database is created and before any connection opens; TearDown clears it
        // again.
        qputenv("NEVRAL_DATA", tmp.path().toUtf8());
        // The "NEVDB" name used by QSqlDatabase::addDatabase below must be registered before the
        // first connection is added.
        nevdb::registerQtDriver();
        nevdb::DatabaseOptions options;
        options.sysPassword = "sys";
        nevdb::DataDirectory().create("ORCL", options);
        // The schema is built as SYSTEM; the tests themselves mostly log on as the user created
        // here, so their unqualified names resolve to that user's flow$.
        QSqlDatabase db = open("setup", "SYSTEM", "manager");
        QSqlQuery q(db);
        // flow# is the primary key, flow_name is NOT NULL, ratio keeps two decimals and notes is a
        // CLOB; the later tests check each of these properties.
        for (const char *sql : {"create user santovel identified by s1",
                                "create table santovel.flow$ (flow# number(10) primary key, "
                                "flow_name varchar2(128) not null, "
                                "ratio number(6,2), created date, notes clob)"})
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // Runs after the test body, when its QSqlDatabase and QSqlQuery objects are already out of
    // scope, so removing every named connection does not find one still in use.
    void TearDown() override {
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
        qunsetenv("NEVRAL_DATA");
    }
    // Adds a named connection and opens it without checking the result; callers check isOpen() or
    // lastError() themselves. Adding a name twice replaces the earlier connection, so each test
    // uses its own names.
    static QSqlDatabase open(const QString &name, const QString &user, const QString &password,
                             const QString &options = QString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", name);
        db.setDatabaseName("ORCL");
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(options);
        db.open();
        return db;
    }
    QTemporaryDir tmp;
};

// Wrong passwords and unknown database names fail with the Oracle message and the bare error
// number, while the SYSDBA option connects as SYS.
TEST_F(DriverTest, LoginErrorsCarryOraclesTextAndCode) {
    QSqlDatabase bad = open("bad", "SANTOVEL", "wrong");
    EXPECT_FALSE(bad.isOpen());
    EXPECT_EQ(bad.lastError().databaseText(), "ORA-01017: invalid username/password; logon denied");
    EXPECT_EQ(bad.lastError().nativeErrorCode(), "1017");

    // Written out rather than through open() so that the return value of open() itself can be
    // asserted.
    QSqlDatabase unknown = QSqlDatabase::addDatabase("NEVDB", "unknown");
    unknown.setDatabaseName("NOSUCH");
    unknown.setUserName("SYSTEM");
    unknown.setPassword("manager");
    EXPECT_FALSE(unknown.open());
    EXPECT_EQ(unknown.lastError().nativeErrorCode(), "12154");

    // The "sys" password here is the sysPassword given when SetUp created ORCL.
    QSqlDatabase sys = open("sys", "sys", "sys", "OCI_AUTH_MODE=OCI_SYSDBA");
    EXPECT_TRUE(sys.isOpen()) << sys.lastError().text().toStdString();
    QSqlQuery q(sys);
    ASSERT_TRUE(q.exec("select user from dual"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "SYS");
}

// Inserts one row through named binds and one through positional binds, then reads back types,
// rounding and NULLs.
TEST_F(DriverTest, NamedAndPositionalBindsNullsNumbersDates) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare("insert into flow$ (flow#, flow_name, ratio, created) values (:FLOW, "
                          ":NAME, :RATIO, :CREATED)"));
    q.bindValue(":FLOW", 1);
    q.bindValue(":NAME", "first");
    // ratio is NUMBER(6,2), so 12.345 is stored with two decimals and reads back as 12.35.
    q.bindValue(":RATIO", 12.345);
    q.bindValue(":CREATED", QDateTime(QDate(2026, 12, 12), QTime(10, 11, 12)));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.numRowsAffected(), 1);

    ASSERT_TRUE(
        q.prepare("insert into flow$ (flow#, flow_name, ratio, created) values (?, ?, ?, ?)"));
    q.addBindValue(2);
    q.addBindValue("second");
    // A QVariant built from a type alone is null but typed, so it binds NULL as a double; the same
    // goes for the datetime on the next line.
    q.addBindValue(QVariant(QMetaType(QMetaType::Double)));
    q.addBindValue(QVariant(QMetaType(QMetaType::QDateTime)));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

    // A name written twice is one variable.
    ASSERT_TRUE(
        q.prepare("select flow_name from flow$ where flow# = :F or flow# = :F + 10 order by 1"));
    // Binding :F to 2 makes the filter flow# = 2 or flow# = 12; only row 2 exists, so the single
    // result is "second".
    q.bindValue(":F", 2);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "second");

    ASSERT_TRUE(q.exec("select flow#, flow_name, ratio, created from flow$ order by flow#"));
    ASSERT_TRUE(q.next());
    // A NUMBER(10) column comes back as a 64-bit integer, not as a double or a string.
    EXPECT_EQ(q.value(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(q.value(0).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 12.35); // rounded to the column's scale
    EXPECT_EQ(q.value(3).toDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 11, 12)));
    ASSERT_TRUE(q.next());
    // Row 2 was inserted with null ratio and created, so both columns are NULL.
    EXPECT_TRUE(q.isNull(2));
    EXPECT_TRUE(q.isNull(3));
    EXPECT_FALSE(q.next());

    // Models move back and forth.
    ASSERT_TRUE(q.exec("select flow# from flow$ order by flow#"));
    // last() followed by first() needs a scrollable query; QSqlQuery is scrollable unless
    // setForwardOnly(true) is called.
    ASSERT_TRUE(q.last());
    EXPECT_EQ(q.value(0).toInt(), 2);
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// The driver binds names itself once a statement is prepared; every execution must see the
// values of that execution at every position of the name, and nothing of an earlier statement.
TEST_F(DriverTest, NamedBindsAcrossExecutionsAndStatements) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare("insert into flow$ (flow#, flow_name) values (:ID, :NAME)"));
    // The names are bound in the opposite order to their places in the statement, and rows 1 to 3
    // get the names "flow 1" to "flow 3", which the next block relies on.
    for (int id = 1; id <= 3; ++id) {
        q.bindValue(":NAME", QString("flow %1").arg(id));
        q.bindValue(":ID", id);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // The bound value can still be read after exec().
        EXPECT_EQ(q.boundValue(":ID").toInt(), id);
    }

    // Another statement with its names in another order and one written twice.
    ASSERT_TRUE(q.prepare("select count(*) from flow$ where flow# between :LO and :HI "
                          "and flow_name <> 'flow ' || :LO"));
    // With rows 1 to 3, (1,3) keeps rows 2 and 3, because "flow 1" is excluded, giving 2; (2,2)
    // keeps only row 2, which is excluded, giving 0; (2,3) keeps row 3, giving 1.
    for (auto [lo, hi, expected] : {std::tuple{1, 3, 2}, {2, 2, 0}, {2, 3, 1}}) {
        q.bindValue(":HI", hi);
        q.bindValue(":LO", lo);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), expected) << lo << ".." << hi;
    }

    // A name the statement does not have binds nothing: the statement's own stays NULL.
    ASSERT_TRUE(q.prepare("select flow_name from flow$ where flow# = :ID"));
    // :ID stays NULL, so flow# = NULL matches no row and next() finds nothing.
    q.bindValue(":LO", 1);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_FALSE(q.next());

    // An IN value bound after an OUT one of the same block.
    ASSERT_TRUE(q.prepare("begin select flow_name into :result from flow$ where flow# = :ID; "
                          "end;"));
    // The OUT variable is bound once, before the loop, and each pass then binds only :ID.
    q.bindValue(":result", QString(), QSql::Out);
    for (int id : {2, 3}) {
        q.bindValue(":ID", id);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        EXPECT_EQ(q.boundValue(":result").toString(), QString("flow %1").arg(id));
    }
}
// A prepared DML statement run again fires a statement trigger created since its last run,
// whether this session or another created it, and stops firing one dropped since.
TEST_F(DriverTest, PreparedDmlSeesStatementTriggersMadeSinceItsLastRun) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    QSqlDatabase other = open("o", "SANTOVEL", "s1");
    ASSERT_TRUE(db.isOpen() && other.isOpen()) << db.lastError().text().toStdString();
    QSqlQuery ddl(db), otherDdl(other), insert(db), count(db);
    ASSERT_TRUE(ddl.exec("create table fired$ (what varchar2(20))"));
    ASSERT_TRUE(insert.prepare("insert into flow$ (flow#, flow_name) values (:ID, 'f')"));
    // Returns the number of rows in fired$, or -1 if the count returned no row. finish() closes
    // the select so the count query is inactive before the next insert runs on this connection.
    const auto fired = [&] {
        EXPECT_TRUE(count.exec("select count(*) from fired$"));
        const int n = count.next() ? count.value(0).toInt() : -1;
        count.finish();
        return n;
    };
    // Runs the insert prepared once at the start again, each time with a new id, so no run repeats
    // a flow# key.
    const auto run = [&](int id) {
        insert.bindValue(":ID", id);
        EXPECT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    };
    // Each trigger writes its own name into fired$ once per INSERT statement on flow$, so the
    // count grows by one for each trigger alive at that run.
    const auto createTrigger = [](QSqlQuery &q, const QString &name) {
        return q.exec(QString("create trigger %1$ after insert on flow$ "
                              "begin insert into fired$ values ('%1'); end;")
                          .arg(name));
    };
    run(1);
    EXPECT_EQ(fired(), 0);
    ASSERT_TRUE(createTrigger(ddl, "here")) << ddl.lastError().text().toStdString();
    run(2);
    // Trigger "here" now exists, so run 2 adds the first row.
    EXPECT_EQ(fired(), 1);
    ASSERT_TRUE(ddl.exec("drop trigger here$"));
    run(3);
    // "here" was dropped, so run 3 adds nothing.
    EXPECT_EQ(fired(), 1);
    ASSERT_TRUE(createTrigger(otherDdl, "there")) << otherDdl.lastError().text().toStdString();
    run(4);
    // "there" was created by the other connection and fires as well.
    EXPECT_EQ(fired(), 2);

    // The same across transactions of its own: one commits, the other session makes a
    // trigger, the next transaction's first statement fires it.
    ASSERT_TRUE(db.transaction());
    run(5);
    ASSERT_TRUE(db.commit());
    ASSERT_TRUE(createTrigger(otherDdl, "later")) << otherDdl.lastError().text().toStdString();
    ASSERT_TRUE(db.transaction());
    run(6);
    ASSERT_TRUE(db.commit());
    // Run 5 fires only "there", so the count reaches 3; run 6 fires "there" and "later", adding 2.
    EXPECT_EQ(fired(), 3 + 2);
}

// A prepared INSERT whose table another session dropped since fails with the database's
// error and, inside a transaction that had written nothing yet, leaves no lock behind: the
// other session writes at once.
TEST_F(DriverTest, PreparedDmlOfADroppedTableFailsWithoutHoldingALock) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    QSqlDatabase other = open("o", "SANTOVEL", "s1");
    ASSERT_TRUE(db.isOpen() && other.isOpen()) << db.lastError().text().toStdString();
    QSqlQuery ddl(other), insert(db), write(other);
    ASSERT_TRUE(ddl.exec("create table gone$ (n number)"));
    // The transaction is begun before the prepare and has written nothing when the insert fails.
    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(insert.prepare("insert into gone$ values (1)"));
    ASSERT_TRUE(ddl.exec("drop table gone$"));
    EXPECT_FALSE(insert.exec());
    EXPECT_EQ(insert.lastError().nativeErrorCode(), "942")
        << insert.lastError().text().toStdString();
    // This other session must be able to write at once, so a failing insert leaves the test
    // connection holding no lock that would block it.
    EXPECT_TRUE(write.exec("insert into flow$ (flow#, flow_name) values (9, 'other')"))
        << write.lastError().text().toStdString();
    // The rollback ends the transaction begun above.
    EXPECT_TRUE(db.rollback());
}

// Checks column metadata from a query and table metadata from the catalogue. The table is empty,
// so the grouped query returns no rows, but its record still describes all five columns.
TEST_F(DriverTest, MetadataOfRecordsAndTables) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    QSqlQuery q(db);
    // over_all is an alias given without AS; names come back in upper case, including the alias
    // NAME.
    ASSERT_TRUE(q.exec("select flow#, flow_name as name, ratio, created, count(*) over_all from "
                       "flow$ group by flow#, flow_name, ratio, created"));
    const QSqlRecord r = q.record();
    ASSERT_EQ(r.count(), 5);
    EXPECT_EQ(r.fieldName(0), "FLOW#");
    EXPECT_EQ(r.fieldName(1), "NAME");
    EXPECT_EQ(r.fieldName(4), "OVER_ALL");
    EXPECT_EQ(r.field(0).metaType().id(), QMetaType::LongLong);
    // length is the declared size, 10 digits for NUMBER(10) and 128 characters for VARCHAR2(128);
    // the NOT NULL column is Required.
    EXPECT_EQ(r.field(0).length(), 10);
    EXPECT_EQ(r.field(1).metaType().id(), QMetaType::QString);
    EXPECT_EQ(r.field(1).length(), 128);
    EXPECT_EQ(r.field(1).requiredStatus(), QSqlField::Required);
    EXPECT_EQ(r.field(2).metaType().id(), QMetaType::Double);
    // For NUMBER(6,2) the field's precision holds the scale, 2.
    EXPECT_EQ(r.field(2).precision(), 2);
    EXPECT_EQ(r.field(3).metaType().id(), QMetaType::QDateTime);

    EXPECT_TRUE(db.tables().contains("FLOW$"));
    // The table is named in lower case here and qualified with its owner below; both forms find
    // the same table.
    const QSqlIndex pk = db.primaryIndex("flow$");
    ASSERT_EQ(pk.count(), 1);
    EXPECT_EQ(pk.fieldName(0), "FLOW#");
    EXPECT_EQ(db.record("SANTOVEL.FLOW$").count(), 5);
}

// Statement failures set lastError() with the full ORA text and the code without leading zeros,
// and a failed run makes the query inactive.
TEST_F(DriverTest, StatementErrorsCarryOraclesTextAndCode) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    QSqlQuery q(db);
    EXPECT_FALSE(q.exec("select * from no_such_table"));
    EXPECT_EQ(q.lastError().databaseText(), "ORA-00942: table or view does not exist");
    EXPECT_EQ(q.lastError().nativeErrorCode(), "942");
    ASSERT_TRUE(q.exec("insert into flow$ (flow#, flow_name) values (1, 'a')"));
    EXPECT_FALSE(q.exec("insert into flow$ (flow#, flow_name) values (1, 'b')"));
    // The primary key was created without a name, so the database names it SYS_C plus a generated
    // suffix; only the prefix is checked.
    EXPECT_TRUE(
        q.lastError().databaseText().startsWith("ORA-00001: unique constraint (SANTOVEL.SYS_C"))
        << q.lastError().databaseText().toStdString();
    // A syntax error fails prepare() itself, before any exec().
    EXPECT_FALSE(q.prepare("select from"));
    EXPECT_EQ(q.lastError().nativeErrorCode(), "936");

    // A prepared statement that ran stays active; run again and failing, it is not.
    ASSERT_TRUE(q.prepare("insert into flow$ (flow#, flow_name) values (:ID, 'c')"));
    q.bindValue(":ID", 2);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.isActive());
    // The second run uses the same key 2, so it fails with a unique constraint error, code "1",
    // and the query becomes inactive.
    EXPECT_FALSE(q.exec());
    EXPECT_EQ(q.lastError().nativeErrorCode(), "1");
    EXPECT_FALSE(q.isActive());
    q.bindValue(":ID", 3);
    // Binding a new key makes the same prepared statement succeed again, and the earlier error is
    // cleared.
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.isActive());
    EXPECT_FALSE(q.lastError().isValid());
}

// Each statement commits at once outside a transaction; inside one, a second session sees nothing
// until commit.
TEST_F(DriverTest, EachStatementCommitsUnlessATransactionWasBegun) {
    QSqlDatabase writer = open("w", "SANTOVEL", "s1");
    QSqlDatabase reader = open("r", "SANTOVEL", "s1");
    QSqlQuery w(writer), r(reader);
    // Counts through the reader connection. The result of next() is not checked, so a failed count
    // reads as 0.
    auto count = [&] {
        EXPECT_TRUE(r.exec("select count(*) from flow$"));
        r.next();
        return r.value(0).toInt();
    };
    ASSERT_TRUE(w.exec("insert into flow$ (flow#, flow_name) values (1, 'a')"));
    EXPECT_EQ(count(), 1);
    // Rows 2 and 3 are written inside transactions: the rollback drops row 2 and the commit keeps
    // row 3, so the final count is 2.
    ASSERT_TRUE(writer.transaction());
    ASSERT_TRUE(w.exec("insert into flow$ (flow#, flow_name) values (2, 'b')"));
    EXPECT_EQ(count(), 1); // the reader does not see uncommitted rows and is not blocked
    ASSERT_TRUE(writer.rollback());
    EXPECT_EQ(count(), 1);
    ASSERT_TRUE(writer.transaction());
    ASSERT_TRUE(w.exec("insert into flow$ (flow#, flow_name) values (3, 'c')"));
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(count(), 2);
}

// DML sent through a database link commits in the remote database as well, both as a plain
// statement and inside a PL/SQL block.
TEST_F(DriverTest, DmlOverALinkCommitsWithTheStatementToo) {
    nevdb::DatabaseOptions options;
    options.sysPassword = "sys";
    // A second database, OTHER, is created beside ORCL and reached through the link named "other".
    nevdb::DataDirectory().create("OTHER", options);
    QSqlDatabase other = QSqlDatabase::addDatabase("NEVDB", "other");
    other.setDatabaseName("OTHER");
    other.setUserName("SYSTEM");
    other.setPassword("manager");
    ASSERT_TRUE(other.open());
    QSqlQuery o(other);
    ASSERT_TRUE(o.exec("create table target (n number)"));

    QSqlDatabase db = open("s", "SYSTEM", "manager");
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("create database link other connect to system identified by manager "
                       "using 'OTHER'"));
    ASSERT_TRUE(q.exec("insert into target@other values (1)"))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec("begin insert into target@other values (2); end;"));
    // Committed there: another session of that database sees the rows and may write.
    ASSERT_TRUE(o.exec("select count(*) from target"));
    ASSERT_TRUE(o.next());
    EXPECT_EQ(o.value(0).toInt(), 2);
    // The insert into the remote table succeeds at once, so no lock from the linked inserts is
    // still held there.
    EXPECT_TRUE(o.exec("insert into target values (3)")) << o.lastError().text().toStdString();
}

TEST_F(DriverTest, LargeClobRoundTrips) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    QSqlQuery q(db);
    // 16 characters repeated 262144 times give 4194304 ASCII characters, so length(notes) equals
    // big.size().
    const QString big = QString("0123456789abcdef").repeated(256 * 1024); // 4 MiB
    ASSERT_TRUE(q.prepare("insert into flow$ (flow#, flow_name, notes) values (1, 'big', :N)"));
    q.bindValue(":N", big);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec("select notes, length(notes) from flow$"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), big);
    EXPECT_EQ(q.value(1).toLongLong(), big.size());
}

// Text is encoded to UTF-8 on the way in: short and long, ASCII and not, around the length
// where the driver stops keeping the encoded text itself, and a parameter bound again with
// shorter and longer text; an empty text is NULL.
TEST_F(DriverTest, TextBindsOfEveryLengthAndAlphabet) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    QSqlQuery q(db);
    // U+20AC takes three bytes in UTF-8, so 128 copies encode to 384 bytes, 129 copies to 387,
    // 1024 copies to 3072 and 1025 copies to 3075.
    const QString threeBytes(QChar(0x20AC)); // €
    // Four UTF-8 bytes make one character stored in QString as two UTF-16 units, so 64 copies
    // encode to 256 bytes.
    const QString surrogatePair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The literal is split before "e" because otherwise "e" would be read as part of the \x9F hex
    // escape. The 127 and 128 'a' texts put the three-byte character at the end, encoding to 130
    // and 131 bytes.
    const QStringList texts = {"plain",
                               QString::fromUtf8("stra\xC3\x9F"
                                                 "e"),
                               surrogatePair + "x",
                               threeBytes.repeated(128),
                               threeBytes.repeated(129),
                               QString("a").repeated(127) + threeBytes,
                               QString("a").repeated(128) + threeBytes,
                               surrogatePair.repeated(64),
                               QString("0123456789").repeated(100),
                               threeBytes.repeated(1024),
                               threeBytes.repeated(1025),
                               QString("short again")};
    // The same prepared statement is reused, so :N is bound again with texts shorter and longer
    // than the one before.
    ASSERT_TRUE(q.prepare("insert into flow$ (flow#, flow_name, notes) values (:ID, 'n', :N)"));
    for (int i = 0; i < texts.size(); ++i) {
        q.bindValue(":ID", i);
        q.bindValue(":N", texts[i]);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    q.bindValue(":ID", 100);
    // An empty string is stored as NULL; row 100 sorts after rows 0 to 11 and is checked last.
    q.bindValue(":N", QString(""));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

    ASSERT_TRUE(q.exec("select flow#, notes, 1 from flow$ order by flow#"));
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), i);
        EXPECT_EQ(q.value(1).toString(), texts[i]) << i;
    }
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.isNull(1));
    EXPECT_FALSE(q.next());
}

// The stored-procedure calls of the programs: a block with in and out host variables.
TEST_F(DriverTest, BlocksWithInAndOutBinds) {
    QSqlDatabase db = open("s", "SANTOVEL", "s1");
    QSqlQuery q(db);
    ASSERT_TRUE(
        q.exec("create table user$ (sid varchar2(30), owner varchar2(30), password varchar2(30))"));
    ASSERT_TRUE(q.exec("insert into user$ values ('ORCL', 'MERIVAL', 'secret')"));
    // The function returns NULL through its exception handler when no row matches, which the
    // second call relies on.
    ASSERT_TRUE(q.exec(
        "create or replace function get_pass(asid varchar2, aowner varchar2) return varchar2 is\n"
        "  p varchar2(2000);\n"
        "begin\n"
        "  select password into p from user$ where sid = asid and owner = aowner;\n"
        "  return p;\n"
        "exception when no_data_found then return null;\n"
        "end;"))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.prepare("begin :result := SANTOVEL.GET_PASS(:ASID, :AOWNER); end;"));
    q.bindValue(":result", QString(), QSql::Out);
    q.bindValue(":ASID", "ORCL");
    q.bindValue(":AOWNER", "MERIVAL");
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.boundValue(":result").toString(), "secret");

    // Only :AOWNER is bound again; :ASID and the OUT binding keep the values of the previous run.
    q.bindValue(":AOWNER", "NOBODY");
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.boundValue(":result").isNull());

    ASSERT_TRUE(q.prepare("begin :n := :n * 2; end;"));
    // An IN OUT variable takes 21 in and returns 42.
    q.bindValue(":n", 21, QSql::InOut);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.boundValue(":n").toInt(), 42);

    EXPECT_FALSE(q.exec("begin raise_application_error(-20001, 'refused'); end;"));
    // raise_application_error(-20001, ...) is reported with the positive code "20001".
    EXPECT_EQ(q.lastError().nativeErrorCode(), "20001");
    EXPECT_TRUE(q.lastError().databaseText().startsWith("ORA-20001: refused"));
}

// Each thread has its own connection; both write to the same database.
TEST_F(DriverTest, TwoConnectionsInTwoThreads) {
    // failures is written by both worker threads, so it is atomic.
    std::atomic<int> failures{0};
    auto work = [&](int base) {
        const QString name = QString("thread%1").arg(base);
        {
            // A QSqlDatabase may be used only in the thread that created it, so each thread opens
            // its own connection under its own name.
            QSqlDatabase db = open(name, "SANTOVEL", "s1");
            if (!db.isOpen()) {
                ++failures;
                qWarning() << db.lastError().text();
                return;
            }
            QSqlQuery q(db);
            q.prepare("insert into flow$ (flow#, flow_name) values (:id, 'x')");
            // The bases 1000 and 2000 give the keys 1000 to 1049 and 2000 to 2049, which never
            // collide, so the check below expects 100 rows.
            for (int i = 0; i < 50; ++i) {
                q.bindValue(":id", base + i);
                if (!q.exec())
                    ++failures;
            }
        }
        QSqlDatabase::removeDatabase(name);
    };
    QThread *a = QThread::create(work, 1000);
    QThread *b = QThread::create(work, 2000);
    a->start();
    b->start();
    // wait() returns only after each thread has finished, so failures and the rows are final when
    // they are checked.
    a->wait();
    b->wait();
    delete a;
    delete b;
    EXPECT_EQ(failures, 0);
    QSqlDatabase db = open("check", "SANTOVEL", "s1");
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("select count(*) from flow$"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 100);
}

} // namespace

namespace {

// A writer that finds another writer's transaction open waits for it instead of failing;
// logging on does not wait.
TEST(Sessions, AWriterWaitsForAnotherWriter) {
    // Builds sessions directly, without the Qt driver, on a data directory created in a temporary
    // path.
    QTemporaryDir tmp;
    nevdb::DataDirectory dir(tmp.path());
    dir.create("ORCL");
    nevdb::Session first(dir, {"ORCL", "SYSTEM", "manager", false, "first"});
    first.execute("create table t (id number(5) primary key)");
    // The insert leaves the first session's transaction open, which the second session's insert
    // must wait for.
    first.execute("insert into t values (1)"); // transaction open, write lock held

    std::atomic<bool> committed{false};
    std::atomic<bool> sawCommit{false};
    std::atomic<bool> loggedOnBeforeCommit{false};
    QString error;
    // The thread records whether its logon finished before the commit and whether its insert
    // returned only after the commit; any OraError ends up in error.
    QThread *second = QThread::create([&] {
        try {
            nevdb::Session other(dir, {"ORCL", "SYSTEM", "manager", false, "second"});
            loggedOnBeforeCommit = !committed.load();
            other.execute("insert into t values (2)");
            sawCommit = committed.load();
            other.commit();
        } catch (const nevdb::OraError &e) {
            error = e.message();
        }
    });
    second->start();
    // The pause gives the second thread time to log on and reach its blocked insert.
    QThread::msleep(300);
    // The flag is set before commit(), so an insert released by that commit always reads true.
    committed = true;
    first.commit();
    second->wait();
    delete second;
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(sawCommit);
    EXPECT_TRUE(loggedOnBeforeCommit);
    std::unique_ptr<nevdb::Prepared> p = first.execute("select count(*) from t");
    ASSERT_TRUE(p->next());
    // The first session sees the row committed by the other one, so the count is 2.
    EXPECT_EQ(p->value(0).toInt(), 2);
}

} // namespace

namespace {

// ALTER SYSTEM KILL SESSION from another session ends the victim's running statement with
// ORA-00028; the sessions are separate connections that meet only in the database files, as
// sessions of two processes do.
TEST(Sessions, KillSessionEndsTheVictimsStatement) {
    QTemporaryDir tmp;
    nevdb::DataDirectory dir(tmp.path());
    dir.create("ORCL");
    nevdb::Session killer(dir, {"ORCL", "SYSTEM", "manager", false, "killer"});
    // The victim thread writes these and the main thread reads them, so both are atomic.
    std::atomic<qint64> victimSid{0}, victimSerial{0};
    QString error, after;
    QThread *victim = QThread::create([&] {
        nevdb::Session session(dir, {"ORCL", "SYSTEM", "manager", false, "victim"});
        std::unique_ptr<nevdb::Prepared> p =
            session.execute("select sid, serial# from v$session where audsid = "
                            "sys_context('USERENV', 'SESSIONID')");
        p->next();
        // The serial is stored before the SID, and the main thread waits for the SID, so when the
        // wait ends the serial is already set.
        victimSerial = p->value(1).toLongLong();
        victimSid = p->value(0).toLongLong();
        try {
            // The endless loop can end only by an error, which is where the kill is expected to
            // land.
            session.execute("begin loop dbms_lock.sleep(0.1); end loop; end;");
        } catch (const nevdb::OraError &e) {
            error = e.message();
        }
        try {
            // Any later statement in the killed session must fail too, with ORA-01012.
            session.execute("select 1 from dual");
        } catch (const nevdb::OraError &e) {
            after = e.message();
        }
    });
    victim->start();
    ASSERT_TRUE(nevral::test::waitUntil([&] { return victimSid != 0; }));
    // The pause lets the victim enter its loop before the kill is sent.
    QThread::msleep(200);
    EXPECT_THROW(killer.execute("alter system kill session '999,1'"), nevdb::OraError); // ORA-00030
    killer.execute(QString("alter system kill session '%1,%2'").arg(victimSid).arg(victimSerial));
    // The 5-second limit keeps the test from hanging if the kill does not end the loop.
    ASSERT_TRUE(victim->wait(5000));
    delete victim;
    EXPECT_TRUE(error.startsWith("ORA-00028: your session has been killed")) << error.toStdString();
    EXPECT_TRUE(after.startsWith("ORA-01012")) << after.toStdString();
}

// Another program on the same database: the helper logs on, reports its SID and SERIAL#, and
// runs one statement.
class OtherProcess : public ::testing::Test {
protected:
    // tmp is declared before dir, and members are initialised in declaration order, so dir
    // receives a path that already exists.
    QTemporaryDir tmp;
    nevdb::DataDirectory dir{tmp.path()};
    QProcess victim;

    void SetUp() override { dir.create("ORCL"); }

    // The helper's "SID SERIAL#", once it has logged on.
    QStringList start(const QString &statement) {
        // The helper inherits the environment, with NEVRAL_DATA set to this test's temporary path.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NEVRAL_DATA", tmp.path());
        victim.setProcessEnvironment(env);
        victim.start(SESSION_HELPER, {"ORCL", statement});
        // Returns an empty list if no line arrives within 10 seconds, so the caller's size check
        // fails instead of waiting.
        if (!victim.waitForReadyRead(10000))
            return {};
        return QString::fromUtf8(victim.readLine()).trimmed().split(' ');
    }
};

TEST_F(OtherProcess, KillSessionOfAnotherProcess) {
    const QStringList ids = start("begin loop dbms_lock.sleep(0.1); end loop; end;");
    ASSERT_EQ(ids.size(), 2);
    nevdb::Session killer(dir, {"ORCL", "SYSTEM", "manager", false, "killer"});
    {
        std::unique_ptr<nevdb::Prepared> p =
            killer.execute("select program from v$session where sid = :1", {ids[0].toLongLong()});
        ASSERT_TRUE(p->next());
        EXPECT_EQ(p->value(0).toString(), "helper");
    }
    // The two-argument arg() fills %1 with the SID and %2 with the serial.
    killer.execute(QString("alter system kill session '%1,%2'").arg(ids[0], ids[1]));
    ASSERT_TRUE(victim.waitForFinished(10000));
    // The first line of output was already read in start(), so readAll() returns what the helper
    // printed after the kill.
    EXPECT_TRUE(
        QString::fromUtf8(victim.readAll()).startsWith("ORA-00028: your session has been killed"));
}

// A process that dies without logging off leaves no session behind once another logs on.
TEST_F(OtherProcess, SessionsOfADeadProcessDisappear) {
    const QStringList ids = start("begin dbms_lock.sleep(30); end;");
    ASSERT_EQ(ids.size(), 2);
    // QProcess::kill() ends the helper at once, so it never logs off.
    victim.kill();
    ASSERT_TRUE(victim.waitForFinished(10000));
    // The check runs after a new session has logged on, and the count must be 0.
    nevdb::Session after(dir, {"ORCL", "SYSTEM", "manager", false, "after"});
    std::unique_ptr<nevdb::Prepared> p =
        after.execute("select count(*) from v$session where sid = :1 and program = 'helper'",
                      {ids[0].toLongLong()});
    ASSERT_TRUE(p->next());
    EXPECT_EQ(p->value(0).toInt(), 0);
}

} // namespace
