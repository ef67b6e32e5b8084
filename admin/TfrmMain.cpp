/*
 * Builds the main window's actions, menus, tool bar, tab page control and left-docked navigator,
 * then wires the navigator's callbacks and the pages factories to the methods that open tabs.
 * Every tab goes through showPage, which stores the page's name as the widget's object name, so
 * pageNames and findPage can find an open tab and bring it forward instead of opening a second
 * one. Closing goes through closePage, which lets a catalog page finish its edit before the tab
 * and widget are deleted. Tab changes and the connection's openChanged signal call updateActions,
 * so Generate follows the connection and Close Page follows the tab count.
 */
#include "TfrmMain.h"

#include "PageNames.h"
#include "TdmMain.h"
#include "TframePreview.h"
#include "TframeRepository.h"
#include "TfrmLogin.h"
#include "TfrmStructures.h"
#include "flows/TframeFlow.h"
#include "flows/TframeGroup.h"
#include "wizards/TdmStructureMView.h"
#include "wizards/TdmStructureSnap.h"
#include "wizards/TfrmStructureMView.h"
#include "wizards/TfrmStructureSnap.h"

#include "common/Errors.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

namespace nevral {

namespace {
// The About window: borderless and black; a click closes it.
class AboutWindow : public QLabel {
public:
    // A parentless frameless dialog window. WA_DeleteOnClose frees it when a click closes it, so
    // actAboutExecute can make a new one each time without keeping a pointer.
    AboutWindow() : QLabel(nullptr, Qt::FramelessWindowHint | Qt::Dialog) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(507, 284);
        setStyleSheet(QStringLiteral("background: black; color: white;"));
        setAlignment(Qt::AlignCenter);
        setText(QStringLiteral("<h1>NEVRAL</h1><p>Replication between Oracle databases</p>"));
    }

protected:
    void mousePressEvent(QMouseEvent *) override { close(); }
};

QIcon connectPicture(const QWidget *w, bool connected) {
    // picture 3 after a successful login, 0 otherwise
    return w->style()->standardIcon(connected ? QStyle::SP_DialogYesButton
                                              : QStyle::SP_DialogNoButton);
}
} // namespace

