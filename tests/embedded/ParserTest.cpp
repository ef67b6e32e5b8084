#include "embedded/sql/Parser.h"
#include "embedded/OraError.h"

#include <gtest/gtest.h>

namespace {

using namespace nevdb;

// Statements the programs send, each with the kind it must parse to.
struct Case {
    const char *name;
    const char *text;
    StatementKind kind;
};

class ParsesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParsesTest, KindAndWholeText) {
    const Case &c = GetParam();
    try {
        StatementPtr s = parseStatement(QString::fromUtf8(c.text));
        EXPECT_EQ(s->kind, c.kind);
    } catch (const OraError &e) {
        FAIL() << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ParsesTest,
    ::testing::Values(
        Case{"navigatorNotExists",
             "select distinct source_sid from merival.materialized_view$ where  not exists   ( "
             "select rowid from merival.snapshot$ \t  where  \t\t snapshot$.source_sid = "
             "materialized_view$.source_sid and     snapshot$.source_mview# = "
             "materialized_view$.source_mview# ) ",
             StatementKind::Select},
        Case{"rownumOverInlineView",
             "select machine from  (select * from v$session   where schema# = 0 and machine is "
             "not null and not machine like '%\\%' and not machine like '%/%') where rownum = 1 ",
             StatementKind::Select},
        Case{"remoteTable", "select owner, table_name from sys.dba_tables@ORCL t where owner = 'X'",
             StatementKind::Select},
        Case{"unionOrder", "select 1 a from dual union all select 2 from dual order by 1 desc",
             StatementKind::Select},
        Case{"insertValues", "insert into merival.sid$ (sid, host_name) values (:sid, 'h')",
             StatementKind::Insert},
        Case{"insertSelect", "insert into t select * from s@ORCL where rowid = :r",
             StatementKind::Insert},
        Case{"updateMulti", "update t set (a, b) = (select 1, 2 from dual) where c = 1",
             StatementKind::Update},
        Case{"deleteWithoutFrom", "delete merival.flow$ where flow# = 3", StatementKind::Delete},
        Case{"createTable",
             "CREATE TABLE MERIVAL.SID$ (SID VARCHAR2(30) NOT NULL, PORT NUMBER(10) DEFAULT 3223, "
             "CREATED DATE DEFAULT SYSDATE, CONSTRAINT PK_SID PRIMARY KEY (SID) USING INDEX "
             "TABLESPACE INDEX_X) TABLESPACE DATA_X STORAGE (INITIAL 64K NEXT 64K) NOLOGGING",
             StatementKind::CreateTable},
        Case{"alterAddCheck", "ALTER TABLE t ADD (CHECK (flag IN (0, 1)))",
             StatementKind::AlterTable},
        Case{"sequence",
             "create sequence bastrego.s1 increment by 1 start with 1 maxvalue 999999999 "
             "minvalue 1 cycle cache 20 order",
             StatementKind::CreateSequence},
        Case{"user",
             "create user merival identified by x default tablespace users temporary "
             "tablespace temp quota unlimited on users",
             StatementKind::CreateUser},
        Case{"link", "create database link ORCL connect to santovel identified by pw using 'ORCL'",
             StatementKind::CreateDatabaseLink},
        Case{"grant", "grant select, insert on merival.sid$ to santovel with grant option",
             StatementKind::Grant},
        Case{"systemGrant", "grant create session, select any table to santovel",
             StatementKind::Grant},
        Case{"alterSession", "ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY HH24:MI:SS'",
             StatementKind::AlterSession},
        Case{"killSession", "alter system kill session '12,345' immediate",
             StatementKind::AlterSystem},
        Case{"block", "begin :result := MERIVAL.GET_PASS(:ASID, :AOWNER); end;",
             StatementKind::PlSql},
        Case{"package", "-- comment\nCREATE OR REPLACE PACKAGE BODY x AS END;",
             StatementKind::PlSql},
        Case{"dropUserCascade", "drop user bastrego cascade", StatementKind::DropUser},
        Case{"tablespace",
             "create tablespace DATA_X datafile '/u01/data_x.dbf' size 100M reuse autoextend on "
             "next 10M maxsize unlimited extent management local",
             StatementKind::CreateTablespace}),
    [](const auto &row) { return std::string(row.param.name); });

// Statements that must be refused with a given ORA- code.
struct ErrorCase {
    const char *name;
    const char *text;
    int code;
};

class RefusesTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RefusesTest, WithOraclesCode) {
    const ErrorCase &c = GetParam();
    try {
        parseStatement(QString::fromUtf8(c.text));
        FAIL() << "accepted: " << c.text;
    } catch (const OraError &e) {
        EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, RefusesTest,
    ::testing::Values(ErrorCase{"unterminatedString", "select 'abc from dual", 1756},
                      ErrorCase{"noFrom", "select 1", 923},
                      ErrorCase{"trailingGarbage", "select 1 from dual x y", 933},
                      ErrorCase{"missingParen", "select (1 from dual", 907},
                      ErrorCase{"badCharacter", "select 1 from dual where a ! b", 911},
                      ErrorCase{"notAStatement", "frobnicate everything", 900},
                      ErrorCase{"badType", "create table t (a varchar3(2))", 902},
                      ErrorCase{"mergeWithoutWhen", "merge into t using s on (1=1)", 921},
                      ErrorCase{"mergeUpdatingItsKey",
                                "merge into t using s on (t.k = s.k) when matched then update "
                                "set k = 1",
                                38104},
                      ErrorCase{"startWithoutConnectBy", "select 1 from t start with a = 1", 1788}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Parser, BindsByNameAndPosition) {
    StatementPtr s = parseStatement("select :A, :b, :a, ? from dual where x = ?");
    EXPECT_EQ(s->bindNames, QStringList({"A", "B", "", ""}));
}

TEST(Parser, ViewTextIsKeptVerbatimAndEmptyStringIsNull) {
    StatementPtr s = parseStatement("create or replace view v as select a ||  '' x from t ;");
    auto *view = static_cast<CreateViewStatement *>(s.get());
    EXPECT_EQ(view->queryText, "select a ||  '' x from t");
    EXPECT_EQ(view->query->items[0].expr->args[1]->kind, ExprKind::Null);
}

TEST(Lexer, QuotedNamesKeepTheirCaseAndCommentsVanish) {
    const std::vector<Token> t = tokenize("sElect \"Mixed\" /* c */ , flow# -- x\n from q'[it's]'");
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0].text, "SELECT");
    EXPECT_EQ(t[1].text, "Mixed");
    EXPECT_EQ(t[3].text, "FLOW#");
    EXPECT_EQ(t[5].text, "it's");
    EXPECT_EQ(t[5].kind, TokenKind::String);
}

