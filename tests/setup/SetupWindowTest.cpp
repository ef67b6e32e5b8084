// The wizard's window on two fresh embedded databases: its field rules, the walks of the
// actions, the step chains with the page locked while a step runs, a whole installation and
// removal through its buttons, and the tablespace script window.
#include "setup/ui/TfrmSetup.h"
#include "setup/ui/TfrmTablespaces.h"
#include "setup/ui/TfrmWorking.h"

#include "embedded/qt/NevdbDriver.h"
#include "tests/kernel/FakeManager.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace nevral::setup;

class SetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("NEVRAL_DATA", dir.path().toUtf8());
        nevral::test::createTwoDatabases(dir.path());
        SetupDialogs d;
        d.error = [this](QWidget *, const QString &m) { errors << m; };
        d.warning = [this](QWidget *, const QString &m) { errors << m; };
        d.information = [this](QWidget *, const QString &m) { informed << m; };
        d.question = [this](QWidget *, const QString &q) {
            asked << q;
            return answer;
        };
        // Each run of a script notes whether the page was locked and the working window up.
        auto runner = [this, real = ProcessRunner()](const ScriptRun &run) {
            if (window)
                locked << (!window->btnExit->isEnabled() &&
                           window->findChild<TfrmWorking *>() != nullptr);
            real(run);
        };
        window = std::make_unique<TfrmSetup>(dm, runner, d, QStringLiteral(NEVRAL_BIN_DIR));
        window->FormCreate();
        window->show();
    }
    void TearDown() override { window.reset(); }

    void type(QLineEdit *e, const QString &text) {
        e->clear();
        QTest::keyClicks(e, text);
    }
    void next() {
        ASSERT_TRUE(window->btnNext->isEnabled()) << "on page " << window->currentPage();
        window->btnNext->click();
    }
    // Welcome, Main Database as SYS on `main`, and the action on page 2.
    void choose(const QString &main, QRadioButton *TfrmSetup::*action) {
        next();
        type(window->edtFirstSYSPassword, "change_on_install");
        type(window->edtFirstService, main);
        next();
        ASSERT_EQ(window->currentPage(), WhatDoYouWant) << errors.join('\n').toStdString();
        QRadioButton *r = window.get()->*action;
        ASSERT_TRUE(r->isEnabled()) << r->text().toStdString();
        r->click();
    }
    void secondary(const QString &sid) {
        next();
        ASSERT_EQ(window->currentPage(), SecondaryDatabase);
        type(window->edtSecondSYSPassword, "change_on_install");
        type(window->edtSecondService, sid);
        next();
    }
    QStringList rows(const QString &sid, const QString &sql) {
        QSqlDatabase db = QSqlDatabase::addDatabase("NEVDB", "check");
        QStringList all;
        {
            db.setDatabaseName(sid);
            db.setUserName("SYSTEM");
            db.setPassword("manager");
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            while (q.next())
                all << q.value(0).toString();
        }
        db = {};
        QSqlDatabase::removeDatabase("check");
        return all;
    }
    // With SCREENSHOTS=folder (under xvfb-run), the window as the user sees it.
    static void picture(QWidget *w, const QString &name) {
        if (qEnvironmentVariableIsSet("SCREENSHOTS"))
            w->grab().save(qEnvironmentVariable("SCREENSHOTS") + "/" + name + ".png");
    }
    QList<bool> enabled(const QList<QWidget *> &widgets) {
        QList<bool> all;
        for (QWidget *w : widgets)
            all << w->isEnabled();
        return all;
    }

    QTemporaryDir dir;
    struct Driver {
        Driver() { nevdb::registerQtDriver(); } // before the data module's connections
    } driver;
    TdmSetup dm;
    std::unique_ptr<TfrmSetup> window;
    QStringList errors, informed, asked;
    QList<bool> locked;
    bool answer = true;
};

