// INSERT ... VALUES of literals made into bind values: which statements qualify, what the
// values become, and that a table receives what the literal statement would have stored.
#include "embedded/translate/LiteralInsert.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;

TEST(LiteralInsert, WhichStatementsQualify) {
    std::optional<LiteralInsert> p =
        parameterizeInsert("insert into t (a, b, c, d) values (1, -2.5, 'it''s', NULL);");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, "insert into t (a, b, c, d) VALUES (:1, :2, :3, :4)");
    EXPECT_EQ(p->values, (QVariantList{qlonglong(1), -2.5, QString("it's"), QVariant()}));
    p = parameterizeInsert("INSERT INTO s.t VALUES ('', .5)");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->values, (QVariantList{QVariant(), 0.5}));
    p = parameterizeInsert("Insert Into \"Values\" (a) vAlUeS (Null)"); // words in any case
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, "Insert Into \"Values\" (a) VALUES (:1)");
    EXPECT_EQ(p->values, (QVariantList{QVariant()}));
    for (const char *other : {
             "insert into t values (:1, 2)",                 // binds of its own
             "insert into t values (1 + 1)",                 // an expression
             "insert into t values (sysdate)",               // a function
             "insert into t select 1 from dual",             // a query
             "insert into t values (12345678901234567890)",  // beyond a double's digits
             "insert into t values (1e3)",                   // an exponent
             "insert into t values (1) returning a into :x", // more after the values
             "update t set a = 1",
             "insert into t values ('open",  // the parser reports it
             "insert into t \"VALUES\" (1)", // a quoted name is no keyword
             "insert \"INTO\" t values (1)",
             "insert into t values (\"NULL\")",
             "insert into t valuesx (1)",
         })
        EXPECT_FALSE(parameterizeInsert(other)) << other;
}

TEST(LiteralInsert, StoresWhatTheLiteralStatementWould) {
    QTemporaryDir tmp;
    DataDirectory dir(tmp.path());
    dir.create("ORCL");
    Session s(dir, {"ORCL", "SYSTEM", "manager", false, "test"});
    s.execute("create table t (n number(6,2), v varchar2(10), d date)");
    s.execute("alter session set nls_date_format = 'YYYY-MM-DD'");
    s.execute("insert into t values (1.005, 1.50, '2026-12-12')");
    s.execute("insert into t values ('7', -3, null)");
    std::unique_ptr<Prepared> p =
        s.execute("select n, v, to_char(d, 'DD.MM.YYYY') from t order by n");
    QStringList rows;
    while (p->next())
        rows << p->value(0).toString() + "|" + p->value(1).toString() + "|" +
                    p->value(2).toString();
    EXPECT_EQ(rows, (QStringList{"1.01|1.5|12.12.2026", "7|-3|"}));
    try {
        s.execute("insert into t values ('x', 1, null)");
        FAIL() << "a text that is no number went in";
    } catch (const OraError &e) {
        EXPECT_EQ(e.code(), 1722) << e.message().toStdString();
    }
}

} // namespace