// Each case: the text, then every token's text as the lexer gives it.
TEST(Lexer, StringsWordsAndSymbols) {
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"'it''s' '''' '' 'a''''b' 'x'", {"it's", "'", "", "a''b", "x"}},
        {"straße Größe ündé x_1$#", {"STRASSE", "GRÖSSE", "ÜNDÉ", "X_1$#"}},
        {"a:=b||c<>d!=e^=f<=g>=h=>i..j**k",
         {"A",  ":=", "B",  "||", "C",  "<>", "D",  "!=", "E",  "^=", "F",
          "<=", "G",  ">=", "H",  "=>", "I",  "..", "J",  "**", "K"}},
        {"(),.;+-*/=< >@%", {"(", ")", ",", ".", ";", "+", "-", "*", "/", "=", "<", ">", "@", "%"}},
        {":Name :1 ?", {"NAME", "1", ""}},
    };
    for (const auto &[text, expected] : cases) {
        const std::vector<Token> tokens = tokenize(text);
        QStringList got;
        for (const Token &t : tokens)
            if (!t.is(TokenKind::End))
                got.append(t.text);
        EXPECT_EQ(got, expected) << text.toStdString();
    }
    EXPECT_THROW(tokenize("select 'a''"), nevdb::OraError);
}

} // namespace

namespace {

TEST(Parser, TableColumnsAndConstraints) {
    StatementPtr s = nevdb::parseStatement(
        "create table t (a number constraint pk primary key, b varchar2(10) not null, "
        "c date default sysdate check (c > sysdate), "
        "constraint u1 unique (b) using index tablespace x disable, "
        "foreign key (a) references p (id) on delete cascade)");
    auto *t = static_cast<nevdb::CreateTableStatement *>(s.get());
    ASSERT_EQ(t->columns.size(), 3u);
    EXPECT_TRUE(t->columns[1].notNull);
    EXPECT_EQ(t->columns[1].type.length, 10);
    EXPECT_EQ(t->columns[2].defaultText, "sysdate");
    ASSERT_EQ(t->constraints.size(), 4u);
    EXPECT_EQ(t->constraints[0].name, "PK");
    EXPECT_EQ(t->constraints[0].type, 'P');
    EXPECT_EQ(t->constraints[0].columns, QStringList({"A"}));
    EXPECT_EQ(t->constraints[1].type, 'C');
    EXPECT_EQ(t->constraints[1].condition, "c > sysdate");
    EXPECT_EQ(t->constraints[2].name, "U1");
    EXPECT_TRUE(t->constraints[2].disabled);
    EXPECT_EQ(t->constraints[3].type, 'R');
    EXPECT_EQ(t->constraints[3].refColumns, QStringList({"ID"}));
    EXPECT_EQ(t->constraints[3].deleteRule, "CASCADE");

    s = nevdb::parseStatement("alter table t modify (b default 'x' not null, c varchar2(5))");
    auto *a = static_cast<nevdb::AlterTableStatement *>(s.get());
    ASSERT_EQ(a->columns.size(), 2u);
    EXPECT_TRUE(a->columns[0].type.name.isEmpty());
    EXPECT_TRUE(a->columns[0].notNull);
    EXPECT_EQ(a->columns[1].type.name, "VARCHAR2");
}

} // namespace
