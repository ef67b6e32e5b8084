#include "TfrmStructureMView.h"

#include "TdmStructureMView.h"
#include "WizardFrame.h"

#include "admin/CachedDataSet.h"
#include "common/Errors.h"
#include "common/SqlPlus.h"
#include "common/ui/InformationBox.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nevral {

namespace {

const QStringList kTablespaces = {"DATA_SMALL", "DATA_MEDIUM", "DATA_LARGE"};
const QStringList kIntervals = {"Manual", "FIXED_HOUR('08:00:00', '20:00:00')", "SYSDATE+1",
                                "TRUNC(SYSDATE+1) + 1/24"};

QWidget *page(const QString &heading, QLayout *content) {
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    if (!heading.isEmpty())
        layout->addWidget(new QLabel(QStringLiteral("<b>") + heading + QStringLiteral("</b>")));
    layout->addLayout(content);
    return w;
}

} // namespace

TfrmStructureMView::TfrmStructureMView(TdmStructureMView &dm, QWidget *parent)
    : QDialog(parent), dm_(dm) {
    setWindowTitle(QStringLiteral("Structure Materialized View"));
    setMinimumSize(760, 520);
    scriptFolder = QDir::tempPath();
    openScript = [](const QString &) {};
    submitScript = [](const QString &file) {
        SubmitScript(file, SubmitWait::NoWait, ShowInformation);
    };
    showError = [this](const QString &m) {
        QMessageBox::critical(this, QStringLiteral("Error"), m);
    };

    pictureStrip = new QLabel;
    pictureStrip->setStyleSheet(QStringLiteral("background: #2a4d2a"));
    pcStructureMView = new QTabWidget;

    // 0: source database
    dblcbxSOURCE_SID = new QListWidget;
    connect(dblcbxSOURCE_SID, &QListWidget::currentTextChanged, this,
            [this](const QString &sid) { edited("SOURCE_SID", sid); });
    connect(dblcbxSOURCE_SID, &QListWidget::itemDoubleClicked, this, [this] { btnNextClick(); });
    auto *p0 = new QVBoxLayout;
    p0->addWidget(dblcbxSOURCE_SID);
    // 1: target database and table
    dblcbxTARGET_SID = new QListWidget;
    connect(dblcbxTARGET_SID, &QListWidget::currentTextChanged, this, [this](const QString &sid) {
        edited("TARGET_SID", sid);
        fillOwners(dblccbxTARGET_TABLE_OWNER);
    });
    dblccbxTARGET_TABLE_OWNER = new QComboBox;
    connect(dblccbxTARGET_TABLE_OWNER, &QComboBox::textActivated, this,
            [this](const QString &v) { edited("TARGET_TABLE_OWNER", v); });
    dbedtTARGET_TABLE_NAME = new QLineEdit;
    connect(dbedtTARGET_TABLE_NAME, &QLineEdit::editingFinished, this,
            [this] { edited("TARGET_TABLE_NAME", dbedtTARGET_TABLE_NAME->text()); });
    dbcbxDATA_TABLESPACE = new QComboBox;
    dbcbxDATA_TABLESPACE->setEditable(true);
    dbcbxDATA_TABLESPACE->addItems(kTablespaces);
    connect(dbcbxDATA_TABLESPACE, &QComboBox::currentTextChanged, this,
            [this](const QString &v) { edited("DATA_TABLESPACE", v); });
    auto *p1 = new QFormLayout;
    p1->addRow(dblcbxTARGET_SID);
    p1->addRow(QStringLiteral("Destiny Table Owner"), dblccbxTARGET_TABLE_OWNER);
    p1->addRow(QStringLiteral("Destiny Table Name"), dbedtTARGET_TABLE_NAME);
    p1->addRow(QStringLiteral("Data Tablespace"), dbcbxDATA_TABLESPACE);
    // 2: flow parameters
    dbedtFLOW_COMMIT_BLOCK = new QLineEdit;
    dbedtFLOW_COMMIT_BLOCK->setMaxLength(3);
    dbedtFLOW_COMMIT_BLOCK->setValidator(new QIntValidator(0, 999, dbedtFLOW_COMMIT_BLOCK));
    connect(dbedtFLOW_COMMIT_BLOCK, &QLineEdit::editingFinished, this,
            [this] { edited("FLOW_COMMIT_BLOCK", dbedtFLOW_COMMIT_BLOCK->text()); });
    dbcbxINTERVAL = new QComboBox;
    dbcbxINTERVAL->setEditable(true);
    dbcbxINTERVAL->addItems(kIntervals);
    connect(dbcbxINTERVAL, &QComboBox::currentTextChanged, this,
            [this](const QString &v) { edited("INTERVAL", v); });
    dbmmSOURCE_SELECT_VIEW = new QPlainTextEdit;
    dbmmSOURCE_SELECT_VIEW->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(dbmmSOURCE_SELECT_VIEW, &QPlainTextEdit::textChanged, this,
            [this] { edited("SOURCE_SELECT_VIEW", dbmmSOURCE_SELECT_VIEW->toPlainText()); });
    auto *p2 = new QFormLayout;
    p2->addRow(QStringLiteral("Commit Block"), dbedtFLOW_COMMIT_BLOCK);
    p2->addRow(QStringLiteral("Job Interval"), dbcbxINTERVAL);
    p2->addRow(QStringLiteral("View Select"), dbmmSOURCE_SELECT_VIEW);
    // 3: flow names
    dbedtGROUP_NAME = new QLineEdit;
    dbedtFLOW_CATEGORY = new QLineEdit;
    dbedtFLOW_NAME = new QLineEdit;
    for (auto [edit, field] : {std::pair{dbedtGROUP_NAME, "GROUP_NAME"},
                               {dbedtFLOW_CATEGORY, "FLOW_CATEGORY"},
                               {dbedtFLOW_NAME, "FLOW_NAME"}})
        connect(edit, &QLineEdit::editingFinished, this,
                [this, e = edit, f = QString::fromLatin1(field)] { edited(f, e->text()); });
    auto *p3 = new QFormLayout;
    p3->addRow(QStringLiteral("Group Name"), dbedtGROUP_NAME);
    p3->addRow(QStringLiteral("Flow Category"), dbedtFLOW_CATEGORY);
    p3->addRow(QStringLiteral("Flow Name"), dbedtFLOW_NAME);
    // 4: summary
    cxDBVerticalGridMView = new QTableWidget(13, 2);
    cxDBVerticalGridMView->horizontalHeader()->setVisible(false);
    cxDBVerticalGridMView->verticalHeader()->setVisible(false);
    cxDBVerticalGridMView->setColumnWidth(0, 162);
    cxDBVerticalGridMView->horizontalHeader()->setStretchLastSection(true);
    auto *p4 = new QVBoxLayout;
    p4->addWidget(cxDBVerticalGridMView);
    // 5: the script
    edtFileName = new QLineEdit;
    edtFileName->setReadOnly(true);
    btnDump = new QPushButton(QStringLiteral("&Dump"));
    btnGenerate = new QPushButton(QStringLiteral("&Generate"));
    connect(btnDump, &QPushButton::clicked, this, &TfrmStructureMView::btnDumpClick);
    connect(btnGenerate, &QPushButton::clicked, this, &TfrmStructureMView::btnGenerateClick);
    auto *p5 = new QVBoxLayout;
    p5->addWidget(new QLabel(QStringLiteral("File:")));
    p5->addWidget(edtFileName);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnDump);
    row->addWidget(btnGenerate);
    p5->addLayout(row);
    p5->addStretch();

    const std::pair<const char *, QLayout *> pages[] = {
        {"Source Database", p0}, {"Target Database", p1}, {"Flow Parameters", p2},
        {"Flow Features", p3},   {"Summary", p4},         {"", p5}};
    for (int i = 0; i < 6; ++i) {
        QWidget *w = page(QString::fromLatin1(pages[i].first), pages[i].second);
        w->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        pcStructureMView->addTab(w, i < 5 ? QString::fromLatin1(pages[i].first)
                                          : QStringLiteral("Script"));
    }

    const WizardButtons b = layoutWizard(this, pictureStrip, 153, pcStructureMView);
    btnCancel = b.cancel;
    btnBack = b.back;
    btnNext = b.next;
    btnPreview = b.preview;
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBack, &QPushButton::clicked, this, &TfrmStructureMView::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmStructureMView::btnNextClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmStructureMView::btnPreviewClick);
    connect(dm_.cltdsTEMPORARY_FLOWS, &CachedDataSet::valueChanged, this, [this](int r) {
        if (r == record_ && !showing_)
            UpdateButtons();
    });
}

