#include "common/KeyValue.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name, *key, *text, *expected;
};

class ValueOfTest : public ::testing::TestWithParam<Case> {};

TEST_P(ValueOfTest, FindsTheValue) {
    const Case &c = GetParam();
    EXPECT_EQ(nevral::ValueOf(QString::fromUtf8(c.key), QString::fromUtf8(c.text)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueOfTest,
    ::testing::Values(Case{"first", "A", "A=1|B=2|C=3", "1"},
                      Case{"middle", "B", "A=1|B=2|C=3", "2"},
                      Case{"last", "C", "A=1|B=2|C=3", "3"},
                      Case{"equalsIsLastCharacter", "B", "A=1|B=", ""},
                      Case{"missingKey", "D", "A=1|B=2", ""}, Case{"emptyText", "A", "", ""},
                      Case{"tailOfLongerKeyWins", "ID", "SID=ORCL|ID=5", "ORCL"},
                      Case{"insideAnotherValue", "X", "A=X=1|X=2", "1"},
                      Case{"valueMayHoldEquals", "SQL", "SQL=a=b|X=1", "a=b"},
                      Case{"caseSensitive", "sid", "SID=ORCL", ""},
                      Case{"keyWithoutEqualsIsNoMatch", "A", "A|A=7", "7"}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
