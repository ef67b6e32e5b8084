#include "common/Process.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

using nevral::RunAndCapture;

TEST(TextToLines, SplitsAsATextListDoes) {
    EXPECT_EQ(nevral::TextToLines(""), QStringList());
    EXPECT_EQ(nevral::TextToLines("a"), QStringList({"a"}));
    EXPECT_EQ(nevral::TextToLines("a\n"), QStringList({"a"}));
    EXPECT_EQ(nevral::TextToLines("a\r\nb\rc\n\n"), QStringList({"a", "b", "c", ""}));
}

TEST(RunAndCapture, NoOutputAndOneLineLeaveTheListEmpty) {
    QStringList lines{"old"};
    EXPECT_TRUE(RunAndCapture("true", lines));
    EXPECT_TRUE(lines.isEmpty());
    lines = {"old"};
    EXPECT_TRUE(RunAndCapture("echo one", lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(RunAndCapture, TwoLinesAndQuotedWords) {
    QStringList lines;
    EXPECT_TRUE(RunAndCapture(R"(printf "%s\n%s\n" "a b" c)", lines));
    EXPECT_EQ(lines, QStringList({"a b", "c"}));
}

TEST(RunAndCapture, MoreThanAPipeHoldsIsReadWhole) {
    QStringList lines;
    ASSERT_TRUE(RunAndCapture("seq 1 200000", lines));
    ASSERT_EQ(lines.size(), 200000);
    EXPECT_EQ(lines.first(), "1");
    EXPECT_EQ(lines.last(), "200000");
}

TEST(RunAndCapture, CommandCannotReadItsOwnOutput) {
    // cat copies its input to its output: with the output as input it would never end.
    QStringList lines{"old"};
    EXPECT_TRUE(RunAndCapture("cat", lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(RunAndCapture, FailedStartLeavesTheListUntouched) {
    QStringList lines{"kept", "too"};
    EXPECT_FALSE(RunAndCapture("/nonexistent/sqlplus /nolog", lines));
    EXPECT_FALSE(RunAndCapture("   ", lines));
    EXPECT_EQ(lines, QStringList({"kept", "too"}));
}

TEST(ExecAndWait, ExitCodeOrStartFailureCode) {
    EXPECT_EQ(nevral::ExecAndWait("sh -c \"exit 7\"", nevral::ShowMode::Normal), 7);
    EXPECT_EQ(nevral::ExecAndWait("/nonexistent/program", nevral::ShowMode::Normal), ENOENT);

    QTemporaryDir dir;
    const QString notExecutable = dir.filePath("script.sh");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("exit 0\n");
    file.close();
    EXPECT_EQ(nevral::ExecAndWait(notExecutable, nevral::ShowMode::Normal), EACCES);
}

TEST(StartProcess, IdentifierOrZero) {
    EXPECT_GT(nevral::StartProcess("true", nevral::ShowMode::Hidden), 0);
    EXPECT_EQ(nevral::StartProcess("/nonexistent/program", nevral::ShowMode::Hidden), 0);
    EXPECT_TRUE(nevral::ExecProcess("true", nevral::ShowMode::Normal));
    EXPECT_FALSE(nevral::ExecProcess("", nevral::ShowMode::Normal));
}

} // namespace
