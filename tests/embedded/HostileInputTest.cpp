// Statements no one writes by hand but a generator or an attacker may send: each either runs
// or ends in an Oracle error, never in a crash or an ORA-00600 with SQLite's words.
#include "embedded/OraError.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;

QString repeated(const QString &piece, int times, const QString &separator = QString()) {
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts.append(piece);
    return parts.join(separator);
}

struct Case {
    const char *name;
    std::function<QString()> statement;
    const char *outcome; // the first value it returns, or the error's code
};

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.create("ORCL");
        session = std::make_unique<Session>(
            dir, ConnectOptions{"ORCL", "SYSTEM", "manager", false, "test"});
    }
    QString outcome(const QString &sql) {
        try {
            std::unique_ptr<Prepared> p = session->execute(sql);
            if (!p->isQuery())
                return QStringLiteral("ok");
            return p->next() ? p->value(0).toString() : QStringLiteral("no row");
        } catch (const OraError &e) {
            return e.message().section(QLatin1Char(':'), 0, 0);
        }
    }
    QTemporaryDir tmp;
    DataDirectory dir{tmp.path()};
    std::unique_ptr<Session> session;
};

TEST_F(HostileInputTest, DeepAndLongStatementsRunOrFailWithAnOracleError) {
    const Case cases[] = {
        {"10,000 NOTs",
         [] { return "select 1 from dual where " + repeated("not ", 10000) + "1 = 1"; },
         "ORA-03001"},
        {"150 NOTs", [] { return "select 1 from dual where " + repeated("not ", 150) + "1 = 1"; },
         "ORA-03001"},
        {"40 NOTs", [] { return "select 1 from dual where " + repeated("not ", 40) + "1 = 1"; },
         "1"},
        {"10,000 nested parentheses",
         [] {
             return "select " + repeated("(", 10000) + "1" + repeated(")", 10000) + " from dual";
         },
         "ORA-03001"},
        {"a || chain of 10,000 terms",
         [] { return "select length(" + repeated("'a'", 10000, " || ") + ") from dual"; },
         "ORA-01489"},
        {"a || chain of 3,000 terms",
         [] { return "select length(" + repeated("'a'", 3000, " || ") + ") from dual"; }, "3000"},
        {"RPAD to two billion in SQL",
         [] { return QString("select length(rpad('x', 2000000000, 'y')) from dual"); }, "4000"},
        {"RPAD past PL/SQL's 32,767",
         [] {
             return QString("declare v varchar2(32767); begin v := rpad('x', 40000, 'y'); end;");
         },
         "ORA-06502"},
        {"RPAD to 32,767 in PL/SQL",
         [] {
             return QString("declare v varchar2(32767); begin v := rpad('x', 32767, 'y'); "
                            "if length(v) <> 32767 then raise_application_error(-20001, "
                            "'short'); end if; end;");
         },
         "ok"},
        {"REPLACE that would make 4,000 times 4,000 characters",
         [] {
             return QString("select length(replace(rpad('x', 4000, 'x'), 'x', rpad('y', 4000, "
                            "'y'))) from dual");
         },
         "ORA-01489"},
        {"a PL/SQL || past 32,767",
         [] {
             return QString("declare v varchar2(32767) := rpad('x', 30000, 'x'); begin v := v || "
                            "v; end;");
         },
         "ORA-06502"},
        {"1,000,000 ANDs",
         [] { return "select 1 from dual where 1 = 1" + repeated(" and 1 = 1", 1000000); }, "1"},
        {"100,000 ORs",
         [] {
             return "select 2 from dual where " + repeated("1 = 2", 100000, " or ") + " or 1 = 1";
         },
         "2"},
        {"a + chain of 10,000 terms",
         [] { return "select " + repeated("1", 10000, " + ") + " from dual"; }, "ORA-03001"},
        {"a + chain of 150 terms",
         [] { return "select " + repeated("1", 150, " + ") + " from dual"; }, "ORA-03001"},
        {"a + chain of 50 terms",
         [] { return "select " + repeated("1", 50, " + ") + " from dual"; }, "50"},
        {"10,000 nested blocks",
         [] { return repeated("begin ", 10000) + "null; " + repeated("end; ", 10000); },
         "ORA-06550"},
        {"10,000 nested subqueries",
         [] {
             return repeated("select * from (", 10000) + "select 1 from dual" +
                    repeated(")", 10000);
         },
         "ORA-03001"},
        {"a NUL byte in a literal",
         [] { return QString("select length('a") + QChar(0) + "b') from dual"; }, "3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.statement()), c.outcome) << c.name;
}

// A bind of a WITH query that nothing reads is not in the translation: its value goes
// nowhere (it was ORA-00600 from SQLite, found by the session fuzz target).
TEST_F(HostileInputTest, ABindTheTranslationLeavesOutTakesNoValue) {
    std::unique_ptr<Prepared> p = session->execute(
        "with used as (select :a + 1 n from dual), unused as (select :b n from dual) "
        "select n from used",
        {QVariant(41), QVariant(1)});
    ASSERT_TRUE(p->next());
    EXPECT_EQ(p->value(0).toInt(), 42);
}

TEST_F(HostileInputTest, ARowTriggerThatTouchesItsOwnTableFindsItMutating) {
    for (const char *sql :
         {"create table t (n number)", "create table other (n number)",
          "create trigger t_grows after insert on t for each row begin insert into t values "
          "(:new.n + 1); end;",
          "create trigger other_counts after insert on other for each row declare c number; "
          "begin select count(*) into c from other; end;"})
        ASSERT_EQ(outcome(sql), "ok") << sql;
    EXPECT_EQ(outcome("insert into t values (1)"), "ORA-04091");
    EXPECT_EQ(outcome("insert into other values (1)"), "ORA-04091");
    EXPECT_EQ(outcome("select count(*) from t"), "0"); // the statement's row went with it
    // A statement trigger may read its table.
    ASSERT_EQ(outcome("drop trigger t_grows"), "ok");
    ASSERT_EQ(outcome("create trigger t_counts after insert on t declare c number; begin "
                      "select count(*) into c from t; end;"),
              "ok");
    EXPECT_EQ(outcome("insert into t values (1)"), "ok");
}

} // namespace
