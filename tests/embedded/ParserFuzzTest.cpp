// Random statements through the tokenizer and parser: every input must either parse or end
// in an ORA- error, never crash, hang or leak (the test suite runs under the sanitizers).
// The number of inputs is fixed and the generator seeded, so a failure is repeatable.
#include "embedded/OraError.h"
#include "embedded/Parser.h"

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
