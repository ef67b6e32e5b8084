#pragma once

#include <QSqlError>
#include <QSqlResult>
#include <memory>
#include <vector>

namespace nevdb {

class NevdbDriver;
class Prepared;

// One statement of a NEVDB connection. Rows are kept as they are fetched so that models
// can move freely; a forward-only query keeps only the current row.
class NevdbResult : public QSqlResult {
public:
    explicit NevdbResult(const NevdbDriver *driver);
    ~NevdbResult() override;

protected:
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool reset(const QString &query) override;
    bool prepare(const QString &query) override;
    bool exec() override;
    bool fetch(int index) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    bool fetchNext() override;
    int size() override { return -1; }
    int numRowsAffected() override { return rowsAffected_; }
    QSqlRecord record() const override;
    QVariant handle() const override;
    void detachFromResultSet() override;
    void bindValue(const QString &placeholder, const QVariant &value,
                   QSql::ParamType type) override;
    using QSqlResult::bindValue;

private:
    bool fetchOneMore();
    bool fail(const QString &text, QSqlError::ErrorType type);
    void readRow(QVariantList &row) const;
    QVariantList bindValues() const;
    void notePlaceholders();

    // Each named placeholder as Qt wrote it down, with its positions in the statement.
    struct Placeholder {
        QString name;
        QList<int> positions;
    };
    Placeholder *placeholderNamed(const QString &name);

    const NevdbDriver *driver_;
    std::unique_ptr<Prepared> statement_;
    std::vector<Placeholder> placeholders_; // empty: Qt binds names itself
    std::vector<QVariantList> rows_;
    QVariantList spareRow_; // the last row's storage, for the first row of the next run
    int firstCached_ = 0;   // index of rows_[0] (forward-only queries drop old rows)
    bool exhausted_ = false;
    int rowsAffected_ = 0;
};

} // namespace nevdb
