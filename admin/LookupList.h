#pragma once

// A read-only list read from the repository (the catalog pages' drop-down lists).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace nevral {

class RepositoryConnection;

class LookupList {
public:
    LookupList(QString query, QStringList fields) : query_(std::move(query)), fields_(fields) {}

    const QString &query() const { return query_; }
    void setQuery(const QString &query) { query_ = query; }
    const QStringList &fields() const { return fields_; }
    // Reads the rows again (raises NevralError with the database's message on failure).
    void reload(RepositoryConnection &connection);
    void clear() { rows_.clear(); }
    const QList<QVariantList> &rows() const { return rows_; }
    // The `result` field of the row whose `key` field equals `value` (null when none).
    QVariant lookup(const QString &key, const QVariant &value, const QString &result) const;

private:
    QString query_;
    QStringList fields_;
    QList<QVariantList> rows_;
};

} // namespace nevral
