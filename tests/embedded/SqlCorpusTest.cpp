// Runs the statement files under sql/ (their form: support/StatementFile.h), each against two
// fresh databases (NEVA and NEVB) in a scratch folder; each file is a test of its own.
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "support/StatementFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

using namespace nevdb;

QString cellText(const QVariant &v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Double:
        return numberText(v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(v.toLongLong());
    case QMetaType::QDateTime:
        return dateText(v.toDateTime());
    default:
        return v.toString();
    }
}

class SqlCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SqlCorpusTest, File) {
    const QString fileName = QString::fromStdString(GetParam());
    const test::StatementFile file =
        test::readStatementFile(QStringLiteral(SQL_CORPUS_DIR), fileName);
    ASSERT_TRUE(file.problems.isEmpty()) << file.problems.join('\n').toStdString();

    QTemporaryDir tmp;
    DataDirectory dir(tmp.path());
    DatabaseOptions options;
    options.sysPassword = QStringLiteral("sys");
    options.hostName = QStringLiteral("dbhost");
    dir.create(QStringLiteral("NEVA"), options);
    dir.create(QStringLiteral("NEVB"), options);
    std::unique_ptr<Session> session;

    for (const test::Step &step : file.steps) {
        const std::string where = step.where.toStdString();
        if (step.kind == test::Step::Kind::Connect) {
            session.reset();
            try {
                ConnectOptions c;
                c.sid = step.sid;
                c.user = step.user;
                c.password = step.password;
                c.sysdba = step.sysdba;
                session = std::make_unique<Session>(dir, c);
                if (!step.expectedError.isEmpty())
                    ADD_FAILURE() << where << ": connected, expected "
                                  << step.expectedError.toStdString();
            } catch (const OraError &e) {
                if (step.expectedError.isEmpty()) {
                    ADD_FAILURE() << where << ": connect failed: " << e.message().toStdString();
                    return;
                }
                EXPECT_TRUE(e.message().startsWith(step.expectedError))
                    << where << ": got " << e.message().toStdString();
            }
            continue;
        }
        ASSERT_TRUE(session) << where << ": no connect before the first statement";
        QStringList rows;
        try {
            std::unique_ptr<Prepared> p = session->execute(step.sql, step.binds);
            // An error may come with a row that is fetched, as Oracle's do.
            const bool fetch =
                step.kind == test::Step::Kind::Query || !step.expectedError.isEmpty();
            while (fetch && p->next()) {
                QStringList cells;
                for (size_t c = 0; c < p->columns().size(); ++c)
                    cells.append(cellText(p->value(int(c))));
                rows.append(cells.join(QLatin1Char('|')));
            }
            if (!step.expectedError.isEmpty()) {
                ADD_FAILURE() << where << ": succeeded, expected "
                              << step.expectedError.toStdString() << "\n"
                              << step.sql.toStdString();
                continue;
            }
        } catch (const OraError &e) {
            if (step.expectedError.isEmpty()) {
                ADD_FAILURE() << where << ": " << e.message().toStdString() << "\n"
                              << step.sql.toStdString();
            } else {
                EXPECT_TRUE(e.message().startsWith(step.expectedError))
                    << where << ": got " << e.message().toStdString() << ", expected "
                    << step.expectedError.toStdString();
            }
            continue;
        }
        if (step.kind == test::Step::Kind::Query) {
            EXPECT_EQ(rows.join(QLatin1Char('\n')).toStdString(),
                      step.expectedRows.join(QLatin1Char('\n')).toStdString())
                << where << "\n"
                << step.sql.toStdString();
        }
    }
}

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    for (const QString &f : QDir(QStringLiteral(SQL_CORPUS_DIR))
                                .entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name))
        files.push_back(f.toStdString());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SqlCorpusTest, ::testing::ValuesIn(corpusFiles()),
                         [](const auto &row) {
                             std::string name = row.param.substr(0, row.param.size() - 5);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
