// The connection keeps statements prepared for their text; a statement taken from it and given
// back must never be shared, survive being forgotten while in use, or outlive its connection
// badly.
#include "embedded/storage/Sqlite.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using nevdb::SqliteConnection;
using nevdb::SqliteStatement;

class KeptStatementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        db = std::make_unique<SqliteConnection>(tmp.filePath("kept.db"));
        db->exec("CREATE TABLE t (n INTEGER)");
        db->exec("INSERT INTO t VALUES (1), (2), (3)");
    }
    QTemporaryDir tmp;
    std::unique_ptr<SqliteConnection> db;
    const QString query = QStringLiteral("SELECT n FROM t WHERE n >= ? ORDER BY n");
};

TEST_F(KeptStatementsTest, OneTextUsedTwiceAtOnceAndAgainLater) {
    for (int round = 0; round < 3; ++round) { // the first round prepares, the others reuse
        SqliteStatement outer(*db, query);
        outer.bind(1, 2);
        ASSERT_TRUE(outer.step());
        {
            SqliteStatement inner(*db, query); // in use by `outer`: a statement of its own
            inner.bind(1, 1);
            ASSERT_TRUE(inner.step());
            EXPECT_EQ(inner.value(0).toInt(), 1);
        }
        EXPECT_EQ(outer.value(0).toInt(), 2); // untouched by the other
        ASSERT_TRUE(outer.step());
        EXPECT_EQ(outer.value(0).toInt(), 3);
    }
    SqliteStatement again(*db, query); // given back reset, with nothing bound
    EXPECT_FALSE(again.step()) << "n >= NULL finds nothing; a value left bound would";
}

TEST_F(KeptStatementsTest, ForgottenWhileInUseAndConnectionClosedFirst) {
    { SqliteStatement warm(*db, query); } // kept now
    auto used = std::make_unique<SqliteStatement>(*db, query);
    used->bind(1, 3);
    db->forgetPrepared(); // the one in use ends with its owner
    ASSERT_TRUE(used->step());
    EXPECT_EQ(used->value(0).toInt(), 3);
    used.reset();
    {
        SqliteStatement fresh(*db, query);
        fresh.bind(1, 1);
        ASSERT_TRUE(fresh.step());
        EXPECT_EQ(fresh.value(0).toInt(), 1);
    }
    auto outliving = std::make_unique<SqliteStatement>(*db, query); // taken from the map
    db.reset();                                                     // the connection goes first
    outliving.reset(); // and the statement finalizes itself (AddressSanitizer watches)
}

} // namespace
