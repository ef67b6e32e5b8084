// The main window and the navigator offscreen, on the installed kernel.
#include "admin/PageNames.h"
#include "admin/TdmMain.h"
#include "admin/TframeRepository.h"
#include "admin/TfrmLogin.h"
#include "admin/TfrmMain.h"
#include "admin/TfrmStructures.h"

#include "embedded/qt/NevdbDriver.h"
#include "embedded/session/Session.h"
#include "embedded/storage/DataDirectory.h"
#include "tests/support/KernelFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WidgetWaits.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {

using namespace nevral;
using test::childNamed;
using test::waitUntil;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::copyInstalledKernel(tmp.path() + "/data");
        qputenv("NEVRAL_DATA", (tmp.path() + "/data").toUtf8());
        nevdb::registerQtDriver();
        dm = std::make_unique<TdmMain>();
        main = std::make_unique<TfrmMain>(*dm);
        main->show();
        main->FormShow();
    }
    void TearDown() override {
        main.reset();
        dm.reset();
    }

    // The login dialog answered as the user would.
    void login(const QString &service, const QString &password, bool ok = true) {
        QTimer::singleShot(0, [&] {
            main->frmLogin->edtDatabaseService->setText(service);
            main->frmLogin->edtPassword->setText(password);
            ok ? main->frmLogin->accept() : main->frmLogin->reject();
        });
        main->actConnectExecute();
    }

    QStringList children(QTreeWidgetItem *node) {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out.append(node->child(i)->text(0));
        return out;
    }

    QTemporaryDir tmp;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmMain> main;
};

