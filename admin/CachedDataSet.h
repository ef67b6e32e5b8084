#pragma once

// A cached, key-located data set with immediate write-back: the rows of one query, kept in
// memory and shown through Qt's model/view; an edit or a deletion is written back at once,
// one statement per changed row, the row located by its key fields only. When the database
// refuses a row, every pending change is discarded and the rows are read again as stored,
// without a message box (the database's message is kept for the status bar).

#include <QAbstractTableModel>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace nevral {

class CachedDataSet;
class LookupList;
class RepositoryConnection;

struct FieldDef {
    QString name;
    QString label; // the column's caption; the name when empty
    bool required = false;
    bool hidden = false; // not shown; set through its lookup field
    bool key = false;    // locates the row when it is written back
    // A lookup field: it shows, for the row's `keyField`, the `result` field of the row of
    // `list` whose `listKey` matches; choosing a value sets `keyField`.
    LookupList *list = nullptr;
    QString keyField, listKey, result;

    QVariant initial;            // what a new row holds
    bool upperCaseTyped = false; // typed text is stored in upper case
    bool noQuotes = false;       // typed text may hold no quote: it becomes part of scripts

    // A calculated field: worked out from the row's other fields, never stored.
    std::function<QVariant(const CachedDataSet &, int row)> calculate;

    bool isLookup() const { return list != nullptr; }
    bool isStored() const { return list == nullptr && !calculate; }
    QString caption() const { return label.isEmpty() ? name : label; }
};

// A changed row as a write-back handler sees it: the values as read and as edited.
struct RowChange {
    QVariantMap oldValues, newValues;
    QVariant oldValue(const QString &field) const { return oldValues.value(field); }
    // The edited value when the field holds one, else the value as read (an unchanged field,
    // or one that was emptied, keeps what is stored).
    QVariant newOrOld(const QString &field) const {
        const QVariant v = newValues.value(field);
        return v.isNull() ? oldValues.value(field) : v;
    }
    QVariant newValue(const QString &field) const { return newValues.value(field); }
};

class CachedDataSet : public QAbstractTableModel {
    Q_OBJECT
public:
    // Writes one modified row back instead of the generated statement; raises NevralError
    // with the database's message when the row is refused.
    using WriteBack = std::function<void(QSqlDatabase &, const RowChange &)>;

    CachedDataSet(RepositoryConnection &connection, QString table, QList<FieldDef> fields,
                  QObject *parent = nullptr);

    const QString &table() const { return table_; }
    const QList<FieldDef> &fields() const { return fields_; }
    bool hasField(const QString &name) const;
    QString query() const {
        return select_.isEmpty() ? QStringLiteral("select * from ") + table_ : select_;
    }
    // A query of its own instead of the table's rows, its parameters bound by position.
    void setSelect(const QString &sql, const QVariantList &parameters = {}) {
        select_ = sql;
        parameters_ = parameters;
    }
    // Modified rows are written back by `writeBack` (inserted and deleted rows are not
    // written at all).
    void setWriteBack(WriteBack writeBack) { writeBack_ = std::move(writeBack); }
    // A refused row keeps its edit pending (instead of every row being read again), so
    // that it can be corrected or cancelled.
    void setKeepsRefusedEdits(bool keep) { keepsRefused_ = keep; }

    // Reads the rows (raises NevralError with the database's message on failure).
    void open();
    void close();
    bool isOpen() const { return open_; }

    // Reading and editing by field name.
    QVariant value(int row, const QString &field) const;
    bool setValue(int row, const QString &field, const QVariant &value);
    // A value the administrator typed: the field's entry rules apply (upper case, no quote);
    // a refused value changes nothing and leaves its reason in lastError().
    bool setTypedValue(int row, const QString &field, const QVariant &value);
    int appendRow(); // a new row, written back when posted
    // Writes the pending change of every row back; returns the number of rows refused.
    int post();
    // Discards the pending change of the row (a new row disappears).
    void cancel(int row);
    // Deletes the row in the database at once (no question asked).
    int deleteRow(int row);
    bool isModified(int row) const;
    // Whether the field holds numbers in the database (known once the set was opened).
    bool isNumeric(const QString &field) const;
    bool isInteger(const QString &field) const;
    const QString &lastError() const { return lastError_; }

    // Qt's model: the shown fields in their declared order.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    const FieldDef &shownField(int column) const { return fields_[shown_[column]]; }

signals:
    // After a value of a row changed (typed or assigned).
    void valueChanged(int row, const QString &field);
    // A typed value that was refused, with the reason naming the field.
    void entryRefused(const QString &message);
    // After every write-back: 0 when all was stored, else the number of refused rows.
    void applied(int refused);

private:
    enum class State { Stored, Inserted, Modified, Deleted };
    struct Row {
        QVariantList values;   // data fields, in the order of dataFields_
        QVariantList original; // as read (or as last written back)
        State state = State::Stored;
    };
    int dataIndex(const QString &field) const;
    int apply(); // the write-back of every pending row

    RepositoryConnection &connection_;
    QString table_;
    QList<FieldDef> fields_;
    QList<int> shown_;       // indexes into fields_ of the shown fields
    QStringList dataFields_; // the stored (not lookup) fields
    QList<Row> rows_;
    QList<QMetaType::Type> types_; // of dataFields_, as the database gives them
    bool removing_ = false;        // a row leaves the model: nothing is written meanwhile
    bool open_ = false;
    QString select_;
    QVariantList parameters_;
    WriteBack writeBack_;
    bool keepsRefused_ = false;
    QString lastError_;
};

} // namespace nevral
