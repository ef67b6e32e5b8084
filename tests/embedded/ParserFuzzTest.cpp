// Random statements through the tokenizer and parser: every input must either parse or end
// in an ORA- error, never crash, hang or leak (the test suite runs under the sanitizers).
// The number of inputs is fixed and the generator seeded, so a failure is repeatable.
#include "embedded/OraError.h"
#include "embedded/plsql/PlsqlParser.h"
#include "embedded/session/Session.h"
#include "embedded/sql/Parser.h"
#include "embedded/storage/DataDirectory.h"

#include <QTemporaryDir>

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;

const char *const kPieces[] = {
    "select",
    "from",
    "where",
    "and",
    "or",
    "not",
    "in",
    "exists",
    "between",
    "like",
    "is",
    "null",
    "(",
    ")",
    ",",
    ".",
    "*",
    "+",
    "-",
    "/",
    "||",
    "=",
    "<>",
    "<=",
    "'x'",
    "''",
    "1",
    ".5",
    "1e3",
    ":b",
    "?",
    "dual",
    "t",
    "\"Q\"",
    "@l",
    "case",
    "when",
    "then",
    "else",
    "end",
    "union",
    "minus",
    "order",
    "by",
    "group",
    "having",
    "insert",
    "into",
    "values",
    "update",
    "set",
    "delete",
    "create",
    "table",
    "varchar2(30)",
    "number(10,2)",
    "primary",
    "key",
    "constraint",
    "check",
    "default",
    "sysdate",
    "nextval",
    "drop",
    "cascade",
    ";",
    "--c\n",
    "/*c*/",
    "q'[a]'",
    "'unterminated",
    "\"",
    "#",
    "$",
    "distinct",
    "join",
    "on",
    "left",
};

QString randomStatement(QRandomGenerator &rng) {
    QString s;
    const int n = int(rng.bounded(1, 25));
    for (int i = 0; i < n; ++i) {
        s += QString::fromUtf8(kPieces[rng.bounded(int(std::size(kPieces)))]);
        s += rng.bounded(4) ? QStringLiteral(" ") : QString();
    }
    return s;
}

TEST(ParserFuzz, RandomStatementsEndInParseOrOraError) {
    QRandomGenerator rng(20261212);
    for (int i = 0; i < 20000; ++i) {
        const QString text = randomStatement(rng);
        try {
            parseStatement(text);
        } catch (const OraError &) {
        } catch (const std::exception &e) {
            FAIL() << "non-Oracle error for: " << text.toStdString() << ": " << e.what();
        }
    }
}

TEST(ParserFuzz, RandomBytesEndInParseOrOraError) {
    QRandomGenerator rng(42);
    for (int i = 0; i < 5000; ++i) {
        QString text;
        const int n = int(rng.bounded(0, 60));
        for (int k = 0; k < n; ++k)
            text += QChar(char16_t(rng.bounded(1, 128)));
        try {
            parseStatement(text);
        } catch (const OraError &) {
        }
    }
}

// Random statements from a small grammar over a small schema, with wrong names and types
// mixed in: prepared (parsed and translated) and run. Every outcome must be rows or an ORA-
// error.
class StatementGenerator {
public:
    explicit StatementGenerator(quint32 seed) : rng_(seed) {}

