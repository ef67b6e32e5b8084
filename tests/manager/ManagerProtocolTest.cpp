// The manager server's line protocol with a real client on loopback, its runners on an
// embedded database, and the session killer.
#include "manager/ManagerServer.h"
#include "manager/ManagerView.h"
#include "manager/TThreadCloseConnection.h"
#include "manager/TThreadRunProc.h"

#include "common/Log.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

using namespace nevral;

// The window as the server sees it, recording what it is asked (on the main thread).
class RecordingView : public ManagerView, public LogTarget {
public:
    void addSessionRow(TThreadRunProc *runner) override {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        rows.insert(runner);
        ++added;
    }
    void fillSessionRow(TThreadRunProc *runner, const QString &action, const QString &sid,
                        const QString &procName, const QString &) override {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        EXPECT_TRUE(rows.contains(runner));
        filled.append(action + "|" + sid + "|" + procName);
        QMutexLocker lock(&mutex);
        runners.append(runner);
    }
    void clearSessionRow(TThreadRunProc *) override {}
    void removeSessionRow(TThreadRunProc *runner) override {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        rows.remove(runner);
        QMutexLocker lock(&mutex);
        runners.removeAll(runner);
    }
    void startAnimation() override { ++animations; }
    void stopAnimation() override {}
    void insertFirstLine(const QString &line) override {
        QMutexLocker lock(&mutex);
        log.prepend(line);
    }
    // The messages of the log, oldest first, without the time stamp.
    QStringList messages() {
        QMutexLocker lock(&mutex);
        QStringList out;
        for (auto it = log.crbegin(); it != log.crend(); ++it)
            out.append(it->section("]-[", 1));
        return out;
    }
    QSet<TThreadRunProc *> rows;
    QList<TThreadRunProc *> runners; // filled and not yet removed
    QStringList filled;
    int added = 0, animations = 0;
    QMutex mutex;
    QStringList log;
};

using nevral::test::waitUntil;

class ManagerProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        qputenv("NEVRAL_DATA", tmp.path().toUtf8());
        nevdb::registerQtDriver();
        nevdb::DataDirectory().create("ORCL");
        SetLogTarget(&view);
        QString error;
        ASSERT_TRUE(server.switchOn(0, &error)) << error.toStdString();
    }
    void TearDown() override {
        server.switchOff();
        waitUntil([&] { return view.rows.isEmpty() && server.openConnections() == 0; });
        SetLogTarget(nullptr);
        qunsetenv("NEVRAL_DATA");
    }

    // A client on its own thread (the server hands work to this, the main, thread): sends the
    // lines, reading one reply line after each of those that get one, then whatever is left
    // until the server closes the connection.
    QStringList talk(const QList<QByteArray> &lines, const QSet<int> &answered) {
        QStringList replies;
        std::unique_ptr<QThread> client(QThread::create([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, server.serverPort());
            if (!s.waitForConnected(5000))
                return;
            auto readLine = [&] {
                while (!s.canReadLine() && s.waitForReadyRead(10000)) {
                }
                if (s.canReadLine())
                    replies.append(QString::fromLocal8Bit(s.readLine()));
            };
            readLine(); // FALA...
            for (int i = 0; i < lines.size(); ++i) {
                s.write(lines[i]);
                s.waitForBytesWritten(5000);
                if (answered.contains(i))
                    readLine();
            }
            while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(3000)) {
            }
            while (s.canReadLine())
                replies.append(QString::fromLocal8Bit(s.readLine()));
            if (s.bytesAvailable())
                replies.append(QString::fromLocal8Bit(s.readAll()));
        }));
        client->start();
        waitUntil([&] { return client->isFinished(); });
        return replies;
    }

    // SYSTEM's connection to the test's database, under a name of its own.
    static QSqlDatabase openSystem(const QString &name) {
        QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", name);
        db.setDatabaseName("ORCL");
        db.setUserName("SYSTEM");
        db.setPassword("manager");
        db.open();
        return db;
    }

    static QByteArray request(const QString &action, const QString &proc,
                              const QString &password = "manager", const QString &sid = "ORCL") {
        QString line = "TYPE=ORACLE_PROCEDURE|ACTION=" + action + "|SID=" + sid +
                       "|USER_NAME=SYSTEM|PROC_NAME=" + proc;
        if (!password.isEmpty())
            line += "|PASSWORD=" + password;
        return line.toLocal8Bit() + "\n";
    }

    QTemporaryDir tmp;
    RecordingView view;
    ManagerServer server{view};
};

