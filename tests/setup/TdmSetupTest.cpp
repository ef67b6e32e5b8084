// setup's database work and requirement checks on embedded databases with the kernel
// installed (ALPHA, BRAVO) and one without it (CHARLIE).
#include "setup/TdmSetup.h"

#include "common/Errors.h"
#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

using namespace nevral::setup;

// A server that greets each connection with `greeting` (nothing when empty).
class Greeter : public QThread {
public:
    explicit Greeter(QByteArray greeting) : greeting_(std::move(greeting)) {
        start();
        ready_.acquire();
    }
    ~Greeter() override {
        quit();
        wait();
    }
    quint16 port = 0;

protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket *c = server.nextPendingConnection();
            if (!greeting_.isEmpty())
                c->write(greeting_);
        });
        ready_.release();
        exec();
    }

private:
    QByteArray greeting_;
    QSemaphore ready_;
};

class TdmSetupTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A new copy of the installed databases, and the data module logged in to them.
    void fresh() {
        dm.reset();
        tmp = std::make_unique<QTemporaryDir>();
        nevral::test::copyInstalledKernel(data());
        qputenv("NEVRAL_DATA", data().toUtf8());
        nevdb::registerQtDriver();
        dm = std::make_unique<TdmSetup>();
        ASSERT_FALSE(dm->openFirst("ALPHA", "change_on_install"));
        ASSERT_FALSE(dm->openSecond("BRAVO", "change_on_install"));
    }
    QString data() const { return tmp->path() + "/data"; }
    void sys(const QString &sid, const QString &sql) {
        nevdb::Session s(nevdb::DataDirectory(data()),
                         {sid, "SYS", "change_on_install", true, "test"});
        s.execute(sql);
        s.commit();
    }

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<TdmSetup> dm;
};