TEST_F(MainWindowTest, TheLoginConnectsAndTheNavigatorShowsItsRoots) {
    EXPECT_EQ(main->windowTitle(), "NEVRAL");
    EXPECT_FALSE(main->actGenerate->isEnabled());
    EXPECT_FALSE(main->actClosePage->isEnabled());
    EXPECT_FALSE(main->frmStructures->lboxCatalog->isEnabled());
    EXPECT_EQ(main->actConnect->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    login("ALPHA", "santovel", false); // cancelled: nothing changes
    EXPECT_FALSE(dm->SQLConnectionSantovel.isOpen());
    login("ALPHA", "santovel");
    EXPECT_TRUE(dm->SQLConnectionSantovel.isOpen());
    EXPECT_TRUE(main->actGenerate->isEnabled());
    EXPECT_TRUE(main->frmStructures->lboxCatalog->isEnabled());
    QTreeWidget *tree = main->frmStructures->tviewStructures;
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Snapshots");

    // Selecting a node loads its children in the background, once.
    tree->setCurrentItem(tree->topLevelItem(1));
    ASSERT_TRUE(waitUntil([&] { return tree->topLevelItem(1)->childCount() > 0; }));
    EXPECT_EQ(children(tree->topLevelItem(1)), (QStringList{"ALPHA", "BRAVO"}));
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    ASSERT_TRUE(waitUntil([&] { return tree->topLevelItem(1)->child(0)->childCount() > 0; }));
    EXPECT_EQ(children(tree->topLevelItem(1)->child(0)), QStringList{"BRAVO"});
    EXPECT_TRUE(main->frmStructures->actStart->isEnabled());

    // A wrong password afterwards: disconnected, and the status bar says why.
    login("ALPHA", "wrong");
    EXPECT_FALSE(dm->SQLConnectionSantovel.isOpen());
    EXPECT_FALSE(main->actGenerate->isEnabled());
    EXPECT_TRUE(main->statusBar()->currentMessage().startsWith("ORA-01017"))
        << main->statusBar()->currentMessage().toStdString();
}

TEST_F(MainWindowTest, PagesAreFoundByTheirNamesAndTheLastMatchWins) {
    login("ALPHA", "santovel");
    main->OpenCatalogPage(0);
    main->OpenCatalogPage(3);
    main->OpenCatalogPage(0); // the existing tab
    EXPECT_EQ(main->pageNames(), (QStringList{"Databases", "Application Servers"}));
    EXPECT_EQ(main->pcManager->currentIndex(), 0);
    EXPECT_TRUE(main->actClosePage->isEnabled());

    // Run Script never looks for a tab; its number is the count of tabs before it.
    main->pages.preview = [](const QString &) { return new QWidget; };
    main->actCloseAllExecute();
    main->OpenCatalogPage(1);
    main->actRunScriptExecute();
    main->actRunScriptExecute();
    EXPECT_EQ(main->pageNames(), (QStringList{"Apaches", "RunScript1", "RunScript2"}));
    EXPECT_EQ(findPage({"Group1", "FLow2", "Group1"}, "Group1"), 2);
    EXPECT_EQ(previewPageName("/tmp/SnapshotScript(1).sql"), "PreviewSnapshotScript1sql");
    main->actClosePageExecute();
    EXPECT_EQ(main->pcManager->count(), 2);
}

TEST_F(MainWindowTest, ACatalogPageWritesBackAndShowsARefusalInTheStatusBar) {
    login("ALPHA", "santovel");
    main->OpenCatalogPage(0);
    auto *page = qobject_cast<TframeRepository *>(main->pcManager->currentWidget());
    ASSERT_NE(page, nullptr);
    QTableView *grid = page->cxGridRepositoryDBTableView;
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Host Name");
    ASSERT_EQ(page->navigatorButtons.size(), 15);
    EXPECT_EQ(page->navigatorButtons[6]->toolTip(), "Insert");
    // Insert, fill, Post: a duplicate SID is refused and disappears.
    page->navigatorButtons[6]->trigger();
    CachedDataSet &sids = page->dataSet();
    const int row = sids.rowCount() - 1;
    for (const auto &[f, v] :
         {std::pair{"SID", "ALPHA"}, {"HOST_NAME", "h"}, {"IP", "1"}, {"SHORT_NAME", "A"}})
        sids.setValue(row, f, v);
    page->navigatorButtons[9]->trigger(); // Post
    EXPECT_EQ(sids.rowCount(), 2);
    EXPECT_TRUE(main->statusBar()->currentMessage().startsWith("ORA-00001"))
        << main->statusBar()->currentMessage().toStdString();
}

// The catalog page of Application Servers, with the grid's editor opened on a cell of the
// first row and `text` typed into it (not yet committed with Enter).
struct TypedCell {
    TframeRepository *page;
    QLineEdit *editor;
};

TypedCell typeInto(TfrmMain &main, int column, const QString &text) {
    main.OpenCatalogPage(3);
    auto *page = qobject_cast<TframeRepository *>(main.pcManager->currentWidget());
    QTableView *grid = page->cxGridRepositoryDBTableView;
    int at = -1;
    for (int c = 0; c < page->dataSet().columnCount(); ++c)
        if (page->dataSet().shownField(c).name == (column == 0 ? "HOST_NAME" : "PORT"))
            at = c;
    const QModelIndex cell = grid->model()->index(0, at);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    if (editor) {
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    return {page, editor};
}

QString managerHost(const QString &data) {
    nevdb::Session s(nevdb::DataDirectory(data), {"ALPHA", "SYSTEM", "manager", false, "test"});
    std::unique_ptr<nevdb::Prepared> p = s.execute("select host_name from merival.manager$");
    return p->next() ? p->value(0).toString() : QString();
}

TEST_F(MainWindowTest, InsertThenCancelLeavesThePageAsItWas) {
    login("ALPHA", "santovel");
    for (int index : {0, 1, 2, 3, 4, 5}) {
        main->OpenCatalogPage(index);
        auto *page = qobject_cast<TframeRepository *>(main->pcManager->currentWidget());
        const int before = page->dataSet().rowCount();
        page->navigatorButtons[6]->trigger();  // Insert
        page->navigatorButtons[10]->trigger(); // Cancel
        EXPECT_EQ(page->dataSet().rowCount(), before) << index;
        page->navigatorButtons[6]->trigger(); // and once more, with a value typed
        page->dataSet().setValue(page->dataSet().rowCount() - 1, page->dataSet().shownField(0).name,
                                 "x");
        page->navigatorButtons[10]->trigger();
        EXPECT_EQ(page->dataSet().rowCount(), before) << index;
    }
}

TEST_F(MainWindowTest, PostRefreshAndClosingTakeTheValueStillBeingTyped) {
    login("ALPHA", "santovel");
    const QString data = tmp.path() + "/data";
    TypedCell typed = typeInto(*main, 0, "typed-post");
    ASSERT_NE(typed.editor, nullptr);
    typed.page->navigatorButtons[9]->trigger(); // Post, the editor still open
    EXPECT_EQ(managerHost(data), "typed-post");

    typed = typeInto(*main, 0, "typed-refresh");
    typed.page->navigatorButtons[11]->trigger(); // Refresh
    EXPECT_EQ(managerHost(data), "typed-refresh");

    // Closing the page with an edited row not posted writes it, as leaving the row does.
    typed = typeInto(*main, 0, "typed-close");
    main->actClosePageExecute();
    EXPECT_EQ(managerHost(data), "typed-close");
}

TEST_F(MainWindowTest, ANumberColumnTakesOnlyANumber) {
    login("ALPHA", "santovel");
    const TypedCell typed = typeInto(*main, 1, "abc12x3");
    ASSERT_NE(typed.editor, nullptr);
    EXPECT_EQ(typed.editor->text(), "123");
}

TEST_F(MainWindowTest, AFailedSecondLoginClosesTheCatalogPagesOfTheFirst) {
    login("ALPHA", "santovel");
    main->OpenCatalogPage(3);
    auto *page = qobject_cast<TframeRepository *>(main->pcManager->currentWidget());
    CachedDataSet &managers = page->dataSet();
    login("ALPHA", "wrong");
    EXPECT_EQ(main->pcManager->count(), 0);
    EXPECT_TRUE(main->statusBar()->currentMessage().startsWith("ORA-01017"))
        << main->statusBar()->currentMessage().toStdString();
    // A post that cannot reach the database says so and keeps the change.
    const int row = managers.appendRow();
    managers.setValue(row, "HOST_NAME", "h");
    EXPECT_EQ(managers.post(), 1);
    EXPECT_TRUE(managers.isModified(row));
    EXPECT_TRUE(main->statusBar()->currentMessage().contains("MERIVAL.MANAGER$"))
        << main->statusBar()->currentMessage().toStdString();
}

} // namespace

namespace {

// Answers the next message box with `button` as soon as it shows.
void answerNextBox(QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [button] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                box->button(button)->click();
                return;
            }
        answerNextBox(button); // not shown yet
    });
}

} // namespace

