#include "common/LocalHost.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(DottedDecimal, FourNumbersWithoutLeadingZeros) {
    EXPECT_EQ(nevral::DottedDecimal(QHostAddress(QStringLiteral("10.0.0.1"))), "10.0.0.1");
    EXPECT_EQ(nevral::DottedDecimal(QHostAddress(quint32(0xC0A8010A))), "192.168.1.10");
    EXPECT_EQ(nevral::DottedDecimal(QHostAddress(quint32(0))), "0.0.0.0");
    EXPECT_EQ(nevral::DottedDecimal(QHostAddress(QStringLiteral("255.255.255.255"))),
              "255.255.255.255");
    EXPECT_EQ(nevral::DottedDecimal(QHostAddress(QStringLiteral("::1"))), "");
}

TEST(GetLocalHostAndIP, NameAndDottedAddressOrAnUntouchedErrorText) {
    QString host, address = QStringLiteral("stale"), error = QStringLiteral("before");
    const bool ok = nevral::GetLocalHostAndIP(host, address, error);
    EXPECT_FALSE(host.isEmpty());
    EXPECT_EQ(error, "before");
    if (ok) {
        const QRegularExpression dotted(
            QStringLiteral(R"(^(0|[1-9]\d{0,2})(\.(0|[1-9]\d{0,2})){3}$)"));
        EXPECT_TRUE(dotted.match(address).hasMatch()) << address.toStdString();
    } else {
        EXPECT_TRUE(address.isEmpty());
    }
}

} // namespace