    QString statement() {
        switch (rng_.bounded(7)) {
        case 6:
            return "merge into t using " + pick({"u", "(select c, a from u) u", "v"}) +
                   " on (t.a = u.a) when matched then update set b = " + expr(1) +
                   pick({"", " where d is null"}) +
                   pick({" when not matched then insert (a, b) values (u.a, 'n')", ""});
        case 0:
            return "insert into t (a, b, d) values (" + expr(1) + ", " + expr(1) + ", " + expr(1) +
                   ")";
        case 1:
            return "update t set b = " + expr(2) + " where " + condition(2);
        case 2:
            return "delete from u where " + condition(2);
        default:
            return query(2);
        }
    }

private:
    QString pick(std::initializer_list<const char *> items) {
        return QString::fromUtf8(*(items.begin() + rng_.bounded(int(items.size()))));
    }
    QString query(int depth) {
        QString q = "select " + QString(rng_.bounded(4) == 0 ? "distinct " : "") + expr(depth) +
                    ", " + expr(depth) + " from " +
                    pick({"t", "u", "v", "dual", "t, u", "t x", "t join u on u.a = t.a", "nosuch"});
        if (rng_.bounded(2))
            q += " where " + condition(depth);
        if (rng_.bounded(6) == 0) // hierarchical
            q += pick({" start with ", " connect by nocycle prior "}) + condition(depth - 1) +
                 pick({" connect by prior a = a", " connect by level <= 3", ""});
        if (rng_.bounded(4) == 0)
            q += " group by " + expr(0);
        if (rng_.bounded(3) == 0)
            q += " order by " + pick({"1", "2", "a", "b desc", "3"});
        if (depth > 0 && rng_.bounded(5) == 0)
            q += pick({" union ", " union all ", " minus ", " intersect "}) + query(depth - 1);
        return q;
    }
    QString expr(int depth) {
        const int choice = int(rng_.bounded(depth > 0 ? 9 : 4));
        switch (choice) {
        case 0:
            return pick({"a", "b", "c", "d", "t.a", "u.c", "x.a", "rowid", "rownum", "zz", "u.a(+)",
                         "level", "sys_connect_by_path(b, '/')", "connect_by_root a"});
        case 1:
            return pick({"1", "2.5", "'x'", "''", "null", "sysdate", "user", ":1", "-3"});
        case 2:
            return pick({"s.nextval", "count(*)", "max(a)", "sum(c)"});
        case 3:
            return pick({"'2026-01-01'", "to_date('01-01-2026', 'DD-MM-YYYY')", "'abc'"});
        case 4:
            return expr(depth - 1) + pick({" + ", " - ", " * ", " / ", " || "}) + expr(depth - 1);
        case 5:
            return pick({"nvl(", "upper(", "to_char(", "trunc(", "length(", "round("}) +
                   expr(depth - 1) + ")";
        case 6:
            return pick({"decode(", "substr(", "nvl(", "mod(", "instr("}) + expr(depth - 1) + ", " +
                   expr(depth - 1) + ")";
        case 7:
            return "case when " + condition(depth - 1) + " then " + expr(depth - 1) + " else " +
                   expr(depth - 1) + " end";
        default:
            return "(" + query(depth - 1) + ")";
        }
    }
    QString condition(int depth) {
        switch (rng_.bounded(depth > 0 ? 7 : 3)) {
        case 0:
            return expr(depth) + pick({" = ", " <> ", " < ", " >= "}) + expr(depth);
        case 1:
            return expr(depth) + pick({" is null", " is not null"});
        case 2:
            return pick({"rownum <= 2", "rownum = 1", "1 = 1"});
        case 3:
            return expr(depth - 1) + " in (" + expr(depth - 1) + ", " + expr(depth - 1) + ")";
        case 4:
            return "exists (" + query(depth - 1) + ")";
        case 5:
            return "not " + condition(depth - 1);
        default:
            return condition(depth - 1) + pick({" and ", " or "}) + condition(depth - 1);
        }
    }
    QRandomGenerator rng_;
};

TEST(TranslatorFuzz, RandomStatementsEndInRowsOrOraError) {
    QTemporaryDir tmp;
    DataDirectory dir(tmp.path());
    dir.create("FUZZ");
    Session session(dir, {"FUZZ", "SYSTEM", "manager", false, "fuzz"});
    session.execute("create table t (a number(5) primary key, b varchar2(10), d date)");
    session.execute("create table u (c number, a number(5) references t)");
    session.execute("insert into t values (1, 'x', sysdate)");
    session.execute("insert into u values (2.5, 1)");
    session.execute("create view v as select a, b from t");
    session.execute("create sequence s");
    session.commit();
    StatementGenerator generator(20261212);
    int ran = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString text = generator.statement();
        try {
            std::unique_ptr<Prepared> p = session.prepare(text);
            session.execute(*p, {QVariant(1)});
            while (p->next()) {
            }
            ++ran;
        } catch (const OraError &e) {
            ++refused;
            // An internal error is a defect of ours, never an answer to a statement.
            EXPECT_NE(e.code(), 600) << e.message().toStdString() << "\n" << text.toStdString();
            if (qEnvironmentVariableIsSet("NEVDB_FUZZ_VERBOSE"))
                qWarning("%s\n    %s", qPrintable(e.message()), qPrintable(text));
        } catch (const std::exception &e) {
            FAIL() << "non-Oracle error for: " << text.toStdString() << ": " << e.what();
        }
        session.rollback();
    }
    // The generator is meant to hit both sides.
    EXPECT_GT(ran, 100);
    EXPECT_GT(refused, 300);
}