TEST_F(MainWindowTest, TheNavigatorStartsStopsAndDeletesWhatIsSelected) {
    nevdb::DataDirectory dir(tmp.path() + "/data");
    for (const QString sid : {"ALPHA", "BRAVO"}) {
        nevdb::Session s(dir, {sid, "SYSTEM", "manager", false, "test"});
        s.execute("create user shop identified by shop");
        s.execute("create table shop.t (id number primary key)");
        s.commit();
    }
    {
        nevdb::Session s(dir, {"ALPHA", "SANTOVEL", "santovel", false, "test"});
        s.execute("begin santovel.create_table_flow('ALPHA', 'BRAVO', 'SHOP', 'T', 'TEST', "
                  "'SANTOVEL', 'SYSDATE + 1'); end;");
        s.commit();
    }
    auto flag = [&] {
        nevdb::Session s(dir, {"ALPHA", "SYSTEM", "manager", false, "test"});
        auto p =
            s.execute("select flow_flag_on_off from merival.flow$ where flow_category = 'TEST'");
        return p->next() ? p->value(0).toString() : QString("gone");
    };
    login("ALPHA", "santovel");
    QTreeWidget *tree = main->frmStructures->tviewStructures;
    // Down to the category TEST under Snapshots > ALPHA > BRAVO.
    QTreeWidgetItem *node = tree->topLevelItem(1);
    for (const QString next : {"ALPHA", "BRAVO", "TEST"}) {
        tree->setCurrentItem(node);
        ASSERT_TRUE(waitUntil([&] { return childNamed(node, next) != nullptr; }))
            << next.toStdString();
        node = childNamed(node, next);
    }
    tree->setCurrentItem(node);
    ASSERT_TRUE(waitUntil([&] { return node->childCount() == 1; }));

    main->frmStructures->actStop->trigger();
    ASSERT_TRUE(waitUntil([&] { return flag() == "0"; }));
    main->frmStructures->actStart->trigger();
    ASSERT_TRUE(waitUntil([&] { return flag() == "1"; }));

    answerNextBox(QMessageBox::Cancel);
    main->frmStructures->actDeleteItemExecute();
    EXPECT_EQ(flag(), "1");
    answerNextBox(QMessageBox::No); // delete and drop the target
    main->frmStructures->actDeleteItemExecute();
    EXPECT_EQ(flag(), "gone");
    EXPECT_EQ(tree->topLevelItemCount(), 3); // refreshed, collapsed
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
    nevdb::Session bravo(dir, {"BRAVO", "SYSTEM", "manager", false, "test"});
    auto left = bravo.execute("select count(*) from dba_tables where owner = 'SHOP'");
    ASSERT_TRUE(left->next());
    EXPECT_EQ(left->value(0).toInt(), 0);
}

TEST_F(MainWindowTest, RefreshKeepsTheOpenBranchesAndTheSelection) {
    login("ALPHA", "santovel");
    QTreeWidget *tree = main->frmStructures->tviewStructures;
    QTreeWidgetItem *node = tree->topLevelItem(1); // Snapshots
    for (const QString next : {"ALPHA", "BRAVO"}) {
        tree->setCurrentItem(node);
        ASSERT_TRUE(waitUntil([&] { return childNamed(node, next) != nullptr; }));
        node->setExpanded(true);
        node = childNamed(node, next);
    }
    tree->setCurrentItem(node); // BRAVO, its categories loaded
    ASSERT_TRUE(waitUntil([&] { return childNamed(node, "CATALOG") != nullptr; }));
    node->setExpanded(true);

    main->frmStructures->actRefresh->trigger();
    auto bravo = [&]() -> QTreeWidgetItem * {
        QTreeWidgetItem *alpha = childNamed(tree->topLevelItem(1), "ALPHA");
        return alpha ? childNamed(alpha, "BRAVO") : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return bravo() && childNamed(bravo(), "CATALOG"); }));
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(bravo()->parent()->isExpanded());
    EXPECT_TRUE(bravo()->isExpanded());
    EXPECT_EQ(tree->currentItem(), bravo());
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded()); // what was closed stays closed
}

TEST_F(MainWindowTest, TheNavigatorKeepsItsButtonsAfterTheWindowWasSqueezed) {
    main->resize(200, 300);
    QApplication::processEvents();
    main->showMaximized();
    main->resize(1600, 1000);
    QApplication::processEvents();
    auto *bar = main->frmStructures->findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(main->frmStructures->width(), bar->sizeHint().width());
}