// The data module is held by reference for the window's whole life. Both wizards stay null until
// Generate first asks for one.
TfrmMain::TfrmMain(TdmMain &dm, QWidget *parent) : QMainWindow(parent), dm_(dm) {
    setWindowTitle(QStringLiteral("NEVRAL"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Each action is owned by the window. An empty hint leaves the tooltip and status tip unset,
    // as for Exit, Close All and About, and the default empty key sequence gives no shortcut.
    auto action = [this](const char *caption, const char *hint, const QKeySequence &keys = {}) {
        auto *a = new QAction(QString::fromLatin1(caption), this);
        if (*hint) {
            a->setToolTip(QString::fromLatin1(hint));
            a->setStatusTip(QString::fromLatin1(hint));
        }
        a->setShortcut(keys);
        return a;
    };
    actConnect = action("&Open Connect", "Open Connect", QKeySequence(Qt::CTRL | Qt::Key_O));
    actConnect->setIcon(connectPicture(this, false));
    actGenerate = action("Generate", "Generate", QKeySequence(Qt::CTRL | Qt::Key_G));
    actGenerate->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    actRunScript = action("&Run Script", "Run Script");
    actViewPalette = action("View Palette", "View Palette");
    actExit = action("&Exit", "");
    actClosePage = action("&Close Page", "Close Page", QKeySequence(Qt::CTRL | Qt::Key_F4));
    actClosePage->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    actCloseAll = action("Close &All", "");
    actAbout = action("About", "");

    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addActions({actConnect, actGenerate, actRunScript, actViewPalette});
    options->addSeparator();
    options->addAction(actExit);
    QMenu *pageControl = menuBar()->addMenu(QStringLiteral("&Page Control"));
    pageControl->addActions({actClosePage, actCloseAll});
    // The About menu entry is an action of its own, connected straight to actAboutExecute.
    // actAbout itself is placed in no menu or tool bar.
    QAction *about = menuBar()->addAction(QStringLiteral("&About"));
    connect(about, &QAction::triggered, this, &TfrmMain::actAboutExecute);
    QToolBar *bar = addToolBar(QStringLiteral("ActionToolBarMain"));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addActions({actConnect, actGenerate, actClosePage});

    pcManager = new QTabWidget;
    pcManager->setTabsClosable(true);
    pcManager->setUsesScrollButtons(true);
    pcManager->setDocumentMode(true);
    setCentralWidget(pcManager);
    // A tab's close button goes through closePage, like the Close Page action, so a catalog page's
    // edit is finished there too.
    connect(pcManager, &QTabWidget::tabCloseRequested, this, [this](int i) { closePage(i); });

    frmLogin = new TfrmLogin(this);
    // Made without a parent; setWidget on the dock below reparents it.
    frmStructures = new TfrmStructures(dm_);
    frmReplicationType = new TfrmReplicationType(this);
    pDockLeft = new QDockWidget(QStringLiteral("Structures"), this);
    pDockLeft->setObjectName(QStringLiteral("pDockLeft"));
    pDockLeft->setWidget(frmStructures);
    pDockLeft->setAllowedAreas(Qt::LeftDockWidgetArea);
    pDockLeft->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                           QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, pDockLeft);
    // Gives the dock a starting width of 250 pixels. The navigator's own minimum width can still
    // make it wider.
    resizeDocks({pDockLeft}, {250}, Qt::Horizontal);

    // The navigator only calls these callbacks. Each forwards to the matching Open method, which
    // reuses a tab that already has the same name.
    frmStructures->openGroupPage = [this](qint64 g, const QString &c) { OpenGroupPage(g, c); };
    frmStructures->openSnapshotFlowPage = [this](qint64 f) { OpenSnapshotFlowPage(f); };
    frmStructures->openMViewFlowPage = [this](qint64 f) { OpenMViewFlowPage(f); };
    frmStructures->openCatalogPage = [this](int i) { OpenCatalogPage(i); };
    frmStructures->reportFailure = [this](const QString &m) { tell(m); };
    // Failures the data module reports without a dialog show in the status bar only.
    connect(&dm_, &TdmMain::silentFailure, this, &TfrmMain::tell);

    connect(actConnect, &QAction::triggered, this, &TfrmMain::actConnectExecute);
    connect(actGenerate, &QAction::triggered, this, &TfrmMain::actGenerateExecute);
    connect(actRunScript, &QAction::triggered, this, &TfrmMain::actRunScriptExecute);
    connect(actViewPalette, &QAction::triggered, this, &TfrmMain::actViewPaletteExecute);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(actClosePage, &QAction::triggered, this, &TfrmMain::actClosePageExecute);
    connect(actCloseAll, &QAction::triggered, this, &TfrmMain::actCloseAllExecute);
    connect(actAbout, &QAction::triggered, this, &TfrmMain::actAboutExecute);
    // Generate is enabled only while the repository connection is open, so the actions are
    // refreshed whenever it opens or closes.
    connect(&dm_.SQLConnectionSantovel, &RepositoryConnection::openChanged, this,
            &TfrmMain::updateActions);
    // Calling statusBar creates the bar now, so tips and messages have somewhere to show before
    // the first tell.
    statusBar();
    // The script preview of this program; the wizards show their scripts in it.
    pages.preview = [this](const QString &) {
        auto *frame = new TframePreview;
        // The frame looks its tab up by pointer each time because its index shifts as other tabs
        // close. Once it is no longer in the control, it does nothing.
        frame->setCaption = [this, frame](const QString &caption) {
            if (const int at = pcManager->indexOf(frame); at >= 0)
                pcManager->setTabText(at, caption);
        };
        return frame;
    };
    pages.loadPreview = [this](QWidget *page, const QString &file) {
        // Only a TframePreview is loaded. A load error is shown in a dialog, and the tab stays
        // open.
        if (auto *frame = qobject_cast<TframePreview *>(page)) {
            try {
                frame->LoadFile(file);
            } catch (const NevralError &e) {
                QMessageBox::critical(this, QStringLiteral("Error"), e.message());
            }
        }
    };
    // The flow and group pages; a page that cannot be opened is not left behind.
    pages.snapshotFlow = [this](qint64 flow, QString *caption) -> QWidget * {
        // If OpenFlow throws, the unique_ptr deletes the page, so openFlowPage's catch finds no
        // half-made tab. release hands the page over only after the flow opened.
        auto page = std::make_unique<TframeSnap>(dm_.SQLConnectionSantovel);
        page->OpenFlow(flow);
        *caption = page->FlowCaption;
        return page.release();
    };
    pages.mviewFlow = [this](qint64 flow, QString *caption) -> QWidget * {
        auto page = std::make_unique<TframeMView>(dm_.SQLConnectionSantovel);
        page->OpenFlow(flow);
        *caption = page->FlowCaption;
        return page.release();
    };
    // The caption out-parameter is left untouched: the group tab's caption is the navigator node's
    // text, passed to OpenGroupPage.
    pages.group = [this](qint64 group, QString *) -> QWidget * {
        auto page = std::make_unique<TframeGroup>(dm_.SQLConnectionSantovel);
        page->OpenGroup(group);
        return page.release();
    };
    // The snapshot wizard, made on first use and kept; its script opens in a preview tab.
    pages.generate = [this](int type) {
        // Any type other than 0 opens the materialized-view wizard.
        if (type != 0)
            return openMViewWizard();
        // The data module and wizard are built once. If DataModuleCreate throws, the module is
        // deleted and nothing is kept, so the next Generate tries again.
        if (!frmStructureSnap) {
            auto *snap = new TdmStructureSnap(dm_.SQLConnectionSantovel, this);
            try {
                snap->DataModuleCreate();
            } catch (const NevralError &e) {
                delete snap;
                QMessageBox::critical(this, QStringLiteral("Error"), e.message());
                return;
            }
            dmStructureSnap_ = snap;
            frmStructureSnap = new TfrmStructureSnap(*snap, this);
            // The wizard's script file opens in a preview tab, or reuses the tab already showing
            // that file.
            frmStructureSnap->openScript = [this](const QString &file) { OpenPreviewPage(file); };
            frmStructureSnap->FormCreate();
        }
        frmStructureSnap->exec();
    };
    // Sets the actions' first state: no tab and, unless the connection is already open, no
    // Generate.
    updateActions();
}

// The materialized-view wizard, made on first use and kept with its one record.
void TfrmMain::openMViewWizard() {
    // Same path as the snapshot wizard. A failed DataModuleCreate deletes the module and leaves
    // frmStructureMView null, so the next Generate retries.
    if (!frmStructureMView) {
        auto *mview = new TdmStructureMView(dm_.SQLConnectionSantovel, this);
        try {
            mview->DataModuleCreate();
        } catch (const NevralError &e) {
            delete mview;
            QMessageBox::critical(this, QStringLiteral("Error"), e.message());
            return;
        }
        frmStructureMView = new TfrmStructureMView(*mview, this);
        frmStructureMView->openScript = [this](const QString &file) { OpenPreviewPage(file); };
        frmStructureMView->FormCreate();
    }
    // Runs before every showing, not just the first, so a reused wizard refreshes its buttons each
    // time.
    frmStructureMView->UpdateButtons();
    frmStructureMView->exec();
}

// Replaces any earlier status message. The message stays until another one replaces it or
// clearMessage runs.
void TfrmMain::tell(const QString &message) {
    statusBar()->showMessage(message);
}

void TfrmMain::updateActions() {
    actGenerate->setEnabled(dm_.SQLConnectionSantovel.isOpen());
    actClosePage->setEnabled(pcManager->count() > 0);
}

// Shows the navigator docked at the left and closes the connection. The window therefore starts
// with Generate disabled, whatever state the connection had.
void TfrmMain::FormShow() {
    actViewPaletteExecute();
    actViewPaletteExecute();
    dm_.SQLConnectionSantovel.close(); // the program starts disconnected
    updateActions();
}

void TfrmMain::actConnectExecute() {
    if (frmLogin->exec() != QDialog::Accepted)
        return; // nothing changes, not even an open connection
    // Connect gives an empty optional on success and the failure message otherwise. On success the
    // status bar is cleared and the navigator tree reloads from the new connection.
    const std::optional<QString> failure =
        dm_.Connect(frmLogin->edtDatabaseService->text(), frmLogin->edtPassword->text());
    actConnect->setIcon(connectPicture(this, !failure));
    if (!failure) {
        statusBar()->clearMessage();
        frmStructures->actRefreshExecute();
    } else {
        // The connection is closed now: the catalog pages on it go, their data sets too,
        // rather than taking edits that cannot be written (the message stays in the bar).
        for (int i = pcManager->count() - 1; i >= 0; --i)
            if (auto *catalog = qobject_cast<TframeRepository *>(pcManager->widget(i))) {
                catalog->dataSet().close();
                QWidget *page = pcManager->widget(i);
                pcManager->removeTab(i);
                delete page;
            }
    }
    updateActions();
}

void TfrmMain::actGenerateExecute() {
    // Needs an open connection and an accepted type dialog. The dialog's index, 0 or 1, goes to
    // pages.generate.
    if (!dm_.SQLConnectionSantovel.isOpen() || frmReplicationType->exec() != QDialog::Accepted)
        return;
    if (pages.generate)
        pages.generate(frmReplicationType->selectedIndex());
}

QStringList TfrmMain::pageNames() const {
    QStringList names;
    for (int i = 0; i < pcManager->count(); ++i) {
        const QString name = pcManager->widget(i)->objectName();
        names.append(name.isEmpty() ? pcManager->tabText(i) : name); // a catalog page by caption
    }
    return names;
}

// The name becomes the widget's object name, which pageNames reads to find the tab again, and an
// empty caption uses the name as tab text. Picture 1 gives an open-folder icon, 6 a file icon, any
// other non-negative value a link icon, and a negative one no icon. A group passes 1, a snapshot
// flow 6 and a materialized-view flow 8.
void TfrmMain::showPage(QWidget *page, const QString &name, const QString &caption, int picture) {
    page->setObjectName(name);
    page->setAutoFillBackground(true);
    const int at = pcManager->addTab(page, caption.isEmpty() ? name : caption);
    if (picture >= 0)
        pcManager->setTabIcon(
            at, frmStructures->style()->standardIcon(picture == 1   ? QStyle::SP_DirOpenIcon
                                                     : picture == 6 ? QStyle::SP_FileIcon
                                                                    : QStyle::SP_FileLinkIcon));
    pcManager->setCurrentIndex(at);
    updateActions();
}

// An open tab with the same group name is brought forward rather than opened twice.
void TfrmMain::OpenGroupPage(qint64 group, const QString &caption) {
    const QString name = groupPageName(group);
    if (const int at = findPage(pageNames(), name); at >= 0) {
        pcManager->setCurrentIndex(at);
        return;
    }
    if (!pages.group) {
        tell(QStringLiteral("The group page is not part of this build yet."));
        return;
    }
    try {
        QString ignored;
        // The navigator's node text becomes the tab's caption; the factory's caption is discarded.
        showPage(pages.group(group, &ignored), name, caption, 1);
    } catch (const NevralError &e) {
        QMessageBox::critical(this, QStringLiteral("Error"), e.message());
    }
}

void TfrmMain::openFlowPage(qint64 flow, bool snapshot) {
    const QString name = flowPageName(flow);
    if (const int at = findPage(pageNames(), name); at >= 0) {
        pcManager->setCurrentIndex(at);
        return;
    }
    // A reference to whichever factory applies. An empty std::function means that page kind is
    // unavailable, and only a status message is shown.
    const auto &factory = snapshot ? pages.snapshotFlow : pages.mviewFlow;
    if (!factory) {
        tell(QStringLiteral("The flow page is not part of this build yet."));
        return;
    }
    try {
        QString caption;
        // If the factory throws, its unique_ptr has already deleted the page, and nothing was
        // added to the tab control.
        QWidget *page = factory(flow, &caption);
        showPage(page, name, caption, snapshot ? 6 : 8);
    } catch (const NevralError &e) {
        QMessageBox::critical(this, QStringLiteral("Error"), e.message());
    }
}

void TfrmMain::OpenSnapshotFlowPage(qint64 flow) {
    openFlowPage(flow, true);
}

void TfrmMain::OpenMViewFlowPage(qint64 flow) {
    openFlowPage(flow, false);
}

// Catalog pages have no object name, so they are found by caption, which pageNames returns in
// place of the empty name.
void TfrmMain::OpenCatalogPage(int index) {
    if (index < 0 || index >= catalogCaptions().size())
        return;
    const QString caption = catalogCaptions()[index];
    if (const int at = findPage(pageNames(), caption); at >= 0) {
        pcManager->setCurrentIndex(at); // shown without reading its rows again
        return;
    }
    // Closed and reopened so a newly opened page reads fresh rows. A failure leaves no tab.
    CachedDataSet *set = dm_.catalog()[index];
    try {
        set->close();
        set->open();
    } catch (const NevralError &e) {
        QMessageBox::critical(this, QStringLiteral("Error"), e.message());
        return;
    }
    // The empty name keeps the object name empty, which is what makes pageNames report this tab's
    // caption. The page gets no icon.
    showPage(TframeRepository::create(index, dm_.catalog()), QString(), caption, -1);
}

void TfrmMain::OpenPreviewPage(const QString &file) {
    // One tab per file: opening the same file again reuses its tab and loads the file into it once
    // more.
    const QString name = previewPageName(file);
    int at = findPage(pageNames(), name);
    if (at < 0) {
        if (!pages.preview) {
            tell(QStringLiteral("The script preview is not part of this build yet."));
            return;
        }
        showPage(pages.preview(file), name, QString(), -1);
        // showPage makes the new tab current, so currentIndex is its index.
        at = pcManager->currentIndex();
    }
    pcManager->setCurrentIndex(at);
    if (pages.loadPreview)
        pages.loadPreview(pcManager->widget(at), file); // also when the tab existed
}

void TfrmMain::actRunScriptExecute() {
    // Always adds a new tab, since no existing page is looked up. The name is built from the tab
    // count before adding, e.g. 3 when three tabs are open.
    const QString name = runScriptPageName(pcManager->count());
    if (!pages.preview) {
        tell(QStringLiteral("The script preview is not part of this build yet."));
        return;
    }
    showPage(pages.preview(QString()), name, QString(), -1);
}

// Docks the navigator back at the left and shows it, also after it was floated or closed with its
// title-bar button.
void TfrmMain::actViewPaletteExecute() {
    if (pDockLeft->isFloating())
        pDockLeft->setFloating(false);
    addDockWidget(Qt::LeftDockWidgetArea, pDockLeft);
    pDockLeft->show();
}

void TfrmMain::actClosePageExecute() {
    closePage(pcManager->currentIndex());
}

// An out-of-range index, such as -1 from currentIndex with no tabs, gives a null widget and
// returns without change.
void TfrmMain::closePage(int at) {
    QWidget *page = pcManager->widget(at);
    if (!page)
        return;
    // A catalog page's edit is written back as leaving its row would.
    if (auto *catalog = qobject_cast<TframeRepository *>(page))
        catalog->finishEditing();
    // removeTab does not delete the widget, so the page is deleted explicitly afterwards.
    pcManager->removeTab(at);
    delete page;
    updateActions();
}

void TfrmMain::actCloseAllExecute() {
    // Each pass closes the current tab the same way a single close does. The count falls by one
    // each time, so the loop ends.
    while (pcManager->count() > 0)
        actClosePageExecute();
}

void TfrmMain::actAboutExecute() {
    // A new About window each time. It is centred on the screen holding the main window and
    // deletes itself when closed.
    auto *about = new AboutWindow;
    if (QScreen *screen = this->screen())
        about->move(screen->geometry().center() - about->rect().center());
    about->show();
}

} // namespace nevral
