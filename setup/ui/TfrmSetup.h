#pragma once

// The installation wizard's window: twelve pages changed only by Next, Back and Other
// Action, the fields of each page, and the buttons of the steps. Where Next and Back lead and
// which actions a database offers come from SetupNavigation; the steps' work from
// SetupSteps; the window shows, locks its page while a step runs and reports.

#include "setup/SetupFields.h"
#include "setup/SetupSteps.h"
#include "setup/TdmSetup.h"

#include <QDialog>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace nevral::setup {

class TfrmTablespaces;
class TfrmWorking;

// The message boxes of the wizard, replaceable so that tests can answer them.
struct SetupDialogs {
    std::function<void(QWidget *, const QString &)> error, warning, information;
    std::function<bool(QWidget *, const QString &)> question; // Yes or No
    static SetupDialogs standard();
};

class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    TfrmSetup(TdmSetup &dm, ScriptRunner runner = {},
              SetupDialogs dialogs = SetupDialogs::standard(), QString programFolder = QString());
    ~TfrmSetup() override;

    // Started by the program right after the window is created: page 0 and its entry.
    void FormCreate();

    int currentPage() const;
    Action chosenAction() const;
    // The fields as a step reads them.
    const SetupFields &fields();
    TfrmTablespaces *tablespaces() const { return frmTablespaces; }
    // The submission of the replication structure script (SubmitScript by default).
    void setSubmit(std::function<void(const QString &)> submit);

    QTabWidget *pcSetup;
    QPushButton *btnExit, *btnBack, *btnNext, *btnOtherAction;
    // Main and Secondary Database.
    QLineEdit *edtFirstSYSPassword, *edtFirstService, *edtFirstAlias;
    QLineEdit *edtSecondSYSPassword, *edtSecondService, *edtSecondAlias;
    // What do you want?
    QRadioButton *rbtnInstallSimpleDemo, *rbtnRemoveSimpleDemo, *rbtnAddKernel, *rbtnRemoveKernel,
        *rbtnAddKernelStandby, *rbtnRemoveKernelStandby;
    // Requirements.
    QPushButton *btnCheckFirstDatabase, *btnCheckSecondDatabase;
    QLabel *imgFirstTablespacesStatus, *imgFirstJavaServerStatus, *imgFirstParametersStatus,
        *imgFirstApplicationServerStatus, *imgSecondTablespacesStatus, *imgSecondJavaServerStatus,
        *imgSecondParametersStatus, *imgSecondApplicationServerStatus;
    QLineEdit *edtFirstIP, *edtSecondIP, *edtFirstPort, *edtSecondPort, *edtFirstHostName,
        *edtSecondHostName;
    QPlainTextEdit *mmHelp;
    bool FirstDatabaseReady = false, SecondDatabaseReady = false;
    // Create Users.
    QLineEdit *edtMERIVALPassword, *edtConfirmMERIVALPassword, *edtSANTOVELPassword,
        *edtConfirmSANTOVELPassword, *edtKOLMBARPassword, *edtConfirmKOLMBARPassword,
        *edtBASTREGOPassword, *edtConfirmBASTREGOPassword;
    QPushButton *btnCreateUsers;
    // Database Links, Schemas, Replication Structure.
    QPushButton *btnCreateDatabaseLinks, *btnTestDatabaseLinks;
    QPushButton *btnPrepareSYS, *btnCreateMERIVALSchema, *btnCreateSANTOVELSchema,
        *btnCreateKOLMBARSchema, *btnCreateBASTREGOSchema;
    QCheckBox *cbxSecurityReplication;
    QPushButton *btnPrepareReplicationStructure, *btnCreateReplicationStructure;
    // Configurations and Start NEVRAL.
    QLineEdit *edtApacheHostName, *edtApacheIP, *edtApacheDAD, *edtApacheURL, *edtApacheDescriptor;
    QComboBox *dbcbxSIDS;
    QPushButton *btnApacheApply;
    QLabel *lblInformation, *lblApacheStart, *lblWAPStart;
    // Remove Schemas.
    QPushButton *btnRemoveReplication, *btnRemoveMerival, *btnRemoveSantovel, *btnRemoveKolmbar,
        *btnRemoveBastrego;

public slots:
    void btnNextClick();
    void btnBackClick();
    void btnOtherActionClick();
    void btnCheckFirstDatabaseClick();
    void btnCheckSecondDatabaseClick();
    void lblApacheStartClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Esc closes too, after the question
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPages();
    QWidget *page(int index, const char *name, const QString &heading);
    void pcSetupOnEnter();
    void pcSetupOnExit(); // raises NevralError
    void enterWhatDoYouWant();
    void enterRequirements();
    void enterCreateUsers();
    void enterConfigurations();
    void wireFieldRules();
    void UpdateApplyButton();
    void SetPageControlsEnabled(QWidget *container, bool enabled);
    void LockPage();
    void UnlockPage();
    void ShowWorking(const QString &message);
    void runStep(QPushButton *button, Step step, QPushButton *successor);
    void check(bool first);
    void setStatus(QLabel *picture, int state); // -1 untested, 0 failed, 1 passed
    void showHelp(const QString &text);

    TdmSetup &dm_;
    SetupDialogs dialogs_;
    SetupFields fields_;
    std::unique_ptr<SetupSteps> steps_;
    TfrmTablespaces *frmTablespaces;
    TfrmWorking *working_ = nullptr;
    QList<QRadioButton *> radios_;
    bool closing_ = false;
};

} // namespace nevral::setup
