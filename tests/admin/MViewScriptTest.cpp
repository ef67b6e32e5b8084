// The materialized-view script against an expected script written out by hand: a
// join with a filter, the FIXED_HOUR interval, ".sql" in a folder's name; and the select that
// ends with a line break, a name ending in ".SQL", an empty file name.
#include "admin/wizards/MViewScriptWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace nevral;

class Repository : public SnapshotScriptSource {
public:
    int dbNames = 0;
    QString dbName() override {
        ++dbNames;
        return "REPO";
    }
    QString password(const QString &sid, const QString &owner) override {
        return owner.toLower() + "-" + sid;
    }
    QString name(const QStringList &) override { return {}; }
    QList<KeyColumn> keyColumns(const QString &, const QString &, const QString &) override {
        return {};
    }
    QStringList keyColumnNames(const QString &, const QString &, const QString &) override {
        return {};
    }
    QString tableDdl(const QString &, const QString &, const QString &, const QString &,
                     const QString &) override {
        return {};
    }
};

QVariantMap joinFlow() {
    return {{"SOURCE_SID", "ALPHA"},
            {"SOURCE_MVIEW_VIEW_OWNER", "BASTREGO"},
            {"SOURCE_MVIEW_VIEW_NAME", "V_ORDERS_SP"},
            {"TARGET_SID", "BRAVO"},
            {"TARGET_TABLE_OWNER", "SHOP"},
            {"TARGET_TABLE_NAME", "ORDERS_SP"},
            {"GROUP_NAME", "SHOP"},
            {"FLOW_CATEGORY", "SALES"},
            {"FLOW_NAME", "ORDERS_SP"},
            {"DATA_TABLESPACE", "DATA_SMALL"},
            {"FLOW_FLAG_ON_OFF", 1},
            {"FLOW_COMMIT_BLOCK", 32.0},
            {"INTERVAL", "FIXED_HOUR('08:00:00', '20:00:00')"},
            {"SOURCE_SELECT_VIEW", "select o.id, o.amount, c.name\n"
                                   "from shop.orders o join shop.customers c on c.id = "
                                   "o.customer_id\nwhere c.name like 'S%'"}};
}

TEST(MViewScript, AJoinWithAFilterGivesTheScriptLineByLine) {
    Repository repository;
    const QStringList lines = mviewScriptLines(
        repository, joinFlow(), "/tmp/my.sql.dir/MViewScript(07.03.2008_14.05.09).sql");
    QFile golden(QStringLiteral(GOLDEN_DIR) + "/mview-join.sql");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QStringList expected =
        QString::fromUtf8(golden.readAll()).chopped(2).split(QStringLiteral("\r\n"));
    for (int i = 0; i < std::min(lines.size(), expected.size()); ++i)
        ASSERT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(repository.dbNames, 3); // once for the password, anew for lines 8 and 24
}

TEST(MViewScript, TheSemicolonTheSpoolNameAndTheFile) {
    Repository repository;
    QVariantMap flow = joinFlow();
    flow.insert("SOURCE_SELECT_VIEW", "select * from shop.orders\n");
    const QStringList lines = mviewScriptLines(repository, flow, "/w/MVIEW.SQL");
    EXPECT_EQ(lines[0], "spool /w/MVIEW.SQL"); // ".SQL" is not ".sql"
    const qsizetype at = lines.indexOf("select * from shop.orders");
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[at + 1], ";"); // alone at the start of the next line

    QTemporaryDir tmp;
    const QString file = tmp.filePath("MViewScript(1).sql");
    writeMViewScript(repository, flow, file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().endsWith("\r\nexit 0;\r\n"));
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const int before = repository.dbNames;
    writeMViewScript(repository, flow, QString()); // no name: nothing, no database access
    EXPECT_EQ(repository.dbNames, before);
}

} // namespace
