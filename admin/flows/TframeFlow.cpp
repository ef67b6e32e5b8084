/*
 * Builds the flow page's three boxes and ties their controls to row 0 of the data module's three
 * data sets. Each binding does two things: it registers a loader keyed by its data set, and it
 * connects the control's edit signal to a write into that set. follow runs a set's loaders under
 * the loading_ flag whenever the set resets or changes, so the signals those loaders raise are not
 * taken as edits. It then enables Apply and Cancel by whether the set holds an edit. openWith
 * loads the module and binds the shared controls and then the variant's own. Only after that does
 * it connect the sets and show each one once.
 */
#include "TframeFlow.h"

#include "FlowStatusStrip.h"

#include "admin/RepositoryConnection.h"
#include "common/Errors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QVBoxLayout>

namespace nevral {

namespace {

// A box of the page: its picture at the left, its controls, its three buttons at the right.
struct Box {
    QGroupBox *box;
    QVBoxLayout *controls;
    QVBoxLayout *buttons;
    QPushButton *apply, *cancel, *refresh;
};

// The picture, the controls column and the buttons column sit side by side. The controls column
// has stretch factor 1, so it takes the extra width. The buttons stack at the top over a trailing
// stretch. Widgets added to these layouts are reparented into the box, because the row layout is
// installed on it.
Box makeBox(QWidget *page, const QString &name, const QString &caption,
            QStyle::StandardPixmap picture) {
    Box b;
    b.box = new QGroupBox(caption, page);
    b.box->setObjectName(name);
    auto *row = new QHBoxLayout(b.box);
    auto *image = new QLabel;
    image->setFixedSize(40, 40);
    image->setPixmap(page->style()->standardIcon(picture).pixmap(40, 40));
    row->addWidget(image, 0, Qt::AlignTop);
    b.controls = new QVBoxLayout;
    row->addLayout(b.controls, 1);
    b.buttons = new QVBoxLayout;
    b.apply = new QPushButton(QStringLiteral("&Apply"));
    b.cancel = new QPushButton(QStringLiteral("&Cancel"));
    b.refresh = new QPushButton(QStringLiteral("&Refresh"));
    for (QPushButton *button : {b.apply, b.cancel, b.refresh})
        b.buttons->addWidget(button);
    b.buttons->addStretch();
    row->addLayout(b.buttons);
    return b;
}

// Integers from 0 to top only, e.g. 0 to 999 for the commit block. An empty text counts as
// intermediate input, so an emptied edit is still typed and still reaches the data set through
// textEdited. The validator is a child of the edit.
QLineEdit *numberEdit(const char *name, int top) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setValidator(new QIntValidator(0, top, edit));
    edit->setMaximumWidth(90);
    return edit;
}

} // namespace

