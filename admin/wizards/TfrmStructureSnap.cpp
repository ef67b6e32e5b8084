#include "TfrmStructureSnap.h"

#include "SnapshotWizardSteps.h"
#include "TSnapThread.h"
#include "TdmStructureSnap.h"
#include "WizardFrame.h"

#include "admin/CachedDataSet.h"
#include "common/Errors.h"
#include "common/SqlPlus.h"
#include "common/ui/InformationBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace nevral {

namespace {

enum class Kind { ReadOnly, Text, Check, Type, Volume, Interval, Tablespace, Memo, Number };

struct Property {
    const char *group, *caption, *field;
    Kind kind;
    bool shared = false; // also on a group node's grid (the properties it hands down)
};

const Property kFlowGrid[] = {
    {"Source", "SID", "SOURCE_SID", Kind::ReadOnly},
    {"Source", "Owner", "SOURCE_TABLE_OWNER", Kind::ReadOnly},
    {"Source", "Table Name", "SOURCE_TABLE_NAME", Kind::ReadOnly},
    {"Source", "Truncate", "SNAP_FLAG_TRUNCATE", Kind::Check},
    {"Target", "SID", "TARGET_SID", Kind::ReadOnly},
    {"Target", "Owner", "TARGET_TABLE_OWNER", Kind::Text},
    {"Target", "Table Name", "TARGET_TABLE_NAME", Kind::Text},
    {"Flow", "Group", "GROUP_NAME", Kind::Text},
    {"Flow", "Category", "FLOW_CATEGORY", Kind::Text},
    {"Flow", "Name", "FLOW_NAME", Kind::Text},
    {"Flow", "On/Off", "FLOW_FLAG_ON_OFF", Kind::Check, true},
    {"Flow", "Commit Block", "FLOW_COMMIT_BLOCK", Kind::Number, true},
    {"Flow", "Max Transaction", "FLOW_MAX_TRANSACTION", Kind::Number, true},
    {"Flow", "Interval", "INTERVAL", Kind::Interval, true},
    {"Snapshot", "Type", "SNAP_TYPE", Kind::Type, true},
    {"Snapshot", "Update", "SNAP_FLAG_UPDATE", Kind::Check, true},
    {"Snapshot", "Insert", "SNAP_FLAG_INSERT", Kind::Check, true},
    {"Snapshot", "Delete", "SNAP_FLAG_DELETE", Kind::Check, true},
    {"Snapshot", "Transaction Volume", "TRANSACTION_VOLUME", Kind::Volume, true},
    {"Snapshot", "Delete Log", "SNAP_FLAG_DELETE_LOG", Kind::Check, true},
    {"Snapshot", "Parallel Degreed", "SNAP_PARALLEL_DEGREED", Kind::Number, true},
    {"Snapshot", "Select View", "SOURCE_SELECT_VIEW", Kind::Memo},
    {"Options", "Create Snapshot", "CREATE_SNAPSHOT", Kind::Check},
    {"Options", "Populate Snapshot", "POPULATE_SNAPSHOT", Kind::Check},
    {"Options", "Data Tablespace", "DATA_TABLESPACE", Kind::Tablespace},
    {"Options", "Index Tablespace", "INDEX_TABLESPACE", Kind::Tablespace},
};

// The summary's columns: caption and field.
const std::pair<const char *, const char *> kSummary[] = {
    {"Flow Name", "FLOW_NAME"},
    {"Materialized View Owner", "SOURCE_MVIEW_VIEW_OWNER"},
    {"Materialized View Name", "SOURCE_MVIEW_VIEW_NAME"},
    {"Select View", "SOURCE_SELECT_VIEW"},
    {"Source Table Owner", "SOURCE_TABLE_OWNER"},
    {"Source Table Name", "SOURCE_TABLE_NAME"},
    {"Target Table Owner", "TARGET_TABLE_OWNER"},
    {"Target Table Name", "TARGET_TABLE_NAME"},
    {"Source Temporary View Owner", "SOURCE_FLOW_TEMP_VIEW_OWNER"},
    {"Source Temporary View Name", "SOURCE_FLOW_TEMP_VIEW_NAME"},
    {"Target Temporary Table Owner", "TARGET_FLOW_TEMP_TABLE_OWNER"},
    {"Target Temporary Table Name", "TARGET_FLOW_TEMP_TABLE_NAME"},
    {"Group Name", "GROUP_NAME"},
    {"On/Off", "FLOW_FLAG_ON_OFF"},
    {"Commit Block", "FLOW_COMMIT_BLOCK"},
    {"Max Transaction", "FLOW_MAX_TRANSACTION"},
    {"Parallel Degreed", "SNAP_PARALLEL_DEGREED"},
    {"Log Table Owner", "SOURCE_SNAP_LOG_TABLE_OWNER"},
    {"Log Table Name", "SOURCE_SNAP_LOG_TABLE_NAME"},
    {"Snapshot Type", "SNAP_TYPE"},
    {"Truncate", "SNAP_FLAG_TRUNCATE"},
    {"Update", "SNAP_FLAG_UPDATE"},
    {"Insert", "SNAP_FLAG_INSERT"},
    {"Delete", "SNAP_FLAG_DELETE"},
    {"Delete Log", "SNAP_FLAG_DELETE_LOG"},
    {"Transaction Volume", "TRANSACTION_VOLUME"},
    {"Job Interval", "INTERVAL"},
    {"Create Snapshot", "CREATE_SNAPSHOT"},
    {"Populate Snapshot", "POPULATE_SNAPSHOT"},
    {"Data Tablespace", "DATA_TABLESPACE"},
    {"Index Tablespace", "INDEX_TABLESPACE"},
};

const QStringList kIntervals = {QStringLiteral("SYSDATE + 1/24"),
                                QStringLiteral("TRUNC(SYSDATE+1) + 1/24"),
                                QStringLiteral("FIXED_HOUR('08:00:00', '20:00:00')")};

// The pictures of the pages and of the tree's node kinds.
QIcon pagePicture(const QWidget *w, int page) {
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_DriveNetIcon, QStyle::SP_FileDialogListView, QStyle::SP_FileDialogDetailedView,
        QStyle::SP_DirOpenIcon,  QStyle::SP_FileDialogInfoView, QStyle::SP_DialogSaveButton};
    return w->style()->standardIcon(pictures[page]);
}