TEST_F(SetupWindowTest, FieldRulesAndTheWayBack) {
    EXPECT_EQ(window->windowTitle(), "NEVRAL Setup");
    EXPECT_EQ(window->currentPage(), Welcome);
    EXPECT_FALSE(window->btnBack->isEnabled());
    next();
    EXPECT_FALSE(window->btnNext->isEnabled());
    type(window->edtFirstService, "orclprod"); // typed in lower case, held in upper
    EXPECT_EQ(window->edtFirstService->text(), "ORCLPROD");
    EXPECT_EQ(window->edtFirstAlias->text(), "ORC");
    type(window->edtFirstAlias, "XYZ");
    EXPECT_FALSE(window->btnNext->isEnabled()); // no password yet
    type(window->edtFirstSYSPassword, "wrong");
    EXPECT_EQ(window->edtFirstAlias->text(), "XYZ");
    // A service that cannot be reached: the driver's message, and the page stays.
    next();
    EXPECT_EQ(window->currentPage(), MainDatabase);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("ORA-")) << errors.first().toStdString();
    type(window->edtFirstService, "ALPHA");
    EXPECT_EQ(window->edtFirstAlias->text(), "ALP");
    next();
    EXPECT_EQ(window->currentPage(), MainDatabase); // wrong password
    type(window->edtFirstSYSPassword, "change_on_install");
    next();
    ASSERT_EQ(window->currentPage(), WhatDoYouWant);
    // A database without the kernel offers a first installation and a stand-by kernel.
    EXPECT_EQ(enabled({window->rbtnInstallSimpleDemo, window->rbtnRemoveSimpleDemo,
                       window->rbtnAddKernel, window->rbtnRemoveKernel,
                       window->rbtnAddKernelStandby, window->rbtnRemoveKernelStandby}),
              (QList<bool>{true, false, false, false, true, false}));
    EXPECT_FALSE(window->btnNext->isEnabled());
    window->rbtnAddKernelStandby->click();
    next();
    ASSERT_EQ(window->currentPage(), RequirementsPage); // the stand-by skips the secondary
    EXPECT_FALSE(window->btnCheckSecondDatabase->isEnabled());
    EXPECT_FALSE(window->edtSecondIP->isEnabled());
    EXPECT_EQ(window->imgFirstTablespacesStatus->property("status").toString(), "untested");
    // A failing check says why in the help memo.
    window->edtFirstPort->setText("1");
    window->btnCheckFirstDatabase->click();
    EXPECT_EQ(window->imgFirstTablespacesStatus->property("status").toString(), "passed");
    EXPECT_EQ(window->imgFirstApplicationServerStatus->property("status").toString(), "failed");
    EXPECT_TRUE(window->mmHelp->toPlainText().contains("Application Server"));
    EXPECT_FALSE(window->btnNext->isEnabled());
    // Back lands on page 2 without its entry: the choice stays.
    window->btnBack->click();
    EXPECT_EQ(window->currentPage(), WhatDoYouWant);
    EXPECT_TRUE(window->rbtnAddKernelStandby->isChecked());
    EXPECT_TRUE(window->btnNext->isEnabled());

    // The web fields: the DAD name re-derives the URL root from the host name.
    window->edtApacheURL->setText("http://typed/by/hand");
    window->edtApacheHostName->setText("web");
    window->edtApacheDAD->setText("mydad");
    EXPECT_EQ(window->edtApacheURL->text(), "http://web/pls");
    EXPECT_EQ(window->lblApacheStart->text(), "http://web/pls/mydad/startnevral");
    EXPECT_EQ(window->lblWAPStart->text(), "http://web/pls/mydad/zelw.menu");

    // Closing asks first; No keeps the window.
    answer = false;
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(asked, QStringList{"Do you realy want to exit?"});
}