// Builds widgets only. No data set is read or bound until openWith.
TframeFlow::TframeFlow(RepositoryConnection &connection, QWidget *parent)
    : QWidget(parent), connection_(connection) {
    auto *page = new QVBoxLayout(this);

    const Box flow =
        makeBox(this, QStringLiteral("GroupBox2"), QStringLiteral(" Flow "), QStyle::SP_FileIcon);
    GroupBox2 = flow.box;
    flowRows = flow.controls;
    auto *first = new QHBoxLayout;
    first->addWidget(new QLabel(QStringLiteral("Commit Block")));
    DBEdit1 = numberEdit("DBEdit1", 999);
    first->addWidget(DBEdit1);
    DBCheckBox6 = new QCheckBox(QStringLiteral("On/Off"));
    DBCheckBox6->setObjectName(QStringLiteral("DBCheckBox6"));
    first->addWidget(DBCheckBox6);
    first->addStretch();
    flowRows->addLayout(first);
    btnFlowApply = flow.apply;
    btnFlowCancel = flow.cancel;
    btnFlowRefresh = flow.refresh;
    page->addWidget(GroupBox2);

    // The view box keeps the object name and member name btn as they stand.
    const Box view = makeBox(this, QStringLiteral("btn"), QStringLiteral(" Materialized View "),
                             QStyle::SP_FileDialogContentsView);
    btn = view.box;
    DBText1 = new QLabel;
    DBText1->setObjectName(QStringLiteral("DBText1"));
    view.controls->addWidget(DBText1);
    DBMemo1 = new QPlainTextEdit;
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    // Without wrapping, the select keeps the line breaks it was typed with, and the scroll bars
    // stay put as the text grows or shrinks.
    DBMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    DBMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.controls->addWidget(DBMemo1);
    btnViewApply = view.apply;
    btnViewCancel = view.cancel;
    btnViewRefresh = view.refresh;
    // Kept so that TframeSnap can insert its Default button among the view box's buttons.
    viewButtons = view.buttons;
    // Stretch 1: the view box takes the page's extra height, and the Flow and Job boxes keep their
    // natural size.
    page->addWidget(btn, 1);

    const Box job = makeBox(this, QStringLiteral("GroupBox4"), QStringLiteral(" Job "),
                            QStyle::SP_BrowserReload);
    GroupBox4 = job.box;
    auto *interval = new QHBoxLayout;
    interval->addWidget(new QLabel(QStringLiteral("Interval")));
    dbcbxINTERVAL = new QComboBox;
    dbcbxINTERVAL->setObjectName(QStringLiteral("dbcbxINTERVAL"));
    // Editable with NoInsert: a typed interval is not added to the list, yet it becomes the
    // current text, which the job binding writes.
    dbcbxINTERVAL->setEditable(true);
    dbcbxINTERVAL->setInsertPolicy(QComboBox::NoInsert);
    dbcbxINTERVAL->setMinimumWidth(260);
    interval->addWidget(dbcbxINTERVAL);
    interval->addStretch();
    job.controls->addLayout(interval);
    btnJobApply = job.apply;
    btnJobCancel = job.cancel;
    btnJobRefresh = job.refresh;
    page->addWidget(GroupBox4);

    connect(btnFlowApply, &QPushButton::clicked, this, &TframeFlow::btnFlowApplyClick);
    connect(btnFlowCancel, &QPushButton::clicked, this, &TframeFlow::btnFlowCancelClick);
    connect(btnFlowRefresh, &QPushButton::clicked, this, &TframeFlow::btnFlowRefreshClick);
    connect(btnViewApply, &QPushButton::clicked, this, &TframeFlow::btnViewApplyClick);
    connect(btnViewCancel, &QPushButton::clicked, this, &TframeFlow::btnViewCancelClick);
    connect(btnViewRefresh, &QPushButton::clicked, this, &TframeFlow::btnViewRefreshClick);
    connect(btnJobApply, &QPushButton::clicked, this, &TframeFlow::btnJobApplyClick);
    connect(btnJobCancel, &QPushButton::clicked, this, &TframeFlow::btnJobCancelClick);
    connect(btnJobRefresh, &QPushButton::clicked, this, &TframeFlow::btnJobRefreshClick);

    // Default reporting and confirmation through message boxes. Both are public members, so they
    // can be replaced after construction.
    reportError = [this](const QString &message) {
        QMessageBox::critical(this, QStringLiteral("Error"), message);
    };
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, QStringLiteral("Confirm"), question) == QMessageBox::Yes;
    };
}

TframeFlow::~TframeFlow() = default;