TEST_F(ManagerProtocolTest, TheConversationAsThePartGivesIt) {
    const QStringList replies =
        talk({"\n", "hello there\r\n", request("A1", "begin null; end;"), "vAlEu\n"}, {1, 2});
    EXPECT_EQ(replies, (QStringList{"FALA...\r\n", "hello there\r\n", "FOI\r\n"}));
    ASSERT_TRUE(waitUntil([&] { return view.added == 1 && view.rows.isEmpty(); }));
    const QStringList log = view.messages();
    const QString ip = "127.0.0.1]> ";
    for (const QString &expected :
         {" " + ip + "New Connection", " " + ip + "Read hello there",
          "A1 " + ip + "Start Solicitation of begin null; end;",
          "A1 " + ip + "End Solicitation of begin null; end;", " " + ip + "Disconnect",
          "A1 " + ip + "Open Database Connection.", "A1 " + ip + "Begin Replication Executation...",
          "A1 " + ip + "End Replication Executation.", "A1 " + ip + "Close Database Connection."})
        EXPECT_TRUE(log.contains(expected)) << expected.toStdString() << "\n"
                                            << log.join("\n").toStdString();
    EXPECT_EQ(log.count(), 9) << log.join("\n").toStdString(); // the empty line logs nothing
    EXPECT_EQ(view.filled, QStringList{"A1|ORCL|begin null; end;"});
}

TEST_F(ManagerProtocolTest, RequestsRunAsTheyAreSentOrNotAtAll) {
    {
        QSqlDatabase db = openSystem("setup");
        ASSERT_TRUE(db.isOpen());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table runs (what varchar2(20))"));
    }
    QSqlDatabase::removeDatabase("setup");
    const QStringList replies =
        talk({request("PIPE", "insert into runs values ('before')|insert into runs values ('x')"),
              request("TWO", "insert into runs values ('second')"),
              request("NOPASS", "insert into runs values ('never')", QString()),
              request("NODB", "begin null; end;", "manager", "NOSUCH"),
              request("FAILS", "insert into no_such_table values (1)"), "VALEU\n"},
             {0, 1, 2, 3, 4});
    EXPECT_EQ(replies, QStringList{"FALA...\r\n"} + QStringList(5, "FOI\r\n"));
    ASSERT_TRUE(waitUntil([&] { return view.added == 5 && view.rows.isEmpty(); }));
    // Five runners, each with a row; the one without a password never filled its row.
    EXPECT_EQ(view.filled.size(), 4);
    {
        QSqlDatabase db = openSystem("check");
        ASSERT_TRUE(db.isOpen());
        {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("select what from runs order by what"));
            QStringList rows;
            while (q.next())
                rows.append(q.value(0).toString());
            EXPECT_EQ(rows, (QStringList{"before", "second"}));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
    const QStringList log = view.messages();
    const QString ip = " 127.0.0.1]> ";
    QStringList noPass;
    for (const QString &line : log)
        if (line.startsWith("NOPASS "))
            noPass.append(line.section("]> ", 1));
    EXPECT_EQ(noPass, (QStringList{"Start Solicitation of insert into runs values ('never')",
                                   "End Solicitation of insert into runs values ('never')",
                                   "Close Database Connection."}));
    EXPECT_TRUE(log.contains("NODB" + ip +
                             "ORA-12154: TNS:could not resolve the connect "
                             "identifier specified"))
        << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains("FAILS" + ip + "ORA-00942: table or view does not exist"))
        << log.join("\n").toStdString();
    for (const QString &line : log)
        EXPECT_FALSE(line.contains("manager")) << line.toStdString(); // no password is logged
}

