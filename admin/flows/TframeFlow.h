#pragma once

// A flow page: the flow's own settings (Flow box), the select text of its view in the source
// database (view box) and the interval of its job there (Job box), each with Apply, Cancel
// and Refresh, above the flow's status. The widgets only show the page's data module and
// forward what is typed into it; TframeMView and TframeSnap are the two kinds of flow.

#include "TdmFlow.h"

#include <QWidget>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace nevral {

class FlowStatusStrip;
class RepositoryConnection;

class TframeFlow : public QWidget {
    Q_OBJECT
public:
    ~TframeFlow() override;

    qint64 FlowNumber = 0;
    QString FlowCaption;
    TdmFlow *dm() const { return dm_; }

    QGroupBox *GroupBox2, *btn, *GroupBox4;
    QLineEdit *DBEdit1;
    QCheckBox *DBCheckBox6;
    QLabel *DBText1;
    QPlainTextEdit *DBMemo1;
    QComboBox *dbcbxINTERVAL;
    QPushButton *btnFlowApply, *btnFlowCancel, *btnFlowRefresh, *btnViewApply, *btnViewCancel,
        *btnViewRefresh, *btnJobApply, *btnJobCancel, *btnJobRefresh;
    FlowStatusStrip *statusStrip = nullptr;

    // How a refused write-back reaches the administrator (a message box), and the question
    // asked before Refresh drops a pending edit (yes: drop it).
    std::function<void(const QString &message)> reportError;
    std::function<bool(const QString &question)> confirm;

    void btnFlowApplyClick() { apply(dm_->cltdsFLOWS, QStringLiteral("flow")); }
    void btnViewApplyClick() { apply(dm_->cltdsViews, QStringLiteral("view")); }
    void btnJobApplyClick() { apply(dm_->cltdsJob, QStringLiteral("job")); }
    void btnFlowCancelClick() { dm_->cltdsFLOWS->cancel(0); }
    void btnViewCancelClick() { dm_->cltdsViews->cancel(0); }
    void btnJobCancelClick() { dm_->cltdsJob->cancel(0); }
    void btnFlowRefreshClick();
    void btnViewRefreshClick() { refresh(dm_->cltdsViews, QStringLiteral("view")); }
    void btnJobRefreshClick() { refresh(dm_->cltdsJob, QStringLiteral("job")); }

protected:
    TframeFlow(RepositoryConnection &connection, QWidget *parent);
    // Opens the page for the flow with the given data module (owned by the page).
    void openWith(TdmFlow *dm, qint64 flow, bool snapshot);
    // The variant's own controls are bound to the data module here.
    virtual void bindVariant() {}

    // Controls bound to a field of row 0 of a data set: typing edits the field, and the
    // control follows the data set.
    void bindEdit(QLineEdit *edit, CachedDataSet *set, const QString &field);
    void bindCheck(QCheckBox *check, CachedDataSet *set, const QString &field);
    void bindChoice(QButtonGroup *group, const QStringList &values, CachedDataSet *set,
                    const QString &field);

    RepositoryConnection &connection_;
    QVBoxLayout *flowRows;    // the Flow box's rows of controls, for the variants to add to
    QVBoxLayout *viewButtons; // the view box's buttons

private:
    void apply(CachedDataSet *set, const QString &what);
    void refresh(CachedDataSet *set, const QString &what);
    void follow(CachedDataSet *set); // the controls and buttons show the data set again
    void updateButtons();

    TdmFlow *dm_ = nullptr;
    bool loading_ = false; // the controls are being set from the data: not an edit
    QList<std::pair<CachedDataSet *, std::function<void()>>> loaders_;
};

class TframeMView : public TframeFlow {
    Q_OBJECT
public:
    explicit TframeMView(RepositoryConnection &connection, QWidget *parent = nullptr);
    void OpenFlow(qint64 flow);
};

class TframeSnap : public TframeFlow {
    Q_OBJECT
public:
    explicit TframeSnap(RepositoryConnection &connection, QWidget *parent = nullptr);
    void OpenFlow(qint64 flow);
    // The view's text becomes a select of every row of the flow's source table (stored by
    // the view box's Apply).
    void btnViewDefaultClick();

    QLineEdit *DBEdit5, *DBEdit4;
    QCheckBox *DBCheckBox1, *DBCheckBox2, *DBCheckBox3, *DBCheckBox4, *DBCheckBox5;
    QGroupBox *DBRadioGroup1;
    QRadioButton *rbFast, *rbComplete;
    QPushButton *btnViewDefault;

protected:
    void bindVariant() override;

private:
    QButtonGroup *types_;
};

} // namespace nevral