void TframeFlow::openWith(TdmFlow *dm, qint64 flow, bool snapshot) {
    FlowNumber = flow;
    dm_ = dm;
    dm_->LoadFlow(flow); // a failure reaches the opener: no page is shown
    FlowCaption = dm_->FlowCaption;
    {
        // The rollback restores loading_ when the block ends. Filling the list also sets the combo
        // box's first item as its current text, and that happens under the loading flag.
        const QScopedValueRollback<bool> loading(loading_, true);
        dbcbxINTERVAL->addItems(dm_->jobsIntervals());
    }
    bindEdit(DBEdit1, dm_->cltdsFLOWS, QStringLiteral("FLOW_COMMIT_BLOCK"));
    bindCheck(DBCheckBox6, dm_->cltdsFLOWS, QStringLiteral("FLOW_FLAG_ON_OFF"));
    CachedDataSet *views = dm_->cltdsViews;
    // The view loader shows the status and the select. The text is set only when it differs. When
    // a typed edit comes back through the data set unchanged, the memo is left alone, and so is
    // its cursor.
    loaders_.append({views, [this, views] {
                         DBText1->setText(views->value(0, QStringLiteral("LBLSTATUS")).toString());
                         const QString text = views->value(0, QStringLiteral("TEXT")).toString();
                         if (DBMemo1->toPlainText() != text)
                             DBMemo1->setPlainText(text);
                     }});
    // textChanged fires for setPlainText as well as for typing, which is why the loading_ guard is
    // needed here.
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this, views] {
        if (!loading_)
            views->setTypedValue(0, QStringLiteral("TEXT"), DBMemo1->toPlainText());
    });
    CachedDataSet *job = dm_->cltdsJob;
    loaders_.append({job, [this, job] {
                         dbcbxINTERVAL->setCurrentText(
                             job->value(0, QStringLiteral("INTERVAL#")).toString());
                     }});
    // The text is written only when it differs from the stored INTERVAL#, so showing the stored
    // value records no edit.
    connect(dbcbxINTERVAL, &QComboBox::currentTextChanged, this, [this, job](const QString &t) {
        if (!loading_ && t != job->value(0, QStringLiteral("INTERVAL#")).toString())
            job->setTypedValue(0, QStringLiteral("INTERVAL#"), t);
    });
    // The variant binds its controls here, before the loop below, so its loaders are already in
    // loaders_ for each set's first follow.
    bindVariant();
    // Each set is re-shown on a reset and on any data change. The direct follow call shows the
    // freshly loaded values and sets the buttons once.
    for (CachedDataSet *set : {dm_->cltdsFLOWS, dm_->cltdsViews, dm_->cltdsJob}) {
        connect(set, &QAbstractItemModel::modelReset, this, [this, set] { follow(set); });
        connect(set, &QAbstractItemModel::dataChanged, this, [this, set] { follow(set); });
        follow(set);
    }
    // Created last, so it sits below the three boxes in the page's layout.
    statusStrip = new FlowStatusStrip(connection_, flow, snapshot, this);
    layout()->addWidget(statusStrip);
}

// textEdited fires only for user edits, never for setText, so the loader's own update is not
// written back. The comparison keeps the cursor in place while the user types.
void TframeFlow::bindEdit(QLineEdit *edit, CachedDataSet *set, const QString &field) {
    loaders_.append({set, [edit, set, field] {
                         const QString text = set->value(0, field).toString();
                         if (edit->text() != text)
                             edit->setText(text);
                     }});
    connect(edit, &QLineEdit::textEdited, this, [this, set, field](const QString &text) {
        if (!loading_)
            set->setTypedValue(0, field, text);
    });
}

// Shown checked only for a stored 1: a 0, a 2 or a null all show unchecked. A click stores exactly
// 1 or 0. clicked is not emitted by setChecked.
void TframeFlow::bindCheck(QCheckBox *check, CachedDataSet *set, const QString &field) {
    loaders_.append(
        {set, [check, set, field] { check->setChecked(set->value(0, field).toInt() == 1); }});
    connect(check, &QCheckBox::clicked, this, [this, set, field](bool checked) {
        if (!loading_)
            set->setValue(0, field, checked ? 1 : 0);
    });
}

// A button's id is the index of its value in values: in TframeSnap, "F" is 0 (Fast) and "C" is 1
// (Complete). A stored value not in the list gives index -1. button(-1) is null, so the current
// check is left as it was.
void TframeFlow::bindChoice(QButtonGroup *group, const QStringList &values, CachedDataSet *set,
                            const QString &field) {
    loaders_.append({set, [group, values, set, field] {
                         const int at = int(values.indexOf(set->value(0, field).toString()));
                         if (QAbstractButton *b = group->button(at))
                             b->setChecked(true);
                     }});
    connect(group, &QButtonGroup::idClicked, this, [this, values, set, field](int id) {
        if (!loading_)
            set->setValue(0, field, values.value(id));
    });
}

