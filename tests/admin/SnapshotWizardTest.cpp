// The snapshot wizard window offscreen on the installed kernel: what makes Next, Preview,
// Dump and Generate available, Catalog, the tree's grids and their propagation, a run of the
// generator to its file, and a cancelled run.
#include "admin/RepositoryConnection.h"
#include "admin/wizards/TdmStructureSnap.h"
#include "admin/wizards/TfrmStructureSnap.h"

#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using namespace nevral;

bool waitUntil(const std::function<bool()> &done) {
    return test::waitUntil(done, 60000);
}

class SnapshotWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::copyInstalledKernel(tmp.path() + "/data");
        qputenv("NEVRAL_DATA", (tmp.path() + "/data").toUtf8());
        nevdb::registerQtDriver();
        {
            nevdb::Session s(nevdb::DataDirectory(tmp.path() + "/data"),
                             {"ALPHA", "SYSTEM", "manager", false, "test"});
            for (const char *sql :
                 {"create user shop identified by shop",
                  "create table shop.items (id number(10) primary key, name varchar2(20))",
                  "create table shop.notes (text varchar2(20))", // no key: not offered
                  "insert into shop.items values (1, 'one')"})
                s.execute(sql);
            s.commit();
        }
        connection = std::make_unique<RepositoryConnection>();
        ASSERT_FALSE(connection->open("ALPHA", "SANTOVEL", "santovel"));
        dm = std::make_unique<TdmStructureSnap>(*connection);
        dm->DataModuleCreate();
        wizard = std::make_unique<TfrmStructureSnap>(*dm);
        wizard->scriptFolder = tmp.path();
        wizard->showError = [this](const QString &m) { errors << m; };
        wizard->FormCreate();
    }
    QListWidgetItem *pair(const QString &text) {
        const auto found = wizard->rxchlstFlows->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    QTreeWidgetItem *table(const QString &owner, const QString &name) {
        for (int i = 0; i < wizard->cxlsbxTables->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = wizard->cxlsbxTables->topLevelItem(i);
            if (item->text(0) == owner && item->text(1) == name)
                return item;
        }
        return nullptr;
    }
    template <class W> W *editor(QTableWidget *grid, const QString &field) {
        for (int i = 0; i < grid->rowCount(); ++i)
            if (grid->cellWidget(i, 1)->property("field").toString() == field)
                return qobject_cast<W *>(grid->cellWidget(i, 1));
        return nullptr;
    }
    // Pair ALPHA -> BRAVO, table SHOP.ITEMS, defaults, up to the tree page.
    void toTree() {
        pair("ALPHA -> BRAVO")->setCheckState(Qt::Checked);
        wizard->btnNextClick();
        table("SHOP", "ITEMS")->setSelected(true);
        wizard->btnNextClick();
        wizard->btnNextClick();
        ASSERT_EQ(wizard->pcStructureSnap->currentIndex(), 3);
    }
    // Selects the flow node and gives it its data tablespace.
    void giveTablespace() {
        QTreeWidget *tree = wizard->dxDBTreeViewFlows;
        QTreeWidgetItem *flow = tree->topLevelItem(0)->child(0)->child(0)->child(0);
        tree->setCurrentItem(flow);
        auto *data = editor<QComboBox>(wizard->cxDBVerticalGridMView, "DATA_TABLESPACE");
        data->setCurrentText("DATA_SMALL");
        wizard->btnFlowApplyClick();
    }

    QTemporaryDir tmp;
    std::unique_ptr<RepositoryConnection> connection;
    std::unique_ptr<TdmStructureSnap> dm;
    std::unique_ptr<TfrmStructureSnap> wizard;
    QStringList errors;
};

TEST_F(SnapshotWizardTest, NextNeedsAPairThenATable) {
    EXPECT_EQ(wizard->windowTitle(), "Structure Snapshots");
    ASSERT_NE(pair("ALPHA -> BRAVO"), nullptr);
    ASSERT_NE(pair("ALPHA -> ALPHA"), nullptr); // a database with itself comes last
    EXPECT_FALSE(wizard->btnNext->isEnabled());
    EXPECT_FALSE(wizard->btnBack->isEnabled());
    pair("ALPHA -> BRAVO")->setCheckState(Qt::Checked);
    EXPECT_TRUE(wizard->btnNext->isEnabled());
    wizard->setAllPairs(true);
    wizard->setAllPairs(false);
    EXPECT_FALSE(wizard->btnNext->isEnabled());

    pair("ALPHA -> BRAVO")->setCheckState(Qt::Checked);
    wizard->btnNextClick();
    EXPECT_EQ(wizard->pcStructureSnap->currentIndex(), 1);
    EXPECT_NE(table("SHOP", "ITEMS"), nullptr);
    EXPECT_EQ(table("SHOP", "NOTES"), nullptr);
    EXPECT_FALSE(wizard->btnNext->isEnabled());
    wizard->btnCatalogClick(); // the catalog tables there, selected at once
    EXPECT_TRUE(table("MERIVAL", "SID$")->isSelected());
    EXPECT_TRUE(table("MERIVAL", "USER$")->isSelected());
    EXPECT_FALSE(table("SHOP", "ITEMS")->isSelected());
    EXPECT_TRUE(wizard->btnNext->isEnabled());
    wizard->btnBackClick();
    EXPECT_EQ(wizard->pcStructureSnap->currentIndex(), 0);
}

