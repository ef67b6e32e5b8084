// The materialized-view wizard window offscreen on the installed kernel: its record, the
// pages' controls writing it, what makes Preview available, the script and its file.
#include "admin/CachedDataSet.h"
#include "admin/RepositoryConnection.h"
#include "admin/wizards/TdmStructureMView.h"
#include "admin/wizards/TfrmStructureMView.h"

#include "embedded/qt/NevdbDriver.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

using namespace nevral;

class MViewWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::copyInstalledKernel(tmp.path() + "/data");
        qputenv("NEVRAL_DATA", (tmp.path() + "/data").toUtf8());
        nevdb::registerQtDriver();
        connection = std::make_unique<RepositoryConnection>();
        ASSERT_FALSE(connection->open("ALPHA", "SANTOVEL", "santovel"));
        dm = std::make_unique<TdmStructureMView>(*connection);
        dm->DataModuleCreate();
        wizard = std::make_unique<TfrmStructureMView>(*dm);
        wizard->scriptFolder = tmp.path();
        wizard->showError = [this](const QString &m) { errors << m; };
        wizard->FormCreate();
    }
    QString value(const char *field) {
        return dm->record(wizard->record()).value(field).toString();
    }
    void type(QLineEdit *edit, const QString &text) {
        edit->setText(text);
        emit edit->editingFinished();
    }
    void fill() {
        wizard->dblcbxTARGET_SID->setCurrentItem(
            wizard->dblcbxTARGET_SID->findItems("BRAVO", Qt::MatchExactly).first());
        wizard->dblccbxTARGET_TABLE_OWNER->setCurrentText("MERIVAL");
        emit wizard->dblccbxTARGET_TABLE_OWNER->textActivated("MERIVAL");
        type(wizard->dbedtTARGET_TABLE_NAME, "sids");
        wizard->dbcbxDATA_TABLESPACE->setCurrentText("DATA_SMALL");
        wizard->dbmmSOURCE_SELECT_VIEW->setPlainText("select sid, ip from merival.sid$\n");
        type(wizard->dbedtGROUP_NAME, "catalog");
        type(wizard->dbedtFLOW_CATEGORY, "copies");
        type(wizard->dbedtFLOW_NAME, "sids");
    }

    QTemporaryDir tmp;
    std::unique_ptr<RepositoryConnection> connection;
    std::unique_ptr<TdmStructureMView> dm;
    std::unique_ptr<TfrmStructureMView> wizard;
    QStringList errors;
};

TEST_F(MViewWizardTest, TheRecordTakesTheControlsValuesAndTheNamesRules) {
    EXPECT_EQ(wizard->windowTitle(), "Structure Materialized View");
    EXPECT_EQ(value("SOURCE_SID"), dm->sdsSOURCE_SID.rows().first().value(0).toString());
    EXPECT_EQ(wizard->dblcbxSOURCE_SID->currentItem()->text(), value("SOURCE_SID"));
    EXPECT_EQ(value("FLOW_COMMIT_BLOCK"), "32");
    EXPECT_EQ(value("INTERVAL"), "SYSDATE + 1/24");
    EXPECT_FALSE(wizard->btnBack->isEnabled());
    EXPECT_FALSE(wizard->btnPreview->isEnabled());
    emit wizard->dblcbxSOURCE_SID->itemDoubleClicked(wizard->dblcbxSOURCE_SID->currentItem());
    EXPECT_EQ(wizard->pcStructureMView->currentIndex(), 1); // a double click is Next

    fill();
    EXPECT_EQ(value("TARGET_SID"), "BRAVO");
    EXPECT_GE(wizard->dblccbxTARGET_TABLE_OWNER->findText("SANTOVEL"), 0); // BRAVO's users
    EXPECT_EQ(value("TARGET_TABLE_NAME"), "SIDS");                         // typed: upper case
    EXPECT_EQ(value("FLOW_NAME"), "SIDS");
    EXPECT_FALSE(value("SOURCE_MVIEW_VIEW_NAME").isEmpty()); // from the kernel
    type(wizard->dbedtFLOW_CATEGORY, "it's");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("FLOW_CATEGORY")) << errors[0].toStdString();
    EXPECT_EQ(value("FLOW_CATEGORY"), "COPIES");
    EXPECT_EQ(wizard->dbedtFLOW_CATEGORY->text(), "COPIES");
}

TEST_F(MViewWizardTest, PreviewNeedsEveryFieldAndWritesTheScript) {
    for (int i = 0; i < 4; ++i)
        wizard->btnNextClick();
    EXPECT_EQ(wizard->pcStructureMView->currentIndex(), 4);
    EXPECT_FALSE(wizard->btnNext->isEnabled());
    EXPECT_FALSE(wizard->btnPreview->isEnabled()); // nothing filled in yet
    fill();
    EXPECT_TRUE(wizard->btnPreview->isEnabled());
    type(wizard->dbedtGROUP_NAME, "");
    EXPECT_FALSE(wizard->btnPreview->isEnabled());
    type(wizard->dbedtGROUP_NAME, "catalog");

    wizard->btnPreviewClick();
    EXPECT_EQ(wizard->pcStructureMView->currentIndex(), 5);
    const QString file = wizard->edtFileName->text();
    EXPECT_TRUE(file.startsWith(tmp.path() + "/MViewScript(")) << file.toStdString();
    QFile script(file);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_TRUE(script.readAll().contains("select sid, ip from merival.sid$\r\n;\r\n"));
    EXPECT_FALSE(wizard->btnPreview->isEnabled());
    EXPECT_EQ(value("FLOW_NAME"), "SIDS");
    EXPECT_FALSE(dm->cltdsTEMPORARY_FLOWS->isModified(wizard->record())); // stored first
    QString opened, submitted;
    wizard->openScript = [&](const QString &f) { opened = f; };
    wizard->submitScript = [&](const QString &f) { submitted = f; };
    wizard->btnDumpClick();
    wizard->btnGenerateClick();
    EXPECT_EQ(opened, file);
    EXPECT_EQ(submitted, file);
    wizard->btnBackClick();
    EXPECT_TRUE(wizard->btnPreview->isEnabled());
}

} // namespace