// Only the loaders of this set run, in the order they were bound. The rollback restores the
// previous value of loading_, so a nested follow does not clear the flag early.
void TframeFlow::follow(CachedDataSet *set) {
    {
        const QScopedValueRollback<bool> loading(loading_, true);
        for (const auto &[owner, load] : std::as_const(loaders_))
            if (owner == set)
                load();
    }
    // The buttons are updated after the guard ends, so they reflect the data as it now stands.
    updateButtons();
}

// All three boxes are set on every call. Apply and Cancel are enabled exactly when row 0 of their
// set is modified. Refresh is never disabled.
void TframeFlow::updateButtons() {
    // Apply and Cancel while the box's data set holds an edit.
    const std::pair<CachedDataSet *, std::pair<QPushButton *, QPushButton *>> boxes[] = {
        {dm_->cltdsFLOWS, {btnFlowApply, btnFlowCancel}},
        {dm_->cltdsViews, {btnViewApply, btnViewCancel}},
        {dm_->cltdsJob, {btnJobApply, btnJobCancel}}};
    for (const auto &[set, buttons] : boxes) {
        buttons.first->setEnabled(set->isModified(0));
        buttons.second->setEnabled(buttons.first->isEnabled());
    }
}

// post() returning more than 0 is taken as a refused write-back, and lastError() supplies the
// database's message.
void TframeFlow::apply(CachedDataSet *set, const QString &what) {
    if (set->post() > 0) {
        // The edit stays pending: it can be corrected, applied again or cancelled.
        reportError(QStringLiteral("Cannot apply the %1 of flow %2 (%3): %4")
                        .arg(what)
                        .arg(FlowNumber)
                        .arg(FlowCaption, set->lastError()));
        // The edit is still modified, so Apply and Cancel stay enabled for another try or a
        // cancel.
        updateButtons();
        return;
    }
    try {
        // The write-back has already succeeded. A failing re-read is reported but does not undo
        // what was stored.
        set->open(); // what is stored now (a view's new status, a field kept when emptied)
    } catch (const NevralError &e) {
        reportError(QStringLiteral("Cannot read the %1 of flow %2 again: %3")
                        .arg(what)
                        .arg(FlowNumber)
                        .arg(e.message()));
    }
}

// The question is asked only when row 0 holds an edit. Answering no leaves the edit and the
// controls untouched.
void TframeFlow::refresh(CachedDataSet *set, const QString &what) {
    if (set->isModified(0) &&
        !confirm(QStringLiteral("Drop the change of the %1 of flow %2 not yet applied and read "
                                "it again?")
                     .arg(what)
                     .arg(FlowNumber)))
        return;
    try {
        set->open();
    } catch (const NevralError &e) {
        reportError(QStringLiteral("Cannot read the %1 of flow %2: %3")
                        .arg(what)
                        .arg(FlowNumber)
                        .arg(e.message()));
    }
}

// Unlike the other two boxes, the Flow box's Refresh also re-reads the status strip. It does so
// even when the confirmation is declined.
void TframeFlow::btnFlowRefreshClick() {
    refresh(dm_->cltdsFLOWS, QStringLiteral("flow"));
    statusStrip->refresh();
}

// The materialized-view page has only the commit-block row in its Flow box.
TframeMView::TframeMView(RepositoryConnection &connection, QWidget *parent)
    : TframeFlow(connection, parent) {
    GroupBox2->setFixedHeight(97);
}

// The data module is parented to the page, so the page owns and deletes it.
void TframeMView::OpenFlow(qint64 flow) {
    openWith(new TdmMView(connection_, this), flow, false);
}

