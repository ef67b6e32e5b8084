// Runs the statement files under sql/: each is a script of statements with the rows or the
// error each must give, against two fresh databases (NEVA and NEVB) in a scratch folder.
//
//   connect SID USER/PASSWORD [sysdba]     log in (the session stays until the next connect)
//   connect error ORA-nnnnn SID USER/PW    the login must fail with that code
//   statement ok                           the next lines, up to a blank line, must run
//   statement error ORA-nnnnn              ... must fail with that code
//   ... binds A|B|NULL                     (after any of the three) values of the bind variables in
//                                          order of first appearance
//   include FILE                           the lines of FILE (beside the test) in its place
//   query                                  ... must return the rows after "----", one a line,
//                                          cells joined by "|", NULL for null
#include "embedded/DataDirectory.h"
#include "embedded/OraError.h"
#include "embedded/Session.h"
#include "embedded/Values.h"

#include <QDir>
#include <QFile>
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
    QFile file(QStringLiteral(SQL_CORPUS_DIR) + QLatin1Char('/') + fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("include "))) {
            QFile included(QStringLiteral(SQL_CORPUS_DIR) + QLatin1Char('/') +
                           line.mid(8).trimmed());
            ASSERT_TRUE(included.open(QIODevice::ReadOnly | QIODevice::Text)) << line.toStdString();
            lines += QString::fromUtf8(included.readAll()).split(QLatin1Char('\n'));
            lines += QString();
        } else {
            lines.append(line);
        }
    }

    QTemporaryDir tmp;
    DataDirectory dir(tmp.path());
    DatabaseOptions options;
    options.sysPassword = QStringLiteral("sys");
    options.hostName = QStringLiteral("dbhost");
    dir.create(QStringLiteral("NEVA"), options);
    dir.create(QStringLiteral("NEVB"), options);
    std::unique_ptr<Session> session;

    int i = 0;
    auto block = [&](bool untilSeparator) {
        QStringList text;
        while (i < lines.size() && !lines[i].trimmed().isEmpty() &&
               !(untilSeparator && lines[i] == QLatin1String("----")))
            text.append(lines[i++]);
        return text.join(QLatin1Char('\n'));
    };
    while (i < lines.size()) {
        QString line = lines[i].trimmed();
        QVariantList binds;
        const qsizetype bindsAt = line.indexOf(QLatin1String(" binds "));
        if (bindsAt > 0 && !line.startsWith(QLatin1String("connect"))) {
            for (const QString &v : line.mid(bindsAt + 7).split(QLatin1Char('|')))
                binds.append(v == QLatin1String("NULL") ? QVariant() : QVariant(v));
            line.truncate(bindsAt);
        }
        const int at = i + 1;
        ++i;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = fileName + QStringLiteral(":") + QString::number(at);
        if (line.startsWith(QLatin1String("connect "))) {
            QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QString expectedError;
            if (w.value(1) == QLatin1String("error")) {
                expectedError = w.value(2);
                w.remove(1, 2);
            }
            ConnectOptions c;
            c.sid = w.value(1);
            c.user = w.value(2).section(QLatin1Char('/'), 0, 0);
            c.password = w.value(2).section(QLatin1Char('/'), 1);
            c.sysdba = w.value(3) == QLatin1String("sysdba");
            session.reset();
            try {
                session = std::make_unique<Session>(dir, c);
                if (!expectedError.isEmpty())
                    ADD_FAILURE() << where.toStdString() << ": connected, expected "
                                  << expectedError.toStdString();
            } catch (const OraError &e) {
                if (expectedError.isEmpty()) {
                    ADD_FAILURE() << where.toStdString()
                                  << ": connect failed: " << e.message().toStdString();
                    return;
                }
                EXPECT_TRUE(e.message().startsWith(expectedError))
                    << where.toStdString() << ": got " << e.message().toStdString();
            }
            continue;
        }
        ASSERT_TRUE(session) << where.toStdString() << ": no connect before the first statement";
        if (line == QLatin1String("statement ok")) {
            const QString sql = block(false);
            try {
                session->execute(sql, binds);
            } catch (const OraError &e) {
                ADD_FAILURE() << where.toStdString() << ": " << e.message().toStdString() << "\n"
                              << sql.toStdString();
            }
        } else if (line.startsWith(QLatin1String("statement error "))) {
            const QString expected = line.mid(16).trimmed();
            const QString sql = block(false);
            try {
                session->execute(sql, binds);
                ADD_FAILURE() << where.toStdString() << ": succeeded, expected "
                              << expected.toStdString() << "\n"
                              << sql.toStdString();
            } catch (const OraError &e) {
                EXPECT_TRUE(e.message().startsWith(expected))
                    << where.toStdString() << ": got " << e.message().toStdString() << ", expected "
                    << expected.toStdString();
            }
        } else if (line == QLatin1String("query")) {
            const QString sql = block(true);
            QStringList expected;
            if (i < lines.size() && lines[i] == QLatin1String("----")) {
                ++i;
                while (i < lines.size() && !lines[i].trimmed().isEmpty())
                    expected.append(lines[i++]);
            }
            QStringList actual;
            try {
                std::unique_ptr<Prepared> p = session->execute(sql, binds);
                while (p->next()) {
                    QStringList cells;
                    for (size_t c = 0; c < p->columns().size(); ++c)
                        cells.append(cellText(p->value(int(c))));
                    actual.append(cells.join(QLatin1Char('|')));
                }
            } catch (const OraError &e) {
                ADD_FAILURE() << where.toStdString() << ": " << e.message().toStdString() << "\n"
                              << sql.toStdString();
                continue;
            }
            EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(),
                      expected.join(QLatin1Char('\n')).toStdString())
                << where.toStdString() << "\n"
                << sql.toStdString();
        } else {
            ADD_FAILURE() << where.toStdString() << ": unknown directive " << line.toStdString();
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
