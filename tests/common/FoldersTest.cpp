#include "common/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(Folders, EveryValueEndsWithOneSeparator) {
    nevral::InitializeFolders();
    const QString sep = QDir::separator();
    EXPECT_EQ(nevral::ApplicationFolder(), QCoreApplication::applicationDirPath() + sep);
    EXPECT_EQ(nevral::CurrentFolder(), QDir::currentPath() + sep);
    for (const QString &folder : {nevral::ApplicationFolder(), nevral::SystemFolder(),
                                  nevral::TemporaryFolder(), nevral::CurrentFolder()}) {
        EXPECT_TRUE(folder.endsWith(sep)) << folder.toStdString();
        EXPECT_FALSE(folder.endsWith(sep + sep)) << folder.toStdString();
    }
}

TEST(Folders, ValueIsTrimmedAndGetsOneSeparator) {
    EXPECT_EQ(nevral::FolderValue(QStringLiteral("  /tmp/work ")), QStringLiteral("/tmp/work/"));
    EXPECT_EQ(nevral::FolderValue(QStringLiteral("/tmp/work/")), QStringLiteral("/tmp/work/"));
    EXPECT_EQ(nevral::FolderValue(QStringLiteral("/")), QStringLiteral("/"));
}

} // namespace