void TfrmStructureMView::FormCreate() {
    pcStructureMView->setCurrentIndex(0);
    showing_ = true;
    for (QListWidget *list : {dblcbxSOURCE_SID, dblcbxTARGET_SID}) {
        list->clear();
        for (const QVariantList &r : dm_.sdsSOURCE_SID.rows())
            list->addItem(r.value(0).toString());
    }
    showing_ = false;
    record_ = dm_.insertRecord();
    showRecord();
    UpdateButtons();
}

void TfrmStructureMView::edited(const QString &field, const QString &value) {
    if (showing_ || record_ < 0)
        return;
    CachedDataSet &set = *dm_.cltdsTEMPORARY_FLOWS;
    if (set.value(record_, field).toString() == value)
        return;
    if (!set.setTypedValue(record_, field, value)) {
        showError(set.lastError()); // refused at entry: the record keeps its value
        showRecord();
        return;
    }
    showRecord(); // upper-cased names, the derived view name
    UpdateButtons();
}

void TfrmStructureMView::fillOwners(QComboBox *box) {
    const QString kept = dm_.cltdsTEMPORARY_FLOWS->value(record_, "TARGET_TABLE_OWNER").toString();
    const bool was = showing_;
    showing_ = true;
    box->clear();
    for (const QVariantList &r : dm_.sdsOwners.rows())
        box->addItem(r.value(0).toString());
    box->setCurrentIndex(box->findText(kept));
    showing_ = was;
}

