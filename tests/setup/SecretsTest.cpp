// Where the schemas' passwords end up after an installation: encrypted in the catalog, out
// of reach of a user without grants, and in no file that another user of the computer may
// read (the data folder and the program's folder are searched).
#include "embedded/OraError.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Made for each run, so that no file of the build (this test's own included) holds them
// beforehand.
QMap<QString, QString> makePasswords() {
    QMap<QString, QString> passwords;
    for (const char *user : {"MERIVAL", "SANTOVEL", "KOLMBAR", "BASTREGO"}) {
        QString p = QStringLiteral("P");
        for (int i = 0; i < 12; ++i)
            p += QChar(u'a' + QRandomGenerator::global()->bounded(26));
        passwords.insert(QStringLiteral("NEVRAL_%1_PASSWORD").arg(QLatin1String(user)), p);
    }
    return passwords;
}

const QMap<QString, QString> kPasswords = makePasswords();

class SecretsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data = new QTemporaryDir;
        nevral::test::createTwoDatabases(data->path());
        const nevral::test::Outcome o =
            nevral::test::runSetup(data->path(),
                                   {"--action", "install-demo", "--main", "ALPHA", "--secondary",
                                    "BRAVO", "--manager-ip", "127.0.0.1", "--manager-port", "9",
                                    "--skip-checks", "--log", data->filePath("setup.log")},
                                   kPasswords);
        installed = o.code == 0;
        output = o.out;
    }
    static void TearDownTestSuite() { delete data; }
    void SetUp() override { ASSERT_TRUE(installed) << output.toStdString(); }

    QString error(const QString &user, const QString &password, const QString &sql) {
        try {
            nevdb::Session s(nevdb::DataDirectory(data->path()),
                             {"ALPHA", user, password, false, "test"});
            s.execute(sql);
            return "no error";
        } catch (const nevdb::OraError &e) {
            return e.message().left(9);
        }
    }

    static QTemporaryDir *data;
    static bool installed;
    static QString output;
};

QTemporaryDir *SecretsTest::data = nullptr;
bool SecretsTest::installed = false;
QString SecretsTest::output;

TEST_F(SecretsTest, AUserWithoutGrantsReachesNoPassword) {
    nevdb::Session sys(nevdb::DataDirectory(data->path()),
                       {"ALPHA", "SYS", "change_on_install", true, "test"});
    sys.execute("create user app identified by app");
    sys.execute("grant connect, resource to app");
    const struct {
        const char *sql, *expected;
    } cases[] = {
        {"select * from merival.user$", "ORA-00942"},
        {"select * from merival.key$", "ORA-00942"},
        {"select merival.get_pass('ALPHA', 'SANTOVEL') from dual", "ORA-00904"},
        {"select get_pass('ALPHA', 'SANTOVEL') from dual", "ORA-00904"},
        // (a call in a PL/SQL expression fails as in SQL here, where Oracle says PLS-00201)
        {"declare p varchar2(30); begin p := merival.get_pass('ALPHA', 'SANTOVEL'); end;",
         "ORA-00904"},
        {"declare p varchar2(30); begin p := merival.pass.decrypt('{AES}00'); end;", "ORA-00904"},
        {"begin merival.pass.decrypt('{AES}00'); end;", "ORA-06550"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(error("APP", "app", c.sql), c.expected) << c.sql;
    // The replication schemas read them, as the kernel needs.
    EXPECT_EQ(error("SANTOVEL", kPasswords["NEVRAL_SANTOVEL_PASSWORD"],
                    "select merival.get_pass('ALPHA', 'KOLMBAR') from dual"),
              "no error");
}

TEST_F(SecretsTest, NoFileOthersMayReadHoldsAPassword) {
    EXPECT_EQ(QFile::permissions(data->path()) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    QStringList found;
    // The data folder, and the whole build folder with the programs' own folder in it.
    for (const QString &folder : {data->path(), QStringLiteral(NEVRAL_BUILD_DIR)}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QFile::Permissions p = QFile::permissions(path);
            const bool inData = path.startsWith(data->path());
            // In the data folder nothing may hold one in clear text, whoever may read it.
            if (!inData && !(p & (QFile::ReadGroup | QFile::ReadOther)))
                continue;
            QFile f(path);
            if (f.size() > 64 * 1024 * 1024 || !f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = f.readAll();
            for (const QString &password : kPasswords)
                if (content.contains(password.toUtf8()) &&
                    !(inData && path.endsWith("setup.log") &&
                      !(p & (QFile::ReadGroup | QFile::ReadOther))))
                    found << path + ": " + password;
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

} // namespace