TEST_F(SetupWindowTest, InstallAndRemoveTheDemoThroughTheButtons) {
    FakeManager manager;
    choose("ALPHA", &TfrmSetup::rbtnInstallSimpleDemo);
    secondary("BRAVO");
    ASSERT_EQ(window->currentPage(), RequirementsPage) << errors.join('\n').toStdString();
    for (QLineEdit *e : {window->edtFirstIP, window->edtSecondIP})
        e->setText("127.0.0.1");
    for (QLineEdit *e : {window->edtFirstPort, window->edtSecondPort})
        e->setText(QString::number(manager.port));
    window->btnCheckFirstDatabase->click();
    EXPECT_FALSE(window->btnNext->isEnabled()); // the secondary is not checked yet
    window->btnCheckSecondDatabase->click();
    // The fixture's databases keep the engine's default open_links (4).
    EXPECT_EQ(window->imgSecondParametersStatus->property("status").toString(), "failed");
    EXPECT_EQ(window->imgSecondApplicationServerStatus->property("status").toString(), "passed");
    for (const QString sid : {"ALPHA", "BRAVO"}) {
        QSqlDatabase db =
            sid == "ALPHA" ? dm.CRSQLConnectionFirstDB() : dm.CRSQLConnectionSecondDB();
        dm.ExecuteStatement(db, "alter system set open_links = 20");
    }
    window->btnCheckFirstDatabase->click();
    window->btnCheckSecondDatabase->click();
    picture(window.get(), "setup-requirements");
    next();

    ASSERT_EQ(window->currentPage(), CreateUsers);
    EXPECT_FALSE(window->btnCreateUsers->isEnabled());
    const QList<QLineEdit *> passwords{
        window->edtMERIVALPassword,  window->edtConfirmMERIVALPassword,
        window->edtSANTOVELPassword, window->edtConfirmSANTOVELPassword,
        window->edtKOLMBARPassword,  window->edtConfirmKOLMBARPassword,
        window->edtBASTREGOPassword, window->edtConfirmBASTREGOPassword};
    const QStringList typed{"merival", "Merival", "santovel", "santovel",
                            "kolmbar", "kolmbar", "bastrego", "bastrego"};
    for (int i = 0; i < passwords.size(); ++i)
        type(passwords.at(i), typed.at(i));
    EXPECT_FALSE(window->btnCreateUsers->isEnabled()); // differ in letter case only
    type(window->edtConfirmMERIVALPassword, "merival");
    EXPECT_TRUE(window->btnCreateUsers->isEnabled());
    window->btnCreateUsers->click();
    EXPECT_TRUE(window->btnNext->isEnabled()) << errors.join('\n').toStdString();
    EXPECT_TRUE(window->btnCreateUsers->isEnabled()); // it may be pressed again
    next();

    // Each chain: only the first step on entry, each completed step hands on.
    ASSERT_EQ(window->currentPage(), DatabaseLinks);
    EXPECT_EQ(
        enabled({window->btnCreateDatabaseLinks, window->btnTestDatabaseLinks, window->btnNext}),
        (QList<bool>{true, false, false}));
    window->btnCreateDatabaseLinks->click();
    EXPECT_EQ(enabled({window->btnCreateDatabaseLinks, window->btnTestDatabaseLinks}),
              (QList<bool>{false, true}));
    window->btnTestDatabaseLinks->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    next();
    ASSERT_EQ(window->currentPage(), Schemas);
    for (QPushButton *b :
         {window->btnPrepareSYS, window->btnCreateMERIVALSchema, window->btnCreateSANTOVELSchema,
          window->btnCreateKOLMBARSchema, window->btnCreateBASTREGOSchema}) {
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        b->click();
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(window->btnExit->isEnabled()); // unlocked again
    }
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_FALSE(locked.isEmpty());
    EXPECT_FALSE(locked.contains(false)); // every script ran with the page locked
    next();
    ASSERT_EQ(window->currentPage(), ReplicationStructure);
    window->btnPrepareReplicationStructure->click();
    window->btnCreateReplicationStructure->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(window->btnCreateReplicationStructure->isEnabled());
    ASSERT_EQ(informed.size(), 1);
    EXPECT_TRUE(informed.first().startsWith("Script submited to sqlplus successful"));
    next();

    ASSERT_EQ(window->currentPage(), Configurations);
    EXPECT_EQ(window->dbcbxSIDS->currentText(), "ALPHA");
    EXPECT_FALSE(window->btnApacheApply->isEnabled());
    window->edtApacheHostName->setText("web");
    window->edtApacheIP->setText("10.0.0.9");
    window->btnApacheApply->click();
    next();
    EXPECT_EQ(window->currentPage(), StartNevral);
    EXPECT_FALSE(window->btnNext->isEnabled());

    // What the set now is, in both catalogs.
    for (const QString sid : {"ALPHA", "BRAVO"}) {
        EXPECT_EQ(rows(sid, "select sid || ' ' || short_name from merival.sid$ order by 1"),
                  (QStringList{"ALPHA ALP", "BRAVO BRA"}));
        EXPECT_EQ(rows(sid, "select sid || ' ' || mid# from merival.service$ order by 1"),
                  (QStringList{"ALPHA 1", "BRAVO 1"}));
    }
    EXPECT_EQ(rows("ALPHA", "select http# || ' ' || host_name || ' ' || ip from merival.http$"),
              QStringList{"1 web 10.0.0.9"});
    EXPECT_EQ(rows("ALPHA", "select sid || ' ' || dad_name || ' ' || descriptor_name from "
                            "merival.dad$"),
              QStringList{"ALPHA orvante Shareware"});
    EXPECT_GT(rows("BRAVO", "select count(*) from merival.flow$").value(0).toInt(), 0);

    // Other Action: the welcome page, the fields still filled; then the removal.
    window->btnOtherAction->click();
    EXPECT_EQ(window->currentPage(), Welcome);
    EXPECT_EQ(window->edtFirstService->text(), "ALPHA");
    next();
    next();
    ASSERT_EQ(window->currentPage(), WhatDoYouWant);
    EXPECT_EQ(enabled({window->rbtnInstallSimpleDemo, window->rbtnRemoveSimpleDemo,
                       window->rbtnAddKernel, window->rbtnRemoveKernel,
                       window->rbtnAddKernelStandby, window->rbtnRemoveKernelStandby}),
              (QList<bool>{false, true, true, true, false, false}));
    window->rbtnRemoveSimpleDemo->click();
    next();
    next();
    ASSERT_EQ(window->currentPage(), RemoveSchemas);
    for (QPushButton *b :
         {window->btnRemoveReplication, window->btnRemoveMerival, window->btnRemoveSantovel,
          window->btnRemoveKolmbar, window->btnRemoveBastrego}) {
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        b->click();
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
    EXPECT_TRUE(window->btnOtherAction->isEnabled());
    EXPECT_FALSE(window->btnNext->isEnabled());
    for (const QString sid : {"ALPHA", "BRAVO"})
        EXPECT_EQ(rows(sid, "select count(*) from dba_users where username in ('MERIVAL', "
                            "'SANTOVEL', 'KOLMBAR', 'BASTREGO')"),
                  QStringList{"0"});
    // Removing a schema that is gone: the database's message, the page unlocked again.
    window->btnRemoveBastrego->setEnabled(true);
    window->btnRemoveBastrego->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("ORA-01918")) << errors.first().toStdString();
    EXPECT_TRUE(window->btnExit->isEnabled());
    EXPECT_EQ(window->findChild<TfrmWorking *>(), nullptr);
}

