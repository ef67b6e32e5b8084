#include "TframeRepository.h"

#include "CachedDataSet.h"
#include "LookupList.h"

#include "common/Errors.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace nevral {

namespace {

// The page's own column captions over the data set's labels.
class CaptionProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QHash<int, QString> captions;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && captions.contains(section))
            return captions.value(section);
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
};

// The grid, able to hand the value still being typed to the data set.
class CatalogGrid : public QTableView {
public:
    using QTableView::QTableView;
    void commitOpenEditor() {
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    void discardOpenEditor() {
        if (QWidget *editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
};

// A lookup column is edited with a drop-down of its list's shown values, a number column
// with a field that takes only a number.
class LookupDelegate : public QStyledItemDelegate {
public:
    LookupDelegate(const CachedDataSet &set, QObject *parent)
        : QStyledItemDelegate(parent), set_(set) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        const FieldDef &f = set_.shownField(index.column());
        if (!f.isLookup() && set_.isNumeric(f.name)) {
            auto *edit = new QLineEdit(parent);
            const QString pattern = set_.isInteger(f.name) ? QStringLiteral(R"(-?\d*)")
                                                           : QStringLiteral(R"(-?\d*(\.\d*)?)");
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
            return edit;
        }
        if (!f.isLookup())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        const qsizetype result = f.list->fields().indexOf(f.result);
        for (const QVariantList &row : f.list->rows())
            box->addItem(row.value(result).toString());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        if (auto *box = qobject_cast<QComboBox *>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    const CachedDataSet &set_;
};

QList<CatalogColumn> columnsOf(int index) {
    switch (index) {
    case 0:
        return {{"SID", "", 75},        {"HOST_NAME", "", 109}, {"IP", "", 78},
                {"SHORT_NAME", "", 79}, {"DB_NAME", "", 115},   {"DB_DOMAIN", "", 115},
                {"OS", "", 122}};
    case 1:
        return {{"HTTP#", "", 67}, {"HOST_NAME", "", 104}, {"IP", "", 266}};
    case 2:
        return {{"LOOKUP_SID", "", 82},
                {"HTTP_LOOKUP", "", 136},
                {"DAD_NAME", "", 136},
                {"URL_ROOT", "", 236},
                {"DESCRIPTOR_NAME", "", 109}};
    case 3:
        return {{"MID#", "", 53}, {"HOST_NAME", "", 183}, {"IP", "", 114}, {"PORT", "", 87}};
    case 4:
        return {{"LOOKUP_SID", "SID", 100},
                {"LOOKUP_MANAGER", "Application Server", 100},
                {"ORDER#", "ORDER", 100},
                {"TIMEOUT", "Timeout", 100}};
    default:
        return {{"LOOKUP_SID", "", 100}, {"OWNER", "", 100}, {"PASSWORD", "", 100}};
    }
}

} // namespace

TframeRepository *TframeRepository::create(int index, const QList<CachedDataSet *> &catalog,
                                           QWidget *parent) {
    return new TframeRepository(*catalog.at(index), columnsOf(index), parent);
}

TframeRepository::TframeRepository(CachedDataSet &dataSet, QList<CatalogColumn> columns,
                                   QWidget *parent)
    : QWidget(parent), dataSet_(dataSet), columns_(std::move(columns)) {
    auto *proxy = new CaptionProxy(this);
    filter_ = proxy;
    filter_->setSourceModel(&dataSet_);
    filter_->setFilterKeyColumn(-1);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    cxGridRepositoryDBTableView = new CatalogGrid;
    cxGridRepositoryDBTableView->setModel(filter_);
    cxGridRepositoryDBTableView->setItemDelegate(new LookupDelegate(dataSet_, this));
    cxGridRepositoryDBTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridRepositoryDBTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridRepositoryDBTableView->verticalHeader()->setVisible(true); // the row indicator
    // Only the page's columns, in its order, with its captions.
    QHeaderView *header = cxGridRepositoryDBTableView->horizontalHeader();
    for (int c = 0; c < dataSet_.columnCount(); ++c) {
        const QString name = dataSet_.shownField(c).name;
        int at = -1;
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_[i].field == name)
                at = i;
        cxGridRepositoryDBTableView->setColumnHidden(c, at < 0);
        if (at >= 0 && !columns_[at].caption.isEmpty())
            proxy->captions.insert(c, columns_[at].caption);
    }
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < columns_.size(); ++i)
        for (int c = 0; c < dataSet_.columnCount(); ++c)
            if (dataSet_.shownField(c).name == columns_[i].field && header->visualIndex(c) != i)
                header->moveSection(header->visualIndex(c), i);

    // A row left with changes is written back, as a posted row is.
    connect(cxGridRepositoryDBTableView->selectionModel(), &QItemSelectionModel::currentRowChanged,
            this, [this](const QModelIndex &, const QModelIndex &previous) {
                if (previous.isValid())
                    postIfModified(filter_->mapToSource(previous).row());
            });

    auto *bar = new QToolBar;
    bar->setIconSize(QSize(16, 16));
    auto add = [&](const char *hint, QStyle::StandardPixmap picture, auto slot) {
        QAction *a = bar->addAction(style()->standardIcon(picture), QString::fromLatin1(hint));
        a->setToolTip(QString::fromLatin1(hint));
        connect(a, &QAction::triggered, this, slot);
        navigatorButtons.append(a);
    };
    const int page = 10;
    add("First Record", QStyle::SP_MediaSkipBackward, [this] { moveTo(0); });
    add("Prior Page", QStyle::SP_MediaSeekBackward, [this] { moveTo(currentRow() - page); });
    add("Prior Record", QStyle::SP_ArrowUp, [this] { moveTo(currentRow() - 1); });
    add("Next Record", QStyle::SP_ArrowDown, [this] { moveTo(currentRow() + 1); });
    add("Next Page", QStyle::SP_MediaSeekForward, [this] { moveTo(currentRow() + page); });
    add("Last Record", QStyle::SP_MediaSkipForward, [this] { moveTo(filter_->rowCount() - 1); });
    add("Insert", QStyle::SP_FileDialogNewFolder, [this] {
        static_cast<CatalogGrid *>(cxGridRepositoryDBTableView)->commitOpenEditor();
        const int row = dataSet_.appendRow();
        moveTo(filter_->mapFromSource(dataSet_.index(row, 0)).row());
    });
    add("Delete", QStyle::SP_TrashIcon, [this] {
        const int row = currentRow();
        if (row >= 0)
            dataSet_.deleteRow(filter_->mapToSource(filter_->index(row, 0)).row());
    });
    add("Edit", QStyle::SP_FileDialogDetailedView, [this] {
        const QModelIndex at = cxGridRepositoryDBTableView->currentIndex();
        if (at.isValid())
            cxGridRepositoryDBTableView->edit(at);
    });
    add("Post", QStyle::SP_DialogApplyButton, [this] {
        static_cast<CatalogGrid *>(cxGridRepositoryDBTableView)->commitOpenEditor();
        dataSet_.post();
    });
    add("Cancel", QStyle::SP_DialogCancelButton, [this] {
        static_cast<CatalogGrid *>(cxGridRepositoryDBTableView)->discardOpenEditor();
        const int row = currentRow();
        if (row >= 0)
            dataSet_.cancel(filter_->mapToSource(filter_->index(row, 0)).row());
    });
    add("Refresh", QStyle::SP_BrowserReload, [this] {
        finishEditing(); // what was typed is written, not read over
        try {
            dataSet_.open();
        } catch (const NevralError &) {
            // the data module reports the database's message
        }
    });
    add("Save Bookmark", QStyle::SP_DialogSaveButton, [this] { bookmark_ = currentRow(); });
    add("Goto Bookmark", QStyle::SP_DialogOpenButton, [this] { moveTo(bookmark_); });
    filterText_ = new QLineEdit;
    filterText_->setPlaceholderText(QStringLiteral("Filter"));
    filterText_->setVisible(false);
    connect(filterText_, &QLineEdit::textChanged, filter_,
            &QSortFilterProxyModel::setFilterFixedString);
    add("Filter", QStyle::SP_FileDialogContentsView, [this] {
        filterText_->setVisible(!filterText_->isVisible());
        if (!filterText_->isVisible())
            filterText_->clear();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGridRepositoryDBTableView);
    layout->addWidget(filterText_);
    layout->addWidget(bar);
}

int TframeRepository::currentRow() const {
    const QModelIndex at = cxGridRepositoryDBTableView->currentIndex();
    return at.isValid() ? at.row() : -1;
}

void TframeRepository::moveTo(int row) {
    if (filter_->rowCount() == 0 || row < 0)
        row = 0;
    row = std::min(row, filter_->rowCount() - 1);
    if (row < 0)
        return;
    cxGridRepositoryDBTableView->setCurrentIndex(filter_->index(row, 0));
}

void TframeRepository::finishEditing() {
    static_cast<CatalogGrid *>(cxGridRepositoryDBTableView)->commitOpenEditor();
    for (int row = 0; row < dataSet_.rowCount(); ++row)
        if (dataSet_.isModified(row)) {
            dataSet_.post(); // a refusal is told as any other
            return;
        }
}

void TframeRepository::postIfModified(int row) {
    if (dataSet_.isModified(row))
        dataSet_.post();
}

void TframeRepository::fitColumns() {
    // The columns fill the width, in the page's proportions.
    int total = 0;
    for (const CatalogColumn &c : columns_)
        total += c.width;
    const int width = cxGridRepositoryDBTableView->viewport()->width();
    if (total <= 0 || width <= 0)
        return;
    for (int c = 0; c < dataSet_.columnCount(); ++c)
        for (const CatalogColumn &column : columns_)
            if (dataSet_.shownField(c).name == column.field)
                cxGridRepositoryDBTableView->setColumnWidth(c, width * column.width / total);
}

void TframeRepository::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

} // namespace nevral
