#pragma once

// The snapshot wizard: six pages (database pairs, source tables, default values, the flow
// tree with its property grids, the summary of the flows, the script being made), Back,
// Next and Preview, and at the end the script opened in a preview tab or handed to SQL*Plus.
// What each page's Next does is SnapshotWizardSteps'; this window shows and forwards.

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace nevral {

class SnapshotWizardSteps;
class TdmStructureSnap;
class TSnapThread;

class TfrmStructureSnap : public QDialog {
    Q_OBJECT
public:
    TfrmStructureSnap(TdmStructureSnap &dm, QWidget *parent = nullptr);
    ~TfrmStructureSnap() override;

    // Where Dump sends the script (the main window's preview tab).
    std::function<void(const QString &file)> openScript;
    // Where Generate sends it (SQL*Plus, by default).
    std::function<void(const QString &file)> submitScript;
    // Where a database error of a page's Next is told (a message box by default).
    std::function<void(const QString &message)> showError;
    // The folder the script is written to (the temporary folder by default).
    QString scriptFolder;

    void FormCreate();
    void UpdateButtons();
    void btnNextClick();
    void btnBackClick();
    void btnPreviewClick();
    void btnCatalogClick();
    void btnFlowApplyClick();
    void btnFlowCancelClick();
    void btnDumpClick();
    void btnGenerateClick();
    void dxDBTreeViewFlowsChange();
    void dsrTEMPORARY_FLOWSDataChange();
    void setAllPairs(bool checked);

    QTabWidget *pcStructureSnap;
    QLabel *pictureStrip;
    QPushButton *btnCancel, *btnBack, *btnNext, *btnPreview;
    // Page 0
    QListWidget *rxchlstFlows;
    QPushButton *xpButton1, *xpButton2;
    // Page 1
    QTreeWidget *cxlsbxTables;
    QPushButton *btnCatalog;
    // Page 2
    QLineEdit *dbedtFLOW_COMMIT_BLOCK, *dbedtFLOW_MAX_TRANSACTION;
    QComboBox *dbcbxINTERVAL;
    QCheckBox *chkUpdate, *chkInsert, *chkDelete, *chkTruncate, *chkDeleteLog;
    QRadioButton *rbFast, *rbComplete, *rbSmall, *rbMedium, *rbLarge;
    // Page 3
    QTreeWidget *dxDBTreeViewFlows;
    QStackedWidget *grids;
    QTableWidget *cxDBVerticalGridMView, *cxDBVerticalGridProperties;
    QPushButton *btnFlowApply, *btnFlowCancel;
    // Page 4
    QTreeWidget *cxGridSnap;
    // Page 5
    QProgressBar *pbarProgress;
    QPushButton *btnProgressCancel, *btnDump, *btnGenerate;
    QLineEdit *edtFileName;

    // The tree row whose properties the grids show.
    int currentNode() const;
    // Whether the summary's current flow has every value the script needs.
    bool currentFlowComplete() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildPairsPage();
    QWidget *buildTablesPage();
    QWidget *buildDefaultsPage();
    QWidget *buildTreePage();
    QWidget *buildSummaryPage();
    QWidget *buildProgressPage();
    void loadDefaults();
    void saveDefaults();
    void fillTree();
    void fillSummary();
    void showNode(int node);
    void setEditing(bool editing);
    void runWithHourglass(const std::function<void()> &work);
    QTableWidget *grid(bool flow) const;

    TdmStructureSnap &dm_;
    std::unique_ptr<SnapshotWizardSteps> steps_;
    TSnapThread *generator_ = nullptr;
    bool editing_ = false;
    bool filling_ = false;
};

} // namespace nevral