QIcon nodePicture(const QWidget *w, int type) {
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_DriveNetIcon, QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon, QStyle::SP_FileIcon};
    return w->style()->standardIcon(pictures[std::clamp(type, 0, 3)]);
}

} // namespace

TfrmStructureSnap::TfrmStructureSnap(TdmStructureSnap &dm, QWidget *parent)
    : QDialog(parent), dm_(dm), steps_(std::make_unique<SnapshotWizardSteps>(dm)) {
    setWindowTitle(QStringLiteral("Structure Snapshots"));
    setMinimumSize(800, 600);
    scriptFolder = QDir::tempPath();
    openScript = [](const QString &) {};
    submitScript = [](const QString &file) {
        SubmitScript(file, SubmitWait::NoWait, ShowInformation);
    };
    showError = [this](const QString &message) {
        QMessageBox::critical(this, QStringLiteral("Error"), message);
    };

    pictureStrip = new QLabel;
    pictureStrip->setStyleSheet(QStringLiteral("background: #20406a"));
    pcStructureSnap = new QTabWidget;
    const QString captions[] = {QStringLiteral("Flows"),    QStringLiteral("Source Tables"),
                                QStringLiteral("Defaults"), QStringLiteral("Tree"),
                                QStringLiteral("Summary"),  QStringLiteral("Script")};
    QWidget *pages[] = {buildPairsPage(), buildTablesPage(),  buildDefaultsPage(),
                        buildTreePage(),  buildSummaryPage(), buildProgressPage()};
    for (int i = 0; i < 6; ++i) {
        pages[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        pcStructureSnap->addTab(pages[i], captions[i]);
    }

    const WizardButtons b = layoutWizard(this, pictureStrip, 120, pcStructureSnap);
    btnCancel = b.cancel;
    btnBack = b.back;
    btnNext = b.next;
    btnPreview = b.preview;
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnBack, &QPushButton::clicked, this, &TfrmStructureSnap::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmStructureSnap::btnNextClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmStructureSnap::btnPreviewClick);
}

TfrmStructureSnap::~TfrmStructureSnap() {
    if (generator_) { // a run still going, or ended and not yet deleted
        generator_->OnClick();
        generator_->wait();
        delete generator_;
    }
}

// ---- pages ----