TEST_F(SetupWindowTest, TheTablespaceScriptIsRestoredAndSubmittedWithTheFieldsOfItsDatabase) {
    TfrmTablespaces &t = *window->tablespaces();
    QStringList launched;
    t.setLauncher([&](const QString &commandLine) { launched << commandLine; });
    t.show();
    picture(&t, "setup-tablespaces");
    const QStringList lines = t.mmScript->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 6 * 8 + 5);
    EXPECT_EQ(lines.at(2), "'C:\\oracle\\oradata\\VELDAR\\DATA_SMALL_01.DBF' SIZE 5 M ");
    EXPECT_EQ(lines.last(), "EXTENT MANAGEMENT LOCAL UNIFORM SIZE 160 M;");
    t.mmScript->setPlainText("create tablespace data_small datafile 'x.dbf' size 1 m;");
    t.xpButton3->click();
    EXPECT_EQ(t.mmScript->toPlainText().split('\n'), lines);

    auto written = [&] {
        QFile f(t.scriptFile());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        return QString::fromUtf8(f.readAll()).split('\n');
    };
    // Never filled: the connect line with an empty password and SID.
    t.xpButton2->click();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched.first().endsWith("/nolog @\"" + t.scriptFile() + "\""));
    EXPECT_EQ(written().first(), "conn sys/@ as sysdba;");
    window->edtFirstSYSPassword->setText("secret");
    window->edtFirstService->setText("ALPHA");
    t.mmScript->clear();
    t.xpButton1->click();
    EXPECT_EQ(written(), (QStringList{"conn sys/secret@ALPHA as sysdba;", ""}));
}

} // namespace