// Random PL/SQL: blocks built from statement pieces, parsed and, when they parse, run.
TEST(PlsqlFuzz, RandomBlocksEndInResultsOrOraError) {
    QTemporaryDir tmp;
    DataDirectory dir(tmp.path());
    dir.create("FUZZ");
    Session session(dir, {"FUZZ", "SYSTEM", "manager", false, "fuzz"});
    session.execute("create table t (a number(5) primary key, b varchar2(10))");
    session.execute("insert into t values (1, 'x')");
    session.commit();
    const char *const statements[] = {
        "v := v + 1;",
        "v := null;",
        "s := s || 'x';",
        "s := substr(s, 1, 3);",
        "null;",
        "if v > 2 then v := 0; end if;",
        "if s is null then s := 'y'; else s := null; end if;",
        "for i in 1 .. 3 loop v := v + i; end loop;",
        "while v < 10 loop v := nvl(v, 10) + 3; end loop;",
        "for i in 1 .. 10 loop v := v + 1; exit when v > 5; end loop;",
        "select count(*) into v from t;",
        "select b into s from t where a = 1;",
        "select b into s from t where a = 99;",
        "insert into t values (v, s);",
        "update t set b = s where a = v;",
        "delete t where a > 3;",
        "v := 1 / 0;",
        "raise_application_error(-20001, 'x');",
        "raise e;",
        "v := to_number(s);",
        "for r in (select a, b from t) loop s := r.b; end loop;",
        "begin v := v * 2; exception when others then null; end;",
        "execute immediate 'select count(*) from t' into v;",
        "commit;",
        "rollback;",
        "v := w;",
        "if v then null; end if;",
        "s := case when v > 1 then 'big' else 'small' end;",
        "exit;",
        "return;",
        "open c; fetch c into v, s; close c;",
        "v := c%rowcount;",
        "dbms_output.put_line(s);",
        "l.extend; l(l.count) := v;",
        "l(v) := s;",
        "s := l(v);",
        "m(s) := v; v := m.count;",
        "v := m(s);",
        "l.delete(v); v := l.next(v);",
        "l.trim(v);",
        "select a bulk collect into l from t;",
        "select a, b bulk collect into m, l from t;",
        "forall i in 1 .. l.count insert into t values (l(i), s);",
        "r.n := v; s := r.t || r.n;",
        "l := nums(v, v + 1);",
        "l := null; v := l.count;",
        "insert into t values (v + 10, s) returning a into v;",
        "update t set b = s where a <= v returning a bulk collect into l;",
        "delete t where a = v returning b into s;",
        "open rc for select a from t; fetch rc into v; close rc;",
        "open rc for 'select b from t where a > :x' using v; fetch rc into s;",
        "fetch rc into v;",
        "goto done;",
        "forall i in 1 .. l.count save exceptions insert into t values (l(i), s);",
        "execute immediate 'select a from t' bulk collect into l;",
    };
    QRandomGenerator rng(99);
    int ran = 0, refused = 0;
    for (int i = 0; i < 1500; ++i) {
        QString text = "declare type nums is table of number; type by_text is table of number "
                       "index by varchar2(10); type rec is record (n number, t varchar2(5) := "
                       "'t'); l nums := nums(); m by_text; r rec; "
                       "v number := 1; s varchar2(20) := 'a'; e exception; "
                       "cursor c is select a, b from t; rc sys_refcursor; begin ";
        const int n = int(rng.bounded(1, 7));
        for (int k = 0; k < n; ++k)
            text += QString::fromUtf8(statements[rng.bounded(int(std::size(statements)))]) + ' ';
        text += "<<done>> null; ";
        if (rng.bounded(3) == 0)
            text += "exception when no_data_found then v := -1; when others then s := sqlerrm; ";
        text += "end;";
        if (rng.bounded(10) == 0)
            text.remove(int(rng.bounded(int(text.size()))),
                        int(rng.bounded(1, 8))); // broken text too
        try {
            session.execute(text);
            ++ran;
        } catch (const OraError &e) {
            ++refused;
            EXPECT_NE(e.code(), 600) << e.message().toStdString() << "\n" << text.toStdString();
        } catch (const std::exception &e) {
            FAIL() << "non-Oracle error for: " << text.toStdString() << ": " << e.what();
        }
        session.rollback();
    }
    EXPECT_GT(ran, 100);
    EXPECT_GT(refused, 100);
}

TEST(ParserFuzz, DeepNestingIsRefusedNotOverflowed) {
    for (const QString &open :
         {QStringLiteral("("), QStringLiteral("-"), QStringLiteral("(select ")}) {
        const QString text = "select " + open.repeated(100000) + "1 from dual";
        try {
            parseStatement(text);
            FAIL() << "accepted";
        } catch (const OraError &e) {
            EXPECT_TRUE(e.code() == 3001 || e.code() == 936 || e.code() == 907 || e.code() == 921)
                << e.message().toStdString();
        }
    }
}

} // namespace
