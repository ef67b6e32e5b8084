// The snapshot script writer against an expected script written out by hand: two
// flows on two pairs, a MERIVAL-owned source table, a complete snapshot, create and populate
// on and off, an interval with quotes, keys of one and of three columns, a table definition
// that names the source table twice.
#include "admin/wizards/SnapshotScriptWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace nevral;

// The databases as the fixture has them: names from a prefix per kind and the table's name,
// passwords from the schema and the database, the calls recorded.
class FakeSource : public SnapshotScriptSource {
public:
    QStringList calls;
    QString dbName() override { return "REPO"; }
    QString password(const QString &sid, const QString &owner) override {
        calls << "password " + sid + " " + owner;
        return owner.toLower() + "-" + sid;
    }
    QString name(const QStringList &a) override {
        calls << "name " + a.join('|');
        static const QHash<QString, QString> prefix{
            {"SOURCE_MVIEW#", "V_"},           {"SOURCE_SNAP_LOG_TAB#", "L_"},
            {"SOURCE_SNAP_LOG_INDEX#", "LI_"}, {"SOURCE_SNAP_LOG_PK#", "LP_"},
            {"SOURCE_SNAP_SEQ#", "SQ_"},       {"SOURCE_SNAP_TRIGGER#", "TG_"},
            {"SOURCE_SNAP_LOG_SEQ#", "LQ_"},   {"SOURCE_SNAP_LOG_TRIGGER#", "LG_"},
            {"SOURCE_FLOW_TEMP_VIEW#", "TV_"}, {"TARGET_FLOW_TEMP_TAB#", "TB_"}};
        return prefix.value(a[8]) + a[7];
    }
    QList<KeyColumn> keyColumns(const QString &, const QString &, const QString &table) override {
        if (table == "ORDERS")
            return {{"ID", "NUMBER", 10, 0, 22}};
        return {{"SID", "VARCHAR2", QVariant(), QVariant(), 30},
                {"SEQ", "NUMBER", QVariant(), QVariant(), 22},
                {"CREATED", "DATE", QVariant(), QVariant(), 7},
                {"PRICE", "NUMBER", 12, 2, 22}};
    }
    QStringList keyColumnNames(const QString &, const QString &, const QString &table) override {
        return table == "ORDERS" ? QStringList{"ID"} : QStringList{"SID", "SEQ", "CREATED"};
    }
    QString tableDdl(const QString &sid, const QString &owner, const QString &table,
                     const QString &data, const QString &index) override {
        calls << "ddl " + QStringList{sid, owner, table, data, index}.join('|');
        return "CREATE TABLE SHOP.ORDERS (ID NUMBER(10) NOT NULL)\nTABLESPACE DATA_SMALL;\n"
               "COMMENT ON TABLE SHOP.ORDERS IS 'a copy';";
    }
};

QVariantMap flow(std::initializer_list<std::pair<QString, QVariant>> values) {
    QVariantMap f{
        {"FLOW_FLAG_ON_OFF", 1},      {"FLOW_COMMIT_BLOCK", 32},   {"FLOW_MAX_TRANSACTION", 1024},
        {"SNAP_PARALLEL_DEGREED", 1}, {"SNAP_TYPE", "F"},          {"SNAP_FLAG_TRUNCATE", 0},
        {"SNAP_FLAG_UPDATE", 1},      {"SNAP_FLAG_INSERT", 1},     {"SNAP_FLAG_DELETE", 1},
        {"SNAP_FLAG_DELETE_LOG", 1},  {"TRANSACTION_VOLUME", "S"}, {"INTERVAL", "SYSDATE + 1/24"},
        {"CREATE_SNAPSHOT", 0},       {"POPULATE_SNAPSHOT", 0}};
    for (const auto &[k, v] : values)
        f.insert(k, v);
    return f;
}

QList<QVariantMap> twoFlows() {
    return {flow({{"SOURCE_SID", "ALPHA"},
                  {"TARGET_SID", "BRAVO"},
                  {"SOURCE_TABLE_OWNER", "SHOP"},
                  {"SOURCE_TABLE_NAME", "ORDERS"},
                  {"TARGET_TABLE_OWNER", "SHOP"},
                  {"TARGET_TABLE_NAME", "ORDERS_COPY"},
                  {"GROUP_NAME", "SALES"},
                  {"FLOW_CATEGORY", "SHOP"},
                  {"FLOW_NAME", "ORDERS"},
                  {"SNAP_FLAG_TRUNCATE", 1},
                  {"TRANSACTION_VOLUME", "M"},
                  {"INTERVAL", "FIXED_HOUR('08:00:00', '20:00:00')"},
                  {"CREATE_SNAPSHOT", 1},
                  {"POPULATE_SNAPSHOT", 1},
                  {"DATA_TABLESPACE", "DATA_SMALL"},
                  {"INDEX_TABLESPACE", "INDEX_SMALL"}}),
            flow({{"SOURCE_SID", "BRAVO"},
                  {"TARGET_SID", "ALPHA"},
                  {"SOURCE_TABLE_OWNER", "MERIVAL"},
                  {"SOURCE_TABLE_NAME", "SID$"},
                  {"TARGET_TABLE_OWNER", "MERIVAL"},
                  {"TARGET_TABLE_NAME", "SID$"},
                  {"GROUP_NAME", "CATALOG"},
                  {"FLOW_CATEGORY", "MERIVAL"},
                  {"FLOW_NAME", "SID$"},
                  {"FLOW_FLAG_ON_OFF", 0},
                  {"FLOW_COMMIT_BLOCK", 999},
                  {"FLOW_MAX_TRANSACTION", QVariant()},
                  {"SNAP_PARALLEL_DEGREED", 2},
                  {"SNAP_TYPE", "C"},
                  {"SNAP_FLAG_INSERT", 0},
                  {"SNAP_FLAG_DELETE_LOG", 0},
                  {"TRANSACTION_VOLUME", "L"}})};
}

