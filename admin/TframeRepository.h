#pragma once

// A catalog maintenance page: one grid over a catalog data set of TdmMain, with a navigator
// bar. A row is written back when it is posted (the Post button, leaving the row, Refresh,
// closing the page; the value being typed is taken first) and when it is deleted (at once,
// without a question).

#include <QList>
#include <QWidget>

class QAction;
class QSortFilterProxyModel;
class QTableView;
class QLineEdit;

namespace nevral {

class CachedDataSet;

// A column: the field, its caption (the field's label when empty) and its width share.
struct CatalogColumn {
    QString field;
    QString caption;
    int width = 100;
};

class TframeRepository : public QWidget {
    Q_OBJECT
public:
    TframeRepository(CachedDataSet &dataSet, QList<CatalogColumn> columns,
                     QWidget *parent = nullptr);
    // The page of catalog entry `index` (0 "Databases" to 5 "Users").
    static TframeRepository *create(int index, const QList<CachedDataSet *> &catalog,
                                    QWidget *parent = nullptr);

    CachedDataSet &dataSet() { return dataSet_; }
    // The value still being typed goes to the data set and a changed row is written back,
    // as leaving the row does: before the page closes.
    void finishEditing();
    QTableView *cxGridRepositoryDBTableView;
    QList<QAction *> navigatorButtons; // in the bar's order

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int currentRow() const;
    void moveTo(int row);
    void postIfModified(int row);
    void fitColumns();

    CachedDataSet &dataSet_;
    QList<CatalogColumn> columns_;
    QSortFilterProxyModel *filter_;
    QLineEdit *filterText_;
    int bookmark_ = -1;
};

} // namespace nevral
