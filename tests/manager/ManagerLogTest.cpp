// The manager server as a program: its day's log file holds every line it logged before it
// answered, also when it is killed, and never a password.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(ManagerLog, AServerKilledAfterHundredRequestsKeepsTheirLinesWithoutPasswords) {
    QTemporaryDir tmp;
    // The server keeps net.cfg and its logs in its own folder: a copy of it runs there.
    const QString program = tmp.filePath("nevralserver");
    ASSERT_TRUE(QFile::copy(QStringLiteral(NEVRAL_BIN_DIR) + "/nevralserver", program));
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    {
        QSettings s(tmp.filePath("net.cfg"), QSettings::IniFormat);
        s.setValue("Network/IP", "127.0.0.1");
        s.setValue("Network/Port", port);
    }
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("NEVRAL_DATA", tmp.filePath("data")); // no database: every runner fails
    server.setProcessEnvironment(env);
    server.start(program, {});
    ASSERT_TRUE(server.waitForStarted(10000));

    QTcpSocket client;
    for (int i = 0; i < 200 && client.state() != QAbstractSocket::ConnectedState; ++i) {
        client.connectToHost(QHostAddress::LocalHost, port);
        if (!client.waitForConnected(100))
            QThread::msleep(50);
    }
    ASSERT_EQ(client.state(), QAbstractSocket::ConnectedState);
    auto readLine = [&] {
        while (!client.canReadLine() && client.waitForReadyRead(10000)) {
        }
        return client.readLine();
    };
    ASSERT_EQ(readLine(), "FALA...\r\n");
    for (int i = 0; i < 100; ++i) {
        client.write(QString("TYPE=ORACLE_PROCEDURE|ACTION=R%1|SID=NOSUCH|USER_NAME=SANTOVEL|"
                             "PASSWORD=Secret%1|PROC_NAME=begin null; end;\n")
                         .arg(i)
                         .toLocal8Bit());
        ASSERT_EQ(readLine(), "FOI\r\n") << i;
    }
    // A line that is echoed carries no password either.
    client.write("hello|Password = Hidden1|x\n");
    EXPECT_EQ(readLine(), "hello|Password = ****|x\r\n");
    ::kill(pid_t(server.processId()), SIGKILL);
    ASSERT_TRUE(server.waitForFinished(10000));

    const QStringList logs = QDir(tmp.path()).entryList({"Connections_*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile file(tmp.filePath(logs[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QString text = QString::fromLocal8Bit(file.readAll());
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(text.contains(
            QString("[R%1 127.0.0.1]> Start Solicitation of begin null; end;").arg(i)))
            << i;
    EXPECT_FALSE(text.contains("Secret")) << text.toStdString();
    EXPECT_FALSE(text.contains("Hidden1"));
    EXPECT_TRUE(text.contains("Read hello|Password = ****|x"));
}

} // namespace