TEST(SnapshotScript, TwoFlowsGiveTheScriptLineByLine) {
    FakeSource source;
    SnapshotScriptWriter writer(source);
    int length = 0, steps = 0;
    writer.started = [&](int n) { length = n; };
    writer.step = [&] { ++steps; };
    const QStringList lines = writer.lines(twoFlows(), "/out/SnapshotScript(1).log");
    QFile golden(QStringLiteral(GOLDEN_DIR) + "/snapshot-two-flows.sql");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QStringList expected = QString::fromUtf8(golden.readAll()).chopped(1).split('\n');
    for (int i = 0; i < std::min(lines.size(), expected.size()); ++i)
        ASSERT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(length, 30);
    EXPECT_EQ(steps, 1 + 2 * 14 + 1); // one at start, 14 a flow, one at the end
    // The names are requested anew for every flow, in the order of the objects.
    QStringList kinds;
    for (const QString &c : source.calls)
        if (c.startsWith("name ALPHA"))
            kinds << c.section('|', 8);
    EXPECT_EQ(kinds.mid(0, 10),
              (QStringList{"SOURCE_MVIEW#", "SOURCE_SNAP_LOG_TAB#", "SOURCE_SNAP_LOG_INDEX#",
                           "SOURCE_SNAP_LOG_PK#", "SOURCE_SNAP_SEQ#", "SOURCE_SNAP_TRIGGER#",
                           "SOURCE_SNAP_LOG_SEQ#", "SOURCE_SNAP_LOG_TRIGGER#",
                           "SOURCE_FLOW_TEMP_VIEW#", "TARGET_FLOW_TEMP_TAB#"}));
    EXPECT_TRUE(source.calls.contains("ddl ALPHA|SHOP|ORDERS|DATA_SMALL|INDEX_SMALL"));
}

TEST(SnapshotScript, TheFileIsWrittenWholeForItsOwnerWithCrLf) {
    QTemporaryDir tmp;
    FakeSource source;
    SnapshotScriptWriter writer(source);
    const QString path = writer.write(twoFlows(), tmp.path(), "SnapshotScript(2)");
    ASSERT_EQ(path, tmp.filePath("SnapshotScript(2).sql"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(
        bytes.startsWith("spool " + tmp.filePath("SnapshotScript(2).log").toUtf8() + "\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\nexit 0;\r\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"SnapshotScript(2).sql"});
}

TEST(SnapshotScript, NothingIsWrittenWithoutFlowsOnCancelOrOnAFailure) {
    QTemporaryDir tmp;
    FakeSource source;
    SnapshotScriptWriter writer(source);
    EXPECT_EQ(writer.write({}, tmp.path(), "none"), QString());

    // A cancel is looked at before each flow: the first flow is finished, nothing written.
    int flowsBegun = 0;
    writer.cancelled = [&] { return flowsBegun++ >= 1; };
    EXPECT_EQ(writer.write(twoFlows(), tmp.path(), "cancelled"), QString());
    EXPECT_EQ(flowsBegun, 2);
    // A cancel during the last flow: it is finished, and nothing is written either.
    int asked = 0;
    writer.cancelled = [&] { return ++asked > 2; };
    EXPECT_EQ(writer.write(twoFlows(), tmp.path(), "late"), QString());

    // A failing database call: no file, not even half of one.
    class Failing : public FakeSource {
    public:
        QStringList keyColumnNames(const QString &, const QString &, const QString &) override {
            throw std::runtime_error("ORA-02019: connection description for remote database "
                                     "not found");
        }
    } failing;
    SnapshotScriptWriter broken(failing);
    EXPECT_ANY_THROW(broken.write(twoFlows(), tmp.path(), "failed"));
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
}

TEST(SnapshotScript, CommaTextQuotesWhatWouldSplit) {
    EXPECT_EQ(commaText({"A", "B"}), "A,B");
    EXPECT_EQ(commaText({"A B", "C,D", "E\"F", "G"}), "\"A B\",\"C,D\",\"E\"\"F\",G");
    EXPECT_EQ(commaText({}), "");
}

} // namespace
