// UTL_TCP from PL/SQL against a small line server of the test's own.
#include "embedded/OraError.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;

// Answers one client line by line: HELLO gets FOI, BYE gets VALEU and the end of the
// connection, SILENT gets nothing (the client waits), anything else is echoed.
class LineServer {
public:
    LineServer() {
        std::promise<quint16> port;
        std::future<quint16> bound = port.get_future();
        thread_.reset(QThread::create([this, &port] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            port.set_value(server.serverPort());
            if (!server.waitForNewConnection(20000))
                return;
            QTcpSocket *client = server.nextPendingConnection();
            while (client->state() == QAbstractSocket::ConnectedState && !stop_) {
                if (!client->canReadLine()) {
                    client->waitForReadyRead(100);
                    continue;
                }
                const QByteArray line = client->readLine().trimmed();
                if (line == "HELLO")
                    client->write("FOI\r\n");
                else if (line == "BYE")
                    client->write("VALEU\r\n");
                else if (line != "SILENT")
                    client->write(line + "\r\n");
                client->waitForBytesWritten(1000);
                if (line == "BYE") {
                    client->disconnectFromHost();
                    if (client->state() != QAbstractSocket::UnconnectedState)
                        client->waitForDisconnected(1000);
                }
            }
        }));
        thread_->start();
        port_ = bound.get();
    }
    ~LineServer() {
        stop_ = true;
        thread_->wait();
    }
    quint16 port() const { return port_; }

private:
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stop_{false};
    quint16 port_ = 0;
};

class UtlTcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.create("ORCL");
        session = std::make_unique<Session>(
            dir, ConnectOptions{"ORCL", "SYSTEM", "manager", false, "test"});
    }
    QTemporaryDir tmp;
    DataDirectory dir{tmp.path()};
    std::unique_ptr<Session> session;
};

TEST_F(UtlTcpTest, TalksALineProtocolAndSeesTheEndOfInput) {
    LineServer server;
    std::unique_ptr<Prepared> p = session->execute(
        "declare\n"
        "  c utl_tcp.connection;\n"
        "  n pls_integer;\n"
        "begin\n"
        "  c := utl_tcp.open_connection(remote_host => '127.0.0.1', remote_port => :port,\n"
        "                               tx_timeout => 10);\n"
        "  n := utl_tcp.write_line(c, 'HELLO');\n"
        "  :written := n;\n"
        "  :reply := utl_tcp.get_line(c, true);\n"
        "  n := utl_tcp.write_line(c, 'same text');\n"
        "  :echo := utl_tcp.get_line(c, remove_crlf => true);\n"
        "  n := utl_tcp.write_line(c, 'BYE');\n"
        "  :bye := utl_tcp.get_line(c);\n"
        "  begin\n"
        "    :after := utl_tcp.get_line(c, true);\n"
        "  exception\n"
        "    when utl_tcp.end_of_input then :after := 'end of input';\n"
        "  end;\n"
        "  :port_seen := c.remote_port;\n"
        "  utl_tcp.close_connection(c);\n"
        "end;",
        {int(server.port()), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant()});
    const QVariantList out = p->outValues();
    ASSERT_EQ(out.size(), 7);
    EXPECT_EQ(out[1].toInt(), 7); // HELLO and CR LF
    EXPECT_EQ(out[2].toString(), "FOI");
    EXPECT_EQ(out[3].toString(), "same text");
    EXPECT_EQ(out[4].toString(), "VALEU\r\n"); // remove_crlf defaults to false
    EXPECT_EQ(out[5].toString(), "end of input");
    EXPECT_EQ(out[6].toInt(), server.port());
}

TEST_F(UtlTcpTest, RefusedConnectionsAndSilentPeersRaiseTheirExceptions) {
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = probe.serverPort();
    }
    std::unique_ptr<Prepared> p =
        session->execute("declare c utl_tcp.connection; begin\n"
                         "  c := utl_tcp.open_connection('127.0.0.1', :port);\n"
                         "  :result := 'connected';\n"
                         "exception when utl_tcp.network_error then :result := sqlcode; end;",
                         {int(closedPort), QVariant()});
    EXPECT_EQ(p->outValues().value(1).toInt(), -29260);

    LineServer server;
    p = session->execute("declare c utl_tcp.connection; n number; begin\n"
                         "  c := utl_tcp.open_connection('127.0.0.1', :port, tx_timeout => 1);\n"
                         "  n := utl_tcp.write_line(c, 'SILENT');\n"
                         "  :result := utl_tcp.get_line(c, true);\n"
                         "exception when utl_tcp.transfer_timeout then :result := sqlcode;\n"
                         "  utl_tcp.close_all_connections;\n"
                         "end;",
                         {int(server.port()), QVariant()});
    EXPECT_EQ(p->outValues().value(1).toInt(), -29276);

    // Unhandled, the error reaches the caller with Oracle's code.
    try {
        session->execute("declare c utl_tcp.connection; begin\n"
                         "  c := utl_tcp.open_connection('127.0.0.1', :port);\n"
                         "end;",
                         {int(closedPort)});
        FAIL() << "connected to a closed port";
    } catch (const OraError &e) {
        EXPECT_EQ(e.code(), 29260) << e.message().toStdString();
    }
}

} // namespace