TEST_F(TdmSetupTest, RequirementsPassAndFailWithTheReasonInWords) {
    struct Case {
        const char *name;
        QStringList statements; // as SYS on ALPHA before the check
        QByteArray greeting;    // the manager's first line; "-" for none listening
        bool tablespaces, parameters, managerPasses;
        const char *why; // part of the failing check's reason
    };
    const Case cases[] = {
        {"all at their thresholds",
         {"alter system set job_queue_processes = 10", "alter system set open_links = 20"},
         "FALA...\r\n",
         true,
         true,
         true,
         ""},
        {"job_queue_processes 9",
         {"alter system set job_queue_processes = 9"},
         "FALA...\r\n",
         true,
         false,
         true,
         "job_queue_processes is 9, it must be at least 10"},
        {"open_links 19",
         {"alter system set open_links = 19"},
         "FALA...\r\n",
         true,
         false,
         true,
         "open_links is 19, it must be at least 20"},
        {"five tablespaces of six",
         {"drop tablespace index_large including contents"},
         "FALA...\r\n",
         false,
         true,
         true,
         "Missing tablespace(s): INDEX_LARGE"},
        {"a greeting with more on its line",
         {},
         "FALA... hello\r\n",
         true,
         true,
         false,
         "answered \"FALA... hello\""},
        {"another greeting", {}, "HELLO\r\n", true, true, false, "instead of \"FALA...\""},
        {"a silent manager", {}, "", true, true, false, "said nothing"},
        {"no manager listening", {}, "-", true, true, false, "cannot be reached"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh(); // a copy of the databases of its own for each case
        // Every case from a database that passes (the engine's own open_links is 4).
        for (const QString &s : QStringList{"alter system set job_queue_processes = 10",
                                            "alter system set open_links = 20"} +
                                    c.statements)
            sys("ALPHA", s);
        std::unique_ptr<Greeter> greeter;
        quint16 port = 1; // nothing listens there
        if (c.greeting != "-") {
            greeter = std::make_unique<Greeter>(c.greeting);
            port = greeter->port;
        }
        QList<int> told;
        // A manager that answers is waited for long enough for a loaded machine (the check
        // returns as soon as the line is there); a silent one is given a second.
        const int waitMs = c.greeting.isEmpty() ? 1000 : 15000;
        const Requirements r = dm->checkRequirements(
            dm->CRSQLConnectionFirstDB(), "127.0.0.1", QString::number(port),
            [&](int check, const CheckResult &) { told.append(check); }, waitMs);
        EXPECT_EQ(told, (QList<int>{0, 1, 2, 3})); // one by one, in order
        EXPECT_EQ(r.tablespaces.passed, c.tablespaces);
        EXPECT_TRUE(r.javaPool.passed);
        EXPECT_EQ(r.parameters.passed, c.parameters);
        EXPECT_EQ(r.manager.passed, c.managerPasses);
        const QString why = r.tablespaces.why + r.parameters.why + r.manager.why;
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
        EXPECT_EQ(r.allPassed(), c.tablespaces && c.parameters && c.managerPasses);
    }
    EXPECT_FALSE(CheckManagerGreeting("127.0.0.1", "port").passed);
}

TEST_F(TdmSetupTest, VersionAndGlobalNameFromTheDictionary) {
    QSqlDatabase first = dm->CRSQLConnectionFirstDB();
    const std::pair<const char *, int> versions[] = {
        {"8.1.7.0.0", 8}, {"9.2.0.1.0", 9}, {"10.2.0.1.0", 10}, {"11.2.0.1.0", -1}};
    for (const auto &[text, version] : versions) {
        sys("ALPHA", QString("update sys.props$ set value$ = '%1' where name = "
                             "'NLS_RDBMS_VERSION'")
                         .arg(text));
        EXPECT_EQ(dm->GetRdbmsVersion(first), version) << text;
    }
    sys("ALPHA", "update sys.props$ set value$ = 'ALPHA.SHOP.EXAMPLE' where name = "
                 "'GLOBAL_DB_NAME'");
    EXPECT_EQ(dm->GetGlobalName(first), (std::pair<QString, QString>{"ALPHA", "SHOP.EXAMPLE"}));
    sys("ALPHA", "update sys.props$ set value$ = 'ALPHA' where name = 'GLOBAL_DB_NAME'");
    EXPECT_EQ(dm->GetGlobalName(first), (std::pair<QString, QString>{"", "ALPHA"}));
    EXPECT_FALSE(dm->GetMachineName(first).contains('/'));
    EXPECT_EQ(dm->ExecuteIgnoringErrors(first, "drop table nobody.nothing"), -1);
    EXPECT_EQ(dm->ExecuteIgnoringErrors(first, "begin null; end;"), 0);
    EXPECT_THROW(dm->ExecuteStatement(first, "drop table nobody.nothing"), nevral::NevralError);
    EXPECT_EQ(dm->QueryValue(first, "select null from dual"), "");
    // The echo's answer (or the resolved address where no echo may be sent).
    EXPECT_EQ(PingAddress("localhost"), "127.0.0.1");
}

TEST_F(TdmSetupTest, LinksPasswordsAndTheFlowsOfADatabase) {
    dm->TestDatabaseLink("MERIVAL", "merival", "ALPHA", "BRAVO");
    try {
        dm->TestDatabaseLink("MERIVAL", "merival", "ALPHA", "NOWHERE");
        ADD_FAILURE() << "a missing link passed";
    } catch (const nevral::NevralError &e) {
        EXPECT_TRUE(e.message().contains("ORA-02019")) << e.message().toStdString();
    }
    EXPECT_EQ(dm->GetPassword("BRAVO", "MERIVAL"), "merival");
    EXPECT_EQ(dm->GetPassword("NOWHERE", "MERIVAL"), "");
    EXPECT_EQ(dm->sids(), (QStringList{"ALPHA", "BRAVO"}));
    // A database without the catalog: no password, and nothing shown.
    nevdb::DataDirectory(data()).create("CHARLIE");
    TdmSetup bare;
    ASSERT_FALSE(bare.openFirst("CHARLIE", "change_on_install"));
    EXPECT_EQ(bare.GetPassword("ALPHA", "MERIVAL"), "");

    QSqlDatabase first = dm->CRSQLConnectionFirstDB();
    const QString flows = "select count(*) from merival.flow$";
    const QString before = dm->QueryValue(first, flows);
    dm->DeleteFlowsOfSid("CHARLIE"); // named in no flow: every catalog visited, nothing deleted
    EXPECT_EQ(dm->QueryValue(first, flows), before);
    dm->DeleteFlowsOfSid("O'BRIEN"); // a quote is a value, not part of the statement
    EXPECT_EQ(dm->QueryValue(first, flows), before);
    EXPECT_NE(before, "0");
    dm->DeleteFlowsOfSid("BRAVO");
    EXPECT_EQ(dm->QueryValue(first, flows), "0");
}

} // namespace