void TfrmStructureMView::showRecord() {
    if (record_ < 0)
        return;
    const QVariantMap r = dm_.record(record_);
    const bool was = showing_;
    showing_ = true;
    auto select = [](QListWidget *list, const QString &sid) {
        const auto found = list->findItems(sid, Qt::MatchExactly);
        if (!found.isEmpty())
            list->setCurrentItem(found.first());
    };
    select(dblcbxSOURCE_SID, r.value("SOURCE_SID").toString());
    select(dblcbxTARGET_SID, r.value("TARGET_SID").toString());
    fillOwners(dblccbxTARGET_TABLE_OWNER);
    dbedtTARGET_TABLE_NAME->setText(r.value("TARGET_TABLE_NAME").toString());
    dbcbxDATA_TABLESPACE->setCurrentText(r.value("DATA_TABLESPACE").toString());
    dbedtFLOW_COMMIT_BLOCK->setText(r.value("FLOW_COMMIT_BLOCK").toString());
    dbcbxINTERVAL->setCurrentText(r.value("INTERVAL").toString());
    if (dbmmSOURCE_SELECT_VIEW->toPlainText() != r.value("SOURCE_SELECT_VIEW").toString())
        dbmmSOURCE_SELECT_VIEW->setPlainText(r.value("SOURCE_SELECT_VIEW").toString());
    dbedtGROUP_NAME->setText(r.value("GROUP_NAME").toString());
    dbedtFLOW_CATEGORY->setText(r.value("FLOW_CATEGORY").toString());
    dbedtFLOW_NAME->setText(r.value("FLOW_NAME").toString());
    // The summary: its rows by category, the record's values.
    const std::tuple<const char *, const char *, const char *> rows[] = {
        {"Source Database", "SID", "SOURCE_SID"},
        {"Source Database", "Materialized View Owner", "SOURCE_MVIEW_VIEW_OWNER"},
        {"Source Database", "Materialized View Name", "SOURCE_MVIEW_VIEW_NAME"},
        {"Source Database", "Select", "SOURCE_SELECT_VIEW"},
        {"Target Database", "SID", "TARGET_SID"},
        {"Target Database", "Table Owner", "TARGET_TABLE_OWNER"},
        {"Target Database", "Table Name", "TARGET_TABLE_NAME"},
        {"Target Database", "Tablespace", "DATA_TABLESPACE"},
        {"Flow", "Group", "GROUP_NAME"},
        {"Flow", "Category", "FLOW_CATEGORY"},
        {"Flow", "Name", "FLOW_NAME"},
        {"Flow", "Commit Block", "FLOW_COMMIT_BLOCK"},
        {"Flow", "Job Interval", "INTERVAL"}};
    for (int i = 0; i < 13; ++i) {
        const auto &[category, caption, field] = rows[i];
        auto *head = new QTableWidgetItem(QString::fromLatin1(category) + QStringLiteral(": ") +
                                          QString::fromLatin1(caption));
        head->setFlags(Qt::ItemIsEnabled);
        auto *value = new QTableWidgetItem(r.value(QString::fromLatin1(field)).toString());
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        cxDBVerticalGridMView->setItem(i, 0, head);
        cxDBVerticalGridMView->setItem(i, 1, value);
        if (QString::fromLatin1(field) == QLatin1String("SOURCE_SELECT_VIEW"))
            cxDBVerticalGridMView->setRowHeight(i, 130);
    }
    showing_ = was;
}

