// The script runner's rules without a database: how lines end statements, substitution
// variables, the messages after statements, the layout of query results.
#include "Feedback.h"
#include "ResultPrinter.h"
#include "StatementBuffer.h"
#include "Substitution.h"

#include <gtest/gtest.h>

namespace {

using namespace nevsql;
using Outcome = StatementBuffer::Outcome;

struct BufferCase {
    const char *name;
    std::vector<const char *> lines;
    bool blankLines;
    Outcome last;
    const char *text; // what runs (or was discarded)
};

TEST(StatementBuffer, EndsStatementsAsSqlPlusDoes) {
    const BufferCase cases[] = {
        {"semicolon ends SQL",
         {"select 1", "from dual;"},
         false,
         Outcome::Run,
         "select 1\nfrom dual"},
        {"slash runs SQL", {"select 1 from dual", "/"}, false, Outcome::Run, "select 1 from dual"},
        {"blank line discards SQL", {"select 1", ""}, false, Outcome::Discarded, "select 1"},
        {"SQLBLANKLINES keeps it",
         {"select 1", "", "from dual;"},
         true,
         Outcome::Run,
         "select 1\n\nfrom dual"},
        {"a dot discards", {"select 1", "."}, false, Outcome::Discarded, "select 1"},
        {"semicolons inside a block",
         {"begin", "  null;", "end;"},
         false,
         Outcome::Collecting,
         "begin\n  null;\nend;"},
        {"slash runs a block",
         {"declare x number;", "begin null; end;", "/"},
         false,
         Outcome::Run,
         "declare x number;\nbegin null; end;"},
        {"blank lines inside a block",
         {"begin", "", "null;", "end;", "/"},
         false,
         Outcome::Run,
         "begin\n\nnull;\nend;"},
        {"trigger is PL/SQL",
         {"CREATE OR REPLACE TRIGGER t", "BEFORE INSERT ON x", "BEGIN NULL; END;", "/"},
         false,
         Outcome::Run,
         "CREATE OR REPLACE TRIGGER t\nBEFORE INSERT ON x\nBEGIN NULL; END;"},
        {"a view is SQL",
         {"create or replace view v as", "select 1 x from dual;"},
         false,
         Outcome::Run,
         "create or replace view v as\nselect 1 x from dual"},
        {"package body",
         {"create package body p as", "end;", "/"},
         false,
         Outcome::Run,
         "create package body p as\nend;"},
    };
    for (const BufferCase &c : cases) {
        StatementBuffer b;
        Outcome last = Outcome::Collecting;
        for (const char *line : c.lines)
            last = b.add(QString::fromUtf8(line), c.blankLines);
        EXPECT_EQ(last, c.last) << c.name;
        EXPECT_EQ(b.text().toStdString(), c.text) << c.name;
        EXPECT_EQ(b.collecting(), c.last == Outcome::Collecting) << c.name;
    }
}

TEST(Substitution, ArgumentsNamesAndDoubleAmpersands) {
    Substitution s;
    s.define("1", "secret");
    s.define("2", "NEVA");
    QStringList asked;
    auto ask = [&](const QString &name) {
        asked.append(name);
        return QStringLiteral("v_") + name;
    };
    bool changed = false;
    EXPECT_EQ(s.apply("conn sys/&1@&2 as sysdba;", ask, &changed),
              "conn sys/secret@NEVA as sysdba;");
    EXPECT_TRUE(changed);
    EXPECT_EQ(s.apply("&1.x and &1x", ask), "secretx and v_1x");    // "." ends a name
    EXPECT_EQ(s.apply("&&owner..&&owner", ask), "v_owner.v_owner"); // && keeps the answer
    EXPECT_EQ(asked, (QStringList{"1x", "owner"}));
    EXPECT_EQ(s.apply("a & b, 'x&'", ask, &changed), "a & b, 'x&'");
    EXPECT_FALSE(changed);
    s.enabled = false;
    EXPECT_EQ(s.apply("&1", ask), "&1");
    s.enabled = true;
    s.prefix = '^';
    EXPECT_EQ(s.apply("&1 ^2", ask), "&1 NEVA");
    s.undefine("2");
    EXPECT_FALSE(s.value("2").has_value());
}

TEST(Feedback, MessagesByStatement) {
    const std::pair<const char *, const char *> cases[] = {
        {"create table t (n number)", "Table created."},
        {"CREATE OR REPLACE VIEW v AS select 1 from dual", "View created."},
        {"create unique index i on t (n)", "Index created."},
        {"create sequence s", "Sequence created."},
        {"create or replace procedure p as begin null; end;", "Procedure created."},
        {"create or replace package body p as end;", "Package body created."},
        {"create or replace trigger t before insert on x begin null; end;", "Trigger created."},
        {"create public database link l using 'X'", "Database link created."},
        {"alter table t add (c number)", "Table altered."},
        {"alter session set nls_date_format = 'YYYY'", "Session altered."},
        {"drop table t", "Table dropped."},
        {"truncate table t", "Table truncated."},
        {"grant select on t to u", "Grant succeeded."},
        {"revoke select on t from u", "Revoke succeeded."},
        {"commit", "Commit complete."},
        {"rollback", "Rollback complete."},
        {"begin null; end;", "PL/SQL procedure successfully completed."},
        {"declare x number; begin null; end;", "PL/SQL procedure successfully completed."},
        {"set constraint c deferred", "Constraint set."},
    };
    for (const auto &[statement, message] : cases)
        EXPECT_EQ(feedbackFor(statement, 0).toStdString(), message) << statement;
    EXPECT_EQ(feedbackFor("insert into t values (1)", 1), "1 row created.");
    EXPECT_EQ(feedbackFor("update t set n = 1", 3), "3 rows updated.");
    EXPECT_EQ(feedbackFor("delete t", 0), "0 rows deleted.");
    EXPECT_EQ(rowsSelected(0), "no rows selected");
    EXPECT_EQ(rowsSelected(7), "7 rows selected.");
}

TEST(ResultPrinter, HeadingsWidthsAndPages) {
    PageSettings settings;
    settings.pageSize = 6; // a blank line, headings, underline and three rows per page
    const ResultPrinter printer({ResultPrinter::layoutFor("ID", "NUMBER", 22, 9, settings),
                                 ResultPrinter::layoutFor("NAME", "VARCHAR2", 6, 9, settings),
                                 ResultPrinter::layoutFor("DUMMY", "VARCHAR2", 1, 9, settings)},
                                settings);
    EXPECT_EQ(
        printer.row(0, {"1", "one", "X"}),
        (QStringList{"", "        ID NAME   D", "---------- ------ -", "         1 one    X"}));
    EXPECT_EQ(printer.row(1, {"22", "", ""}), QStringList{"        22"});
    EXPECT_EQ(printer.row(3, {"4", "four", "Y"}).size(), 4); // a new page begins
    settings.pageSize = 0;
    const ResultPrinter bare({ResultPrinter::layoutFor("ID", "NUMBER", 22, 9, settings)}, settings);
    EXPECT_EQ(bare.row(0, {"5"}), QStringList{"         5"});
}

} // namespace