QWidget *TfrmStructureSnap::buildPairsPage() {
    auto *page = new QWidget;
    rxchlstFlows = new QListWidget;
    xpButton1 = new QPushButton(QStringLiteral("&Select All"));
    xpButton2 = new QPushButton(QStringLiteral("&Unselect All"));
    connect(xpButton1, &QPushButton::clicked, this, [this] { setAllPairs(true); });
    connect(xpButton2, &QPushButton::clicked, this, [this] { setAllPairs(false); });
    connect(rxchlstFlows, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });
    connect(rxchlstFlows, &QListWidget::itemDoubleClicked, this, [this] {
        if (btnNext->isEnabled())
            btnNextClick();
    });
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Flow Type</b><br>Flows")));
    layout->addWidget(rxchlstFlows, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(xpButton1);
    row->addWidget(xpButton2);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

QWidget *TfrmStructureSnap::buildTablesPage() {
    auto *page = new QWidget;
    cxlsbxTables = new QTreeWidget;
    cxlsbxTables->setHeaderLabels({QStringLiteral("Owner"), QStringLiteral("Table Name")});
    cxlsbxTables->setColumnWidth(0, 200);
    cxlsbxTables->setColumnWidth(1, 300);
    cxlsbxTables->setRootIsDecorated(false);
    cxlsbxTables->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(cxlsbxTables, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(cxlsbxTables, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnNext->isEnabled())
            btnNextClick();
    });
    btnCatalog = new QPushButton(QStringLiteral("&Catalog"));
    connect(btnCatalog, &QPushButton::clicked, this, &TfrmStructureSnap::btnCatalogClick);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Source Tables</b><br>Come")));
    layout->addWidget(cxlsbxTables, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(btnCatalog);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

QWidget *TfrmStructureSnap::buildDefaultsPage() {
    auto *page = new QWidget;
    dbedtFLOW_COMMIT_BLOCK = new QLineEdit;
    dbedtFLOW_COMMIT_BLOCK->setValidator(new QIntValidator(1, 999, dbedtFLOW_COMMIT_BLOCK));
    dbedtFLOW_MAX_TRANSACTION = new QLineEdit;
    dbedtFLOW_MAX_TRANSACTION->setValidator(
        new QIntValidator(1, INT_MAX, dbedtFLOW_MAX_TRANSACTION));
    dbcbxINTERVAL = new QComboBox;
    dbcbxINTERVAL->setEditable(true);
    dbcbxINTERVAL->addItems(kIntervals);
    chkUpdate = new QCheckBox(QStringLiteral("Update"));
    chkInsert = new QCheckBox(QStringLiteral("Insert"));
    chkDelete = new QCheckBox(QStringLiteral("Delete"));
    chkTruncate = new QCheckBox(QStringLiteral("Truncate"));
    chkDeleteLog = new QCheckBox(QStringLiteral("Delete Log Record"));
    rbFast = new QRadioButton(QStringLiteral("Fast"));
    rbComplete = new QRadioButton(QStringLiteral("Complete"));
    rbSmall = new QRadioButton(QStringLiteral("Small"));
    rbMedium = new QRadioButton(QStringLiteral("Medium"));
    rbLarge = new QRadioButton(QStringLiteral("Large"));
    auto *type = new QGroupBox(QStringLiteral("Snapshot Type"));
    auto *typeLayout = new QVBoxLayout(type);
    typeLayout->addWidget(rbFast);
    typeLayout->addWidget(rbComplete);
    auto *volume = new QGroupBox(QStringLiteral(" Transaction Volume "));
    auto *volumeLayout = new QVBoxLayout(volume);
    for (QRadioButton *r : {rbSmall, rbMedium, rbLarge})
        volumeLayout->addWidget(r);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Commit Block"), dbedtFLOW_COMMIT_BLOCK);
    form->addRow(QStringLiteral("Max Transaction"), dbedtFLOW_MAX_TRANSACTION);
    form->addRow(QStringLiteral("Job Interval"), dbcbxINTERVAL);
    auto *checks = new QVBoxLayout;
    for (QCheckBox *c : {chkUpdate, chkInsert, chkDelete, chkTruncate, chkDeleteLog})
        checks->addWidget(c);
    auto *groups = new QHBoxLayout;
    groups->addLayout(checks);
    groups->addWidget(type);
    groups->addWidget(volume);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Default Values</b>")));
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addStretch();
    return page;
}

QWidget *TfrmStructureSnap::buildTreePage() {
    auto *page = new QWidget;
    dxDBTreeViewFlows = new QTreeWidget;
    dxDBTreeViewFlows->setHeaderHidden(true);
    connect(dxDBTreeViewFlows, &QTreeWidget::currentItemChanged, this,
            &TfrmStructureSnap::dxDBTreeViewFlowsChange);
    auto makeGrid = [this](bool groupNode) {
        std::vector<Property> properties;
        for (const Property &p : kFlowGrid)
            if (!groupNode || p.shared)
                properties.push_back(p);
        const size_t count = properties.size();
        auto *g = new QTableWidget(int(count), 2);
        g->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
        g->horizontalHeader()->setStretchLastSection(true);
        g->verticalHeader()->setVisible(false);
        g->setColumnWidth(0, 200);
        for (size_t i = 0; i < count; ++i) {
            const Property &p = properties[i];
            auto *caption =
                new QTableWidgetItem(QString::fromLatin1(p.group) + QStringLiteral(": ") +
                                     QString::fromLatin1(p.caption));
            caption->setFlags(Qt::ItemIsEnabled);
            g->setItem(int(i), 0, caption);
            QWidget *editor = nullptr;
            switch (p.kind) {
            case Kind::Check: {
                auto *box = new QCheckBox;
                connect(box, &QCheckBox::stateChanged, this, [this] { setEditing(true); });
                if (qstrcmp(p.field, "CREATE_SNAPSHOT") == 0)
                    connect(box, &QCheckBox::toggled, this, [this](bool on) {
                        // Ticked: the tablespaces offered become the target database's.
                        const int node = currentNode();
                        if (filling_ || !on || node < 0)
                            return;
                        try {
                            dm_.showTargetTablespaces(
                                dm_.sdsTreeFlows[size_t(node)].value("TARGET_SID").toString());
                        } catch (const NevralError &e) {
                            showError(e.message());
                            return;
                        }
                        QStringList names;
                        for (const QVariantList &r : dm_.sdsTablespaces.rows())
                            names << r.value(0).toString();
                        for (const char *f : {"DATA_TABLESPACE", "INDEX_TABLESPACE"})
                            for (int at = 0; at < cxDBVerticalGridMView->rowCount(); ++at) {
                                QWidget *w = cxDBVerticalGridMView->cellWidget(at, 1);
                                if (w->property("field").toString() != QLatin1String(f))
                                    continue;
                                auto *combo = qobject_cast<QComboBox *>(w);
                                const QString kept = combo->currentText();
                                combo->clear();
                                combo->addItems(names);
                                combo->setCurrentText(kept);
                            }
                    });
                editor = box;
                break;
            }
            case Kind::Type:
            case Kind::Volume:
            case Kind::Interval:
            case Kind::Tablespace: {
                auto *box = new QComboBox;
                if (p.kind == Kind::Type)
                    box->addItems({QStringLiteral("Fast"), QStringLiteral("Complete")});
                else if (p.kind == Kind::Volume)
                    box->addItems({QStringLiteral("Small"), QStringLiteral("Medium"),
                                   QStringLiteral("Large")});
                else
                    box->setEditable(true);
                connect(box, &QComboBox::currentTextChanged, this, [this] { setEditing(true); });
                editor = box;
                break;
            }
            default: {
                auto *edit = new QLineEdit;
                edit->setReadOnly(p.kind == Kind::ReadOnly);
                if (p.kind == Kind::Number)
                    edit->setValidator(new QIntValidator(0, INT_MAX, edit));
                connect(edit, &QLineEdit::textEdited, this, [this] { setEditing(true); });
                editor = edit;
            }
            }
            editor->setProperty("field", QString::fromLatin1(p.field));
            editor->setProperty("kind", int(p.kind));
            g->setCellWidget(int(i), 1, editor);
        }
        return g;
    };
    cxDBVerticalGridMView = makeGrid(false);
    cxDBVerticalGridProperties = makeGrid(true);
    grids = new QStackedWidget;
    grids->addWidget(cxDBVerticalGridProperties);
    grids->addWidget(cxDBVerticalGridMView);
    btnFlowApply = new QPushButton(QStringLiteral("&Apply"));
    btnFlowCancel = new QPushButton(QStringLiteral("&Cancel"));
    connect(btnFlowApply, &QPushButton::clicked, this, &TfrmStructureSnap::btnFlowApplyClick);
    connect(btnFlowCancel, &QPushButton::clicked, this, &TfrmStructureSnap::btnFlowCancelClick);
    btnFlowApply->setEnabled(false);
    btnFlowCancel->setEnabled(false);
    auto *right = new QVBoxLayout;
    right->addWidget(grids, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnFlowApply);
    row->addWidget(btnFlowCancel);
    right->addLayout(row);
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(dxDBTreeViewFlows, 1);
    layout->addLayout(right, 2);
    return page;
}

QWidget *TfrmStructureSnap::buildSummaryPage() {
    auto *page = new QWidget;
    cxGridSnap = new QTreeWidget;
    QStringList captions;
    for (const auto &[caption, field] : kSummary)
        captions << QString::fromLatin1(caption);
    cxGridSnap->setHeaderLabels(captions);
    cxGridSnap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(cxGridSnap, &QTreeWidget::currentItemChanged, this,
            &TfrmStructureSnap::dsrTEMPORARY_FLOWSDataChange);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Summary</b>")));
    layout->addWidget(cxGridSnap, 1);
    return page;
}

QWidget *TfrmStructureSnap::buildProgressPage() {
    auto *page = new QWidget;
    pbarProgress = new QProgressBar;
    btnProgressCancel = new QPushButton(QStringLiteral("&Cancel"));
    connect(btnProgressCancel, &QPushButton::clicked, this, [this] {
        if (generator_)
            generator_->OnClick();
        btnProgressCancel->setEnabled(false);
    });
    edtFileName = new QLineEdit;
    edtFileName->setReadOnly(true);
    btnDump = new QPushButton(QStringLiteral("&Dump"));
    btnGenerate = new QPushButton(QStringLiteral("&Generate"));
    connect(btnDump, &QPushButton::clicked, this, &TfrmStructureSnap::btnDumpClick);
    connect(btnGenerate, &QPushButton::clicked, this, &TfrmStructureSnap::btnGenerateClick);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Making Script...</b>")));
    auto *progress = new QHBoxLayout;
    progress->addWidget(pbarProgress, 1);
    progress->addWidget(btnProgressCancel);
    layout->addLayout(progress);
    layout->addWidget(new QLabel(QStringLiteral("File:")));
    layout->addWidget(edtFileName);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnDump);
    row->addWidget(btnGenerate);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

// ---- behaviour ----

void TfrmStructureSnap::FormCreate() {
    pcStructureSnap->setCurrentIndex(0);
    rxchlstFlows->clear();
    for (const QString &item : steps_->pairItems()) {
        auto *row = new QListWidgetItem(item, rxchlstFlows);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    UpdateButtons();
}

void TfrmStructureSnap::UpdateButtons() {
    const int p = pcStructureSnap->currentIndex();
    btnNext->setEnabled(p < 5);
    btnBack->setEnabled(p > 0);
    btnPreview->setEnabled(p == 5);
    if (p == 0) {
        bool checked = false;
        for (int i = 0; i < rxchlstFlows->count(); ++i)
            checked = checked || rxchlstFlows->item(i)->checkState() == Qt::Checked;
        btnNext->setEnabled(checked);
    } else if (p == 1) {
        btnNext->setEnabled(!cxlsbxTables->selectedItems().isEmpty());
    } else if (p == 4) {
        btnBack->setEnabled(true);
        btnNext->setEnabled(false);
        btnPreview->setEnabled(true);
    } else if (p == 5) {
        btnBack->setEnabled(true);
        btnNext->setEnabled(false);
        btnPreview->setEnabled(false);
        btnProgressCancel->setEnabled(false);
        const bool file = !edtFileName->text().isEmpty() && QFileInfo::exists(edtFileName->text());
        btnDump->setEnabled(file);
        btnGenerate->setEnabled(file);
    }
    pictureStrip->setPixmap(pagePicture(this, p).pixmap(96, 96));
}

void TfrmStructureSnap::runWithHourglass(const std::function<void()> &work) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        work();
    } catch (...) {
        QApplication::restoreOverrideCursor(); // also when the step failed
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TfrmStructureSnap::btnNextClick() {
    const int p = pcStructureSnap->currentIndex();
    try {
        runWithHourglass([&] {
            if (p == 0) { // W1
                QStringList checked;
                for (int i = 0; i < rxchlstFlows->count(); ++i)
                    if (rxchlstFlows->item(i)->checkState() == Qt::Checked)
                        checked << rxchlstFlows->item(i)->text();
                const QStringList tables = steps_->pairsToTables(checked);
                cxlsbxTables->clear();
                for (const QString &item : tables)
                    new QTreeWidgetItem(cxlsbxTables, {item.section(QLatin1Char(';'), 0, 0),
                                                       item.section(QLatin1Char(';'), 1)});
            } else if (p == 1) { // W2
                steps_->tablesToDefaults();
                loadDefaults();
            } else if (p == 2) { // W3
                saveDefaults();
                QStringList selected;
                for (int i = 0; i < cxlsbxTables->topLevelItemCount(); ++i)
                    if (cxlsbxTables->topLevelItem(i)->isSelected())
                        selected << cxlsbxTables->topLevelItem(i)->text(0) + QLatin1Char(';') +
                                        cxlsbxTables->topLevelItem(i)->text(1);
                steps_->defaultsToTree(selected);
                fillTree();
            } else if (p == 3) { // W4
                steps_->treeToFlows();
                fillSummary();
            }
        });
    } catch (const NevralError &e) {
        showError(e.message()); // the wizard stays on its page
        return;
    }
    if (p >= 5)
        return;
    pcStructureSnap->setCurrentIndex(p + 1);
    UpdateButtons();
    if (p + 1 == 4)
        dsrTEMPORARY_FLOWSDataChange();
}

void TfrmStructureSnap::btnBackClick() {
    const int p = pcStructureSnap->currentIndex();
    if (p > 0)
        pcStructureSnap->setCurrentIndex(p - 1);
    UpdateButtons();
}

void TfrmStructureSnap::setAllPairs(bool checked) {
    for (int i = 0; i < rxchlstFlows->count(); ++i)
        rxchlstFlows->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    UpdateButtons();
}

void TfrmStructureSnap::btnCatalogClick() {
    for (int i = 0; i < cxlsbxTables->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = cxlsbxTables->topLevelItem(i);
        if (SnapshotWizardSteps::kCatalogTables.contains(item->text(0) + QLatin1Char(';') +
                                                         item->text(1)))
            item->setSelected(true);
    }
    UpdateButtons();
}

void TfrmStructureSnap::loadDefaults() {
    const QVariantMap &d = dm_.sdsTemporaryFlows;
    dbedtFLOW_COMMIT_BLOCK->setText(d.value("FLOW_COMMIT_BLOCK").toString());
    dbedtFLOW_MAX_TRANSACTION->setText(d.value("FLOW_MAX_TRANSACTION").toString());
    dbcbxINTERVAL->setCurrentText(d.value("INTERVAL").toString());
    chkUpdate->setChecked(d.value("SNAP_FLAG_UPDATE").toInt() == 1);
    chkInsert->setChecked(d.value("SNAP_FLAG_INSERT").toInt() == 1);
    chkDelete->setChecked(d.value("SNAP_FLAG_DELETE").toInt() == 1);
    chkTruncate->setChecked(d.value("SNAP_FLAG_TRUNCATE").toInt() == 1);
    chkDeleteLog->setChecked(d.value("SNAP_FLAG_DELETE_LOG").toInt() == 1);
    (d.value("SNAP_TYPE").toString() == QLatin1String("C") ? rbComplete : rbFast)->setChecked(true);
    const QString v = d.value("TRANSACTION_VOLUME").toString();
    (v == QLatin1String("L")   ? rbLarge
     : v == QLatin1String("M") ? rbMedium
                               : rbSmall)
        ->setChecked(true);
}

void TfrmStructureSnap::saveDefaults() {
    QVariantMap &d = dm_.sdsTemporaryFlows;
    d.insert("FLOW_COMMIT_BLOCK", dbedtFLOW_COMMIT_BLOCK->text().toInt());
    d.insert("FLOW_MAX_TRANSACTION", dbedtFLOW_MAX_TRANSACTION->text().toLongLong());
    d.insert("INTERVAL", dbcbxINTERVAL->currentText());
    d.insert("SNAP_FLAG_UPDATE", chkUpdate->isChecked() ? 1 : 0);
    d.insert("SNAP_FLAG_INSERT", chkInsert->isChecked() ? 1 : 0);
    d.insert("SNAP_FLAG_DELETE", chkDelete->isChecked() ? 1 : 0);
    d.insert("SNAP_FLAG_TRUNCATE", chkTruncate->isChecked() ? 1 : 0);
    d.insert("SNAP_FLAG_DELETE_LOG", chkDeleteLog->isChecked() ? 1 : 0);
    d.insert("SNAP_TYPE", rbComplete->isChecked() ? "C" : "F");
    d.insert("TRANSACTION_VOLUME", rbLarge->isChecked() ? "L" : rbMedium->isChecked() ? "M" : "S");
}

void TfrmStructureSnap::fillTree() {
    dxDBTreeViewFlows->clear();
    QHash<int, QTreeWidgetItem *> byId;
    for (int i = 0; i < int(dm_.sdsTreeFlows.size()); ++i) {
        const QVariantMap &node = dm_.sdsTreeFlows[size_t(i)];
        QTreeWidgetItem *parent = byId.value(node.value("PARENT_ID").toInt());
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(dxDBTreeViewFlows);
        item->setText(0, node.value("NAME").toString());
        item->setIcon(0, nodePicture(this, node.value("TYPE").toInt()));
        item->setData(0, Qt::UserRole, i);
        byId.insert(node.value("ID").toInt(), item);
    }
    dxDBTreeViewFlows->expandAll();
    if (dxDBTreeViewFlows->topLevelItemCount() > 0)
        dxDBTreeViewFlows->setCurrentItem(dxDBTreeViewFlows->topLevelItem(0));
}

int TfrmStructureSnap::currentNode() const {
    QTreeWidgetItem *item = dxDBTreeViewFlows->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

QTableWidget *TfrmStructureSnap::grid(bool flow) const {
    return flow ? cxDBVerticalGridMView : cxDBVerticalGridProperties;
}

void TfrmStructureSnap::dxDBTreeViewFlowsChange() {
    const int node = currentNode();
    if (node < 0)
        return;
    const bool flow =
        dm_.sdsTreeFlows[size_t(node)].value("TYPE").toInt() == TdmStructureSnap::FlowNode;
    grids->setCurrentWidget(grid(flow));
    showNode(node);
}

void TfrmStructureSnap::showNode(int node) {
    const QVariantMap &row = dm_.sdsTreeFlows[size_t(node)];
    const bool flow = row.value("TYPE").toInt() == TdmStructureSnap::FlowNode;
    QTableWidget *g = grid(flow);
    filling_ = true;
    QStringList intervals = kIntervals, tablespaces;
    for (const QVariantList &r : dm_.sdsJobsIntervals.rows())
        if (!intervals.contains(r.value(0).toString()))
            intervals << r.value(0).toString();
    for (const QVariantList &r : dm_.sdsTablespaces.rows())
        tablespaces << r.value(0).toString();
    for (int i = 0; i < g->rowCount(); ++i) {
        QWidget *editor = g->cellWidget(i, 1);
        const QString field = editor->property("field").toString();
        const auto kind = Kind(editor->property("kind").toInt());
        const QVariant value = row.value(field);
        if (auto *box = qobject_cast<QCheckBox *>(editor)) {
            box->setTristate(!flow); // a group node's empty value changes nothing
            box->setCheckState(value.isNull() || value.toString().isEmpty()
                                   ? (flow ? Qt::Unchecked : Qt::PartiallyChecked)
                               : value.toInt() == 1 ? Qt::Checked
                                                    : Qt::Unchecked);
        } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            if (kind == Kind::Interval || kind == Kind::Tablespace) {
                combo->clear();
                combo->addItems(kind == Kind::Interval ? intervals : tablespaces);
                combo->setCurrentText(value.toString());
            } else if (kind == Kind::Type) {
                combo->setCurrentIndex(value.toString() == QLatin1String("C") ? 1
                                       : value.toString().isEmpty()           ? -1
                                                                              : 0);
            } else {
                const QString v = value.toString();
                combo->setCurrentIndex(v == QLatin1String("L")   ? 2
                                       : v == QLatin1String("M") ? 1
                                       : v.isEmpty()             ? -1
                                                                 : 0);
            }
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            edit->setText(value.toString());
        }
    }
    filling_ = false;
    setEditing(false);
}

void TfrmStructureSnap::setEditing(bool editing) {
    if (filling_)
        return;
    editing_ = editing;
    btnFlowApply->setEnabled(editing);
    btnFlowCancel->setEnabled(editing);
}

void TfrmStructureSnap::btnFlowApplyClick() {
    const int node = currentNode();
    if (node < 0 || !editing_)
        return;
    const bool flow =
        dm_.sdsTreeFlows[size_t(node)].value("TYPE").toInt() == TdmStructureSnap::FlowNode;
    QTableWidget *g = grid(flow);
    try {
        for (int i = 0; i < g->rowCount(); ++i) {
            QWidget *editor = g->cellWidget(i, 1);
            const QString field = editor->property("field").toString();
            const auto kind = Kind(editor->property("kind").toInt());
            QVariant value;
            if (auto *box = qobject_cast<QCheckBox *>(editor))
                value = box->checkState() == Qt::PartiallyChecked ? QVariant()
                        : box->isChecked()                        ? 1
                                                                  : 0;
            else if (auto *combo = qobject_cast<QComboBox *>(editor))
                value = kind == Kind::Type ? QVariant(combo->currentIndex() < 0    ? QString()
                                                      : combo->currentIndex() == 1 ? "C"
                                                                                   : "F")
                        : kind == Kind::Volume
                            ? QVariant(combo->currentIndex() < 0
                                           ? QString()
                                           : QStringLiteral("SML").mid(combo->currentIndex(), 1))
                            : QVariant(combo->currentText());
            else if (auto *edit = qobject_cast<QLineEdit *>(editor))
                value = edit->text();
            if (kind != Kind::ReadOnly)
                dm_.setTreeValue(node, field, value, true);
        }
    } catch (const NevralError &e) {
        showError(e.message()); // the edit stays, to be corrected or cancelled
        return;
    }
    dm_.postTreeNode(node);
    showNode(node);
}

void TfrmStructureSnap::btnFlowCancelClick() {
    const int node = currentNode();
    if (node >= 0)
        showNode(node);
}

void TfrmStructureSnap::fillSummary() {
    cxGridSnap->clear();
    const QList<QVariantMap> flows = dm_.temporaryFlows();
    QHash<QString, QTreeWidgetItem *> groups;
    QList<int> order;
    for (int i = 0; i < flows.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return flows[a].value("GROUP_NAME").toString() < flows[b].value("GROUP_NAME").toString();
    });
    QTreeWidgetItem *first = nullptr;
    for (int i : std::as_const(order)) {
        const QVariantMap &f = flows[i];
        const QString pair = f.value("SOURCE_SID").toString() + QStringLiteral(" -> ") +
                             f.value("TARGET_SID").toString();
        QTreeWidgetItem *&top = groups[pair];
        if (!top) {
            top = new QTreeWidgetItem(cxGridSnap, {pair});
            top->setFirstColumnSpanned(true);
        }
        const QString category = pair + QLatin1Char('/') + f.value("FLOW_CATEGORY").toString();
        QTreeWidgetItem *&middle = groups[category];
        if (!middle) {
            middle = new QTreeWidgetItem(top, {f.value("FLOW_CATEGORY").toString()});
            middle->setFirstColumnSpanned(true);
        }
        QStringList values;
        for (const auto &[caption, field] : kSummary)
            values << f.value(QString::fromLatin1(field)).toString();
        auto *item = new QTreeWidgetItem(middle, values);
        item->setData(0, Qt::UserRole, i);
        item->setData(0, Qt::UserRole + 1, f);
        if (!first)
            first = item;
    }
    cxGridSnap->expandAll();
    cxGridSnap->resizeColumnToContents(0); // the flow names below their two group levels
    if (first)
        cxGridSnap->setCurrentItem(first);
}

bool TfrmStructureSnap::currentFlowComplete() const {
    QTreeWidgetItem *item = cxGridSnap->currentItem();
    if (!item || !item->data(0, Qt::UserRole + 1).isValid())
        return false;
    const QVariantMap f = item->data(0, Qt::UserRole + 1).toMap();
    for (const char *field :
         {"SOURCE_SID", "SOURCE_MVIEW_VIEW_OWNER", "SOURCE_MVIEW_VIEW_NAME", "TARGET_SID",
          "TARGET_TABLE_OWNER", "TARGET_TABLE_NAME", "GROUP_NAME", "FLOW_CATEGORY", "FLOW_NAME",
          "FLOW_COMMIT_BLOCK", "FLOW_MAX_TRANSACTION", "INTERVAL", "DATA_TABLESPACE",
          "SOURCE_SELECT_VIEW"})
        if (f.value(QString::fromLatin1(field)).toString().isEmpty())
            return false;
    return true;
}

void TfrmStructureSnap::dsrTEMPORARY_FLOWSDataChange() {
    if (pcStructureSnap->currentIndex() == 4)
        btnPreview->setEnabled(currentFlowComplete());
}

void TfrmStructureSnap::btnPreviewClick() {
    UpdateButtons();
    const QString base = SnapshotWizardSteps::baseName(QDateTime::currentDateTime());
    generator_ = new TSnapThread(dm_, scriptFolder, base);
    connect(generator_, &TSnapThread::runStarted, this,
            [this](int length) { pbarProgress->setMaximum(length); });
    connect(generator_, &TSnapThread::stepped, this, [this] {
        pbarProgress->setValue(std::min(pbarProgress->value() + 1, pbarProgress->maximum()));
        pbarProgress->repaint();
    });
    connect(generator_, &TSnapThread::runEnded, this,
            [this](const QString &path, bool cancelled, const QString &) {
                if (cancelled) {
                    pcStructureSnap->setCurrentIndex(4);
                    UpdateButtons();
                    dsrTEMPORARY_FLOWSDataChange();
                    return;
                }
                if (!path.isEmpty() && QFileInfo::exists(path)) {
                    edtFileName->setText(path);
                    edtFileName->repaint();
                    pbarProgress->setValue(pbarProgress->maximum());
                }
                btnProgressCancel->setEnabled(false);
                btnDump->setEnabled(true);
                btnGenerate->setEnabled(true);
                UpdateButtons();
            });
    connect(generator_, &QThread::finished, generator_, &QObject::deleteLater);
    connect(generator_, &QObject::destroyed, this, [this] { generator_ = nullptr; });
    // The start notification.
    btnBack->setEnabled(false);
    btnDump->setEnabled(false);
    btnGenerate->setEnabled(false);
    btnPreview->setEnabled(false);
    btnProgressCancel->setEnabled(true);
    pbarProgress->setValue(0);
    pcStructureSnap->setCurrentIndex(5);
    generator_->start();
}

void TfrmStructureSnap::btnDumpClick() {
    openScript(edtFileName->text());
}

void TfrmStructureSnap::btnGenerateClick() {
    submitScript(edtFileName->text());
}

void TfrmStructureSnap::closeEvent(QCloseEvent *event) {
    // Closing only hides the window: opened again, it shows what it had.
    event->accept();
    hide();
}

} // namespace nevral