bool TfrmStructureMView::recordComplete() const {
    const QVariantMap r = dm_.record(record_);
    for (const char *f : {"SOURCE_SID", "SOURCE_MVIEW_VIEW_OWNER", "SOURCE_MVIEW_VIEW_NAME",
                          "TARGET_SID", "TARGET_TABLE_OWNER", "TARGET_TABLE_NAME", "GROUP_NAME",
                          "FLOW_CATEGORY", "FLOW_NAME", "FLOW_COMMIT_BLOCK", "FLOW_MAX_TRANSACTION",
                          "INTERVAL", "DATA_TABLESPACE", "SOURCE_SELECT_VIEW"})
        if (r.value(QString::fromLatin1(f)).toString().isEmpty())
            return false;
    return true;
}

void TfrmStructureMView::UpdateButtons() {
    const int p = pcStructureMView->currentIndex();
    btnNext->setEnabled(p < 5);
    btnBack->setEnabled(p > 0);
    btnPreview->setEnabled(p == 5);
    if (p == 4) {
        btnNext->setEnabled(false);
        btnPreview->setEnabled(recordComplete());
    } else if (p == 5) {
        btnPreview->setEnabled(false);
    }
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_DriveNetIcon,           QStyle::SP_DriveHDIcon,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView,
        QStyle::SP_FileDialogInfoView,     QStyle::SP_FileDialogInfoView};
    pictureStrip->setPixmap(style()->standardIcon(pictures[p]).pixmap(96, 96));
}

void TfrmStructureMView::btnNextClick() {
    if (pcStructureMView->currentIndex() < 5 && btnNext->isEnabled())
        pcStructureMView->setCurrentIndex(pcStructureMView->currentIndex() + 1);
    showRecord();
    UpdateButtons();
}

void TfrmStructureMView::btnBackClick() {
    if (pcStructureMView->currentIndex() > 0)
        pcStructureMView->setCurrentIndex(pcStructureMView->currentIndex() - 1);
    UpdateButtons();
}

void TfrmStructureMView::btnPreviewClick() {
    const QString file =
        QDir(scriptFolder).filePath(TdmStructureMView::scriptName(QDateTime::currentDateTime()));
    try {
        dm_.GenerateScript(file, record_);
    } catch (const NevralError &e) {
        showError(e.message()); // the wizard stays on the summary; the file field as it was
        return;
    }
    edtFileName->setText(file);
    pcStructureMView->setCurrentIndex(5);
    UpdateButtons();
}

void TfrmStructureMView::btnDumpClick() {
    openScript(edtFileName->text());
}

void TfrmStructureMView::btnGenerateClick() {
    submitScript(edtFileName->text());
}

} // namespace nevral