// Adds two more rows to the Flow box, below the commit-block row that the base constructor built.
TframeSnap::TframeSnap(RepositoryConnection &connection, QWidget *parent)
    : TframeFlow(connection, parent) {
    auto check = [](const char *name, const char *caption) {
        auto *box = new QCheckBox(QLatin1String(caption));
        box->setObjectName(QLatin1String(name));
        return box;
    };
    auto *second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("Max Transaction")));
    // The upper bound is the largest 32-bit signed integer.
    DBEdit5 = numberEdit("DBEdit5", 2147483647);
    second->addWidget(DBEdit5);
    second->addWidget(new QLabel(QStringLiteral("Degreed")));
    DBEdit4 = numberEdit("DBEdit4", 999);
    second->addWidget(DBEdit4);
    DBCheckBox5 = check("DBCheckBox5", "Allow Truncate");
    second->addWidget(DBCheckBox5);
    second->addStretch();
    flowRows->addLayout(second);
    auto *third = new QHBoxLayout;
    DBCheckBox1 = check("DBCheckBox1", "Update");
    DBCheckBox2 = check("DBCheckBox2", "Insert");
    DBCheckBox3 = check("DBCheckBox3", "Delete");
    DBCheckBox4 = check("DBCheckBox4", "Delete Log");
    for (QCheckBox *box : {DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4})
        third->addWidget(box);
    DBRadioGroup1 = new QGroupBox(QStringLiteral(" Type "));
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    auto *types = new QHBoxLayout(DBRadioGroup1);
    rbFast = new QRadioButton(QStringLiteral("Fast"));
    rbComplete = new QRadioButton(QStringLiteral("Complete"));
    // Ids 0 and 1 must match the order of the values given to bindChoice in bindVariant.
    types_ = new QButtonGroup(this);
    types_->addButton(rbFast, 0);
    types_->addButton(rbComplete, 1);
    types->addWidget(rbFast);
    types->addWidget(rbComplete);
    third->addWidget(DBRadioGroup1);
    third->addStretch();
    flowRows->addLayout(third);
    btnViewDefault = new QPushButton(QStringLiteral("&Default"));
    btnViewDefault->setObjectName(QStringLiteral("btnViewDefault"));
    // Inserted at count() - 1, that is, after Refresh and before the trailing stretch.
    viewButtons->insertWidget(viewButtons->count() - 1, btnViewDefault);
    connect(btnViewDefault, &QPushButton::clicked, this, &TframeSnap::btnViewDefaultClick);
}

void TframeSnap::OpenFlow(qint64 flow) {
    openWith(new TdmSnap(connection_, this), flow, true);
}

// Every control here is bound to the flow row, so the Flow box's Apply posts all of them together.
void TframeSnap::bindVariant() {
    CachedDataSet *flows = dm()->cltdsFLOWS;
    bindEdit(DBEdit5, flows, QStringLiteral("FLOW_MAX_TRANSACTION"));
    bindEdit(DBEdit4, flows, QStringLiteral("SNAP_PARALLEL_DEGREED"));
    bindCheck(DBCheckBox1, flows, QStringLiteral("SNAP_FLAG_UPDATE"));
    bindCheck(DBCheckBox2, flows, QStringLiteral("SNAP_FLAG_INSERT"));
    bindCheck(DBCheckBox3, flows, QStringLiteral("SNAP_FLAG_DELETE"));
    bindCheck(DBCheckBox4, flows, QStringLiteral("SNAP_FLAG_DELETE_LOG"));
    bindCheck(DBCheckBox5, flows, QStringLiteral("SOURCE_FLAG_TRUNCATE"));
    bindChoice(types_, {QStringLiteral("F"), QStringLiteral("C")}, flows,
               QStringLiteral("SNAP_TYPE"));
}

// Only row 0 is changed: the memo follows through the data set's change signal, and nothing is
// stored until Apply.
void TframeSnap::btnViewDefaultClick() {
    dm()->cltdsViews->setValue(0, QStringLiteral("TEXT"),
                               QStringLiteral("select * from ") + dm()->SourceTableName);
}

} // namespace nevral