TEST_F(SnapshotWizardTest, TheTreesGridsEditAFlowAndAGroupNodeHandsItsValuesDown) {
    toTree();
    QTreeWidget *tree = wizard->dxDBTreeViewFlows;
    QTreeWidgetItem *owner = tree->topLevelItem(0)->child(0)->child(0);
    QTreeWidgetItem *flow = owner->child(0);
    EXPECT_EQ(owner->text(0), "SHOP");
    EXPECT_EQ(flow->text(0), "ITEMS");
    tree->setCurrentItem(flow);
    EXPECT_EQ(wizard->grids->currentWidget(), wizard->cxDBVerticalGridMView);
    // The target has no SHOP.ITEMS: both ticked.
    EXPECT_TRUE(editor<QCheckBox>(wizard->cxDBVerticalGridMView, "CREATE_SNAPSHOT")->isChecked());
    EXPECT_FALSE(wizard->btnFlowApply->isEnabled());
    auto *name = editor<QLineEdit>(wizard->cxDBVerticalGridMView, "FLOW_NAME");
    name->setText("items_flow");
    emit name->textEdited(name->text());
    EXPECT_TRUE(wizard->btnFlowApply->isEnabled());
    wizard->btnFlowApplyClick();
    EXPECT_EQ(dm->sdsTreeFlows[3].value("FLOW_NAME").toString(), "ITEMS_FLOW");
    EXPECT_FALSE(wizard->btnFlowApply->isEnabled());
    // A quote is refused with the field named; the edit stays to be corrected.
    name->setText("a'b");
    emit name->textEdited(name->text());
    wizard->btnFlowApplyClick();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("FLOW_NAME")) << errors[0].toStdString();
    wizard->btnFlowCancelClick();
    EXPECT_EQ(name->text(), "ITEMS_FLOW");

    // Unticked and ticked again: the tablespaces offered are the target's.
    auto *create = editor<QCheckBox>(wizard->cxDBVerticalGridMView, "CREATE_SNAPSHOT");
    dm->sdsTablespaces.setQuery("select 'NOT_THIS_ONE' from dual");
    dm->sdsTablespaces.reload(*connection);
    create->setChecked(false);
    create->setChecked(true);
    EXPECT_TRUE(dm->sdsTablespaces.query().contains("dba_tablespaces@BRAVO"));
    auto *data = editor<QComboBox>(wizard->cxDBVerticalGridMView, "DATA_TABLESPACE");
    EXPECT_GE(data->findText("DATA_SMALL"), 0);
    wizard->btnFlowCancelClick();

    tree->setCurrentItem(owner);
    EXPECT_EQ(wizard->grids->currentWidget(), wizard->cxDBVerticalGridProperties);
    auto *interval = editor<QComboBox>(wizard->cxDBVerticalGridProperties, "INTERVAL");
    interval->setCurrentText("SYSDATE + 2");
    wizard->btnFlowApplyClick();
    EXPECT_EQ(dm->sdsTreeFlows[3].value("INTERVAL").toString(), "SYSDATE + 2");
    EXPECT_FALSE(dm->sdsTreeFlows[2].contains("INTERVAL")); // the group node keeps nothing
    EXPECT_EQ(dm->sdsTreeFlows[3].value("FLOW_COMMIT_BLOCK").toInt(), 32); // left empty there
}

TEST_F(SnapshotWizardTest, PreviewNeedsACompleteFlowAndMakesTheScript) {
    toTree();
    wizard->btnNextClick(); // to the summary, without a data tablespace
    EXPECT_EQ(wizard->pcStructureSnap->currentIndex(), 4);
    EXPECT_FALSE(wizard->btnPreview->isEnabled());
    EXPECT_FALSE(wizard->btnNext->isEnabled());
    wizard->btnBackClick();
    giveTablespace();
    wizard->btnNextClick();
    EXPECT_TRUE(wizard->btnPreview->isEnabled());

    wizard->btnPreviewClick();
    EXPECT_EQ(wizard->pcStructureSnap->currentIndex(), 5);
    ASSERT_TRUE(waitUntil([&] { return !wizard->edtFileName->text().isEmpty(); }));
    const QString file = wizard->edtFileName->text();
    EXPECT_TRUE(file.startsWith(tmp.path() + "/SnapshotScript("));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(wizard->btnDump->isEnabled());
    EXPECT_TRUE(wizard->btnGenerate->isEnabled());
    EXPECT_EQ(wizard->pbarProgress->value(), wizard->pbarProgress->maximum());
    QString opened, submitted;
    wizard->openScript = [&](const QString &f) { opened = f; };
    wizard->submitScript = [&](const QString &f) { submitted = f; };
    wizard->btnDumpClick();
    wizard->btnGenerateClick();
    EXPECT_EQ(opened, file);
    EXPECT_EQ(submitted, file);
    // The file gone: Dump and Generate go too at the next evaluation.
    QFile::remove(file);
    wizard->UpdateButtons();
    EXPECT_FALSE(wizard->btnDump->isEnabled());
    EXPECT_FALSE(wizard->btnGenerate->isEnabled());
}

TEST_F(SnapshotWizardTest, ACancelledRunWritesNothingAndReturnsToTheSummary) {
    toTree();
    giveTablespace();
    wizard->btnNextClick();
    // The repository connection held busy, so the cancel surely comes before the run ends.
    QSemaphore gate;
    connection->post([&](QSqlDatabase &) { gate.acquire(); });
    wizard->btnPreviewClick();
    wizard->btnProgressCancel->click(); // before or during the first flow
    EXPECT_FALSE(wizard->btnProgressCancel->isEnabled());
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return wizard->pcStructureSnap->currentIndex() == 4; }));
    EXPECT_TRUE(wizard->btnBack->isEnabled());
    EXPECT_TRUE(wizard->btnPreview->isEnabled());
    EXPECT_TRUE(QDir(tmp.path()).entryList({"SnapshotScript*"}, QDir::Files).isEmpty());
}

} // namespace
