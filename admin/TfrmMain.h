#pragma once

// The administration program's main window "NEVRAL": the actions in a menu bar and a tool
// bar, the navigator docked at the left, and the page control in which every opened item
// gets a tab of its own.

#include <QMainWindow>
#include <functional>

class QAction;
class QDockWidget;
class QTabWidget;

namespace nevral {

class TdmMain;
class TfrmLogin;
class TfrmReplicationType;
class TfrmStructureSnap;
class TfrmStructureMView;
class TdmStructureSnap;
class TfrmStructures;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    TfrmMain(TdmMain &dm, QWidget *parent = nullptr);

    // What the later pages plug in: a page for a group, a flow of either kind, or a script
    // preview, with the tab's caption. Without one the operation says so in the status bar.
    struct PageFactory {
        std::function<QWidget *(qint64 group, QString *caption)> group;
        std::function<QWidget *(qint64 flow, QString *caption)> snapshotFlow, mviewFlow;
        std::function<QWidget *(const QString &file)> preview; // an empty frame, then loaded
        std::function<void(QWidget *page, const QString &file)> loadPreview;
        std::function<void(int type)> generate; // 0 snapshot, 1 materialized view
    } pages;

    void OpenGroupPage(qint64 group, const QString &caption);
    void OpenSnapshotFlowPage(qint64 flow);
    void OpenMViewFlowPage(qint64 flow);
    void OpenCatalogPage(int index);
    void OpenPreviewPage(const QString &file);

    void FormShow();
    void actConnectExecute();
    void actGenerateExecute();
    void actRunScriptExecute();
    void actViewPaletteExecute();
    void actClosePageExecute();
    void actCloseAllExecute();
    void actAboutExecute();

    // The tabs' names (a catalog page's caption), in order.
    QStringList pageNames() const;

    QAction *actConnect, *actGenerate, *actRunScript, *actViewPalette, *actExit, *actClosePage,
        *actCloseAll, *actAbout;
    QTabWidget *pcManager;
    QDockWidget *pDockLeft;
    TfrmStructures *frmStructures;
    TfrmLogin *frmLogin;
    TfrmReplicationType *frmReplicationType;
    TfrmStructureSnap *frmStructureSnap = nullptr; // made on first use, kept
    TfrmStructureMView *frmStructureMView = nullptr;

private:
    void showPage(QWidget *page, const QString &name, const QString &caption, int picture);
    void openFlowPage(qint64 flow, bool snapshot);
    void updateActions();
    void tell(const QString &message);
    void closePage(int at);
    void openMViewWizard();

    TdmMain &dm_;
    TdmStructureSnap *dmStructureSnap_ = nullptr;
    bool shown_ = false;
};

} // namespace nevral