TEST_F(ManagerProtocolTest, ALineTooLongEndsOnlyItsConnection) {
    const QStringList replies = talk({QByteArray(20000, 'x') + "\n"}, {});
    EXPECT_EQ(replies, QStringList{"FALA...\r\n"});
    EXPECT_TRUE(waitUntil([&] {
        return view.messages().contains(" 127.0.0.1]> Max line length exceeded.");
    })) << view.messages().join("\n").toStdString();
    EXPECT_EQ(talk({"still here\n", "VALEU\n"}, {0}),
              (QStringList{"FALA...\r\n", "still here\r\n"}));
}

TEST_F(ManagerProtocolTest, KillSessionEndsARunnersStatement) {
    talk({request("SLEEPER", "begin dbms_lock.sleep(60); end;"), "VALEU\n"}, {0});
    TThreadRunProc *runner = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&view.mutex);
        if (!view.runners.isEmpty() && view.runners.first()->sessionId() != 0)
            runner = view.runners.first();
        return runner != nullptr;
    }));
    QElapsedTimer t;
    t.start();
    auto *killer = new TThreadCloseConnection(runner->connectionSettings(), runner->sessionId());
    killer->start();
    ASSERT_TRUE(waitUntil([&] { return view.rows.isEmpty(); }, 20000));
    EXPECT_LT(t.elapsed(), 20000);
    const QStringList log = view.messages();
    bool killed = false;
    for (const QString &line : log)
        killed = killed || (line.startsWith("SLEEPER ") && line.contains("ORA-00028"));
    EXPECT_TRUE(killed) << log.join("\n").toStdString();
}

TEST_F(ManagerProtocolTest, RunnersBeyondTheLimitWaitForAThread) {
    TThreadRunProc::setMaxRunning(1);
    const QStringList replies = talk({request("FIRST", "begin dbms_lock.sleep(1); end;"),
                                      request("SECOND", "begin null; end;"), "VALEU\n"},
                                     {0, 1});
    EXPECT_EQ(replies, (QStringList{"FALA...\r\n", "FOI\r\n", "FOI\r\n"}));
    // Both listed while the first sleeps and the second waits for a thread.
    EXPECT_TRUE(waitUntil([&] { return view.rows.size() == 2; }));
    EXPECT_FALSE(view.messages().join('\n').contains("SECOND 127.0.0.1]> Open Database"));
    ASSERT_TRUE(waitUntil([&] { return view.added == 2 && view.rows.isEmpty(); }));
    TThreadRunProc::setMaxRunning(256);
    const QStringList log = view.messages();
    const auto at = [&](const QString &line) { return log.indexOf(line); };
    const QString ip = " 127.0.0.1]> ";
    ASSERT_GE(at("SECOND" + ip + "Open Database Connection."), 0) << log.join("\n").toStdString();
    EXPECT_GT(at("SECOND" + ip + "Open Database Connection."),
              at("FIRST" + ip + "End Replication Executation."))
        << log.join("\n").toStdString();
}

