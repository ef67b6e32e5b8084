#include "common/Log.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QDateTime kWhen(QDate(2026, 3, 5), QTime(7, 8, 9, 45));

TEST(FormatLogLine, StampActionAddressAndMessage) {
    EXPECT_EQ(nevral::FormatLogLine(kWhen, QStringLiteral("IP=10.0.0.1|ACTION=RUN"),
                                    QStringLiteral("Connected."), QLatin1Char('/'),
                                    QLatin1Char(':')),
              QStringLiteral("[05/03/2026 07:08:09.045]-[RUN 10.0.0.1]> Connected."));
}

TEST(FormatLogLine, UsesTheGivenSeparatorsAndEmptyLookups) {
    EXPECT_EQ(nevral::FormatLogLine(kWhen, QString(), QStringLiteral("x"), QLatin1Char('.'),
                                    QLatin1Char('-')),
              QStringLiteral("[05.03.2026 07-08-09.045]-[ ]> x"));
}

class CapturingTarget : public nevral::LogTarget {
public:
    QStringList lines;
    void insertFirstLine(const QString &line) override { lines.prepend(line); }
};

TEST(WriteLog, PutsTheNewestLineOnTop) {
    CapturingTarget target;
    nevral::SetLogTarget(&target);
    nevral::WriteLog(QStringLiteral("IP=1.2.3.4|ACTION=A"), QStringLiteral("first"));
    nevral::WriteLog(QStringLiteral("IP=1.2.3.4|ACTION=B"), QStringLiteral("second"));
    nevral::SetLogTarget(nullptr);
    nevral::WriteLog(QString(), QStringLiteral("dropped"));

    ASSERT_EQ(target.lines.size(), 2);
    const QRegularExpression shape(QStringLiteral(
        R"(^\[\d\d\D\d\d\D\d{4} \d\d\D\d\d\D\d\d\.\d{3}\]-\[B 1\.2\.3\.4\]> second$)"));
    EXPECT_TRUE(shape.match(target.lines[0]).hasMatch()) << target.lines[0].toStdString();
    EXPECT_TRUE(target.lines[1].endsWith(QStringLiteral("]-[A 1.2.3.4]> first")));
}

TEST(MaskSecrets, HidesEveryFormOfAPasswordAndNothingElse) {
    const std::pair<const char *, const char *> cases[] = {
        {"SID=A|PASSWORD=s3cret|PROC_NAME=x", "SID=A|PASSWORD=****|PROC_NAME=x"},
        {"password = s3 cret|x", "password = ****|x"},
        {"PassWord:abc", "PassWord:****"},
        {"USER_NAME=SANTOVEL|PASSWORD=", "USER_NAME=SANTOVEL|PASSWORD=****"},
        {"create user shop identified by shop1;", "create user shop identified by ****;"},
        {"alter user a IDENTIFIED  BY \"Pw x\" account unlock",
         "alter user a IDENTIFIED  BY **** account unlock"},
        {"Read hello there", "Read hello there"},
        {"USER_NAME=PASSWORDLESS", "USER_NAME=PASSWORDLESS"},
    };
    for (const auto &[text, masked] : cases)
        EXPECT_EQ(nevral::MaskSecrets(QString::fromUtf8(text)), QString::fromUtf8(masked)) << text;
}

TEST(WriteLog, MasksPasswordsInTheLine) {
    CapturingTarget target;
    nevral::SetLogTarget(&target);
    nevral::WriteLog(QStringLiteral("IP=1.2.3.4|ACTION=A|PASSWORD=top"),
                     QStringLiteral("Read x|PASSWORD=top"));
    nevral::SetLogTarget(nullptr);
    ASSERT_EQ(target.lines.size(), 1);
    EXPECT_FALSE(target.lines[0].contains(QStringLiteral("top"))) << target.lines[0].toStdString();
}

} // namespace
