// A metamorphic test of the translator, as SQL engines' test tools do it (ternary logic
// partitioning): for random rows and random predicates p, every row is in exactly one of the
// parts where p, where NOT p and where p IS NULL, so their counts add up to the table's; and
// the rows where p hold are as many as the CASE that counts them. A translation that gets
// Oracle's three-valued logic wrong (NULL in NOT, IN, BETWEEN, LIKE, NVL, AND/OR) breaks one.
#include "embedded/OraError.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace nevdb;

// Random predicates over T(N NUMBER, S VARCHAR2, M NUMBER), with NULLs among the values.
class PredicateMaker {
public:
    explicit PredicateMaker(unsigned seed) : random_(seed) {}

    QString predicate(int depth = 0) {
        const int kind = pick(depth > 2 ? 6 : 9);
        switch (kind) {
        case 0:
            return number() + comparison() + number();
        case 1:
            return text() + comparison() + text();
        case 2:
            return number() +
                   (pick(2) ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        case 3:
            return number() + (pick(2) ? QStringLiteral(" NOT") : QString()) +
                   QStringLiteral(" IN (%1, %2, %3)").arg(number(), number(), number());
        case 4:
            return number() + (pick(2) ? QStringLiteral(" NOT") : QString()) +
                   QStringLiteral(" BETWEEN %1 AND %2").arg(number(), number());
        case 5:
            return text() + (pick(2) ? QStringLiteral(" NOT") : QString()) +
                   QStringLiteral(" LIKE '%1'").arg(pick(2) ? "a%" : "_b%");
        case 6:
            return QStringLiteral("NOT (%1)").arg(predicate(depth + 1));
        case 7:
            return QStringLiteral("(%1) AND (%2)").arg(predicate(depth + 1), predicate(depth + 1));
        default:
            return QStringLiteral("(%1) OR (%2)").arg(predicate(depth + 1), predicate(depth + 1));
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    QString comparison() {
        static const char *const ops[] = {" = ", " <> ", " < ", " <= ", " > ", " >= ", " != "};
        return QLatin1String(ops[pick(7)]);
    }
    QString number() {
        switch (pick(7)) {
        case 0:
            return QStringLiteral("N");
        case 1:
            return QStringLiteral("M");
        case 2:
            return QStringLiteral("NVL(N, %1)").arg(pick(5));
        case 3:
            return QStringLiteral("(N + M)");
        case 4:
            return QStringLiteral("NULL");
        case 5:
            return QStringLiteral("CASE WHEN M > 2 THEN N END");
        default:
            return QString::number(pick(6) - 1);
        }
    }
    QString text() {
        switch (pick(5)) {
        case 0:
            return QStringLiteral("S");
        case 1:
            return QStringLiteral("SUBSTR(S, 1, 1)");
        case 2:
            return QStringLiteral("S || 'b'");
        case 3:
            return QStringLiteral("''"); // NULL, as Oracle has it
        default:
            return QStringLiteral("'%1'").arg(QLatin1String(pick(2) ? "ab" : "b"));
        }
    }
    std::mt19937 random_;
};

class TernaryLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.create("ORCL");
        session = std::make_unique<Session>(
            dir, ConnectOptions{"ORCL", "SYSTEM", "manager", false, "test"});
        session->execute("create table t (n number, s varchar2(10), m number)");
        const char *const texts[] = {"ab", "b", "abc", "xb", nullptr};
        for (int i = 0; i < 40; ++i)
            session->execute(
                "insert into t values (:n, :s, :m)",
                {i % 7 == 0 ? QVariant() : QVariant(i % 5 - 1),
                 texts[i % 5] ? QVariant(QString::fromLatin1(texts[i % 5])) : QVariant(),
                 i % 3 == 0 ? QVariant() : QVariant(i % 4)});
        session->commit();
    }
    qlonglong count(const QString &sql) {
        std::unique_ptr<Prepared> p = session->execute(sql);
        EXPECT_TRUE(p->next()) << sql.toStdString();
        return p->value(0).toLongLong();
    }
    QTemporaryDir tmp;
    DataDirectory dir{tmp.path()};
    std::unique_ptr<Session> session;
};

TEST_F(TernaryLogicTest, EveryRowIsInExactlyOnePartOfAPredicate) {
    PredicateMaker make(20261213);
    const qlonglong all = count("select count(*) from t");
    ASSERT_EQ(all, 40);
    for (int i = 0; i < 300; ++i) {
        const QString p = make.predicate();
        SCOPED_TRACE(p.toStdString());
        const qlonglong where = count(QStringLiteral("select count(*) from t where %1").arg(p));
        const qlonglong whereNot =
            count(QStringLiteral("select count(*) from t where not (%1)").arg(p));
        // A condition is no value in Oracle's SQL: "p IS NULL" is the CASE that finds neither.
        const qlonglong whereNull = count(
            QStringLiteral("select count(*) from t where case when %1 then 0 when not (%1) then 0 "
                           "else 1 end = 1")
                .arg(p));
        EXPECT_EQ(where + whereNot + whereNull, all);
        // The rows where p holds, counted as a value of every row.
        EXPECT_EQ(where,
                  count(QStringLiteral("select nvl(sum(case when %1 then 1 else 0 end), 0) from t")
                            .arg(p)));
    }
}

} // namespace