TEST_F(ManagerProtocolTest, APortInUseLeavesAServerOff) {
    RecordingView other;
    ManagerServer second(other);
    QString error;
    EXPECT_FALSE(second.switchOn(server.serverPort(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(second.isListening());
}

} // namespace

// "Listen" in net.cfg: one address instead of all; an address that is none is refused.
TEST_F(ManagerProtocolTest, ListenBindsOneAddressAndRefusesWhatIsNone) {
    RecordingView other;
    ManagerServer bound(other);
    QString error;
    ASSERT_TRUE(bound.switchOn(0, &error, "127.0.0.1")) << error.toStdString();
    auto reaches = [&](const char *address) {
        QTcpSocket s;
        s.connectToHost(QHostAddress(QString::fromLatin1(address)), bound.serverPort());
        return s.waitForConnected(2000);
    };
    EXPECT_TRUE(reaches("127.0.0.1"));
    EXPECT_FALSE(reaches("127.0.0.2")); // another loopback address, which "every address" has
    bound.switchOff();

    ManagerServer wrong(other);
    EXPECT_FALSE(wrong.switchOn(0, &error, "manager.example"));
    EXPECT_EQ(error, "'manager.example' (Listen in net.cfg) is not an IP address");
}

// Descriptors for a client and a server end of `wanted` connections in this one process: how
// many it may open.
int connectionsThisProcessMayOpen(int wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // the client's socket, the server's, and its thread's wakeup descriptors
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(5 * wanted + 300));
    setrlimit(RLIMIT_NOFILE, &limit);
    return std::min<int>(
        {wanted, int((limit.rlim_cur - 300) / 5), ManagerServer::descriptorBudget() - 20});
}

// Garbage, a line of a megabyte, half lines, a storm of connects, requests without their
// fields or with wrong passwords, and 1,500 clients that never speak: afterwards the server
// answers as before, and the silent ones were closed after the idle timeout.
TEST_F(ManagerProtocolTest, AHostileRoundLeavesTheServerAnsweringAndClosesSilentClients) {
    server.setLimits(4096, 2);
    const int idle = connectionsThisProcessMayOpen(1500);
    std::atomic<int> opened{0};
    std::atomic<bool> release{false};
    std::unique_ptr<QThread> hostile(QThread::create([&] {
        auto open = [&](QTcpSocket &s) {
            s.connectToHost(QHostAddress::LocalHost, server.serverPort());
            return s.waitForConnected(5000);
        };
        auto sendAndClose = [&](const QByteArray &bytes) {
            QTcpSocket s;
            if (!open(s))
                return;
            s.write(bytes);
            s.waitForBytesWritten(5000);
            s.waitForReadyRead(200);
            s.disconnectFromHost();
        };
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char(i * 37 % 256));
        sendAndClose(binary);
        sendAndClose(QByteArray(1024 * 1024, 'x'));
        sendAndClose("TYPE=ORACLE_PROC");
        sendAndClose("TYPE=ORACLE_PROCEDURE|ACTION=NOTHING|SID=ORCL\n");
        sendAndClose(request("WRONG", "begin null; end;", "wrong"));
        sendAndClose(request("FAILS", "begin raise_application_error(-20001, 'no'); end;"));
        for (int i = 0; i < 2000; ++i) {
            QTcpSocket s;
            if (open(s))
                s.abort();
        }
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < idle; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            if (open(*s))
                ++opened;
            silent.push_back(std::move(s));
        }
        while (!release)
            QThread::msleep(20);
    }));
    hostile->start();
    EXPECT_TRUE(waitUntil([&] { return opened == idle; }, 120000)) << opened << " of " << idle;
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, 60000))
        << server.openConnections() << " still open";
    release = true;
    waitUntil([&] { return hostile->isFinished(); });

    const QStringList replies = talk({"still there?\n"}, {0});
    EXPECT_EQ(replies, (QStringList{"FALA...\r\n", "still there?\r\n"}));
    const QStringList log = view.messages();
    for (const char *expected :
         {"Max line length exceeded.", "Request without USER_NAME, PROC_NAME.",
          "Idle for more than 2 seconds: closed."})
        EXPECT_TRUE(log.filter(expected).size() > 0) << expected;
    EXPECT_GE(log.filter("Idle for more than 2 seconds: closed.").size(), idle);
}

TEST_F(ManagerProtocolTest, AConnectionBeyondTheLimitIsToldWhyAndClosed) {
    server.setLimits(3, 300);
    std::vector<std::unique_ptr<QTcpSocket>> kept;
    QStringList lastReply;
    std::unique_ptr<QThread> client(QThread::create([&] {
        for (int i = 0; i < 3; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QHostAddress::LocalHost, server.serverPort());
            s->waitForConnected(5000);
            s->waitForReadyRead(5000); // FALA...
            kept.push_back(std::move(s));
        }
        QTcpSocket fourth;
        fourth.connectToHost(QHostAddress::LocalHost, server.serverPort());
        fourth.waitForConnected(5000);
        while (fourth.state() == QAbstractSocket::ConnectedState && fourth.waitForReadyRead(5000)) {
        }
        lastReply.append(QString::fromLatin1(fourth.readAll()));
        kept.clear();
    }));
    client->start();
    waitUntil([&] { return client->isFinished(); });
    EXPECT_EQ(lastReply, QStringList{"Too many connections (MaxConnections=3): closed.\r\n"});
    EXPECT_TRUE(waitUntil([&] {
        return view.messages().filter("Too many connections (MaxConnections=3)").size() == 1;
    }));
}
