// Where the manager server keeps net.cfg and its logs: chosen in order, made private when
// missing, refused with the folder's name when it cannot be written; and the program itself
// reading net.cfg from the state directory a service manager gives it.
#include "manager/ServerFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using nevral::ChooseServerFolder;
using nevral::ServerFolderChoices;

TEST(ServerFolder, ChoosesTheOptionThenTheStateDirectoryThenAWritableProgramFolderThenTheUsers) {
    QTemporaryDir tmp;
    const QString option = tmp.filePath("option"), state = tmp.filePath("state"),
                  program = tmp.filePath("program"), user = tmp.filePath("user/nevral/server");
    QDir().mkpath(program);
    struct Case {
        ServerFolderChoices choices;
        QString expected;
    } cases[] = {
        {{option, state, program, user}, option},
        {{"  ", state + ":" + tmp.filePath("other"), program, user}, state},
        {{QString(), QString(), program, user}, program},
        {{QString(), QString(), tmp.filePath("missing-program-folder"), user}, user},
    };
    for (const Case &c : cases) {
        QString error;
        const QString chosen = ChooseServerFolder(c.choices, &error);
        EXPECT_EQ(chosen, QDir::toNativeSeparators(c.expected) + QDir::separator())
            << qPrintable(error);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
    }
    // A folder the server makes is its owner's alone; one that was there keeps its permissions.
    EXPECT_EQ(QFile::permissions(option) & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(QFile::permissions(user) & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ServerFolder, AFolderThatCannotBeMadeIsNamedInTheError) {
    QTemporaryDir tmp;
    QFile plain(tmp.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString error;
    EXPECT_TRUE(ChooseServerFolder({tmp.filePath("plain/server"), {}, {}, {}}, &error).isEmpty());
    EXPECT_NE(error.indexOf(QDir::toNativeSeparators(tmp.filePath("plain/server"))), -1)
        << qPrintable(error);
    EXPECT_TRUE(ChooseServerFolder({}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(ServerFolder, TheServerReadsNetCfgFromTheStateDirectoryOfItsService) {
    QTemporaryDir tmp;
    const QString state = tmp.filePath("state");
    QDir().mkpath(state);
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    {
        QSettings s(state + "/net.cfg", QSettings::IniFormat);
        s.setValue("Network/IP", "127.0.0.1");
        s.setValue("Network/Port", port);
        s.setValue("Network/Listen", "127.0.0.1");
    }
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("STATE_DIRECTORY", state);
    env.insert("NEVRAL_DATA", tmp.filePath("data"));
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(NEVRAL_BIN_DIR) + "/nevralserver", {});
    ASSERT_TRUE(server.waitForStarted(10000));
    QTcpSocket client;
    bool connected = false;
    for (int i = 0; i < 100 && !connected; ++i) {
        client.connectToHost(QHostAddress::LocalHost, port);
        connected = client.waitForConnected(200);
        if (!connected)
            server.waitForFinished(100);
    }
    EXPECT_TRUE(connected) << "no server on the port net.cfg of the state directory names";
    client.abort();
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().constData();
    // Written back at the end, to the same folder.
    EXPECT_EQ(QSettings(state + "/net.cfg", QSettings::IniFormat).value("Network/Port").toInt(),
              port);
}

} // namespace
